// Allocation failures on demand for the fault tests. A binary linked with testkit_alloc_fault has
// its malloc, calloc, realloc and strdup wrapped at link time (--wrap) and the global operator
// new and new[] (every form) replaced, so that every allocation of the code linked into it, and
// every operator new of the shared libraries it loads, passes here and counts as one.
// A failing malloc returns NULL with ENOMEM; a failing operator new throws std::bad_alloc (the
// nothrow forms return nullptr).
#pragma once

namespace testkit::alloc_fault {

// The n-th allocation from now (1: the next one) fails; 0 disarms.
void fail_nth(int n);

// Allocations seen since the last fail_nth().
int calls();

// Whether the armed failure has happened since the last fail_nth().
bool fired();

// Allocations made while code of the loaded object whose file name ends with file_name is on
// the call stack never fail (the armed failure moves on to the next allocation): a preload of the
// test harness, for example, is not the code under test. Call again to spare a further object.
void spare_object(const char *file_name);

// Arms fail_nth(n) for one scope and disarms at its end.
class Scope {
public:
	explicit Scope(int n) { fail_nth(n); }
	~Scope() { fail_nth(0); }
	Scope(const Scope &) = delete;
	Scope &operator=(const Scope &) = delete;
};

} // namespace testkit::alloc_fault
