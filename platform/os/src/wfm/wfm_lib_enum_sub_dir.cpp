/*
 * Lists the folders directly inside a path in sorted order, up to an optional limit from the
 * settings. The names are collected and sorted before the limit applies, so which ones are given
 * doesn't depend on the directory's own order.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "journal/journal.h"
#include "journal/state.h"
#include "vexo/guard.hpp"
#include "vexoos/wfm.hpp"
#include "wfm/wfm.h"

namespace {

constexpr const char *kSettings = "/var/lib/vexoos/wfm";

struct DirCloser {
	void operator()(DIR *d) const { ::closedir(d); }
};

} // namespace

int WfmLibEnumSubDir(const std::string &path, std::vector<std::string> &names)
{
	return vexo::guard(-1, [&] {
		if (vexo::os::enter("WfmLibEnumSubDir", {path}))
			return vexo::os::wfm::fail(WFM_ERR_IO);
		if (path.find('\0') != std::string::npos)
			return vexo::os::wfm::fail(WFM_ERR_BAD_PATH);
		std::unique_ptr<DIR, DirCloser> dir(::opendir(path.c_str()));
		if (!dir)
			return vexo::os::wfm::fail(WFM_ERR_NOT_FOUND);
		std::vector<std::string> found;
		while (const dirent *e = ::readdir(dir.get())) {
			const std::string name = e->d_name;
			struct stat st {};
			// Links to folders are left out, as is an entry that can't be examined, for example
			// one removed since it was read.
			if (name == "." || name == ".." || ::fstatat(::dirfd(dir.get()), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
			    !S_ISDIR(st.st_mode))
				continue;
			found.push_back(name);
		}
		std::sort(found.begin(), found.end());
		const int limit = vexo::os::state_int(vexo::os::state_read(kSettings), "enum_limit", -1);
		int given = 0;
		for (const std::string &name : found) {
			// With a limit of 2 and three folders, two names are added and the call then fails. A
			// negative limit means none.
			if (limit >= 0 && given++ >= limit)
				return vexo::os::wfm::fail(WFM_ERR_LIMIT);
			names.push_back(name);
		}
		return 0;
	});
}
