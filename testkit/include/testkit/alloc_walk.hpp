// Proof that no exception leaves a library through its C interface: every name a shared library
// exports has a sample call, and each sample call is run with its first, second, ... allocation
// failing (testkit/alloc_fault.hpp) until it no longer reaches that allocation. Each run happens
// in a forked child, which must come back with the function's failure value and the no-memory
// error, or with success, and never die.
//
// A library's test holds the table: one row per exported function, the call, or no call for a
// function that allocates nothing. A name the library exports that the table does not hold fails
// the test, so a function added later must add its row.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace testkit::alloc_walk {

struct Sample {
	std::string name;
	// Calls the function with arguments that need no allocation to make; true when it returned
	// its failure value. Empty: the function allocates nothing and is not walked.
	std::function<bool()> call;
};

// A test parameter shows as its name.
inline void PrintTo(const Sample &sample, std::ostream *os)
{
	*os << sample.name;
}

// The error state the library reports to its callers.
struct ErrorState {
	int (*get)();
	void (*clear)();
	int no_memory; // the code a failed allocation must leave
};

// The names of the functions the shared library exports (its dynamic symbol table, defined
// symbols only), as nm -D lists them.
std::vector<std::string> exported_names(const std::string &library);

// What is wrong with the table against the library: an exported name without a row, a row whose
// name the library (opened with dlopen) does not export, a name with two rows.
std::vector<std::string> coverage_problems(const std::string &library, const std::vector<Sample> &table);

struct Walk {
	int allocations = 0;		   // that the sample call made when nothing failed
	std::vector<std::string> problems; // one line per failing run
};

// Runs sample with allocation 1, 2, ... failing, each in a forked child, until the call makes
// fewer allocations than the one armed (at most limit runs). Allocations under the kernel
// emulation's preload, when it is loaded, never fail: they are the test's, not the library's.
Walk walk(const Sample &sample, const ErrorState &error, int limit = 20000);

} // namespace testkit::alloc_walk
