// The kernel-emulation preload's shared internals: its configuration, failure injection and
// trace. Each emulation (file operations, devices, vendor calls) lives in a source of its own and
// asks these functions whether it is configured.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace kemu {

enum class Op {
	Open,
	Write,
	Fsync,
	Rename,
	Vendor, // the appliance kernel's own system calls (path filter: the call number)
	Read,
	Ioctl,  // requests to emulated devices (path filter: "<path>:<REQUEST>")
	Mount,  // path filter: "<source> <target> <fstype>"
	Umount,
	Flock,
	Statfs, // statfs, fstatfs, statvfs, fstatvfs (path filter: the caller's path)
	Fork,
	CloseRange,
	Sysinfo,
	Sleep,  // sleep(3) (detail: the seconds asked for)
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

// Appends one line to the trace when op is traced: "<op> <detail>", and " !<errno>" when
// injected is non-zero.
void trace(Op op, const std::string &detail, int injected = 0);

// The path behind a descriptor ("" when unknown).
std::string fd_path(int fd);

// Vendor system calls: an emulation answers with the result (negative: failure with err).
constexpr long kMaxVendor = 1024;
using VendorHandler = long (*)(const long args[6], int &err);
void register_vendor(long nr, VendorHandler fn);
// A fixed answer from the configuration ("vendor <nr> <result> [errno]"), if any.
bool vendor_answer(long nr, long &result, int &err);

// An emulation's own configuration lines: at every load, reset() runs, then line() for each
// line whose first word is word (with the line's words). Both run under the configuration lock
// and must not call back into these functions. Register from a static initializer.
struct Directive {
	const char *word;
	void (*reset)();
	void (*line)(const std::vector<std::string> &words);
};
void register_directive(const Directive &d);

// Fixture files that stand for devices, named by configuration lines "<word> <path>": an
// emulation registers its word from a static initializer; file_of() is the configured path of
// the file behind fd (recognised by device and inode), or "". A directive of the same word
// also gets the line, for what else it says of the file.
void register_file_word(const char *word);
std::string file_of(const char *word, int fd);

// An errno given by name ("EIO") or number.
int parse_errno(const std::string &s);

// The emulated devices and kernel files, for the file operations (each in its own source).
// Open flags for path: an emulated MTD device is never truncated by O_TRUNC.
int mtd_open_flags(const char *path, int flags);
// When fd is an emulated MTD device: performs the write of n bytes (at off, or at and advancing
// the file offset when off < 0), sets result (and errno) and returns true.
bool mtd_write(int fd, const void *buf, size_t n, off_t off, ssize_t &result);
// The errno for a read of n bytes (at off, or at the file offset when off < 0) that an emulated
// MTD device refuses (a bad block), or 0.
int mtd_read_error(int fd, size_t n, off_t off);
// When fd is an emulated kernel counter file: performs the write, sets result and returns true.
bool counter_write(int fd, const void *buf, size_t n, ssize_t &result);
// Whether fd is an emulated MTD device, an emulated counter file.
bool mtd_fd(int fd);
bool counter_fd(int fd);
// When fd is the emulated hardware control device: answers request req on arg, sets result
// (and errno) and returns true.
bool bios_ioctl(int fd, unsigned long req, void *arg, int &result);
// When fd is an emulated disk and req one of its identity requests: answers it, sets result
// (and errno) and returns true.
bool disk_ioctl(int fd, unsigned long req, void *arg, int &result);

// What a file word's lines say of each file, by its configured path, for the emulation of that
// word. Guarded by its own lock; the first line of a path counts.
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
// descriptor. The path is resolved on first use, and again while it does not exist.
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

// Looks up the next definition of a C library function.
void *next(const char *name);
template <typename Fn> Fn real(const char *name)
{
	return reinterpret_cast<Fn>(next(name));
}

} // namespace kemu
