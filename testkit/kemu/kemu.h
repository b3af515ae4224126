// The kernel-emulation preload's shared internals: its configuration, the registry of
// emulations, failure injection and trace. Each emulation (a device, the vendor calls, a system
// call's fixture) lives in a source of its own and registers itself (KEMU_REGISTER).
#pragma once

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <type_traits>
#include <sys/types.h>
#include <vector>

#include "vendor/interposer.h"

namespace kemu {

// The operations a rule or a trace line names: X(enumerator, name, the calls it covers). The
// enumeration, the names and the help text all come from this one list.
#define KEMU_OPS(X) \
	X(Open, "open", "open, openat, creat, fopen, mkstemp and the other calls that open a file") \
	X(Write, "write", "write, pwrite, writev") \
	X(Fsync, "fsync", "fsync, fdatasync") \
	X(Rename, "rename", "rename, renameat, renameat2 (path filter: \"<from> <to>\")") \
	X(Vendor, "vendor", "the appliance kernel's own system calls (path filter: the call number)") \
	X(Read, "read", "read, pread") \
	X(Ioctl, "ioctl", "requests to emulated devices (path filter: \"<path>:<REQUEST>\")") \
	X(Mount, "mount", "mount (path filter: \"<source> <target> <fstype>\")") \
	X(Umount, "umount", "umount, umount2 (path filter: the target)") \
	X(Flock, "flock", "flock") \
	X(Statfs, "statfs", "statfs, fstatfs, statvfs, fstatvfs (path filter: the caller's path)") \
	X(Fork, "fork", "fork") \
	X(CloseRange, "close_range", "close_range") \
	X(Sysinfo, "sysinfo", "sysinfo") \
	X(Sleep, "sleep", "sleep, usleep, nanosleep, clock_nanosleep (traced with the pause asked for)") \
	X(Xattr, "xattr", "getxattr, setxattr, removexattr of the emulated attribute names (path filter: the file)") \
	X(Archive, "archive", "vendor call 427 and file-control command 525 on the archive word (path filter: the file)") \
	X(Priority, "priority", "setpriority and ioprio_set of the calling process (traced with the value)") \
	X(Clock, "clock", "settimeofday, never passed to the kernel (traced with the time and time zone asked for)")

enum class Op {
#define KEMU_OP_ENUM(op, name, calls) op,
	KEMU_OPS(KEMU_OP_ENUM)
#undef KEMU_OP_ENUM
	Count
};

const char *op_name(Op op);

// Lazily loads /.testkit/kemu.conf (once per process, and again on kemu_reload()).
void ensure_loaded();

// Counts this call against the failure rules of op; returns the errno to inject, or 0.
// path is the file the call acts on ("" when unknown).
int inject(Op op, const std::string &path);

// Whether op is traced, or has rules that filter on paths (so the caller should resolve one).
bool wants_path(Op op);

// One step of the "kill" rule: an MTD request or a file operation that changes the tree. Counts
// it (across every process of the root); at the rule's call, ends the process that makes it,
// with its parents up to the program the rule names, as a power cut would. changes: whether the
// step can change what a device or the tree holds (a rule with "changes" counts only those).
// kind and what name the step in the trace of a rule with "trace": kind "open" (for writing),
// "rename", "unlink", "mkdir", "rmdir", or an MTD request ("read", "write", "MEMERASE", ...);
// what is the file it acts on ("<from> <to>" for a rename).
void kill_point(const char *kind, const std::string &what, bool changes = true);

// Whether an open of path with these flags (or this fopen mode) writes a file: a step of the
// "kill" rule. Devices and the kernel's files are no files of the tree (an MTD device's requests
// are steps of their own).
bool opens_for_writing(const std::string &path, int flags);
bool opens_for_writing(const std::string &path, const char *mode);

// Appends one line to the trace when op is traced: "<op> <detail>", and " !<errno>" when
// injected is non-zero.
void trace(Op op, const std::string &detail, int injected = 0);

// The path behind a descriptor ("" when unknown).
std::string fd_path(int fd);

// Vendor system calls: an emulation answers with the result (negative: failure with err).
using vendor_calls::kMaxVendor;
using VendorHandler = long (*)(const long args[vendor_calls::kArgWords], int &err);
void register_vendor(long nr, VendorHandler fn);
// A fixed answer from the configuration ("vendor <nr> <result> [errno]"), if any.
bool vendor_answer(long nr, long &result, int &err);

// An errno given by name ("EIO") or number (0 to 4095); false for anything else.
bool parse_errno(const std::string &s, int &out);

// One line of the configuration, for the emulation of its first word. The emulation takes the
// words in turn (arg) and its key=<value> options and bare flags in any order after them; the
// first fault (a missing word, a bad number, an unknown errno) is kept, and done() adds any word
// left unread. An emulation stores what the line says only when done() is true: a line that is
// only checked (the test side validates a configuration before it writes it) stores nothing.
class Line {
public:
	Line(std::vector<std::string> words, bool apply);

