#include "findex/findex_internal.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <strings.h>
#include <sys/file.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "vexo/guard.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexosdk/ea.h"
#include "vexosdk/findex.h"
#include "vexosdk/share.h"

namespace vexo::findex {

namespace {

constexpr const char *kDefaults = "/etc.defaults/vexoinfo.conf";

// Open attempts on a queue the daemon holds or that cannot be made yet, a second apart.
constexpr int kOpenAttempts = 16;

// Parts of a path that are the store's own or the Mac's, never indexed.
constexpr const char *kSkipped[] = {"/@eaDir", "/VEXO@.fileindexdb", "/VEXO@file_index_queue", "/.VEXOQMBDB",
				    "/.DS_Store"};

// The length of the volume prefix ("/volume<n>/", "/volumeGluster<n>/") path begins with, or 0.
std::size_t volume_prefix(const std::string &path)
{
	for (const char *head : {"/volumeGluster", "/volume"}) {
		const std::size_t n = std::strlen(head);
		if (path.compare(0, n, head) != 0)
			continue;
		std::size_t i = n;
		while (i < path.size() && path[i] >= '0' && path[i] <= '9')
			i++;
		if (i > n && i < path.size() && path[i] == '/')
			return i + 1;
	}
	return 0;
}

bool indexable(const std::string &path)
{
	const std::size_t prefix = volume_prefix(path);
	if (prefix == 0 || path.size() <= prefix)
		return false;
	for (const char *s : kSkipped)
		if (path.find(s) != std::string::npos)
			return false;
	return true;
}

std::string absolute(const char *path)
{
	if (path[0] == '/')
		return path;
	std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
	const char *rel = std::strncmp(path, "./", 2) == 0 ? path + 2 : path;
	return std::string(cwd ? cwd.get() : "") + "/" + rel;
}

// Whether the file holds the line (its text with "\n"); a last line without "\n" counts.
bool holds_line(int fd, const std::string &line)
{
	const std::string needle = "\n" + line;
	const std::size_t keep = needle.size() - 1;
	std::vector<char> buf(keep + (1 << 16));
	std::size_t have = 1;
	buf[0] = '\n'; // the file's start begins a line
	off_t off = 0;
	for (;;) {
		const ssize_t n = ::pread(fd, buf.data() + have, buf.size() - have, off);
		if (n <= 0) {
			// At the end: the last line may lack its "\n".
			const std::string tail(buf.data(), have);
			return tail.size() >= keep && tail.compare(tail.size() - keep, keep, needle, 0, keep) == 0;
		}
		off += n;
		have += static_cast<std::size_t>(n);
		if (::memmem(buf.data(), have, needle.data(), needle.size()))
			return true;
		if (have > keep) {
			std::memmove(buf.data(), buf.data() + have - keep, keep);
			have = keep;
		}
	}
}

bool holds_line(const std::string &file, const std::string &line)
{
	vexo::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
	return fd && holds_line(fd.get(), line);
}

// Opens the queue for appending, making it when missing; -1 with the error set.
int open_queue(const std::string &queue)
{
	constexpr int kFlags = O_RDWR | O_APPEND | O_SYNC | O_CLOEXEC;
	for (int attempt = 1; attempt <= kOpenAttempts; attempt++) {
		int fd = ::open(queue.c_str(), kFlags);
		if (fd >= 0)
			return fd;
		if (errno == ENOENT) {
			fd = ::open(queue.c_str(), kFlags | O_CREAT | O_EXCL, 0644);
			if (fd >= 0)
				return fd;
			if (errno == EEXIST)
				continue; // made by another writer meanwhile
		} else if (errno != EACCES) {
			VLOG_ERR("Failed to open %s (%s).", queue.c_str(), std::strerror(errno));
			VERR(VLIBC_ERR_OPEN);
			return -1;
		}
		VLOG_ERR("Failed to open %s (%s).", queue.c_str(), std::strerror(errno));
		if (attempt < kOpenAttempts)
			::sleep(1);
	}
	VERR(VLIBC_ERR_OPEN);
	return -1;
}

} // namespace

bool supports(const char *key)
{
	char value[16] = {};
	return vexo::across([&] { return VLIBCFileGetKeyValue(kDefaults, key, value, sizeof value, 0); }) > 0 &&
	       ::strcasecmp(value, "yes") == 0;
}

std::string store_path(const std::string &sharePath, const char *name)
{
	std::vector<char> buf(PATH_MAX);
	if (VEXOEAPathGet(VEXO_EA_KIND_DIR, sharePath.c_str(), name, buf.data(), static_cast<int>(buf.size()),
			  VEXO_EA_FORM_STORE) != 0)
		return "";
	return buf.data();
}

int share_store_path(const char *shareName, const char *name, char *out, int size)
{
	std::vector<char> sharePath(PATH_MAX);
	if (VEXOSharePathGet(shareName, sharePath.data(), static_cast<int>(sharePath.size())) != 0)
		return -1;
	if (VEXOEAPathGet(VEXO_EA_KIND_DIR, sharePath.data(), name, out, size, VEXO_EA_FORM_STORE) != 0)
		return -1;
	return static_cast<int>(std::strlen(out));
}

bool place(const char *path, Place &out)
{
	if (!path || std::strchr(path, '\n')) { // a line of the queue holds one path
		VERR(VLIBC_ERR_BAD_PARAM);
		return false;
	}
	out.path = absolute(path);
	std::unique_ptr<char, decltype(&std::free)> real(::realpath(out.path.c_str(), nullptr), &std::free);
	if (real)
		out.path = real.get();
	if (!indexable(out.path)) {
		VERR(VLIBC_ERR_BAD_PARAM);
		return false;
	}
	VEXOSHARE *share = nullptr;
	if (vexo::across([&] { return VEXOShareGetByAttrStr(out.path.c_str(), 1, &share); }) != 0) {
		VEXOShareFree(share);
		VERR(VLIBC_ERR_BAD_PARAM);
		return false;
	}
	std::unique_ptr<VEXOSHARE, decltype(&VEXOShareFree)> owned(share, &VEXOShareFree);
	if (!(share->status & VEXO_SHARE_FILE_INDEX)) {
		VERR(VEXO_FINDEX_ERR_NOT_INDEXED);
		return false;
	}
	out.sharePath = share->path;
	out.shareName = share->name;
	const std::size_t n = out.sharePath.size();
	out.rel = out.path.size() > n + 1 ? out.path.substr(n + 1) : "";
	// "#recycle/..." and "#recycle0..." are in the bin; the bin folder itself is not.
	constexpr char kBin[] = "#recycle";
	const std::size_t b = sizeof kBin - 1;
	out.recycled = out.rel.compare(0, b, kBin) == 0 && out.rel.size() > b && (out.rel[b] == '/' || out.rel[b] == '0');
	return true;
}

bool append(const std::string &queue, const std::string &line, bool once)
{
	vexo::UniqueFd fd(open_queue(queue));
	if (!fd)
		return false;
	if (::flock(fd.get(), LOCK_EX) != 0) {
		VLOG_ERR("Failed to lock file. (%s)", std::strerror(errno));
		VERR(VLIBC_ERR_LOCK);
		return false;
	}
	bool ok = true;
	// Under the lock, so that two writers cannot both find the line missing.
	const bool skip = line.empty() || (once && (holds_line(fd.get(), line) || holds_line(queue + ".tmp", line)));
	if (!skip && ::write(fd.get(), line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
		VLOG_ERR("Failed to write data. (%s)", std::strerror(errno));
		VERR(VLIBC_ERR_WRITE);
		ok = false;
	}
	if (::flock(fd.get(), LOCK_UN) != 0) {
		VLOG_ERR("Failed to unlock file. (%s)", std::strerror(errno));
		VERR(VLIBC_ERR_UNLOCK);
		ok = false;
	}
	return ok;
}

} // namespace vexo::findex
