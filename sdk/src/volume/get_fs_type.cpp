#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/volume.h"
#include "volume/volume_internal.h"

namespace {

std::string current_dir()
{
	char buf[PATH_MAX];
	return ::getcwd(buf, sizeof buf) ? buf : "";
}

void cut_last(std::string &p)
{
	size_t slash = p.rfind('/');
	p.resize(slash == std::string::npos ? 0 : slash);
	if (p.empty())
		p = "/";
}

// The mount point of the file system that holds path: the highest directory above it that is
// on the same device as the path. False with errno set.
bool mount_point_of(const char *path, std::string &out)
{
	std::string p = path;
	if (p.empty() || p[0] != '/') {
		std::string cwd = current_dir();
		if (cwd.empty())
			return false;
		p = cwd + "/" + p;
	}
	while (p.size() > 1 && p.back() == '/')
		p.pop_back();
	struct stat st;
	if (::stat(p.c_str(), &st) != 0)
		return false;
	if (!S_ISDIR(st.st_mode))
		cut_last(p);
	while (p != "/") {
		struct stat self, parent;
		if (::stat(p.c_str(), &self) != 0 || ::stat((p + "/..").c_str(), &parent) != 0)
			return false;
		if (self.st_dev != parent.st_dev)
			break;
		cut_last(p);
	}
	char canon[PATH_MAX];
	if (!::realpath(p.c_str(), canon))
		return false;
	out = canon;
	return true;
}

} // namespace

extern "C" int VEXOGetFSType(const char *path, int useCwd)
{
	const char *const func = __func__; // the lambda's own would be "operator()"
	return vexo::guard(-1, [&] {
		struct statfs st;
		std::string where = path ? path : "";
		if (!path || ::statfs(path, &st) != 0) {
			if (!useCwd || (path && errno != ENOENT))
				return -1;
			where = current_dir();
			if (where.empty() || ::statfs(where.c_str(), &st) != 0) {
				VLOG_FN_BARE_AS(LOG_ERR, func, " statfs failed");
				return -1;
			}
		}
		const auto magic = static_cast<uint32_t>(st.f_type);
		// ext2/3/4 share a magic number, and FUSE hides what runs behind it: the mount table tells.
		if (magic != 0xEF53 && magic != 0x65735546)
			return vexo::volume::fs_type_of_magic(magic);

		std::string mnt;
		if (!mount_point_of(where.c_str(), mnt)) {
			VLOG_ERR("Failed to get mntpath (%s, %m)", where.c_str());
			return -1;
		}
		vexo::volume::MountTable table;
		if (!table.opened_or_log(VEXO_SRC_FILE, __LINE__))
			return -1;
		while (const mntent *m = table.next())
			if (mnt == m->mnt_dir)
				return vexo::volume::fs_type_of_mount(m->mnt_type, magic, true);
		VLOG_ERR("Could not find mnt type [%s]", mnt.c_str());
		return -1;
	});
}
