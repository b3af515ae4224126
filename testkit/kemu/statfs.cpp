// File-system facts of mount points ("statfs <path> [type=<name>|<magic>] [bsize=<bytes>]
// [blocks=<n>] [bfree=<n>] [bavail=<n>] [dev=<n>]"). The path stands for a file system mounted
// there: statfs, fstatfs, statvfs and fstatvfs of it or of anything under it (the longest
// configured path that holds the file wins) report the configured facts in place of the host's
// (type: a magic number or one of the names below; statvfs has no type), and stat, lstat, fstat
// and fstatat report st_dev dev=. Facts not given stay the host's. Paths are compared in their
// canonical form (links resolved; for lstat the link itself), so a fixture can walk up from a
// file to its mount point by comparing devices as on a real system. The real call runs first:
// a path that does not exist still fails with ENOENT. Rules of op statfs match the caller's
// path (or the descriptor's) and make the four statfs calls fail.
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

#include "kemu.h"

using kemu::Op;
using kemu::real;

namespace {

struct Fs {
	std::string path; // canonical
	bool has_type = false, has_bsize = false, has_blocks = false, has_bfree = false, has_bavail = false,
	     has_dev = false;
	unsigned long type = 0, bsize = 0;
	unsigned long long blocks = 0, bfree = 0, bavail = 0;
	dev_t dev = 0;
};

std::mutex g_mu;
std::atomic<bool> g_any{false};
// Whether any fact gives a device: only then does a stat need its path made canonical.
std::atomic<bool> g_any_dev{false};

// Never destroyed, and made on first use: calls may come before constructors and during exit.
std::vector<Fs> &fs_list()
{
	static auto *f = new std::vector<Fs>;
	return *f;
}
thread_local bool t_inside = false; // our own calls pass straight through

const struct {
	const char *name;
	unsigned long magic;
} kTypes[] = {{"vfat", 0x4D44},        {"ext2", 0xEF53},       {"ext3", 0xEF53},     {"ext4", 0xEF53},
	      {"btrfs", 0x9123683E},   {"zfs", 0x2FC12FC1},    {"ntfs", 0x5346544E}, {"fuse", 0x65735546},
	      {"cifs", 0xFF534D42},    {"hfsplus", 0x482B},    {"iso9660", 0x9660},  {"udf", 0x15013346},
	      {"ubifs", 0x24051905},   {"nfs", 0x6969},        {"tmpfs", 0x01021994}, {"xfs", 0x58465342}};

void reset()
{
	std::lock_guard<std::mutex> lock(g_mu);
	fs_list().clear();
	g_any = false;
	g_any_dev = false;
}

// The canonical form of path when it exists; else path with repeated and trailing "/" dropped.
std::string canonical(const std::string &path)
{
	char buf[PATH_MAX];
	if (::realpath(path.c_str(), buf))
		return buf;
	std::string p;
	for (char c : path)
		if (c != '/' || p.empty() || p.back() != '/')
			p += c;
	while (p.size() > 1 && p.back() == '/')
		p.pop_back();
	return p;
}

void line(kemu::Line &l)
{
	Fs f;
	const std::string path = l.arg("path");
	if (auto type = l.option("type")) {
		f.has_type = true;
		bool named = false;
		for (auto &t : kTypes)
			if (*type == t.name) {
				f.type = t.magic;
				named = true;
			}
		if (!named)
			l.number(*type, f.type, "type");
	}
	if (auto v = l.option("bsize"))
		f.has_bsize = l.number(*v, f.bsize, "bsize");
	if (auto v = l.option("blocks"))
		f.has_blocks = l.number(*v, f.blocks, "blocks");
	if (auto v = l.option("bfree"))
		f.has_bfree = l.number(*v, f.bfree, "bfree");
	if (auto v = l.option("bavail"))
		f.has_bavail = l.number(*v, f.bavail, "bavail");
	if (auto v = l.option("dev"))
		f.has_dev = l.number(*v, f.dev, "dev");
	if (!l.done())
		return;
	f.path = canonical(path);
	std::lock_guard<std::mutex> lock(g_mu);
	fs_list().push_back(f);
	g_any = true;
	g_any_dev = g_any_dev || f.has_dev;
}

constexpr kemu::Emulation kStatfs = {.word = "statfs", .usage = "<path> [type=<name>|<magic>] [bsize=<bytes>] [blocks=<n>] [bfree=<n>] [bavail=<n>] [dev=<n>]", .reset = reset, .line = line};
KEMU_REGISTER(kStatfs);

bool configured()
{
	kemu::ensure_loaded();
	return g_any;
}

// The file system that holds the canonical path, if one is configured.
bool find(const std::string &path, Fs &out)
{
	std::lock_guard<std::mutex> lock(g_mu);
	size_t best = 0;
	bool found = false;
	for (auto &f : fs_list()) {
		const std::string &m = f.path;
		bool under = path == m || (path.compare(0, m.size(), m) == 0 &&
					   (m == "/" || (path.size() > m.size() && path[m.size()] == '/')));
		if (under && (!found || m.size() > best)) {
			best = m.size();
			out = f;
			found = true;
		}
	}
	return found;
}

// The canonical path of the entry itself (a link is not followed).
std::string canonical_entry(const std::string &path)
{
	size_t slash = path.rfind('/');
	if (slash == std::string::npos)
		return canonical("./" + path);
	std::string base = path.substr(slash + 1);
	if (base.empty() || base == "." || base == "..")
		return canonical(path);
	std::string dir = canonical(slash == 0 ? "/" : path.substr(0, slash));
	return dir == "/" ? "/" + base : dir + "/" + base;
}

// The block counts, which statfs and statvfs share.
template <typename Buf> void apply_counts(const Fs &f, Buf *b)
{
	if (f.has_blocks)
		b->f_blocks = f.blocks;
	if (f.has_bfree)
		b->f_bfree = f.bfree;
	if (f.has_bavail)
		b->f_bavail = f.bavail;
}

template <typename Buf> void apply_statfs(const Fs &f, Buf *b)
{
	if (f.has_type)
		b->f_type = static_cast<decltype(b->f_type)>(f.type);
	if (f.has_bsize)
		b->f_bsize = static_cast<decltype(b->f_bsize)>(f.bsize);
	apply_counts(f, b);
}

// statvfs counts blocks of f_frsize bytes.
template <typename Buf> void apply_statvfs(const Fs &f, Buf *b)
{
	if (f.has_bsize)
		b->f_bsize = b->f_frsize = f.bsize;
	apply_counts(f, b);
}

struct Guard {
	bool was = t_inside;
	Guard() { t_inside = true; }
	~Guard() { t_inside = was; }
};

// Runs the real statfs-like call, then lays the configured facts over its answer.
template <typename Call, typename Apply>
int fs_call(const std::string &path, bool by_fd, int fd, Call call, Apply apply)
{
	if (t_inside)
		return call();
	Guard g;
	if (int err = kemu::inject(Op::Statfs, by_fd ? kemu::fd_path(fd) : path)) {
		kemu::trace(Op::Statfs, by_fd ? kemu::fd_path(fd) : path, err);
		errno = err;
		return -1;
	}
	int rc = call();
	if (rc != 0 || !configured())
		return rc;
	int saved = errno;
	Fs f;
	std::string where = by_fd ? kemu::fd_path(fd) : canonical(path);
	if (find(where, f))
		apply(f);
	kemu::trace(Op::Statfs, where);
	errno = saved;
	return rc;
}

// Runs the real stat-like call, then reports the configured device.
template <typename Call, typename St> int stat_call(Call call, St *st, const std::string &raw, bool entry, int fd)
{
	int rc = call();
	if (rc != 0 || t_inside || !st || !configured() || !g_any_dev)
		return rc;
	Guard g;
	int saved = errno;
	Fs f;
	std::string where = fd >= 0 ? kemu::fd_path(fd) : entry ? canonical_entry(raw) : canonical(raw);
	if (find(where, f) && f.has_dev)
		st->st_dev = f.dev;
	errno = saved;
	return rc;
}

std::string str(const char *p)
{
	return p ? p : "";
}

std::string at_path(int dirfd, const char *path)
{
	std::string p = str(path);
	if (p.empty() || p[0] == '/' || dirfd == AT_FDCWD)
		return p;
	return kemu::fd_path(dirfd) + "/" + p;
}

} // namespace

