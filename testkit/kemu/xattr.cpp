// Extended attributes this host's kernel refuses: the appliance's ACL attributes
// ("system.vexo_acl_*") and names outside the kernel's namespaces ("com.apple.FinderInfo",
// "vexo.glusterfs.*"), kept per file for every process of the root (by device and inode, so
// links and descriptors see the same values). Other names go to the kernel.
//   noacl <path>
// gives the file system at path (and everything below it) no ACL support: its ACL attributes
// fail with EOPNOTSUPP and vendor call 413 (path or descriptor, kind) answers 0 there; it answers
// 1 elsewhere. Each emulated call is traced as op xattr, "<get|set|remove> <file> <name>", and
// rules of op xattr, matched by the file, make it fail.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <vector>

#include "kemu.h"
#include "vexo/vendor_syscall.hpp"

using kemu::Op;

namespace {

std::mutex g_mu;
std::vector<std::string> &no_acl()
{
	static auto *v = new std::vector<std::string>; // never destroyed: calls come during exit
	return *v;
}

std::string canonical(const std::string &path)
{
	char buf[PATH_MAX];
	return ::realpath(path.c_str(), buf) ? std::string(buf) : path;
}

void reset()
{
	std::lock_guard<std::mutex> lock(g_mu);
	no_acl().clear();
}

void line(kemu::Line &l)
{
	const std::string path = l.arg("path");
	if (!l.done())
		return;
	std::lock_guard<std::mutex> lock(g_mu);
	no_acl().push_back(canonical(path));
}

constexpr kemu::Emulation kNoAcl = {.word = "noacl", .usage = "<path>", .reset = reset, .line = line};
KEMU_REGISTER(kNoAcl);

bool is_acl(const char *name)
{
	return std::strncmp(name, "system.vexo_acl_", 16) == 0;
}

bool emulated(const char *name)
{
	if (!name)
		return false;
	for (const char *ns : {"user.", "trusted.", "security.", "system."})
		if (std::strncmp(name, ns, std::strlen(ns)) == 0)
			return is_acl(name);
	return true;
}

bool supported(const std::string &file)
{
	kemu::ensure_loaded();
	const std::string c = canonical(file);
	std::lock_guard<std::mutex> lock(g_mu);
	for (auto &p : no_acl())
		if (c == p || (c.compare(0, p.size(), p) == 0 && (p == "/" || c[p.size()] == '/')))
			return false;
	return true;
}

// The file a call names and its status; errno set and false when it does not exist.
struct Target {
	std::string file;
	struct stat st {};
};

// Finds the file a call names and makes the checks every emulated call makes first: rules and
// ACL support. False with errno set when the call fails there.
bool begin(const char *what, const char *path, int fd, bool follow, const char *name, Target &t)
{
	t.file = path ? std::string(path) : kemu::fd_path(fd);
	if (!kemu::inode_stat(path, fd, follow, t.st))
		return false;
	int err = kemu::inject(Op::Xattr, t.file);
	if (!err && is_acl(name) && !supported(t.file))
		err = EOPNOTSUPP;
	kemu::trace(Op::Xattr, std::string(what) + " " + t.file + " " + name, err);
	errno = err;
	return err == 0;
}

ssize_t get(const char *path, int fd, bool follow, const char *name, void *value, size_t size)
{
	Target t;
	if (!begin("get", path, fd, follow, name, t))
		return -1;
	std::string v;
	if (!kemu::inode_get(t.st, std::string("x.") + name, v)) {
		errno = ENODATA;
		return -1;
	}
	if (size == 0)
		return static_cast<ssize_t>(v.size());
	if (size < v.size()) {
		errno = ERANGE;
		return -1;
	}
	std::memcpy(value, v.data(), v.size());
	return static_cast<ssize_t>(v.size());
}

int set(const char *path, int fd, bool follow, const char *name, const void *value, size_t size, int flags)
{
	Target t;
	if (!begin("set", path, fd, follow, name, t))
		return -1;
	const std::string key = std::string("x.") + name;
	std::string old;
	const bool there = kemu::inode_get(t.st, key, old);
	if (((flags & XATTR_CREATE) && there) || ((flags & XATTR_REPLACE) && !there)) {
		errno = there ? EEXIST : ENODATA;
		return -1;
	}
	if (!kemu::inode_put(t.st, key, std::string(static_cast<const char *>(value), size))) {
		errno = ENOSPC;
		return -1;
	}
	return 0;
}

int remove(const char *path, int fd, bool follow, const char *name)
{
	Target t;
	if (!begin("remove", path, fd, follow, name, t))
		return -1;
	if (!kemu::inode_drop(t.st, std::string("x.") + name)) {
		errno = ENODATA;
		return -1;
	}
	return 0;
}

// Vendor call 413: (path or null, descriptor, kind 1 or 2).
long acl_support(const long a[6], int &err)
{
	const char *path = reinterpret_cast<const char *>(a[0]);
	const int fd = static_cast<int>(a[1]);
	if (a[2] != 1 && a[2] != 2) {
		err = EINVAL;
		return -1;
	}
	struct stat st {};
	if (!kemu::inode_stat(path, fd, true, st)) {
		err = errno;
		return -1;
	}
	return supported(path ? std::string(path) : kemu::fd_path(fd)) ? 1 : 0;
}

[[maybe_unused]] const bool registered = [] {
	kemu::register_vendor(vexo::kSysAclSupport, acl_support);
	return true;
}();

} // namespace

