// Facts kept per file for every process of the root: /.testkit/kemu.inode/<dev>-<ino>/<key>,
// the key hex-encoded. The store's own calls go straight to the kernel, so they are neither
// traced nor counted against failure rules, and a value is replaced whole (a temporary renamed
// over it), so a reader in another process never sees half of one.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "kemu.h"

namespace kemu {

namespace {

// inode_put creates this directory but not its parent; without /.testkit a put fails.
constexpr const char *kStore = "/.testkit/kemu.inode";

long sys(long nr, long a = 0, long b = 0, long c = 0, long d = 0)
{
	return ::syscall(nr, a, b, c, d);
}

std::string dir_of(const struct stat &st)
{
	return std::string(kStore) + "/" + std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino);
}

// Hex keeps a slash or dot in a key from changing the path: "archive" is stored as 61726368697665.
// The unsigned char keeps bytes from 0x80 up within the table.
std::string file_of(const struct stat &st, const std::string &key)
{
	static const char hex[] = "0123456789abcdef";
	std::string name;
	for (unsigned char c : key) {
		name += hex[c >> 4];
		name += hex[c & 0xF];
	}
	return dir_of(st) + "/" + name;
}

// The address holds only while p lives unchanged.
long path_arg(const std::string &p)
{
	return reinterpret_cast<long>(p.c_str());
}

} // namespace

bool inode_stat(const char *path, int fd, bool follow, struct stat &st)
{
	const int saved = errno;
	// A null path selects fd, and follow then has no effect.
	long rc = path ? sys(SYS_newfstatat, AT_FDCWD, reinterpret_cast<long>(path), reinterpret_cast<long>(&st),
			     follow ? 0 : AT_SYMLINK_NOFOLLOW)
		       : sys(SYS_fstat, fd, reinterpret_cast<long>(&st));
	if (rc != 0)
		return false;
	// Restored on success only; after a failure the caller finds the reason in errno.
	errno = saved;
	return true;
}

// False without touching value when nothing is stored. A read error also gives false, but value
// may then hold a part. An empty stored value is a success.
bool inode_get(const struct stat &st, const std::string &key, std::string &value)
{
	const int saved = errno;
	const std::string file = file_of(st, key);
	long fd = sys(SYS_openat, AT_FDCWD, path_arg(file), O_RDONLY | O_CLOEXEC);
	if (fd < 0) {
		errno = saved;
		return false;
	}
	value.clear();
	char buf[4096];
	long n;
	while ((n = sys(SYS_read, fd, reinterpret_cast<long>(buf), sizeof buf)) > 0)
		value.append(buf, static_cast<size_t>(n));
	sys(SYS_close, fd);
	errno = saved;
	return n == 0;
}

bool inode_put(const struct stat &st, const std::string &key, const std::string &value)
{
	const int saved = errno;
	// The results of both mkdirat calls are ignored: the directories usually exist, and a real
	// failure shows when the temporary is opened.
	sys(SYS_mkdirat, AT_FDCWD, reinterpret_cast<long>(kStore), 0755);
	const std::string dir = dir_of(st);
	sys(SYS_mkdirat, AT_FDCWD, path_arg(dir), 0755);
	const std::string file = file_of(st, key);
	// Process and thread id keep simultaneous writers on separate temporaries. It lies beside the
	// target because a rename cannot cross file systems.
	const std::string tmp = file + "." + std::to_string(::getpid()) + "." + std::to_string(sys(SYS_gettid));
	long fd = sys(SYS_openat, AT_FDCWD, path_arg(tmp), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
	bool ok = fd >= 0;
	// Continues after short writes. A return of 0 counts as failure, so the loop cannot spin; an
	// empty value skips it and leaves an empty file.
	for (size_t done = 0; ok && done < value.size();) {
		long n = sys(SYS_write, fd, reinterpret_cast<long>(value.data() + done), value.size() - done);
		ok = n > 0;
		done += ok ? static_cast<size_t>(n) : 0;
	}
	if (fd >= 0)
		sys(SYS_close, fd);
	ok = ok && sys(SYS_renameat, AT_FDCWD, path_arg(tmp), AT_FDCWD, path_arg(file)) == 0;
	if (!ok)
		sys(SYS_unlinkat, AT_FDCWD, path_arg(tmp), 0);
	errno = saved;
	return ok;
}

// Creates an empty value only when none exists, so a stored one is kept.
std::string inode_file(const struct stat &st, const std::string &key)
{
	const std::string file = file_of(st, key);
	struct stat there {};
	if (sys(SYS_newfstatat, AT_FDCWD, path_arg(file), reinterpret_cast<long>(&there), 0) != 0)
		inode_put(st, key, "");
	return file;
}

// False also when the key was not stored. The file's directory stays.
bool inode_drop(const struct stat &st, const std::string &key)
{
	const int saved = errno;
	const std::string file = file_of(st, key);
	bool ok = sys(SYS_unlinkat, AT_FDCWD, path_arg(file), 0) == 0;
	errno = saved;
	return ok;
}

} // namespace kemu
