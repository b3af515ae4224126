// Proof that no exception leaves a library through its C interface: every name a shared library
// exports has a sample call, and each sample call is run with one of its allocations failing
// (testkit/alloc_fault.hpp), allocation after allocation. Each run happens in a forked child,
// which must come back with the function's failure value and the no-memory error, or with
// success, and never die nor let an exception out.
//
// The walk first counts the call's allocations in a run where nothing fails. A full walk
// (testkit::full_sweeps()) then fails every one of them in turn and goes on past the count until
// a run no longer reaches the allocation armed; otherwise the walk takes a fixed sample: the
// first ones, where a call sets itself up, a stride over the rest, and the last one.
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

// Every allocation number of a sampled walk up to this one is failed.
constexpr int kSampledHead = 8;
// At most this many allocation numbers between the head and the last one.
constexpr int kSampledSpread = 16;

// The allocation numbers, ascending, that a walk fails of a call making `allocations` of them:
// all with full, else 1 to kSampledHead, a prime stride over the rest and the last one.
std::vector<int> allocation_numbers(int allocations, bool full);

struct Walk {
	int allocations = 0;		   // that the sample call made when nothing failed
	int walked = 0;			   // runs with an allocation failing
	bool sampled = false;		   // allocation numbers were left out (not a full walk)
	std::vector<std::string> problems; // one line per failing run
};

// Counts the allocations of sample, then runs it once for each of allocation_numbers(), each
// in a forked child; a full walk goes on past the count while the armed allocation is still
// reached (at most limit runs in all). A child that dies, or whose call lets an exception
// out, ends the walk. Allocations under the
// kernel emulation's preload, when it is loaded, never fail: they are the test's, not the
// library's.
Walk walk(const Sample &sample, const ErrorState &error, bool full, int limit = 20000);

} // namespace testkit::alloc_walk
