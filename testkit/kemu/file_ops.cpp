// File operations with failure injection: open (and the calls that create files), read, write,
// fsync and rename; the steps of the kill rule (those that write, and unlink, mkdir, rmdir); and
// the one dispatcher of ioctl. Opens, reads, writes, requests and
// copy_file_range on an emulated device go to the hooks of its emulation in the registry.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/uio.h>
#include <unistd.h>

#include "kemu.h"

using kemu::Op;
using kemu::real;

namespace {

// The C library declares most of these arguments non-null; a caller may still pass NULL.
__attribute__((noinline)) std::string str(const char *p)
{
	// The test has to stay out of line: inlined into a function whose parameter is declared
	// non-null, it could be dropped by the compiler, and building a std::string from NULL is
	// undefined.
	return p ? p : "";
}

// Returns the errno to inject for an operation on path, tracing the call.
int check(Op op, const std::string &path)
{
	// The rule is asked before the trace, so that the traced line can carry its errno, 0 when the
	// call goes ahead.
	int err = kemu::inject(op, path);
	kemu::trace(op, path, err);
	return err;
}

// The descriptor is turned into a path only when wants_path asks for it. Otherwise both the rule
// and the trace line get an empty path.
int check_fd(Op op, int fd)
{
	return check(op, kemu::wants_path(op) ? kemu::fd_path(fd) : std::string());
}

// The path that rules, traces and kill points see for an *at call. With dirfd open on /etc,
// "hosts" becomes "/etc/hosts"; "." and ".." are not resolved. The real call still gets the
// caller's own dirfd and path.
std::string at_path(int dirfd, const char *path)
{
	std::string p = str(path);
	// A NULL path leaves here too, since str made it empty, so the returns below never build a
	// string from NULL.
	if (p.empty())
		return p;
	if (p[0] == '/' || dirfd == AT_FDCWD)
		return path;
	return kemu::fd_path(dirfd) + "/" + path;
}

// The mode is fetched only when the flags say the caller passed one, because reading an absent
// variadic argument is undefined. O_TMPFILE shares a bit with O_DIRECTORY, so the test is on
// __O_TMPFILE, which a plain directory open does not set.
mode_t mode_arg(int flags, va_list ap)
{
	return (flags & O_CREAT) || (flags & __O_TMPFILE) == __O_TMPFILE ? static_cast<mode_t>(va_arg(ap, int)) : 0;
}

// The flags an open of path uses.
int open_flags(const char *path, int flags)
{
	// Ordinary files, and devices without an open hook, keep the caller's flags.
	const kemu::DeviceFile d = kemu::device_at(path);
	return d.device && d.device->open ? d.device->open(d.path, flags) : flags;
}

// The errno a device refuses a read with, or 0 (off < 0: at the file offset).
int read_error(int fd, size_t n, off_t off)
{
	// The hook can only refuse. After a 0 the real read runs and takes the data from the file
	// behind fd.
	const kemu::DeviceFile d = kemu::device_of(fd);
	return d.device && d.device->read ? d.device->read(d.path, fd, n, off) : 0;
}

// Whether fd is a device that takes writes over.
bool writes_to_device(int fd)
{
	// Lets writev find out whether it must join its buffers before it pays for the copy.
	const kemu::DeviceFile d = kemu::device_of(fd);
	return d.device && d.device->write;
}

// Writes that a device takes over (off < 0: at the file offset).
bool device_write(int fd, const void *buf, size_t n, off_t off, ssize_t &result)
{
	// True means that the hook has dealt with the write: result is then the caller's return value,
	// and errno is the hook's to set on failure. On false result may be unset, and the real write
	// must run.
	const kemu::DeviceFile d = kemu::device_of(fd);
	return d.device && d.device->write && d.device->write(d.path, fd, buf, n, off, result);
}

} // namespace

// Leaves the calling function with ret and errno set when err is not 0. The argument is evaluated
// once, which matters because check asks a rule and writes a trace line each time.
#define KEMU_FAIL(err, ret) \
	do { \
		int kemu_err_ = (err); \
		if (kemu_err_) { \
			errno = kemu_err_; \
			return (ret); \
		} \
	} while (0)

