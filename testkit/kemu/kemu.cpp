// Configuration, failure injection and trace of the kernel-emulation preload.
//
// Configuration, one line each ('#' starts a comment), of the built-in words
//   fail <op> <nth> <errno> [count=<k>] [path=<text>] [exe=<name>]
//       the nth call of op (1-based, counting only the calls that match the filters) and the
//       k-1 after it (count=0: all after it) fail with errno (a number or a name such as EIO);
//       path= keeps calls on paths holding <text>, exe= calls from a program of that name.
//   trace <op>|all
//       appends each call of op to /.testkit/kemu.trace.
//   vendor <nr> <result> [errno]
//       vendor system call nr answers result (and errno when result is negative).
//   kill <nth> [upto=<name>] [changes] [trace]
//       ends the process with SIGKILL at its nth step, counted across every process of the root:
//       every request to an emulated MTD device (read, write, erase and the other ioctls) and
//       every file operation that changes the tree (an open for writing or creating, rename,
//       unlink, mkdir, rmdir). upto= ends its parents too, up to and including the nearest one
//       of that program name (a command killed with the updater that started it). changes
//       leaves out the requests that change nothing (reads, MEMGETINFO): a cut before one of
//       them leaves what a cut before the next step leaves. The count so far is in
//       /.testkit/kemu.steps: a run whose rule never comes lets a test count the steps. trace
//       appends each step it counts to the trace, "step <n> <kind> <file>" (kind "open",
//       "rename", "unlink", "mkdir", "rmdir", or the MTD request: "read", "write", "MEMERASE",
//       "FISENTRY", ...; file "<from> <to>" for a rename), so that a test can choose its steps.
// and of the words of the emulations in the registry (each source documents its own line; help()
// lists them all). Counting is per process. Everything not configured passes through untouched.
//
// The configuration is strict: a word, operation, errno, option or number the parser does not
// know is a fault. The test side checks a configuration with kemu_check() before it writes it, so
// the test that wrote a bad one fails at once; a bad file that reaches a process anyway ends it
// with status kBadConfigStatus after the fault on standard error.
#include "kemu.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string.h>
#include <csignal>
#include <sys/file.h>
#include <unistd.h>

