#include "testkit/alloc_walk.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <exception>
#include <fcntl.h>
#include <set>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testkit/alloc_fault.hpp"
#include "testkit/sandbox.hpp"

namespace testkit::alloc_walk {

namespace {

// What a child reports of its run.
struct Report {
	bool reached; // the armed allocation happened
	bool failed;  // the call returned its failure value
	int error;    // the error state after it
	int calls;    // allocations the call made
	bool escaped; // an exception left the call
	char what[80]; // its text
};

// Runs argv (no shell) and returns its standard output; empty when it could not run.
std::string output_of(const std::vector<std::string> &argv)
{
	int fds[2];
	if (::pipe2(fds, O_CLOEXEC) != 0)
		return {};
	std::vector<char *> args;
	for (auto &a : argv)
		args.push_back(const_cast<char *>(a.c_str()));
	args.push_back(nullptr);
	const pid_t pid = ::fork();
	if (pid == 0) {
		::dup2(fds[1], 1);
		::execvp(args[0], args.data());
		::_exit(127);
	}
	::close(fds[1]);
	std::string out;
	char buf[4096];
	ssize_t n;
	while ((n = ::read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
		if (n > 0)
			out.append(buf, static_cast<size_t>(n));
	::close(fds[0]);
	int status = 0;
	if (pid > 0)
		::waitpid(pid, &status, 0);
	return pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : std::string();
}

// What the parent makes of one run.
struct Run {
	std::string problem; // empty when the run came back as it must
	bool reached = false;
	bool died = false; // the child did not come back with its report
	int calls = 0;
};

// One run of the call in a forked child with its n-th allocation failing (0: none fails).
Run run_once(const Sample &sample, const ErrorState &error, int n)
{
	Run run;
	int fds[2];
	if (::pipe2(fds, O_CLOEXEC) != 0) {
		run.problem = "pipe: " + std::string(std::strerror(errno));
		run.died = true;
		return run;
	}
	std::fflush(nullptr);
	const pid_t pid = ::fork();
	if (pid < 0) {
		::close(fds[0]);
		::close(fds[1]);
		run.problem = "fork: " + std::string(std::strerror(errno));
		run.died = true;
		return run;
	}
	if (pid == 0) {
		::close(fds[0]);
		const rlimit no_core{0, 0}; // a child that dies leaves no core file behind
		::setrlimit(RLIMIT_CORE, &no_core);
		error.clear();
		alloc_fault::fail_nth(n);
		Report r{};
		// An exception that leaves the call must not reach the test framework, which would go on
		// running the test program in this child.
		try {
			r.failed = sample.call();
		} catch (const std::exception &e) {
			r.escaped = true;
			std::snprintf(r.what, sizeof r.what, "%s", e.what());
		} catch (...) {
			r.escaped = true;
			std::snprintf(r.what, sizeof r.what, "of an unknown type");
		}
		r.reached = alloc_fault::fired();
		r.error = error.get();
		r.calls = alloc_fault::calls();
		alloc_fault::fail_nth(0);
		const bool sent = ::write(fds[1], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
		// No destructors, no exit handlers: the parent's test state is not the child's to end.
		::_exit(sent ? 0 : 1);
	}
	::close(fds[1]);
	Report r{};
	ssize_t got;
	do
		got = ::read(fds[0], &r, sizeof r);
	while (got < 0 && errno == EINTR);
	::close(fds[0]);
	int status = 0;
	while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
	}

	std::ostringstream what;
	what << sample.name;
	if (n > 0)
		what << " with allocation " << n << " failing: ";
	else
		what << " with no allocation failing: ";
	if (WIFSIGNALED(status)) {
		what << "died of signal " << WTERMSIG(status) << " (" << strsignal(WTERMSIG(status)) << ")";
		run.problem = what.str();
		run.died = true;
		return run;
	}
	if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || got != static_cast<ssize_t>(sizeof r)) {
		what << "exited with status " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
		run.problem = what.str();
		run.died = true;
		return run;
	}
	run.reached = r.reached;
	run.calls = r.calls;
	if (r.escaped) {
		what << "let an exception out: " << r.what;
		run.problem = what.str();
		run.died = true;
		return run;
	}
	if (r.reached && r.failed && r.error != error.no_memory) {
		char code[16];
		std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(r.error));
		what << "returned its failure value with error " << code;
		run.problem = what.str();
	}
	return run;
}

bool prime(int n)
{
	if (n < 2)
		return false;
	for (int d = 2; d * d <= n; d++)
		if (n % d == 0)
			return false;
	return true;
}

} // namespace

std::vector<std::string> exported_names(const std::string &library)
{
	std::vector<std::string> names;
	std::istringstream in(output_of({"nm", "-D", "--defined-only", library}));
	std::string line;
	while (std::getline(in, line)) {
		std::istringstream fields(line);
		std::string address, type, name;
		if (!(fields >> address >> type >> name))
			continue;
		if (type != "T" && type != "W" && type != "i")
			continue; // functions only
		names.push_back(name.substr(0, name.find('@')));
	}
	return names;
}

std::vector<std::string> coverage_problems(const std::string &library, const std::vector<Sample> &table)
{
	std::vector<std::string> problems;
	const std::vector<std::string> exported = exported_names(library);
	if (exported.empty())
		problems.push_back("nm lists no exported function of " + library);
	std::set<std::string> rows;
	for (auto &s : table)
		if (!rows.insert(s.name).second)
			problems.push_back(s.name + " has two rows");
	for (auto &name : exported)
		if (!rows.count(name))
			problems.push_back(name + " is exported but has no row (a sample call, or none if it allocates nothing)");

	void *handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
	if (!handle) {
		problems.push_back("dlopen " + library + ": " + ::dlerror());
		return problems;
	}
	for (auto &name : rows)
		if (!::dlsym(handle, name.c_str()))
			problems.push_back(name + " has a row but " + library + " does not export it");
	::dlclose(handle);
	return problems;
}

std::vector<int> allocation_numbers(int allocations, bool full)
{
	std::vector<int> numbers;
	const int head = full ? allocations : std::min(allocations, kSampledHead);
	for (int n = 1; n <= head; n++)
		numbers.push_back(n);
	if (head >= allocations)
		return numbers;
	// The numbers strictly between the head and the last one, taken at a stride that leaves at
	// most kSampledSpread of them. A prime stride does not keep landing on the same step of a
	// loop that allocates a fixed number per round (unless that number is a multiple of it).
	const int between = allocations - head - 1;
	int stride = std::max(1, (between + kSampledSpread - 1) / kSampledSpread);
	while (stride > 1 && !prime(stride))
		stride++;
	for (int n = head + stride; n < allocations; n += stride)
		numbers.push_back(n);
	numbers.push_back(allocations);
	return numbers;
}

Walk walk(const Sample &sample, const ErrorState &error, bool full, int limit)
{
	static const bool spared = [] {
		// Only loaded inside an appliance root; sparing an absent object is a no-op.
		alloc_fault::spare_object(kemu_library().c_str());
		return true;
	}();
	(void)spared;

	Walk result;
	const Run count = run_once(sample, error, 0);
	if (count.died) {
		result.problems.push_back(count.problem);
		return result;
	}
	result.allocations = count.calls;
	if (result.allocations > limit) {
		result.problems.push_back(sample.name + " makes " + std::to_string(result.allocations) +
					  " allocations, more than the walk's limit of " + std::to_string(limit));
		return result;
	}
	const std::vector<int> numbers = allocation_numbers(result.allocations, full);
	result.sampled = static_cast<int>(numbers.size()) < result.allocations;
	auto failing = [&](int n) {
		Run run = run_once(sample, error, n);
		result.walked++;
		if (!run.problem.empty())
			result.problems.push_back(std::move(run.problem));
		return run;
	};
	for (int n : numbers)
		if (failing(n).died)
			return result;
	if (!full)
		return result;
	// A call that allocates more when one of its allocations fails, or more than it did in
	// the count, is followed to its end.
	for (int n = result.allocations + 1; n <= limit; n++) {
		const Run run = failing(n);
		if (run.died || !run.reached)
			return result;
	}
	result.problems.push_back(sample.name + " still allocating after " + std::to_string(limit) + " runs");
	return result;
}

} // namespace testkit::alloc_walk
