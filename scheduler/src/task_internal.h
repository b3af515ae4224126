// Shared internals of the task record: bounded text copies, used by the accessors, the
// key/value conversion and the next-run text.
#pragma once

#include <cstddef>
#include <cstring>

#include "vexoscheduler/task.h"

namespace vexo::sched {

// The length of a text field, never reading past its array (a record filled by a memory copy
// need not be terminated).
inline std::size_t field_length(const char *field, std::size_t size)
{
	return ::strnlen(field, size);
}

// Copies at most cbDst - 1 characters of src (of at most cchSrc characters) into dst and
// terminates it; cbDst must not be 0.
inline void copy_text(char *dst, std::size_t cbDst, const char *src, std::size_t cchSrc)
{
	std::size_t n = ::strnlen(src, cchSrc);
	if (n > cbDst - 1)
		n = cbDst - 1;
	std::memmove(dst, src, n);
	dst[n] = '\0';
}

// Copies a whole text into a field array with truncation.
template <std::size_t N>
void set_field(char (&field)[N], const char *src)
{
	copy_text(field, N, src, static_cast<std::size_t>(-1));
}

} // namespace vexo::sched
