#include "call_journal/call_journal.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

#include "vexo/io.hpp"
#include "vexo/unique_fd.hpp"

namespace vexo::platform {

namespace {

std::string escaped(std::string_view text)
{
	std::string out;
	out.reserve(text.size());
	for (char c : text) {
		if (c == '\t')
			out += "\\t";
		else if (c == '\n')
			out += "\\n";
		else if (c == '\\')
			out += "\\\\";
		else
			out += c;
	}
	return out;
}

std::string read_all(int fd)
{
	std::string text;
	char buf[4096];
	ssize_t n;
	while ((n = ::read(fd, buf, sizeof buf)) > 0)
		text.append(buf, static_cast<std::size_t>(n));
	return text;
}

// Calls of name the journal holds.
int count_calls(const std::string &journal, const char *name)
{
	const std::string head = std::string(name) + "\t", bare = std::string(name) + "\n";
	int n = 0;
	std::size_t at = 0;
	while (at < journal.size()) {
		std::size_t end = journal.find('\n', at);
		end = end == std::string::npos ? journal.size() : end + 1;
		const std::string_view line(journal.data() + at, end - at);
		if (line.starts_with(head) || line == bare)
			n++;
		at = end;
	}
	return n;
}

struct Fault {
	int nth;
	int code;
};

// The faults file's lines for name: which of its calls fail, and with what code.
std::vector<Fault> faults_of(const std::string &faults, const char *name)
{
	std::vector<Fault> out;
	std::string text;
	if (!vexo::read_file(faults.c_str(), text))
		return out;
	for (const std::string &line : vexo::split_lines(text)) {
		char fn[256];
		char code[32];
		int n = 0;
		if (line.empty() || line[0] == '#' || std::sscanf(line.c_str(), "%255s %d %31s", fn, &n, code) != 3)
			continue;
		if (std::strcmp(fn, name) == 0)
			out.push_back({n, static_cast<int>(std::strtol(code, nullptr, 0))});
	}
	return out;
}

} // namespace

std::string journal_arg(const char *text)
{
	return text ? std::string(text) : std::string("(null)");
}

int journal_enter(const char *folder, const char *name, std::initializer_list<std::string_view> args)
{
	const std::string dir(folder);
	UniqueFd fd(::open((dir + "/journal").c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
	if (fd.get() < 0)
		return 0;
	// Counting and appending under one lock numbers the calls of concurrent processes apart.
	if (::flock(fd.get(), LOCK_EX) != 0)
		return 0;
	// Only a function that a fault line names needs its number: the journal is not read
	// for the others, so it may grow long without every call reading it again.
	const std::vector<Fault> faults = faults_of(dir + "/faults", name);
	const int nth = faults.empty() ? 0 : count_calls(read_all(fd.get()), name) + 1;
	std::string line = name;
	for (std::string_view a : args)
		line += "\t" + escaped(a);
	line += "\n";
	(void)vexo::write_all(fd.get(), line.data(), line.size());
	for (const Fault &f : faults)
		if (f.nth == nth)
			return f.code;
	return 0;
}

} // namespace vexo::platform
