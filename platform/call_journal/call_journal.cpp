#include "call_journal/call_journal.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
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

// The journals this process keeps open, by path, with the file each was opened on.
struct HeldJournal {
	int fd = -1;
	dev_t dev = 0;
	ino_t ino = 0;
};
std::mutex g_held_lock;

// The kept descriptor of the journal at path, opened (creating it) when the name no longer
// names the file it was opened on; -1 when it cannot be opened. Call with g_held_lock held.
int held_journal(const std::string &path)
{
	static auto *held = new std::map<std::string, HeldJournal>; // kept to the end of the process
	HeldJournal &h = (*held)[path];
	struct stat st;
	if (h.fd >= 0 && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == h.dev && st.st_ino == h.ino)
		return h.fd;
	if (h.fd >= 0)
		::close(h.fd);
	h.fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
	if (h.fd >= 0 && ::fstat(h.fd, &st) != 0) {
		::close(h.fd);
		h.fd = -1;
	}
	if (h.fd >= 0) {
		h.dev = st.st_dev;
		h.ino = st.st_ino;
	}
	return h.fd;
}

} // namespace

std::string journal_arg(const char *text)
{
	return text ? std::string(text) : std::string("(null)");
}

int journal_enter(const char *folder, const char *name, std::initializer_list<std::string_view> args)
{
	const std::string dir(folder);
	std::string line = name;
	for (std::string_view a : args)
		line += "\t" + escaped(a);
	line += "\n";
	const std::vector<Fault> faults = faults_of(dir + "/faults", name);
	if (faults.empty()) {
		// No call of this function is numbered: one append, which the kernel keeps whole, needs
		// no lock, and goes to the journal kept open while its name still names it.
		const std::lock_guard<std::mutex> hold(g_held_lock);
		const int fd = held_journal(dir + "/journal");
		if (fd >= 0)
			(void)vexo::write_all(fd, line.data(), line.size());
		return 0;
	}
	// A descriptor of this call's own, so that the lock excludes every other call, a forked
	// child's too: counting and appending under it numbers the calls of concurrent processes
	// apart. Only a function that a fault line names needs its number: the journal is not read
	// for the others, so it may grow long without every call reading it again.
	UniqueFd fd(::open((dir + "/journal").c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
	if (fd.get() < 0)
		return 0;
	if (::flock(fd.get(), LOCK_EX) != 0)
		return 0;
	const int nth = count_calls(read_all(fd.get()), name) + 1;
	(void)vexo::write_all(fd.get(), line.data(), line.size());
	for (const Fault &f : faults)
		if (f.nth == nth)
			return f.code;
	return 0;
}

} // namespace vexo::platform
