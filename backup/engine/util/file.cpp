/*
 * File system helpers for making and restoring a backup: packing a folder with tar and unpacking
 * it, creating folders, deleting a tree, finding a place with enough free room and thinning a list
 * of volumes. The C entry points return 0 on success and -1 on failure. Deletion works through
 * folder descriptors rather than paths, so that it stays inside the tree it was given. The search
 * for space goes through the mounted volumes first and falls back to /tmp.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include "util/untar.hpp"
#include "util/util.hpp"
#include "vexo/guard.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/proc.h"
#include "vexoos/volume.h"
#include "vexosdk/share.h"

extern "C" int ConfBkpUntarDir(const char *szTar, const char *szDir)
{
	VCHECK_ARG(szTar != nullptr && szDir != nullptr, -1);
	return vexo::guard(-1, [&] {
		return vexo::confbkp::untar_checked(szTar, szDir, nullptr) == vexo::confbkp::Untar::Done ? 0 : -1;
	});
}

// Splits the path at its last slash so that the archive holds names relative to the parent: "/a/b"
// runs tar in "/a" on "b". A path without a slash is refused.
extern "C" int ConfBkpTarDir(const char *szSrcPath, const char *szDestTar)
{
	VCHECK_ARG(szSrcPath != nullptr && szDestTar != nullptr, -1);
	char parent[4096];
	// snprintf returns the length it needed, so a path too long for the buffer is refused instead
	// of being cut to a different one.
	if (std::snprintf(parent, sizeof parent, "%s", szSrcPath) >= static_cast<int>(sizeof parent)) {
		CONFBKP_ERR("Parameter error");
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	char *slash = std::strrchr(parent, '/');
	if (!slash) {
		CONFBKP_ERR("There's no '/' in szSrcPath=[%s]", szSrcPath);
		return -1;
	}
	*slash = '\0';
	const char *name = slash + 1;
	const char *dir = parent[0] ? parent : "/"; // a folder right under the root
	vexo::confbkp::ChildWait child_wait;
	const pid_t pid = ::fork();
	if (pid < 0) {
		CONFBKP_ERR("fork failed");
		return -1;
	}
	if (pid == 0) {
		// tar is started directly, without a shell, so spaces and quotes in the paths need no
		// escaping.
		const char *const argv[] = {"tar", "-C", dir, "-czf", szDestTar, name, nullptr};
		::execv("/bin/tar", const_cast<char *const *>(argv));
		::_exit(1);
	}
	int status = 0;
	// A signal is ruled out here because WEXITSTATUS has a meaning only for a child that exited by
	// itself.
	if (!child_wait.wait(pid, &status) || WIFSIGNALED(status)) {
		CONFBKP_ERR("waitpid() failed, errno=[%d/%m]", errno);
		return -1;
	}
	if (WEXITSTATUS(status) != 0) {
		CONFBKP_ERR("Tar failed, szSrcParentPath=[%s], szDestTar=[%s], szSrcDirName=[%s], exit(%d)", dir,
			    szDestTar, name, WEXITSTATUS(status));
		return -1;
	}
	return 0;
}

// Creates the last component only, so the parent must exist. A folder already there is accepted
// with the mode it has.
extern "C" int ConfBkpCreateDir700(const char *szPath)
{
	VCHECK_ARG(szPath != nullptr, -1);
	return vexo::guard(-1, [&] {
		// Without its trailing "/": lstat of "link/" would look at the folder the link names.
		std::string path = szPath;
		// Stops at one character so that "/" remains itself.
		while (path.size() > 1 && path.back() == '/')
			path.pop_back();
		struct stat st {};
		if (::lstat(path.c_str(), &st) == 0) {
			if (S_ISDIR(st.st_mode))
				return 0;
			CONFBKP_ERR("[%s] is not directory", szPath);
			return -1;
		}
		if (::mkdir(szPath, 0700) != 0) {
			CONFBKP_ERR("mkdir [%s] failed, err=[%d/%m]", szPath, errno);
			return -1;
		}
		return 0;
	});
}

namespace vexo::confbkp {

// Creates the folder if needed and returns it open, or an empty descriptor on failure. mode
// applies only to a newly made folder; an existing one must pass the same ownership check.
UniqueFd open_owned_dir(const char *path, mode_t mode)
{
	if (::mkdir(path, mode) != 0 && errno != EEXIST) {
		CONFBKP_ERR("mkdir [%s] failed, err=[%d/%m]", path, errno);
		return UniqueFd();
	}
	// The checks run on the open descriptor, so the folder that was checked is the one the caller
	// gets. O_NOFOLLOW refuses a link as the last component.
	UniqueFd dir(::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
	struct stat st {};
	if (!dir || ::fstat(dir.get(), &st) != 0 || st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
		CONFBKP_ERR("[%s] is no folder of root's own", path);
		return UniqueFd();
	}
	return dir;
}

} // namespace vexo::confbkp

namespace {

// Empties the folder open as dir (path names it in messages), never following a link: every
// entry is looked at and removed relative to its folder's descriptor.
int remove_entries(int dir, const std::string &path)
{
	// The stream takes over the descriptor and closedir closes it; only when fdopendir fails must
	// it be closed by hand. Either way the caller must not close dir.
	DIR *d = ::fdopendir(dir);
	if (!d) {
		if (errno == ENOMEM)
			VERR(VLIBC_ERR_NO_MEMORY);
		::close(dir);
		CONFBKP_ERR("opendir %s failed.", path.c_str());
		return -1;
	}
	int rc = 0;
	while (const dirent *e = ::readdir(d)) {
		if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
			continue;
		const std::string entry = path + "/" + e->d_name;
		struct stat st {};
		if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
			CONFBKP_ERR("stat %s failed.", entry.c_str());
			rc = -1;
			break;
		}
		// A link counts as a plain entry here: the link is removed and its target stays.
		if (!S_ISDIR(st.st_mode)) {
			if (::unlinkat(::dirfd(d), e->d_name, 0) != 0) {
				CONFBKP_ERR("unlink %s failed.", entry.c_str());
				rc = -1;
				break;
			}
			continue;
		}
		// O_NOFOLLOW makes the open fail if the entry has become a link since it was looked at.
		const int sub = ::openat(::dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
		if (sub < 0) {
			CONFBKP_ERR("opendir %s failed.", entry.c_str());
			rc = -1;
			break;
		}
		// The folder must be empty before AT_REMOVEDIR can remove it. Each level of depth keeps
		// one descriptor open.
		if (remove_entries(sub, entry) != 0) {
			rc = -1;
			break;
		}
		if (::unlinkat(::dirfd(d), e->d_name, AT_REMOVEDIR) != 0) {
			CONFBKP_ERR("Remove %s failed, err=[%d/%m]", entry.c_str(), errno);
			rc = -1;
			break;
		}
	}
	::closedir(d);
	return rc;
}

} // namespace

extern "C" int ConfBkpRemoveAll(const char *szPath)
{
	VCHECK_ARG(szPath != nullptr, -1);
	return vexo::guard(-1, [&] {
		struct stat st {};
		// A path that does not exist counts as already removed.
		if (::lstat(szPath, &st) != 0)
			return 0;
		if (!S_ISDIR(st.st_mode)) {
			(void)::unlink(szPath);
			return 0;
		}
		const int dir = ::open(szPath, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
		if (dir < 0) {
			CONFBKP_ERR("opendir %s failed.", szPath);
			return -1;
		}
		// remove_entries has closed dir even when it fails, so there is no close here.
		if (remove_entries(dir, szPath) != 0)
			return -1;
		if (::rmdir(szPath) != 0) {
			CONFBKP_ERR("Remove %s failed, err=[%d/%m]", szPath, errno);
			return -1;
		}
		return 0;
	});
}

extern "C" int VEXOBkpHasEnoughSpace(const char *szPath, unsigned long long megabytes)
{
	VCHECK_ARG(szPath != nullptr, -1);
	struct statfs st {};
	if (::statfs(szPath, &st) != 0)
		return -1;
	// Bytes are turned into MiB by the shift: 262144 free blocks of 4096 bytes make 1024. The
	// comparison is strict, so 1023 is granted and 1024 is not.
	const unsigned long long freeMiB =
		(static_cast<unsigned long long>(st.f_bsize) * static_cast<unsigned long long>(st.f_bavail)) >> 20;
	return megabytes < freeMiB ? 0 : -1;
}

// Writes the temporary path of the first volume that is writable and has the room. A volume whose
// paths cannot be found is logged and passed over, so one bad volume does not end the search.
extern "C" int VEXOBkpFindAvailSpace(char *szBuf, int size, unsigned long long megabytes)
{
	VCHECK_ARG(szBuf != nullptr && size > 0, -1);
	return vexo::guard(-1, [&] {
		VEXOMOUNTVOLINFO *volumes = VEXOMountVolAllEnum(nullptr, VEXOVolumeSupportLocGet(), 0);
		int rc = -1;
		for (const VEXOMOUNTVOLINFO *v = volumes; v && rc != 0; v = v->next) {
			if (VEXOBkpHasEnoughSpace(v->mountPoint, megabytes) != 0 || ::access(v->mountPoint, W_OK) != 0)
				continue;
			char sharebin[4096];
			if (VEXOShareBinPathGet(v->mountPoint, sharebin, sizeof sharebin) < 0) {
				CONFBKP_ERR("get sharebin on [%s] error", v->mountPoint);
				continue;
			}
			if (VEXOShareTmpPathGet(sharebin, szBuf, size) < 0) {
				CONFBKP_ERR("VEXOShareTmpPathGet() failed, szSharebinPath=[%s], vexoerr=" VERR_FMT, sharebin,
					    VERR_ARGS);
				continue;
			}
			rc = 0;
		}
		VEXOMountVolInfoFree(volumes);
		if (rc == 0)
			return 0;
		if (VEXOBkpHasEnoughSpace("/tmp", megabytes) != 0) {
			CONFBKP_ERR("/tmp has no enough space");
			return -1;
		}
		// "/tmp" takes five bytes with its terminator.
		if (size <= 4) {
			VERR(VLIBC_ERR_BUF_TOO_SMALL);
			return -1;
		}
		std::snprintf(szBuf, static_cast<std::size_t>(size), "/tmp");
		return 0;
	});
}

namespace {

// Keeps the records keep() accepts, in order, freeing the others.
template <class Keep>
int filter_volumes(VEXOMOUNTVOLINFO **list, Keep keep)
{
	VCHECK_ARG(list != nullptr, -1);
	// at points to the link that leads to the current record, so the head is removed in the same
	// way as a record in the middle.
	VEXOMOUNTVOLINFO **at = list;
	while (*at) {
		VEXOMOUNTVOLINFO *v = *at;
		if (keep(*v)) {
			at = &v->next;
			continue;
		}
		*at = v->next;
		// The same free function is given a whole list elsewhere, so the record is cut off first;
		// otherwise the rest of the list would go with it.
		v->next = nullptr;
		VEXOMountVolInfoFree(v);
	}
	return 0;
}

} // namespace

extern "C" int ConfBkpVolumeWritableFilter(VEXOMOUNTVOLINFO **ppList)
{
	return filter_volumes(ppList, [](const VEXOMOUNTVOLINFO &v) { return v.mounted == 1 && v.writable == 1; });
}

// Keeps file system types 1 to 4, both ends included.
extern "C" int ConfBkpVolumeFSFilter(VEXOMOUNTVOLINFO **ppList)
{
	return filter_volumes(ppList, [](const VEXOMOUNTVOLINFO &v) { return v.fsType >= 1 && v.fsType <= 4; });
}
