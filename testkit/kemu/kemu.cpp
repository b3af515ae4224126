// Configuration, failure injection and trace of the kernel-emulation preload.
//
// Configuration, one directive a line ('#' starts a comment):
//   fail <op> <nth> <errno> [count=<k>] [path=<text>] [exe=<name>]
//       the nth call of op (1-based, counting only the calls that match the filters) and the
//       k-1 after it (count=0: all after it) fail with errno (a number or a name such as EIO);
//       path= keeps calls on paths holding <text>, exe= calls from a program of that name.
//   trace <op>|all
//       appends each call of op to /.testkit/kemu.trace.
//   vendor <nr> <result> [errno]
//       vendor system call nr answers result (and errno when result is negative).
//   mtd <path> erase=<bytes> [write=<bytes>] [oob=<bytes>] [type=nor|nand|<n>] [bad=<b>,...] [locked]
//       the fixture file at path is an MTD character device (mtd.cpp): its size is the file's,
//       bad= lists bad erase blocks by number, locked starts every block locked.
//   mount <source> <fstype> <0|errno> [dir=<folder>]
//       mount(2) of source as fstype answers errno, or succeeds and shows the files of folder
//       at the target until umount(2) puts them back (mount.cpp).
//   counter <path>
//       the fixture file at path is a kernel counter: writing "1" raises it, "0" lowers it
//       (counter.cpp).
//   extstat <path> [crtime=<sec>] [crtime_nsec=<ns>] [archive=<word>]
//       the vendor extended stat of path (as the caller names it, or a descriptor's path)
//       reports this creation time and archive word (a number, 0x... for hex); a path without
//       a line reports creation time 0 (unknown) and archive word 0 (extstat.cpp).
//   sysinfo totalram=<n> [mem_unit=<n>]
//       sysinfo reports this physical memory: totalram units of mem_unit bytes, 1 by default
//       (sysinfo.cpp).
//   sleep skip
//       sleep(3) returns at once, as if the time had passed (sleep.cpp).
//   statfs <path> [type=<name>|<magic>] [bsize=<bytes>] [blocks=<n>] [bfree=<n>] [bavail=<n>] [dev=<n>]
//       a file system mounted at path: statfs and statvfs of anything under it report this
//       type, block size and block counts, and stat reports st_dev dev= (statfs.cpp).
//   bios <path> [0x<request>=<value>]...
//       the fixture file at path is the hardware control device: each request's argument
//       bytes are traced (op ioctl) and the request succeeds; a request with a value given
//       reads it back into its argument (bios.cpp).
//   disk <path> [identify=<file>] [smart=<file>] [packet] [power=<n>] [size=<bytes>]
//       the fixture file at path is a disk that answers the block-device size requests (with
//       size=) and the identity and SMART commands of
//       HDIO_GET_IDENTITY, HDIO_DRIVE_CMD, SG_IO (ATA PASS-THROUGH) and the Marvell driver's
//       SCSI_IOCTL_SEND_COMMAND from the sectors of the fixture files (disk.cpp).
// Ops: open (open/openat/fopen/mkstemp...), read, write, fsync, rename, flock, vendor, ioctl
// (requests to emulated devices), mount, umount, statfs, fork, close_range, sysinfo, sleep. Counting
// is per process. Everything not configured passes through untouched.
#include "kemu.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <unistd.h>