extern "C" {

ssize_t getxattr(const char *path, const char *name, void *value, size_t size)
{
	if (!emulated(name))
		return kemu::real<ssize_t (*)(const char *, const char *, void *, size_t)>("getxattr")(path, name, value, size);
	return get(path, -1, true, name, value, size);
}

ssize_t lgetxattr(const char *path, const char *name, void *value, size_t size)
{
	if (!emulated(name))
		return kemu::real<ssize_t (*)(const char *, const char *, void *, size_t)>("lgetxattr")(path, name, value, size);
	return get(path, -1, false, name, value, size);
}

ssize_t fgetxattr(int fd, const char *name, void *value, size_t size)
{
	if (!emulated(name))
		return kemu::real<ssize_t (*)(int, const char *, void *, size_t)>("fgetxattr")(fd, name, value, size);
	return get(nullptr, fd, true, name, value, size);
}

int setxattr(const char *path, const char *name, const void *value, size_t size, int flags)
{
	if (!emulated(name))
		return kemu::real<int (*)(const char *, const char *, const void *, size_t, int)>("setxattr")(
			path, name, value, size, flags);
	return set(path, -1, true, name, value, size, flags);
}

int lsetxattr(const char *path, const char *name, const void *value, size_t size, int flags)
{
	if (!emulated(name))
		return kemu::real<int (*)(const char *, const char *, const void *, size_t, int)>("lsetxattr")(
			path, name, value, size, flags);
	return set(path, -1, false, name, value, size, flags);
}

int fsetxattr(int fd, const char *name, const void *value, size_t size, int flags)
{
	if (!emulated(name))
		return kemu::real<int (*)(int, const char *, const void *, size_t, int)>("fsetxattr")(fd, name, value,
												  size, flags);
	return set(nullptr, fd, true, name, value, size, flags);
}

int removexattr(const char *path, const char *name)
{
	if (!emulated(name))
		return kemu::real<int (*)(const char *, const char *)>("removexattr")(path, name);
	return remove(path, -1, true, name);
}

int lremovexattr(const char *path, const char *name)
{
	if (!emulated(name))
		return kemu::real<int (*)(const char *, const char *)>("lremovexattr")(path, name);
	return remove(path, -1, false, name);
}

int fremovexattr(int fd, const char *name)
{
	if (!emulated(name))
		return kemu::real<int (*)(int, const char *)>("fremovexattr")(fd, name);
	return remove(nullptr, fd, true, name);
}

} // extern "C"