namespace kemu {

namespace {

const char kConfig[] = "/.testkit/kemu.conf";
const char kTrace[] = "/.testkit/kemu.trace";
const char kSteps[] = "/.testkit/kemu.steps";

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
	struct File {
		const Emulation *device;
		FileId id;
	};
	std::vector<File> files; // the configured device files, in the order of their lines
	std::string exe;
	long killAt = 0; // the kill rule's step, 0 when none
	std::string killUpto;
	bool killChangesOnly = false;
	bool killTrace = false;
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

// The status a process ends with when the configuration file it reads is bad.
constexpr int kBadConfigStatus = 121;

// The emulations, from the linker's table of KEMU_REGISTER entries.
extern "C" [[gnu::visibility("hidden")]] const Emulation *const __start_kemu_emulations[];
extern "C" [[gnu::visibility("hidden")]] const Emulation *const __stop_kemu_emulations[];

struct Emulations {
	const Emulation *const *begin() const { return __start_kemu_emulations; }
	const Emulation *const *end() const { return __stop_kemu_emulations; }
};

const Emulation *emulation(const std::string &word)
{
	for (const Emulation *e : Emulations())
		if (word == e->word)
			return e;
	return nullptr;
}

const struct {
	const char *name, *calls;
} kOps[] = {
#define KEMU_OP_INFO(op, name, calls) {name, calls},
	KEMU_OPS(KEMU_OP_INFO)
#undef KEMU_OP_INFO
};
static_assert(std::size(kOps) == static_cast<size_t>(Op::Count));

bool parse_op(const std::string &s, Op &op)
{
	for (int i = 0; i < static_cast<int>(Op::Count); i++)
		if (s == kOps[i].name) {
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

// The operations' names, on one line.
std::string op_list()
{
	std::string ops = "ops:";
	for (auto &o : kOps)
		ops += std::string(" ") + o.name;
	return ops;
}

// The configuration's built-in lines.
void fail_line(Line &l, State *s)
{
	Rule r;
	std::string op = l.arg("operation");
	if (!l.ok())
		return;
	if (!parse_op(op, r.op))
		return l.fail("unknown operation \"" + op + "\" (" + op_list() + ")");
	if (l.number(l.arg("call number"), r.nth, "the call number") && r.nth < 1)
		l.fail("the call number counts from 1");
	l.errno_value(l.arg("errno"), r.err, false);
	l.option("count", r.count);
	if (r.count < 0)
		l.fail("count= is 0 (all) or more");
	if (auto p = l.option("path"))
		r.path = *p;
	if (auto e = l.option("exe"))
		r.exe = *e;
	if (l.done())
		s->rules.push_back(r);
}

void trace_line(Line &l, State *s)
{
	std::string what = l.arg("operation or all");
	Op op{};
	if (l.ok() && what != "all" && !parse_op(what, op))
		return l.fail("unknown operation \"" + what + "\" (" + op_list() + ")");
	if (!l.done())
		return;
	for (int i = 0; i < static_cast<int>(Op::Count); i++)
		if (what == "all" || i == static_cast<int>(op))
			s->traced[i] = true;
}

void vendor_line(Line &l, State *s)
{
	State::Answer a{0, 0, 0};
	if (l.number(l.arg("call number"), a.nr, "the call number") && (a.nr < 0 || a.nr >= kMaxVendor))
		l.fail("the call number is below " + std::to_string(kMaxVendor));
	l.number(l.arg("result"), a.result, "the result");
	if (l.more())
		l.errno_value(l.arg("errno"), a.err, true);
	if (l.done())
		s->answers.push_back(a);
}

void kill_line(Line &l, State *s)
{
	long nth = 0;
	if (l.number(l.arg("step number"), nth, "the step number") && nth < 1)
		l.fail("the step number counts from 1");
	const std::string upto = l.option("upto").value_or("");
	const bool changes = l.flag("changes");
	const bool traced = l.flag("trace");
	if (l.done()) {
		s->killAt = nth;
		s->killUpto = upto;
		s->killChangesOnly = changes;
		s->killTrace = traced;
	}
}

const struct {
	const char *word, *usage;
	void (*line)(Line &l, State *s);
} kBuiltIn[] = {
	{"fail", "<op> <nth> <errno> [count=<k>] [path=<text>] [exe=<name>]", fail_line},
	{"trace", "<op>|all", trace_line},
	{"vendor", "<nr> <result> [errno]", vendor_line},
	{"kill", "<nth> [upto=<name>] [changes] [trace]", kill_line},
};

// Reads the configuration text into s (reset before), or only checks it when s is null. Returns
// the first fault, "line <n>: <what>", or "".
std::string parse(const std::string &text, State *s)
{
	size_t pos = 0;
	for (int number = 1; pos < text.size(); number++) {
		size_t eol = text.find('\n', pos);
		std::string line = text.substr(pos, eol - pos);
		pos = eol == std::string::npos ? text.size() : eol + 1;
		if (size_t hash = line.find('#'); hash != std::string::npos)
			line.resize(hash);
		auto w = words(line);
		if (w.empty())
			continue;
		Line l(w, s != nullptr);
		bool known = false;
		for (auto &b : kBuiltIn)
			if (w[0] == b.word) {
				b.line(l, s);
				known = true;
			}
		if (const Emulation *e = emulation(w[0])) {
			e->line(l);
			if (e->device && l.ok() && s)
				s->files.push_back({e, FileId(w[1])});
			known = true;
		}
		if (!known)
			l.fail("unknown word \"" + w[0] + "\"; a line is one of:\n" + help());
		l.done();
		if (!l.ok())
			return "line " + std::to_string(number) + ": " + l.error();
	}
	return "";
}

std::string read_config()
{
	std::string text;
	int fd = real_open(kConfig, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return text;
	char buf[4096];
	static auto rd = reinterpret_cast<read_fn>(next("read"));
	ssize_t n;
	while ((n = rd(fd, buf, sizeof buf)) > 0)
		text.append(buf, static_cast<size_t>(n));
	static auto cl = reinterpret_cast<close_fn>(next("close"));
	cl(fd);
	return text;
}

void load(State &s)
{
	s.rules.clear();
	s.answers.clear();
	s.killAt = 0;
	s.killUpto.clear();
	s.killChangesOnly = false;
	s.killTrace = false;
	for (bool &t : s.traced)
		t = false;
	s.loaded = true;
	for (const Emulation *e : Emulations())
		if (e->reset)
			e->reset();
	s.files.clear();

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

	std::string fault = parse(read_config(), &s);
	if (fault.empty())
		return;
	// A rule the test meant cannot be dropped quietly: no run goes on without it.
	std::string text = std::string("kemu: ") + kConfig + " " + fault + "\n";
	real_write(2, text.data(), text.size());
	_exit(kBadConfigStatus);
}

} // namespace

bool parse_errno(const std::string &s, int &out)
{
	// The names the C library knows, and the aliases it names by their first spelling.
	static const struct {
		const char *name;
		int value;
	} kAliases[] = {{"EWOULDBLOCK", EWOULDBLOCK}, {"EDEADLOCK", EDEADLOCK}, {"ENOTSUP", ENOTSUP}};
	if (s.size() > 1 && s[0] == 'E') {
		for (auto &a : kAliases)
			if (s == a.name)
				return out = a.value, true;
		for (int e = 1; e < 4096; e++)
			if (const char *name = ::strerrorname_np(e); name && s == name)
				return out = e, true;
		return false;
	}
	if (s.empty() || s.size() > 4 || s.find_first_not_of("0123456789") != std::string::npos)
		return false;
	out = std::atoi(s.c_str());
	return out < 4096;
}

Line::Line(std::vector<std::string> words, bool apply)
	: w_(std::move(words)), read_(w_.size(), false), apply_(apply)
{
	if (!read_.empty())
		read_[0] = true;
}

std::string Line::arg(const char *what)
{
	while (next_ < w_.size() && read_[next_])
		next_++;
	if (next_ >= w_.size()) {
		fail(std::string("missing ") + what);
		return "";
	}
	read_[next_] = true;
	return w_[next_++];
}

bool Line::more() const
{
	for (size_t i = next_; i < w_.size(); i++)
		if (!read_[i])
			return true;
	return false;
}

std::optional<std::string> Line::option(const char *key)
{
	const std::string prefix = std::string(key) + "=";
	std::optional<std::string> value;
	for (size_t i = next_; i < w_.size(); i++)
		if (!read_[i] && w_[i].rfind(prefix, 0) == 0) {
			read_[i] = true;
			value = w_[i].substr(prefix.size());
		}
	return value;
}

bool Line::flag(const char *key)
{
	bool found = false;
	for (size_t i = next_; i < w_.size(); i++)
		if (!read_[i] && w_[i] == key)
			read_[i] = found = true;
	return found;
}

bool Line::errno_value(const std::string &text, int &out, bool zero)
{
	int e = 0;
	if (!error_.empty())
		return false;
	if (!parse_errno(text, e) || (e == 0 && !zero)) {
		fail("unknown errno \"" + text + "\"" + (zero ? " (0, a name such as EIO, or a number)" : " (a name such as EIO, or a number above 0)"));
		return false;
	}
	out = e;
	return true;
}

void Line::fail(const std::string &why)
{
	if (error_.empty())
		error_ = "\"" + w_[0] + "\": " + why;
}

bool Line::done()
{
	for (size_t i = 1; i < w_.size() && error_.empty(); i++)
		if (!read_[i])
			fail("unknown word \"" + w_[i] + "\"");
	return error_.empty() && apply_;
}

std::string help()
{
	std::string h;
	for (auto &b : kBuiltIn)
		h += std::string("  ") + b.word + " " + b.usage + "\n";
	for (const Emulation *e : Emulations())
		h += std::string("  ") + e->word + " " + e->usage + "\n";
	h += "where <op> is one of\n";
	for (auto &o : kOps)
		h += std::string("  ") + o.name + ": " + o.calls + "\n";
	return h;
}

namespace {

// The real status calls: the emulation of stat (statfs.cpp) reports other devices for paths under
// a configured file system, and it reads the configuration, so the registry stays below it.
int real_fstat(int fd, struct stat *st)
{
	static auto fn = reinterpret_cast<int (*)(int, struct stat *)>(next("fstat"));
	return fn(fd, st);
}

DeviceFile device_with(const struct stat &st)
{
	DeviceFile out;
	if (!S_ISREG(st.st_mode))
		return out;
	State &s = state();
	std::lock_guard<std::mutex> lock(s.mu);
	for (auto &f : s.files)
		if (f.id.matches(st)) {
			out.device = f.device;
			out.path = f.id.path();
			break;
		}
	return out;
}

bool any_device()
{
	ensure_loaded();
	State &s = state();
	std::lock_guard<std::mutex> lock(s.mu);
	return !s.files.empty();
}

} // namespace

DeviceFile device_of(int fd)
{
	struct stat st;
	if (fd < 0 || !any_device() || real_fstat(fd, &st) != 0)
		return {};
	return device_with(st);
}

DeviceFile device_at(const char *path)
{
	struct stat st;
	static auto real_stat = reinterpret_cast<int (*)(const char *, struct stat *)>(next("stat"));
	if (!path || !any_device() || real_stat(path, &st) != 0)
		return {};
	return device_with(st);
}

bool any_ioctl(int fd, unsigned long req, void *arg, int &result)
{
	for (const Emulation *e : Emulations())
		if (e->any_ioctl && e->any_ioctl(fd, req, arg, result))
			return true;
	return false;
}

bool answered(const std::string &detail, int err, int &result)
{
	trace(Op::Ioctl, detail, err);
	if (err)
		errno = err;
	result = err ? -1 : 0;
	return true;
}

const char *op_name(Op op)
{
	const int i = static_cast<int>(op);
	return i >= 0 && i < static_cast<int>(Op::Count) ? kOps[i].name : "?";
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

namespace {

// Appends a whole line to the trace (one write: lines of processes side by side stay whole).
void append_trace(const std::string &line)
{
	const int saved = errno;
	int fd = real_open(kTrace, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
	if (fd >= 0) {
		real_write(fd, line.data(), line.size());
		static auto cl = reinterpret_cast<close_fn>(next("close"));
		cl(fd);
	}
	errno = saved;
}

// The next step's number: the count in kSteps, raised under an exclusive lock (the processes of
// the root share it). 0 when the count cannot be kept.
long next_step()
{
	int fd = real_open(kSteps, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
	if (fd < 0)
		return 0;
	static auto lk = reinterpret_cast<int (*)(int, int)>(next("flock"));
	static auto rd = reinterpret_cast<ssize_t (*)(int, void *, size_t, off_t)>(next("pread"));
	static auto wr = reinterpret_cast<ssize_t (*)(int, const void *, size_t, off_t)>(next("pwrite"));
	static auto cl = reinterpret_cast<close_fn>(next("close"));
	long step = 0;
	if (lk(fd, LOCK_EX) == 0) {
		char buf[32] = "";
		const ssize_t n = rd(fd, buf, sizeof buf - 1, 0);
		buf[n > 0 ? n : 0] = '\0';
		step = std::atol(buf) + 1;
		const std::string text = std::to_string(step) + "\n";
		if (wr(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
			step = 0;
	}
	cl(fd); // releases the lock
	return step;
}

// A process's parent and program name, from /proc/<pid>/stat ("pid (comm) state ppid ...").
bool parent_of(pid_t pid, pid_t &parent, std::string &comm)
{
	const std::string path = "/proc/" + std::to_string(pid) + "/stat";
	int fd = real_open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	static auto rd = reinterpret_cast<read_fn>(next("read"));
	static auto cl = reinterpret_cast<close_fn>(next("close"));
	char buf[512];
	const ssize_t n = rd(fd, buf, sizeof buf - 1);
	cl(fd);
	if (n <= 0)
		return false;
	buf[n] = '\0';
	const char *open = std::strchr(buf, '('), *close = std::strrchr(buf, ')');
	if (!open || !close || close < open)
		return false;
	comm.assign(open + 1, static_cast<size_t>(close - open - 1));
	char state = 0;
	int ppid = 0;
	if (std::sscanf(close + 1, " %c %d", &state, &ppid) != 2)
		return false;
	parent = ppid;
	return true;
}

} // namespace

void kill_point(const char *kind, const std::string &what, bool changes)
{
	ensure_loaded();
	State &s = state();
	long at;
	std::string upto;
	bool traced;
	{
		std::lock_guard<std::mutex> lock(s.mu);
		at = s.killAt;
		upto = s.killUpto;
		traced = s.killTrace;
		if (s.killChangesOnly && !changes)
			at = 0;
	}
	if (at == 0)
		return;
	const long step = next_step();
	if (traced)
		append_trace("step " + std::to_string(step) + " " + kind + " " + what + "\n");
	if (step != at)
		return;
	// The parents first, from the named program down, so that none of them sees a child die and
	// goes on: the run stops at this step as a whole.
	std::vector<pid_t> chain;
	if (!upto.empty()) {
		std::vector<pid_t> walked;
		pid_t pid = ::getpid(), parent = 0;
		std::string comm;
		while (pid > 1 && parent_of(pid, parent, comm)) {
			walked.push_back(pid);
			if (comm == upto) {
				chain = walked;
				break;
			}
			pid = parent;
		}
	}
	for (auto p = chain.rbegin(); p != chain.rend(); ++p)
		if (*p != ::getpid())
			::kill(*p, SIGKILL);
	::kill(::getpid(), SIGKILL);
	_exit(128 + SIGKILL); // not reached
}

namespace {

bool tree_file(const std::string &path)
{
	return path.rfind("/dev/", 0) != 0 && path.rfind("/proc/", 0) != 0 && path.rfind("/sys/", 0) != 0;
}

} // namespace

bool opens_for_writing(const std::string &path, int flags)
{
	return ((flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0) && tree_file(path);
}

bool opens_for_writing(const std::string &path, const char *mode)
{
	return mode && std::strpbrk(mode, "wa+") != nullptr && tree_file(path);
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
	append_trace(line + "\n");
}

bool FileId::matches(const struct stat &st)
{
	if (!known_) {
		static auto real_stat = reinterpret_cast<int (*)(const char *, struct stat *)>(next("stat"));
		struct stat own;
		if (real_stat(path_.c_str(), &own) != 0)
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

// Checks a configuration text without applying it: 0, or -1 with the fault, "line <n>: <what>",
// in err (cut to size bytes). The test side calls it before it writes the configuration.
extern "C" int kemu_check(const char *text, char *err, size_t size)
{
	std::string fault = kemu::parse(text ? text : "", nullptr);
	if (size > 0)
		std::snprintf(err, size, "%s", fault.c_str());
	return fault.empty() ? 0 : -1;
}

// For tests that configure the emulation from inside the process they test.
extern "C" void kemu_reload(void)
{
	kemu::State &s = kemu::state();
	std::lock_guard<std::mutex> lock(s.mu);
	kemu::load(s);
}