namespace kemu {

namespace {

const char kConfig[] = "/.testkit/kemu.conf";
const char kTrace[] = "/.testkit/kemu.trace";

struct Rule {
	Op op;
	long nth = 1;
	long count = 1;
	int err = EIO;
	std::string path;
	std::string exe;
	long seen = 0;
};

struct State {
	std::mutex mu;
	bool loaded = false;
	std::vector<Rule> rules;
	bool traced[static_cast<int>(Op::Count)] = {};
	struct Answer {
		long nr, result;
		int err;
	};
	std::vector<Answer> answers;
	std::map<std::string, std::vector<std::string>> files; // register_file_word: word -> paths
	std::string exe;
};

State &state()
{
	static State *s = new State; // never destroyed: calls may come during exit
	return *s;
}

using open_fn = int (*)(const char *, int, ...);
using read_fn = ssize_t (*)(int, void *, size_t);
using write_fn = ssize_t (*)(int, const void *, size_t);
using close_fn = int (*)(int);

int real_open(const char *path, int flags, mode_t mode = 0)
{
	static auto fn = reinterpret_cast<open_fn>(next("open"));
	return fn(path, flags, mode);
}

ssize_t real_write(int fd, const void *buf, size_t n)
{
	static auto fn = reinterpret_cast<write_fn>(next("write"));
	return fn(fd, buf, n);
}

const struct {
	const char *name;
	int value;
} kErrnos[] = {{"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EACCES", EACCES}, {"EPERM", EPERM},
	       {"ENOENT", ENOENT}, {"EBUSY", EBUSY},   {"EINVAL", EINVAL}, {"ENOMEM", ENOMEM},
	       {"EROFS", EROFS},   {"EEXIST", EEXIST}, {"EXDEV", EXDEV},   {"EINTR", EINTR},
	       {"ENOSYS", ENOSYS}, {"EAGAIN", EAGAIN}, {"ENODEV", ENODEV}, {"ENOTTY", ENOTTY},
	       {"ENOTDIR", ENOTDIR}, {"ENXIO", ENXIO},
	       {"EFAULT", EFAULT}};

std::vector<Directive> &directives()
{
	static auto *d = new std::vector<Directive>; // never destroyed, like the state
	return *d;
}

bool parse_op(const std::string &s, Op &op)
{
	for (int i = 0; i < static_cast<int>(Op::Count); i++)
		if (s == op_name(static_cast<Op>(i))) {
			op = static_cast<Op>(i);
			return true;
		}
	return false;
}

std::vector<std::string> words(const std::string &line)
{
	std::vector<std::string> w;
	size_t pos = 0;
	while (pos < line.size()) {
		while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
			pos++;
		size_t end = pos;
		while (end < line.size() && line[end] != ' ' && line[end] != '\t')
			end++;
		if (end > pos)
			w.push_back(line.substr(pos, end - pos));
		pos = end;
	}
	return w;
}

void load(State &s)
{
	s.rules.clear();
	s.answers.clear();
	for (bool &t : s.traced)
		t = false;
	s.loaded = true;
	for (auto &d : directives())
		d.reset();
	for (auto &[word, paths] : s.files)
		paths.clear();

	char comm[64] = "";
	int cfd = real_open("/proc/self/comm", O_RDONLY | O_CLOEXEC);
	if (cfd >= 0) {
		static auto rd = reinterpret_cast<read_fn>(next("read"));
		ssize_t n = rd(cfd, comm, sizeof comm - 1);
		comm[n > 0 ? n : 0] = '\0';
		if (char *nl = std::strchr(comm, '\n'))
			*nl = '\0';
		static auto cl = reinterpret_cast<close_fn>(next("close"));
		cl(cfd);
	}
	s.exe = comm;

	int fd = real_open(kConfig, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return;
	std::string text;
	char buf[4096];
	static auto rd = reinterpret_cast<read_fn>(next("read"));
	ssize_t n;
	while ((n = rd(fd, buf, sizeof buf)) > 0)
		text.append(buf, static_cast<size_t>(n));
	static auto cl = reinterpret_cast<close_fn>(next("close"));
	cl(fd);

	size_t pos = 0;
	while (pos < text.size()) {
		size_t eol = text.find('\n', pos);
		std::string line = text.substr(pos, eol - pos);
		pos = eol == std::string::npos ? text.size() : eol + 1;
		if (size_t hash = line.find('#'); hash != std::string::npos)
			line.resize(hash);
		auto w = words(line);
		if (w.empty())
			continue;
		// A file word's line may carry more for its emulation's own directive.
		bool own = false;
		if (auto f = s.files.find(w[0]); f != s.files.end()) {
			if (w.size() >= 2)
				f->second.push_back(w[1]);
			own = true;
		}
		for (auto &d : directives())
			if (w[0] == d.word) {
				d.line(w);
				own = true;
			}
		if (own)
			continue;
		if (w.size() >= 2 && w[0] == "trace") {
			Op op;
			if (w[1] == "all")
				for (bool &t : s.traced)
					t = true;
			else if (parse_op(w[1], op))
				s.traced[static_cast<int>(op)] = true;
		} else if (w.size() >= 3 && w[0] == "vendor") {
			s.answers.push_back({std::atol(w[1].c_str()), std::atol(w[2].c_str()),
					     w.size() >= 4 ? parse_errno(w[3]) : 0});
		} else if (w.size() >= 4 && w[0] == "fail") {
			Rule r;
			if (!parse_op(w[1], r.op))
				continue;
			r.nth = std::atol(w[2].c_str());
			r.err = parse_errno(w[3]);
			for (size_t i = 4; i < w.size(); i++) {
				if (w[i].rfind("count=", 0) == 0)
					r.count = std::atol(w[i].c_str() + 6);
				else if (w[i].rfind("path=", 0) == 0)
					r.path = w[i].substr(5);
				else if (w[i].rfind("exe=", 0) == 0)
					r.exe = w[i].substr(4);
			}
			s.rules.push_back(r);
		}
	}
}

} // namespace

int parse_errno(const std::string &s)
{
	for (auto &e : kErrnos)
		if (s == e.name)
			return e.value;
	return std::atoi(s.c_str());
}

void register_directive(const Directive &d)
{
	State &s = state();
	std::lock_guard<std::mutex> lock(s.mu);
	directives().push_back(d);
	s.loaded = false; // a configuration read before this emulation was there is read again
}

void register_file_word(const char *word)
{
	State &s = state();
	std::lock_guard<std::mutex> lock(s.mu);
	s.files[word];
	s.loaded = false;
}

std::string file_of(const char *word, int fd)
{
	ensure_loaded();
	std::vector<std::string> paths;
	{
		State &s = state();
		std::lock_guard<std::mutex> lock(s.mu);
		if (auto f = s.files.find(word); f != s.files.end())
			paths = f->second;
	}
	// The stat calls run unlocked: an emulation of stat may load the configuration.
	struct stat st, own;
	if (paths.empty() || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
		return "";
	for (auto &p : paths)
		if (::stat(p.c_str(), &own) == 0 && own.st_dev == st.st_dev && own.st_ino == st.st_ino)
			return p;
	return "";
}

const char *op_name(Op op)
{
	switch (op) {
	case Op::Open: return "open";
	case Op::Write: return "write";
	case Op::Fsync: return "fsync";
	case Op::Rename: return "rename";
	case Op::Vendor: return "vendor";
	case Op::Read: return "read";
	case Op::Ioctl: return "ioctl";
	case Op::Mount: return "mount";
	case Op::Umount: return "umount";
	case Op::Flock: return "flock";
	case Op::Statfs: return "statfs";
	case Op::Fork: return "fork";
	case Op::CloseRange: return "close_range";
	case Op::Sysinfo: return "sysinfo";
	case Op::Sleep: return "sleep";
	case Op::Count: break;
	}
	return "?";
}

void *next(const char *name)
{
	return dlsym(RTLD_NEXT, name);
}

void ensure_loaded()
{
	State &s = state();
	std::lock_guard<std::mutex> lock(s.mu);
	if (!s.loaded)
		load(s);
}

bool vendor_answer(long nr, long &result, int &err)
{
	ensure_loaded();
	State &s = state();
	std::lock_guard<std::mutex> lock(s.mu);
	for (auto &a : s.answers)
		if (a.nr == nr) {
			result = a.result;
			err = a.err;
			return true;
		}
	return false;
}

bool wants_path(Op op)
{
	ensure_loaded();
	State &s = state();
	std::lock_guard<std::mutex> lock(s.mu);
	if (s.traced[static_cast<int>(op)])
		return true;
	for (auto &r : s.rules)
		if (r.op == op && !r.path.empty())
			return true;
	return false;
}

int inject(Op op, const std::string &path)
{
	ensure_loaded();
	State &s = state();
	std::lock_guard<std::mutex> lock(s.mu);
	int err = 0;
	for (auto &r : s.rules) {
		if (r.op != op || (!r.exe.empty() && r.exe != s.exe) ||
		    (!r.path.empty() && path.find(r.path) == std::string::npos))
			continue;
		long k = ++r.seen;
		if (!err && k >= r.nth && (r.count == 0 || k < r.nth + r.count))
			err = r.err;
	}
	return err;
}

void trace(Op op, const std::string &detail, int injected)
{
	ensure_loaded();
	State &s = state();
	{
		std::lock_guard<std::mutex> lock(s.mu);
		if (!s.traced[static_cast<int>(op)] && !injected)
			return;
	}
	std::string line = std::string(op_name(op)) + " " + detail;
	if (injected)
		line += " !" + std::to_string(injected);
	line += "\n";
	int saved = errno;
	int fd = real_open(kTrace, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
	if (fd >= 0) {
		real_write(fd, line.data(), line.size());
		static auto cl = reinterpret_cast<close_fn>(next("close"));
		cl(fd);
	}
	errno = saved;
}

bool FileId::matches(const struct stat &st)
{
	if (!known_) {
		struct stat own;
		if (::stat(path_.c_str(), &own) != 0)
			return false;
		dev_ = own.st_dev;
		ino_ = own.st_ino;
		known_ = true;
	}
	return st.st_dev == dev_ && st.st_ino == ino_;
}

std::string fd_path(int fd)
{
	char link[64], buf[4096];
	std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
	ssize_t n = ::readlink(link, buf, sizeof buf - 1);
	if (n <= 0)
		return "";
	return std::string(buf, static_cast<size_t>(n));
}

} // namespace kemu

// For tests that configure the emulation from inside the process they test.
extern "C" void kemu_reload(void)
{
	kemu::State &s = kemu::state();
	std::lock_guard<std::mutex> lock(s.mu);
	kemu::load(s);
}
