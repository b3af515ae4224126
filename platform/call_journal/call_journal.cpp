#include "call_journal/call_journal.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "vexo/file_stamp.hpp"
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

// The faults file's lines for name: which of its calls fail, and with what code. *missing tells
// whether the folder has no faults file.
std::vector<Fault> faults_of(const std::string &faults, const char *name, bool *missing)
{
	std::vector<Fault> out;
	const UniqueFd fd(::open(faults.c_str(), O_RDONLY | O_CLOEXEC));
	*missing = !fd && errno == ENOENT;
	if (!fd)
		return out;
	for (const std::string &line : vexo::split_lines(read_all(fd.get()))) {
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

// The journal this process keeps open in one folder, with the file it was opened on; fd is -1
// while none is open.
struct HeldJournal {
	int fd = -1;
	dev_t dev = 0;
	ino_t ino = 0;
};

// One folder as this process last looked at it, for the calls that follow while the folder keeps
// the stamp of that look: making, removing or renaming a file in a folder changes its times, so
// a stamp that is still the same says that the faults file it lacked is still missing and that
// the journal's name still names the file held (or still a folder, where appends cannot go).
// The stamp is kept only from a look at a folder that had settled before it, else none.
struct Folder {
	FileStamp stamp;
	bool no_faults = false;
	bool journal_is_folder = false;
	HeldJournal journal;
};
std::mutex g_held_lock; // guards every Folder

Folder &folder_of(const std::string &dir)
{
	static auto *folders = new std::map<std::string, Folder>; // kept to the end of the process
	return (*folders)[dir];
}

// The kept descriptor of the journal at path, opened (creating it) when the name no longer
// names the file it was opened on; -1 when it cannot be opened (*is_folder when a folder has
// its name). Call with g_held_lock held.
int held_journal(HeldJournal &h, const std::string &path, bool *is_folder)
{
	*is_folder = false;
	struct stat st;
	if (h.fd >= 0 && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == h.dev && st.st_ino == h.ino)
		return h.fd;
	if (h.fd >= 0)
		::close(h.fd);
	h.fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
	*is_folder = h.fd < 0 && errno == EISDIR;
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
	for (std::string_view a : args) {
		line += '\t';
		line += escaped(a);
	}
	line += "\n";
	std::unique_lock<std::mutex> hold(g_held_lock);
	Folder &f = folder_of(dir);
	timespec now{};
	::clock_gettime(CLOCK_REALTIME_COARSE, &now);
	struct stat st;
	if (::stat(folder, &st) != 0) {
		f.stamp = FileStamp{};
		return 0; // no folder: nothing is written and nothing fails
	}
	const bool same = f.stamp.same(st);
	bool missing = same && f.no_faults;
	const std::vector<Fault> faults = missing ? std::vector<Fault>{} : faults_of(dir + "/faults", name, &missing);
	if (faults.empty()) {
		// No call of this function is numbered: one append, which the kernel keeps whole, needs
		// no lock of the journal file, and goes to the journal kept open while its name still
		// names it (the process's own lock guards only what it keeps of the folder).
		bool is_folder = same && f.journal_is_folder;
		int fd = -1;
		if (same && f.journal.fd >= 0)
			fd = f.journal.fd;
		else if (!is_folder)
			fd = held_journal(f.journal, dir + "/journal", &is_folder);
		if (fd >= 0)
			(void)vexo::write_all(fd, line.data(), line.size());
		if (!same) {
			f.stamp.remember(st);
			if (!f.stamp.settled(now))
				f.stamp = FileStamp{};
			f.no_faults = missing;
			f.journal_is_folder = is_folder;
		}
		return 0;
	}
	hold.unlock();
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