	// The next word; what names it in the fault when it is missing.
	std::string arg(const char *what);
	bool more() const;
	// The value of option key=<value> (the last one given), if given.
	std::optional<std::string> option(const char *key);
	// Whether the bare word key is given.
	bool flag(const char *key);
	// Option key=<number>, when given, into out.
	template <typename T> void option(const char *key, T &out)
	{
		if (auto v = option(key))
			number(*v, out, key);
	}
	// A whole number (decimal, 0x... hex or 0... octal) that fits T; else a fault naming what.
	template <typename T> bool number(const std::string &text, T &out, const char *what);
	// An errno (see parse_errno); else a fault. zero: whether 0 (success) is allowed.
	bool errno_value(const std::string &text, int &out, bool zero);
	// Records a fault of the emulation's own (the first one counts).
	void fail(const std::string &why);

	// True when the line is sound, every word read, and it is to be applied.
	bool done();
	bool ok() const { return error_.empty(); }
	const std::string &error() const { return error_; }

private:
	std::vector<std::string> w_;
	std::vector<bool> read_;
	size_t next_ = 1;
	bool apply_;
	std::string error_;
};

template <typename T> bool Line::number(const std::string &text, T &out, const char *what)
{
	static_assert(std::is_integral_v<T>);
	const int saved = errno;
	errno = 0;
	char *end = nullptr;
	bool good = !text.empty() && text[0] != ' ';
	if constexpr (std::is_signed_v<T>) {
		long long v = std::strtoll(text.c_str(), &end, 0);
		good = good && *end == '\0' && errno == 0 && v >= std::numeric_limits<T>::min() &&
		       v <= std::numeric_limits<T>::max();
		if (good)
			out = static_cast<T>(v);
	} else {
		unsigned long long v = std::strtoull(text.c_str(), &end, 0);
		good = good && text[0] != '-' && *end == '\0' && errno == 0 && v <= std::numeric_limits<T>::max();
		if (good)
			out = static_cast<T>(v);
	}
	errno = saved;
	if (!good)
		fail(std::string("bad number for ") + what + ": \"" + text + "\"");
	return good;
}

// An emulation's configuration lines "<word> ...": at every load, reset() runs (when given), then
// line() for each line of its word. Both run under the configuration lock and must not call back
// into the functions above. usage is the rest of such a line, for the help text.
//
// A device is an emulation whose lines name, as their second word, the fixture file that stands
// for it. The registry recognises that file behind any descriptor or path (by device and inode)
// and the file operations call the device's hooks with the configured path; a hook left null
// leaves that operation to the kernel.
struct Emulation {
	const char *word;
	const char *usage;
	void (*reset)() = nullptr;
	void (*line)(Line &l) = nullptr;
	bool device = false;
	// The flags an open of the device uses.
	int (*open)(const std::string &path, int flags) = nullptr;
	// The errno that refuses a read of n bytes at off (at the file offset when off < 0), or 0.
	int (*read)(const std::string &path, int fd, size_t n, off_t off) = nullptr;
	// Takes a write of n bytes at off (at and advancing the file offset when off < 0) over: sets
	// result (and errno) and returns true; false leaves it to the kernel.
	bool (*write)(const std::string &path, int fd, const void *buf, size_t n, off_t off, ssize_t &result) = nullptr;
	// Answers request req: sets result (and errno) and returns true; false leaves it to the kernel.
	bool (*ioctl)(const std::string &path, int fd, unsigned long req, void *arg, int &result) = nullptr;
	// Answers request req on a descriptor that is no device file (a socket, say), as ioctl does.
	bool (*any_ioctl)(int fd, unsigned long req, void *arg, int &result) = nullptr;
	// copy_file_range refuses the device (EINVAL, as for a character device), so that copies
	// fall back to read and write.
	bool refuses_copy_range = false;
};

// Registers the emulation var (a constant Emulation of the source) in the registry. The registry
// is constant data gathered by the linker, complete before any code runs: a configuration read
// early, from another library's constructor, knows every word already.
#define KEMU_REGISTER(var) \
	[[gnu::used, gnu::retain, gnu::section("kemu_emulations")]] const ::kemu::Emulation *const var##_entry = &var

// A configured device file: the device (null when none) and the path its line gives.
struct DeviceFile {
	const Emulation *device = nullptr;
	std::string path;
};
// The device file open on fd, or the one at path.
DeviceFile device_of(int fd);
DeviceFile device_at(const char *path);
// Offers request req on fd, no device file, to each emulation with an any_ioctl hook; true when
// one answered it (result set).
bool any_ioctl(int fd, unsigned long req, void *arg, int &result);

// Ends a device's answer to a request: traces it (op ioctl: detail, and the errno when err is
// not 0), sets result and errno, and returns true (the request is answered).
bool answered(const std::string &detail, int err, int &result);

// The configuration reference: every word with its line, and the operations.
std::string help();

// What a device's lines say of each file, by its configured path, for the emulation of that
// device. Guarded by its own lock; the first line of a path counts.
template <typename T> class FileFacts {
public:
	void reset()
	{
		std::lock_guard<std::mutex> lock(mu_);
		facts_.clear();
	}
	void add(const std::string &path, T facts)
	{
		std::lock_guard<std::mutex> lock(mu_);
		facts_.emplace(path, std::move(facts));
	}
	// False when path has none.
	bool get(const std::string &path, T &out)
	{
		std::lock_guard<std::mutex> lock(mu_);
		auto f = facts_.find(path);
		if (f == facts_.end())
			return false;
		out = f->second;
		return true;
	}

private:
	std::mutex mu_;
	std::map<std::string, T> facts_;
};

// A file named by the configuration, recognised by its identity (device and inode) behind any
// descriptor. The path is resolved on first use, and again while it does not exist. matches()
// takes the status from the C library's own stat calls, which never come back here.
class FileId {
public:
	explicit FileId(std::string path) : path_(std::move(path)) {}
	const std::string &path() const { return path_; }
	bool matches(const struct stat &st);

private:
	std::string path_;
	dev_t dev_ = 0;
	ino_t ino_ = 0;
	bool known_ = false;
};

// Facts kept per file (device and inode) for every process of the root, as files under
// /.testkit/kemu.inode/<dev>-<ino>/, one per key. The status comes from the kernel itself.
bool inode_stat(const char *path, int fd, bool follow, struct stat &st);
bool inode_get(const struct stat &st, const std::string &key, std::string &value);
bool inode_put(const struct stat &st, const std::string &key, const std::string &value);
// False when the key was not there.
bool inode_drop(const struct stat &st, const std::string &key);
// The file that holds the key's value, made (empty) when missing.
std::string inode_file(const struct stat &st, const std::string &key);

// The configured file-system type (magic) of the file system that holds path, if any.
bool fs_type_at(const std::string &path, unsigned long &type);

// The file that stands for path where the emulation shows a file the host lacks (the resource
// fork of a file on HFS+), or "" to use path itself.
std::string redirect(const char *path);

// The archive word the extended stat reports for the file at path (st its status): the word last
// stored for the file, else the configured one, else 0; and storing a new word.
unsigned long archive_word(const std::string &path, const struct stat &st);
void archive_store(const struct stat &st, unsigned long word);

// Looks up the next definition of a C library function.
void *next(const char *name);
template <typename Fn> Fn real(const char *name)
{
	return reinterpret_cast<Fn>(next(name));
}

} // namespace kemu