extern "C" {

// An injected failure returns before the kill point, so an open that fails by rule does not reach
// it. Rules, trace and kill point use the path the caller gave; the device lookup and the real
// call use the redirected one, or the caller's when redirect returns an empty string.
#define KEMU_OPEN(name) \
	int name(const char *path, int flags, ...) \
	{ \
		va_list ap; \
		va_start(ap, flags); \
		mode_t mode = mode_arg(flags, ap); \
		va_end(ap); \
		KEMU_FAIL(check(Op::Open, str(path)), -1); \
		if (kemu::opens_for_writing(str(path), flags)) \
			kemu::kill_point("open", str(path)); \
		static auto fn = real<int (*)(const char *, int, ...)>(#name); \
		const std::string shown = kemu::redirect(path); \
		const char *at = shown.empty() ? path : shown.c_str(); \
		return fn(at, open_flags(at, flags), mode); \
	}
// Both names are separate symbols of the C library, so a program that calls open64 would pass by a
// wrapper of open alone.
KEMU_OPEN(open)
KEMU_OPEN(open64)

#define KEMU_OPENAT(name) \
	int name(int dirfd, const char *path, int flags, ...) \
	{ \
		va_list ap; \
		va_start(ap, flags); \
		mode_t mode = mode_arg(flags, ap); \
		va_end(ap); \
		const std::string full = at_path(dirfd, path); \
		KEMU_FAIL(check(Op::Open, full), -1); \
		if (kemu::opens_for_writing(full, flags)) \
			kemu::kill_point("open", full); \
		static auto fn = real<int (*)(int, const char *, int, ...)>(#name); \
		return fn(dirfd, path, open_flags(full.c_str(), flags), mode); \
	}
KEMU_OPENAT(openat)
KEMU_OPENAT(openat64)

// The fortified forms that _FORTIFY_SOURCE builds call.
int __open_2(const char *path, int flags)
{
	return open(path, flags);
}
int __open64_2(const char *path, int flags)
{
	return open64(path, flags);
}
int __openat_2(int dirfd, const char *path, int flags)
{
	return openat(dirfd, path, flags);
}

// Traced and failed as an open. O_CREAT in the flags makes the wrapper pick up mode.
int creat(const char *path, mode_t mode)
{
	return open(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}
int creat64(const char *path, mode_t mode)
{
	return open64(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}

// The C library's fopen opens the file internally and does not come through the open wrapper, so
// the check, kill point and redirection are repeated here. Device open hooks are not asked.
#define KEMU_FOPEN(name) \
	FILE *name(const char *path, const char *mode) \
	{ \
		KEMU_FAIL(check(Op::Open, str(path)), nullptr); \
		if (kemu::opens_for_writing(str(path), mode)) \
			kemu::kill_point("open", str(path)); \
		static auto fn = real<FILE *(*)(const char *, const char *)>(#name); \
		const std::string shown = kemu::redirect(path); \
		return fn(shown.empty() ? path : shown.c_str(), mode); \
	}
KEMU_FOPEN(fopen)
KEMU_FOPEN(fopen64)

// The temporary-file makers open through the C library's internals; catch them here.
int mkstemp(char *templ)
{
	// Checked before the real call fills in the name, so rules and traces see the template itself,
	// for example "/tmp/aXXXXXX".
	KEMU_FAIL(check(Op::Open, str(templ)), -1);
	// No test for writing is needed, as this call creates its file and opens it for reading and
	// writing.
	kemu::kill_point("open", str(templ));
	static auto fn = real<int (*)(char *)>("mkstemp");
	return fn(templ);
}
int mkostemp(char *templ, int flags)
{
	KEMU_FAIL(check(Op::Open, str(templ)), -1);
	kemu::kill_point("open", str(templ));
	static auto fn = real<int (*)(char *, int)>("mkostemp");
	return fn(templ, flags);
}
int mkstemps(char *templ, int suffixlen)
{
	KEMU_FAIL(check(Op::Open, str(templ)), -1);
	kemu::kill_point("open", str(templ));
	static auto fn = real<int (*)(char *, int)>("mkstemps");
	return fn(templ, suffixlen);
}
int mkostemps(char *templ, int suffixlen, int flags)
{
	KEMU_FAIL(check(Op::Open, str(templ)), -1);
	kemu::kill_point("open", str(templ));
	static auto fn = real<int (*)(char *, int, int)>("mkostemps");
	return fn(templ, suffixlen, flags);
}

// The rule comes first, then the device. The trace line is already written when the device
// refuses, so it shows only the rule's result. Offset -1 tells the hook that the read is at the
// file offset.
#define KEMU_READ(name) \
	ssize_t name(int fd, void *buf, size_t n) \
	{ \
		KEMU_FAIL(check_fd(Op::Read, fd), -1); \
		KEMU_FAIL(read_error(fd, n, -1), -1); \
		static auto fn = real<ssize_t (*)(int, void *, size_t)>(#name); \
		return fn(fd, buf, n); \
	}
KEMU_READ(read)

#define KEMU_PREAD(name) \
	ssize_t name(int fd, void *buf, size_t n, off_t off) \
	{ \
		KEMU_FAIL(check_fd(Op::Read, fd), -1); \
		KEMU_FAIL(read_error(fd, n, off), -1); \
		static auto fn = real<ssize_t (*)(int, void *, size_t, off_t)>(#name); \
		return fn(fd, buf, n, off); \
	}
KEMU_PREAD(pread)
KEMU_PREAD(pread64)

// The fortified forms, which would read through the C library's internals.
ssize_t __read_chk(int fd, void *buf, size_t n, size_t)
{
	// Forwarding to the wrapper gives one check and one trace line per call, and the device hook
	// is asked as well.
	return read(fd, buf, n);
}
ssize_t __pread_chk(int fd, void *buf, size_t n, off_t off, size_t)
{
	return pread(fd, buf, n, off);
}
ssize_t __pread64_chk(int fd, void *buf, size_t n, off_t off, size_t)
{
	return pread64(fd, buf, n, off);
}

ssize_t write(int fd, const void *buf, size_t n)
{
	KEMU_FAIL(check_fd(Op::Write, fd), -1);
	// When r is returned the file behind fd has not been written by this function; any change to
	// it is the hook's work.
	if (ssize_t r; device_write(fd, buf, n, -1, r))
		return r;
	static auto fn = real<ssize_t (*)(int, const void *, size_t)>("write");
	return fn(fd, buf, n);
}

#define KEMU_PWRITE(name) \
	ssize_t name(int fd, const void *buf, size_t n, off_t off) \
	{ \
		KEMU_FAIL(check_fd(Op::Write, fd), -1); \
		if (ssize_t r; device_write(fd, buf, n, off, r)) \
			return r; \
		static auto fn = real<ssize_t (*)(int, const void *, size_t, off_t)>(#name); \
		return fn(fd, buf, n, off); \
	}
KEMU_PWRITE(pwrite)
KEMU_PWRITE(pwrite64)

ssize_t writev(int fd, const struct iovec *iov, int cnt)
{
	KEMU_FAIL(check_fd(Op::Write, fd), -1);
	// A hook takes one buffer, so the pieces are joined first: "0x1" and "80" reach it as the
	// single write "0x180", not as two commands. If the hook declines, the untouched iov goes to
	// the real writev.
	if (writes_to_device(fd)) {
		std::string flat;
		for (int i = 0; i < cnt; i++)
			flat.append(static_cast<const char *>(iov[i].iov_base), iov[i].iov_len);
		if (ssize_t r; device_write(fd, flat.data(), flat.size(), -1, r))
			return r;
	}
	static auto fn = real<ssize_t (*)(int, const struct iovec *, int)>("writev");
	return fn(fd, iov, cnt);
}

int fsync(int fd)
{
	KEMU_FAIL(check_fd(Op::Fsync, fd), -1);
	static auto fn = real<int (*)(int)>("fsync");
	return fn(fd);
}

int fdatasync(int fd)
{
	// Shares Op::Fsync with fsync, so one rule covers both calls.
	KEMU_FAIL(check_fd(Op::Fsync, fd), -1);
	static auto fn = real<int (*)(int)>("fdatasync");
	return fn(fd);
}

int rename(const char *from, const char *to)
{
	// An operation has one path string, so the two names are joined by a space: "/a /b". Rules and
	// kill points for renames see this form.
	const std::string both = str(from) + " " + str(to);
	KEMU_FAIL(check(Op::Rename, both), -1);
	kemu::kill_point("rename", both);
	static auto fn = real<int (*)(const char *, const char *)>("rename");
	return fn(from, to);
}

int renameat(int fromfd, const char *from, int tofd, const char *to)
{
	// Each name is resolved against its own directory descriptor.
	const std::string both = at_path(fromfd, from) + " " + at_path(tofd, to);
	KEMU_FAIL(check(Op::Rename, both), -1);
	kemu::kill_point("rename", both);
	static auto fn = real<int (*)(int, const char *, int, const char *)>("renameat");
	return fn(fromfd, from, tofd, to);
}

int renameat2(int fromfd, const char *from, int tofd, const char *to, unsigned flags)
{
	// The flags are not part of the string, so an exchange looks like a plain rename to rules and
	// traces.
	const std::string both = at_path(fromfd, from) + " " + at_path(tofd, to);
	KEMU_FAIL(check(Op::Rename, both), -1);
	kemu::kill_point("rename", both);
	static auto fn = real<int (*)(int, const char *, int, const char *, unsigned)>("renameat2");
	return fn(fromfd, from, tofd, to, flags);
}

// Calls that change the tree without other emulation: steps of the kill rule.
int unlink(const char *path)
{
	// The kill point stands before the real call, so a process that ends there leaves the file in
	// place. No errno is injected for this call or the others of this group.
	kemu::kill_point("unlink", str(path));
	static auto fn = real<int (*)(const char *)>("unlink");
	return fn(path);
}

int unlinkat(int dirfd, const char *path, int flags)
{
	// With AT_REMOVEDIR the call removes a directory, so it is the same kind of step as rmdir.
	kemu::kill_point(flags & AT_REMOVEDIR ? "rmdir" : "unlink", at_path(dirfd, path));
	static auto fn = real<int (*)(int, const char *, int)>("unlinkat");
	return fn(dirfd, path, flags);
}

int rmdir(const char *path)
{
	kemu::kill_point("rmdir", str(path));
	static auto fn = real<int (*)(const char *)>("rmdir");
	return fn(path);
}

int mkdir(const char *path, mode_t mode)
{
	kemu::kill_point("mkdir", str(path));
	static auto fn = real<int (*)(const char *, mode_t)>("mkdir");
	return fn(path, mode);
}

int mkdirat(int dirfd, const char *path, mode_t mode)
{
	kemu::kill_point("mkdir", at_path(dirfd, path));
	static auto fn = real<int (*)(int, const char *, mode_t)>("mkdirat");
	return fn(dirfd, path, mode);
}

int ioctl(int fd, unsigned long req, ...)
{
	va_list ap;
	va_start(ap, req);
	// Fetched as a pointer whatever the request takes, and handed on unchanged.
	void *arg = va_arg(ap, void *);
	va_end(ap);
	const kemu::DeviceFile d = kemu::device_of(fd);
	// A device is asked only through its own hook, and any_ioctl only sees descriptors that are
	// not devices. A missing hook or a false answer, such as the disk's for a request it does not
	// know, leads to the real ioctl on the file.
	if (int r; d.device ? d.device->ioctl && d.device->ioctl(d.path, fd, req, arg, r) : kemu::any_ioctl(fd, req, arg, r))
		return r;
	static auto fn = real<int (*)(int, unsigned long, ...)>("ioctl");
	return fn(fd, req, arg);
}

ssize_t copy_file_range(int in, off64_t *in_off, int out, off64_t *out_off, size_t n, unsigned flags)
{
	// One refusing end is enough, since the kernel would copy the bytes without passing the read
	// and write hooks. EINVAL is also what the kernel gives for files that are not regular.
	for (int fd : {in, out})
		if (const kemu::DeviceFile d = kemu::device_of(fd); d.device && d.device->refuses_copy_range) {
			errno = EINVAL;
			return -1;
		}
	static auto fn = real<ssize_t (*)(int, off64_t *, int, off64_t *, size_t, unsigned)>("copy_file_range");
	return fn(in, in_off, out, out_off, n, flags);
}

} // extern "C"
