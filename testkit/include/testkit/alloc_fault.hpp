// Allocation failures on demand for the fault tests. The test binary is linked with
// --wrap=malloc,calloc,realloc,strdup, so every allocation the library's code makes passes here.
#pragma once

namespace alloc_fault {

// The n-th allocation from now (1: the next one) fails with ENOMEM; 0 disarms.
void fail_nth(int n);

// Allocations seen since the last fail_nth().
int calls();

// Arms fail_nth(n) for one scope and disarms at its end.
class Scope {
public:
	explicit Scope(int n) { fail_nth(n); }
	~Scope() { fail_nth(0); }
	Scope(const Scope &) = delete;
	Scope &operator=(const Scope &) = delete;
};

} // namespace alloc_fault
