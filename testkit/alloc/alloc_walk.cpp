#include "testkit/alloc_walk.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "testkit/alloc_fault.hpp"
#include "testkit/sandbox.hpp"

namespace testkit::alloc_walk {

namespace {

// What a child reports of its run.
struct Report {
	bool reached;  // the armed allocation happened
	bool failed;   // the call returned its failure value
	int error;     // the error state after it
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

// One run with the n-th allocation failing; a problem text, or empty.
std::string run_once(const Sample &sample, const ErrorState &error, int n, bool &reached)
{
	reached = false;
	int fds[2];
	if (::pipe2(fds, O_CLOEXEC) != 0)
		return "pipe: " + std::string(std::strerror(errno));
	std::fflush(nullptr);
	const pid_t pid = ::fork();
	if (pid < 0) {
		::close(fds[0]);
		::close(fds[1]);
		return "fork: " + std::string(std::strerror(errno));
	}
	if (pid == 0) {
		::close(fds[0]);
		error.clear();
		alloc_fault::fail_nth(n);
		const bool failed = sample.call();
		const Report r{alloc_fault::fired(), failed, error.get()};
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
	what << sample.name << " with allocation " << n << " failing: ";
	if (WIFSIGNALED(status)) {
		what << "died of signal " << WTERMSIG(status) << " (" << strsignal(WTERMSIG(status)) << ")";
		return what.str();
	}
	if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || got != static_cast<ssize_t>(sizeof r)) {
		what << "exited with status " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
		return what.str();
	}
	reached = r.reached;
	if (r.reached && r.failed && r.error != error.no_memory) {
		char code[16];
		std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(r.error));
		what << "returned its failure value with error " << code;
		return what.str();
	}
	return {};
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

Walk walk(const Sample &sample, const ErrorState &error, int limit)
{
	static const bool spared = [] {
		// Only loaded inside an appliance root; sparing an absent object is a no-op.
		alloc_fault::spare_object(kemu_library().c_str());
		return true;
	}();
	(void)spared;

	Walk result;
	for (int n = 1; n <= limit; n++) {
		bool reached = false;
		std::string problem = run_once(sample, error, n, reached);
		if (!problem.empty())
			result.problems.push_back(std::move(problem));
		if (!reached && result.problems.empty()) {
			result.allocations = n - 1;
			return result;
		}
		if (!reached)
			break;
	}
	if (result.problems.empty())
		result.problems.push_back(sample.name + " still allocating after " + std::to_string(limit) + " runs");
	return result;
}

} // namespace testkit::alloc_walk
