/*
 * Counts the allocations of a test program and makes a chosen one fail. The C functions arrive
 * through the linker's __wrap_ names and C++ code through the replaced operator new; both ask
 * fails_now(), which alone decides and keeps the shared counters. A test first names objects to
 * spare, then arms with fail_nth(), runs its code and reads calls() and fired() before arming
 * again, since arming resets them. Releasing memory is not counted.
 */
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <link.h>
#include <new>
#include <unwind.h>

#include "testkit/alloc_fault.hpp"

extern "C" {
// With the linker's --wrap option these names reach the original functions, while calls to the
// plain names land in the __wrap_ ones below.
void *__real_malloc(size_t);
void *__real_calloc(size_t, size_t);
void *__real_realloc(void *, size_t);
char *__real_strdup(const char *);
}

namespace {

// Only the test's own thread arms a failure; the counters are not shared with other threads'
// allocations in any meaningful order, so plain ints serve.
int g_countdown;
// Includes the allocation made to fail and those let through for a spared object.
int g_calls;
bool g_fired;

// The address ranges of the spared objects' segments. Fixed storage: recording them must not
// allocate.
struct Range {
	std::uintptr_t lo, hi;
};
Range g_spared[64];
int g_nSpared;
bool g_walking; // the stack walk's own allocations, if any, neither count nor fail

bool spared(std::uintptr_t ip)
{
	for (int i = 0; i < g_nSpared; i++)
		if (ip >= g_spared[i].lo && ip < g_spared[i].hi)
			return true;
	return false;
}

// Called for each stack frame; _URC_NO_REASON continues the walk, and another code ends it at the
// first hit.
_Unwind_Reason_Code frame_spared(_Unwind_Context *ctx, void *found)
{
	if (spared(_Unwind_GetIP(ctx))) {
		*static_cast<bool *>(found) = true;
		return _URC_END_OF_STACK;
	}
	return _URC_NO_REASON;
}

bool under_spared_object()
{
	// Spares the cost of a stack walk when no object was named.
	if (g_nSpared == 0)
		return false;
	g_walking = true;
	bool found = false;
	_Unwind_Backtrace(frame_spared, &found);
	g_walking = false;
	return found;
}

int add_ranges(dl_phdr_info *info, size_t, void *data)
{
	const char *want = static_cast<const char *>(data);
	const size_t n = std::strlen(info->dlpi_name), m = std::strlen(want);
	// Matches the end of the loaded path, so "libx.so" finds "/usr/lib/libx.so". Returning 0 goes
	// on to the next object.
	if (n < m || std::strcmp(info->dlpi_name + n - m, want) != 0)
		return 0;
	for (int i = 0; i < info->dlpi_phnum && g_nSpared < 64; i++) {
		const ElfW(Phdr) &ph = info->dlpi_phdr[i];
		if (ph.p_type == PT_LOAD) {
			const std::uintptr_t lo = info->dlpi_addr + ph.p_vaddr;
			// p_memsz is used because it also covers the zero-filled part that is not in the file.
			g_spared[g_nSpared++] = {lo, lo + ph.p_memsz};
		}
	}
	return 0;
}

bool fails_now()
{
	if (g_walking)
		return false;
	g_calls++;
	// After fail_nth(3) the countdown goes 2, 1, 0 and the third call fails. At 0 it stays
	// disarmed, so exactly one allocation fails.
	if (g_countdown > 0 && --g_countdown == 0) {
		if (under_spared_object()) {
			// The failure is put off to the next allocation: if the third call is spared, the
			// fourth is tried.
			g_countdown = 1;
			return false;
		}
		g_fired = true;
		errno = ENOMEM;
		return true;
	}
	return false;
}

void *allocate(std::size_t n)
{
	// operator new must not return null for size 0, which malloc(0) may do.
	return fails_now() ? nullptr : __real_malloc(n != 0 ? n : 1);
}

void *allocate_aligned(std::size_t n, std::align_val_t align)
{
	if (fails_now())
		return nullptr;
	void *p = nullptr;
	// posix_memalign needs at least pointer alignment, so 4 becomes 8 on a 64-bit system.
	const std::size_t a = static_cast<std::size_t>(align) < sizeof(void *) ? sizeof(void *) : static_cast<std::size_t>(align);
	return ::posix_memalign(&p, a, n != 0 ? n : 1) == 0 ? p : nullptr;
}

void *allocate_or_throw(std::size_t n)
{
	if (void *p = allocate(n))
		return p;
	throw std::bad_alloc();
}

void *allocate_aligned_or_throw(std::size_t n, std::align_val_t align)
{
	if (void *p = allocate_aligned(n, align))
		return p;
	throw std::bad_alloc();
}

} // namespace

