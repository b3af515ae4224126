// The appliance kernel's extended stat calls (stat, lstat and fstat with a creation time and an
// archive word). The ordinary fields come from the real stat of the file; the creation time and
// archive word come from the configuration's lines
//   extstat <path> [crtime=<sec>] [crtime_nsec=<ns>] [archive=<word>]
// (a path without a line reports creation time 0, unknown, and archive word 0). A word stored
// since (vendor call 427, file-control command 525: archive.cpp) is kept per file and wins. With the
// caseless flag, a last path component that does not exist is looked up in its directory
// ignoring ASCII case, as the appliance's file systems do for names from Windows clients.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "kemu.h"
#include "vexo/vendor_syscall.hpp"
#include "vexocore/file_stat.h"

namespace {

struct Fixture {
	long long crtime_sec = 0;
	long long crtime_nsec = 0;
	unsigned long archive = 0;
};

std::mutex g_mu;
// Never destroyed, and made on first use: calls may come before constructors and during exit.
std::vector<std::pair<std::string, Fixture>> &fixtures()
{
	static auto *f = new std::vector<std::pair<std::string, Fixture>>;
	return *f;
}

void reset()
{
	std::lock_guard<std::mutex> lock(g_mu);
	fixtures().clear();
}

void line(kemu::Line &l)
{
	Fixture f;
	const std::string path = l.arg("path");
	l.option("crtime", f.crtime_sec);
	l.option("crtime_nsec", f.crtime_nsec);
	l.option("archive", f.archive);
	if (!l.done())
		return;
	std::lock_guard<std::mutex> lock(g_mu);
	fixtures().emplace_back(path, f);
}

constexpr kemu::Emulation kExtstat = {.word = "extstat", .usage = "<path> [crtime=<sec>] [crtime_nsec=<ns>] [archive=<word>]", .reset = reset, .line = line};
KEMU_REGISTER(kExtstat);

Fixture fixture_of(const std::string &path)
{
	kemu::ensure_loaded();
	std::lock_guard<std::mutex> lock(g_mu);
	for (auto &[p, f] : fixtures())
		if (p == path)
			return f;
	return {};
}

enum class Kind { Stat, LStat, FStat };

VEXOSTAT_TIME to_time(const struct timespec &t)
{
	return {t.tv_sec, t.tv_nsec};
}

// path with its last component replaced by the directory entry equal to it without case.
bool caseless(const std::string &path, std::string &out)
{
	size_t slash = path.rfind('/');
	std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
	std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
	DIR *d = ::opendir(dir.c_str());
	if (!d)
		return false;
	bool found = false;
	while (dirent *e = ::readdir(d))
		if (::strcasecmp(e->d_name, name.c_str()) == 0) {
			out = path.substr(0, slash == std::string::npos ? 0 : slash + 1) + e->d_name;
			found = true;
			break;
		}
	::closedir(d);
	return found;
}

long ext_stat(Kind kind, const long a[6], int &err)
{
	const long flags = a[1];
	auto *rec = reinterpret_cast<VEXOSTAT *>(a[2]);
	struct stat st {};
	std::string path;
	int rc;
	if (kind == Kind::FStat) {
		rc = ::fstat(static_cast<int>(a[0]), &st);
		path = kemu::fd_path(static_cast<int>(a[0]));
	} else {
		path = reinterpret_cast<const char *>(a[0]);
		auto do_stat = [&](const std::string &p) {
			return kind == Kind::LStat ? ::lstat(p.c_str(), &st) : ::stat(p.c_str(), &st);
		};
		rc = do_stat(path);
		std::string found;
		if (rc != 0 && errno == ENOENT && (flags & VEXOST_IS_CASELESS) && caseless(path, found)) {
			path = found;
			rc = do_stat(path);
		}
	}
	if (rc != 0) {
		err = errno;
		return -1;
	}
	std::memset(rec, 0, sizeof *rec);
	if (flags & VEXOST_BASIC) {
		rec->st_dev = st.st_dev;
		rec->st_ino = st.st_ino;
		rec->st_mode = st.st_mode;
		rec->st_nlink = static_cast<uint32_t>(st.st_nlink);
		rec->st_uid = st.st_uid;
		rec->st_gid = st.st_gid;
		rec->st_rdev = st.st_rdev;
		rec->st_size = st.st_size;
		rec->st_blocks = st.st_blocks;
		rec->st_blksize = static_cast<uint32_t>(st.st_blksize);
		rec->st_atim = to_time(st.st_atim);
		rec->st_mtim = to_time(st.st_mtim);
		rec->st_ctim = to_time(st.st_ctim);
	}
	const Fixture x = fixture_of(path);
	if (flags & VEXOST_ARCHIVE)
		rec->st_archive = static_cast<uint32_t>(kemu::archive_word(path, st));
	if (flags & VEXOST_CREATE_TIME)
		rec->st_crtim = {x.crtime_sec, x.crtime_nsec};
	return 0;
}

long stat_path(const long a[6], int &err)
{
	return ext_stat(Kind::Stat, a, err);
}
long lstat_path(const long a[6], int &err)
{
	return ext_stat(Kind::LStat, a, err);
}
long stat_fd(const long a[6], int &err)
{
	return ext_stat(Kind::FStat, a, err);
}

} // namespace

namespace kemu {

unsigned long archive_word(const std::string &path, const struct stat &st)
{
	std::string stored;
	if (inode_get(st, "archive", stored))
		return std::strtoul(stored.c_str(), nullptr, 10);
	return fixture_of(path).archive;
}

void archive_store(const struct stat &st, unsigned long word)
{
	inode_put(st, "archive", std::to_string(word));
}

} // namespace kemu

namespace {

[[maybe_unused]] const bool registered = [] {
	kemu::register_vendor(vexo::kSysVexoStat, stat_path);
	kemu::register_vendor(vexo::kSysVexoLStat, lstat_path);
	kemu::register_vendor(vexo::kSysVexoFStat, stat_fd);
	return true;
}();

} // namespace
