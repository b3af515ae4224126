/*
 * Does the path work of the extended-attribute store and writes resource forks. A path is built by
 * splitting the object path, shortening a long name where the file form asks for it, deriving the
 * @eaDir folder and handing the text to put, which checks its length. write_fork works apart from
 * this: it makes the fork visible through the file's mode, has write_shown_fork fill it, then puts
 * mode and effective user back.
 */
#include "ea/ea_internal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexosdk/ea.h"

namespace vexo::ea {

namespace {

// The check characters, indexed by the byte sum of the name's tail modulo 60.
constexpr char kAlphabet[] = "1234567890abcdefghijklmnopqrstuvwxyz-_=+';[]{}~`.!@#$%^&*() ";
// The modulus in shorten relies on this length. The characters include no "/", since the chosen
// one becomes part of a file name.
static_assert(sizeof kAlphabet - 1 == 60);

// The extension is looked for among the name's last bytes only.
constexpr std::size_t kExtWindow = 6;

} // namespace

// "/a/b/" and "/a/b" both give parent "/a" and name "b". For "/b" the parent is empty too, so
// slash is what tells it from the bare name "b".
Split split(const char *objectPath)
{
	std::string p = objectPath;
	if (!p.empty() && p.back() == '/')
		p.pop_back();
	Split s;
	const std::size_t slash = p.rfind('/');
	if (slash == std::string::npos) {
		s.name = p;
		return s;
	}
	s.slash = true;
	s.parent = p.substr(0, slash);
	s.name = p.substr(slash + 1);
	return s;
}

std::string dir_part(const Split &s, int kind)
{
	// A relative object without a folder keeps its store relative too.
	std::string d = s.slash ? s.parent + "/@eaDir" : std::string("@eaDir");
	if (kind == VEXO_EA_KIND_DIR)
		d += "/" + s.name;
	return d;
}

std::string shorten(const std::string &name)
{
	if (name.size() <= kShortName)
		return name;
	unsigned sum = 0;
	for (std::size_t i = kShortName - 1; i < name.size(); i++)
		sum += static_cast<unsigned char>(name[i]);
	std::string ext;
	const std::size_t dot = name.rfind('.');
	// The extension counts with its dot, so ".jpeg" is kept and ".torrent" is not. A 300-byte name
	// ending in ".txt" becomes its first 237 bytes, the check character and ".txt", 242 in all.
	if (dot != std::string::npos && dot >= name.size() - kExtWindow)
		ext = name.substr(dot);
	return name.substr(0, kShortName - 1 - ext.size()) + kAlphabet[sum % 60] + ext;
}

bool put(const std::string &text, char *out, int size)
{
	if (text.size() > kPathMax || text.size() >= static_cast<std::size_t>(size)) {
		VERR(VEXO_EA_ERR_NAME_TOO_LONG);
		errno = ENAMETOOLONG;
		return false;
	}
	std::memcpy(out, text.c_str(), text.size() + 1);
	return true;
}

namespace {

// Writes the fork file of an object whose fork is shown.
int write_shown_fork(const std::string &fork, const void *value, int size, int flags)
{
	struct stat st {};
	if (::stat(fork.c_str(), &st) != 0) {
		VLOG_ERR("Fail to stat(%s). %m", fork.c_str());
		VERR(VLIBC_ERR_STAT);
		return -1;
	}
	// The bits are setxattr's XATTR_CREATE (1) and XATTR_REPLACE (2). An empty fork counts as
	// absent, so replacing it fails with ENODATA, and creating over a filled one with EEXIST.
	if (((flags & 2) && st.st_size == 0) || ((flags & 1) && st.st_size != 0)) {
		errno = st.st_size == 0 ? ENODATA : EEXIST;
		VERR(VLIBC_ERR_EXEC);
		return -1;
	}
	vexo::UniqueFile f(std::fopen(fork.c_str(), "w+be"));
	if (!f) {
		VLOG_ERR("Fail to open(%s). %m", fork.c_str());
		VERR(VLIBC_ERR_OPEN);
		return -1;
	}
	const auto n = static_cast<std::size_t>(size);
	// Buffered bytes may reach the disk only in fclose, so its result counts as part of the write.
	if (std::fwrite(value, 1, n, f.get()) != n || std::fclose(f.release()) != 0) {
		VLOG_ERR("Fail to write(%s). %m", fork.c_str());
		VERR(VLIBC_ERR_WRITE);
		return -1;
	}
	return 0;
}

} // namespace

int write_fork(const char *path, const void *value, int size, int flags)
{
	struct stat st {};
	if (::stat(path, &st) != 0) {
		VLOG_ERR("Fail to stat(%s). %m", path);
		VERR(VLIBC_ERR_STAT);
		return -1;
	}
	if (S_ISDIR(st.st_mode)) {
		VERR(VLIBC_ERR_NO_FILE);
		return -1;
	}
	// The file system shows the fork only while the owner-execute bit is set.
	const uid_t user = ::geteuid();
	const bool hidden = !(st.st_mode & S_IXUSR);
	// Changing the mode of another user's file needs root, so the effective user stays 0 until the
	// mode is restored.
	const bool asRoot = hidden && user != 0;
	if (asRoot && ::seteuid(0) != 0) {
		VLOG_ERR("Fail to seteuid(0). %m");
		VERR(VLIBC_ERR_PERMISSION);
		return -1;
	}
	bool modeChanged = false;
	int ret = -1;
	if (hidden && ::chmod(path, (st.st_mode & 07777) | S_IXUSR) != 0) {
		VLOG_ERR("Fail to chmod. %m");
		VERR(VLIBC_ERR_PERMISSION);
	} else {
		modeChanged = hidden;
		ret = write_shown_fork(std::string(path) + "/rsrc", value, size, flags);
	}
	// The undo steps below can overwrite errno; the caller is to see the value from the write. The
	// mode goes back first, while root is still in effect.
	const int saved = errno;
	if (modeChanged && ::chmod(path, st.st_mode & 07777) != 0) {
		VLOG_ERR("Fail to chmod. %m");
		VERR(VLIBC_ERR_PERMISSION);
		ret = -1;
	}
	if (asRoot && ::seteuid(user) != 0) {
		VLOG_ERR("Fail to seteuid() back. %m");
		VERR(VLIBC_ERR_PERMISSION);
		ret = -1;
	}
	errno = saved;
	return ret;
}

} // namespace vexo::ea