bool kemu::fs_type_at(const std::string &path, unsigned long &type)
{
	if (!configured())
		return false;
	Fs f;
	if (!find(canonical(path), f) || !f.has_type)
		return false;
	type = f.type;
	return true;
}

extern "C" {

#define KEMU_STATFS(name, buf_t, apply) \
	int name(const char *path, struct buf_t *buf) \
	{ \
		static auto fn = real<int (*)(const char *, struct buf_t *)>(#name); \
		return fs_call(str(path), false, -1, [&] { return fn(path, buf); }, [&](const Fs &f) { apply(f, buf); }); \
	}
#define KEMU_FSTATFS(name, buf_t, apply) \
	int name(int fd, struct buf_t *buf) \
	{ \
		static auto fn = real<int (*)(int, struct buf_t *)>(#name); \
		return fs_call("", true, fd, [&] { return fn(fd, buf); }, [&](const Fs &f) { apply(f, buf); }); \
	}
KEMU_STATFS(statfs, statfs, apply_statfs)
KEMU_STATFS(statfs64, statfs64, apply_statfs)
KEMU_FSTATFS(fstatfs, statfs, apply_statfs)
KEMU_FSTATFS(fstatfs64, statfs64, apply_statfs)
KEMU_STATFS(statvfs, statvfs, apply_statvfs)
KEMU_STATFS(statvfs64, statvfs64, apply_statvfs)
KEMU_FSTATFS(fstatvfs, statvfs, apply_statvfs)
KEMU_FSTATFS(fstatvfs64, statvfs64, apply_statvfs)

#define KEMU_STAT(name, st_t, entry) \
	int name(const char *path, struct st_t *st) \
	{ \
		static auto fn = real<int (*)(const char *, struct st_t *)>(#name); \
		const std::string shown = t_inside ? std::string() : kemu::redirect(path); \
		const char *at = shown.empty() ? path : shown.c_str(); \
		return stat_call([&] { return fn(at, st); }, st, str(at), entry, -1); \
	}
KEMU_STAT(stat, stat, false)
KEMU_STAT(stat64, stat64, false)
KEMU_STAT(lstat, stat, true)
KEMU_STAT(lstat64, stat64, true)

#define KEMU_FSTAT(name, st_t) \
	int name(int fd, struct st_t *st) \
	{ \
		static auto fn = real<int (*)(int, struct st_t *)>(#name); \
		return stat_call([&] { return fn(fd, st); }, st, "", false, fd); \
	}
KEMU_FSTAT(fstat, stat)
KEMU_FSTAT(fstat64, stat64)

#define KEMU_FSTATAT(name, st_t) \
	int name(int dirfd, const char *path, struct st_t *st, int flags) \
	{ \
		static auto fn = real<int (*)(int, const char *, struct st_t *, int)>(#name); \
		if ((flags & AT_EMPTY_PATH) && str(path).empty()) \
			return stat_call([&] { return fn(dirfd, path, st, flags); }, st, "", false, dirfd); \
		return stat_call([&] { return fn(dirfd, path, st, flags); }, st, at_path(dirfd, path), \
				 (flags & AT_SYMLINK_NOFOLLOW) != 0, -1); \
	}
KEMU_FSTATAT(fstatat, stat)
KEMU_FSTATAT(fstatat64, stat64)

} // extern "C"
