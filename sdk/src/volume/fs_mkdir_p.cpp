#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/volume.h"

namespace {

// Puts the process umask back when the call ends.
class UmaskScope {
public:
	explicit UmaskScope(bool clear) : active_(clear), old_(clear ? ::umask(0) : 0) {}
	~UmaskScope()
	{
		if (active_)
			::umask(old_);
	}
	UmaskScope(const UmaskScope &) = delete;
	UmaskScope &operator=(const UmaskScope &) = delete;

private:
	bool active_;
	mode_t old_;
};

// Whether path names a directory (following links); errno is ENOENT when nothing is there.
bool is_directory(const char *path, bool &exists)
{
	struct stat st;
	if (::lstat(path, &st) != 0) {
		exists = false;
		return false;
	}
	exists = true;
	if (S_ISLNK(st.st_mode) && ::stat(path, &st) != 0)
		return false; // a dangling link is something that is not a directory
	return S_ISDIR(st.st_mode);
}

} // namespace

extern "C" int VEXOFSMkdirP(const char *szPath, const char **failedAt, int replaceNonDir, uid_t uid, gid_t gid, int mode)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(((void *)0) != szPath, -1);
		VCHECK_ARG(0 != *szPath, -1);

		const bool chownNew = !(uid == static_cast<uid_t>(-1) && gid == static_cast<gid_t>(-1));
		if (chownNew && uid == static_cast<uid_t>(-1))
			uid = ::geteuid();
		if (chownNew && gid == static_cast<gid_t>(-1))
			gid = ::getegid();
		// Mode -1 leaves the umask in force; a given mode is applied exactly.
		UmaskScope umaskScope(mode != -1);
		const mode_t dirMode = mode == -1 ? 0777 : static_cast<mode_t>(mode);

		const size_t len = std::strlen(szPath);
		std::string path(szPath, len);
		size_t pos = 0;
		while (pos < len) {
			while (pos < len && szPath[pos] == '/')
				pos++;
			if (pos == len)
				break; // a trailing "/" ends the walk
			size_t end = pos;
			while (end < len && szPath[end] != '/')
				end++;
			const bool last = szPath[end] == '\0' || std::strspn(szPath + end, "/") == len - end;
			const std::string part = path.substr(0, end);
			auto fail = [&](int code) {
				if (failedAt)
					*failedAt = szPath + end;
				VERR(code);
				return -1;
			};

			bool exists;
			if (!is_directory(part.c_str(), exists)) {
				if (exists) {
					if (!replaceNonDir) {
						errno = last ? EEXIST : ENOTDIR;
						return fail(last ? VEXO_FS_ERR_EXIST : VEXO_FS_ERR_NOT_DIR);
					}
					if (::unlink(part.c_str()) != 0)
						return fail(VEXO_FS_ERR_MKDIR);
				} else if (errno != ENOENT) {
					return fail(VEXO_FS_ERR_MKDIR);
				}
				if (::mkdir(part.c_str(), dirMode) != 0) {
					// Another process may have made it meanwhile.
					if (errno != EEXIST || !is_directory(part.c_str(), exists))
						return fail(VEXO_FS_ERR_MKDIR);
					pos = end;
					continue;
				}
				if (chownNew && ::chown(part.c_str(), uid, gid) != 0)
					return fail(VEXO_FS_ERR_MKDIR);
			}
			pos = end;
		}
		if (failedAt)
			*failedAt = szPath + len;
		return 0;
	});
}
