// The one barrier between C++ and a C caller. Every exported function that can allocate runs its
// body through vexo::guard: an exception (out of memory, in practice: std::bad_alloc from a
// string or vector) must never unwind into a C program, which cannot catch it. It becomes the
// no-memory error at the exported function's own file and line, and the function's failure
// value.
//
//   extern "C" int VLIBCFileSetKeyValue(const char *szFile, ...)
//   {
//       return vexo::guard(-1, [&] { ... return 0; });
//   }
//
// A body whose returns differ in type (NULL and a pointer) names its return type:
//   return vexo::guard<char *>(nullptr, [&]() -> char * { ... });
//
// Exported functions call one another. Only the outermost guard on the thread stops the
// exception: an inner one lets it pass, so that the function the caller called fails with the
// no-memory error, rather than going on with the inner function's failure value as if it were an
// ordinary answer ("no such disk") and reporting something else. Code of the caller's that the
// library calls back (a filter it handed in) runs under vexo::CallerCode, where the guards start
// afresh: an exception must not unwind through the caller's frames either.
//
// The count of active guards is each library's own, so a call into another of our libraries
// (the SDK calling the core) ends at that library's guard with its failure value. Where such a
// failure would otherwise be taken for an answer, the call goes through vexo::across, which turns
// a no-memory failure recorded during it back into the exception:
//   if (vexo::across([&] { return VLIBCSupportUart2(); })) ...
#pragma once

#include <new>
#include <utility>

#include "vexocore/error.h"

namespace vexo {

namespace guard_detail {

// Guards active on this thread, outermost first.
inline thread_local int t_depth = 0;

struct Depth {
	Depth() noexcept { ++t_depth; }
	~Depth() { --t_depth; }
	Depth(const Depth &) = delete;
	Depth &operator=(const Depth &) = delete;
};

// The base name of a source path, as the error state records it.
constexpr const char *base_name(const char *path)
{
	const char *base = path;
	for (const char *p = path; *p != '\0'; ++p)
		if (*p == '/')
			base = p + 1;
	return base;
}

inline void record_no_memory(const char *file, int line) noexcept
{
	VLIBCErrSetEx(VLIBC_ERR_NO_MEMORY, base_name(file), line);
}

} // namespace guard_detail

// Runs body and returns what it returns; any exception gives failure with the no-memory error
// recorded at the caller's file and line (inside another guard: passes the exception on). The
// place comes from the compiler's builtins as default arguments, which stand for the caller's
// call: both compilers we build with have them, while std::source_location is missing from
// clang 14 with libstdc++ 12, the fuzzers' toolchain.
template <class R, class Body>
R guard(R failure, Body &&body, const char *file = __builtin_FILE(), int line = __builtin_LINE())
{
	guard_detail::Depth nested;
	try {
		return std::forward<Body>(body)();
	} catch (...) {
		if (guard_detail::t_depth > 1)
			throw;
		guard_detail::record_no_memory(file, line);
		return failure;
	}
}

// The same for a function that returns nothing: the error state is the only report.
template <class Body>
void guard_void(Body &&body, const char *file = __builtin_FILE(), int line = __builtin_LINE())
{
	guard_detail::Depth nested;
	try {
		std::forward<Body>(body)();
	} catch (...) {
		if (guard_detail::t_depth > 1)
			throw;
		guard_detail::record_no_memory(file, line);
	}
}

// Runs call (into another library's exported function) and returns what it returns; throws
// std::bad_alloc when the call recorded the no-memory error.
template <class Call>
auto across(Call &&call)
{
	const int code = VLIBCErrGet();
	const char *file = VLIBCErrorGetFile();
	const int line = VLIBCErrorGetLine();
	auto result = std::forward<Call>(call)();
	if (VLIBCErrGet() == VLIBC_ERR_NO_MEMORY &&
	    (code != VLIBC_ERR_NO_MEMORY || VLIBCErrorGetFile() != file || VLIBCErrorGetLine() != line))
		throw std::bad_alloc();
	return result;
}

// For the lifetime of the scope the thread runs the caller's code: the library functions it
// calls are outermost again.
class CallerCode {
public:
	CallerCode() noexcept : saved_(guard_detail::t_depth) { guard_detail::t_depth = 0; }
	~CallerCode() { guard_detail::t_depth = saved_; }
	CallerCode(const CallerCode &) = delete;
	CallerCode &operator=(const CallerCode &) = delete;

private:
	int saved_;
};

} // namespace vexo