namespace testkit::alloc_fault {

// 0 arms nothing but still restarts the count, which gives a plain counting run.
void fail_nth(int n)
{
	g_countdown = n;
	g_calls = 0;
	g_fired = false;
}

int calls()
{
	return g_calls;
}

bool fired()
{
	return g_fired;
}

// Sees only objects loaded at the time of the call, and adds to the ranges already recorded.
void spare_object(const char *file_name)
{
	::dl_iterate_phdr(add_ranges, const_cast<char *>(file_name));
}

} // namespace testkit::alloc_fault

extern "C" {

void *__wrap_malloc(size_t n)
{
	return fails_now() ? nullptr : __real_malloc(n);
}

void *__wrap_calloc(size_t n, size_t size)
{
	return fails_now() ? nullptr : __real_calloc(n, size);
}

// On a forced failure the old block is untouched and still belongs to the caller.
void *__wrap_realloc(void *p, size_t n)
{
	return fails_now() ? nullptr : __real_realloc(p, n);
}

char *__wrap_strdup(const char *s)
{
	return fails_now() ? nullptr : __real_strdup(s);
}
}

// The replaceable global allocation functions. What they return is released with free().
void *operator new(std::size_t n)
{
	return allocate_or_throw(n);
}
void *operator new[](std::size_t n)
{
	return allocate_or_throw(n);
}
void *operator new(std::size_t n, const std::nothrow_t &) noexcept
{
	return allocate(n);
}
void *operator new[](std::size_t n, const std::nothrow_t &) noexcept
{
	return allocate(n);
}
void *operator new(std::size_t n, std::align_val_t a)
{
	return allocate_aligned_or_throw(n, a);
}
void *operator new[](std::size_t n, std::align_val_t a)
{
	return allocate_aligned_or_throw(n, a);
}
void *operator new(std::size_t n, std::align_val_t a, const std::nothrow_t &) noexcept
{
	return allocate_aligned(n, a);
}
void *operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t &) noexcept
{
	return allocate_aligned(n, a);
}

// Every form of delete ends in free(), which accepts blocks from both malloc and posix_memalign.
void operator delete(void *p) noexcept
{
	std::free(p);
}
void operator delete[](void *p) noexcept
{
	std::free(p);
}
void operator delete(void *p, std::size_t) noexcept
{
	std::free(p);
}
void operator delete[](void *p, std::size_t) noexcept
{
	std::free(p);
}
void operator delete(void *p, const std::nothrow_t &) noexcept
{
	std::free(p);
}
void operator delete[](void *p, const std::nothrow_t &) noexcept
{
	std::free(p);
}
void operator delete(void *p, std::align_val_t) noexcept
{
	std::free(p);
}
void operator delete[](void *p, std::align_val_t) noexcept
{
	std::free(p);
}
void operator delete(void *p, std::size_t, std::align_val_t) noexcept
{
	std::free(p);
}
void operator delete[](void *p, std::size_t, std::align_val_t) noexcept
{
	std::free(p);
}
void operator delete(void *p, std::align_val_t, const std::nothrow_t &) noexcept
{
	std::free(p);
}
void operator delete[](void *p, std::align_val_t, const std::nothrow_t &) noexcept
{
	std::free(p);
}
