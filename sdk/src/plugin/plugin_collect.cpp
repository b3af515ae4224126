/*
 * Gathers an event's plug-ins into the handle's list by looking in the event's subdirectory of
 * each base directory. Each regular file found there is run once to ask its version, and its path
 * is kept when the answer fits the module. Missing directories and unsuitable files are skipped,
 * while a failed listing or push ends the call with -1 and leaves the paths already pushed in the
 * list.
 */
#include <cstdio>
#include <memory>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "plugin/plugin_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"
#include "vexosdk/plugin.h"

namespace {

// Whether the answer to the version question ("major.minor", white space around it) fits the
// module: the same major version and a minor one not above the module's.
bool fits(const std::string &answer, int major, int minor)
{
	const auto first = answer.find_first_not_of(" \t\r\n\v\f");
	if (first == std::string::npos)
		return false;
	const auto last = answer.find_last_not_of(" \t\r\n\v\f");
	const std::string text = answer.substr(first, last - first + 1);
	int ma, mi;
	// For a module at 2.0 the answer "2.0" fits, but "2.1" and "1.0" do not. Text after the minor
	// number is ignored.
	return std::sscanf(text.c_str(), "%d.%d", &ma, &mi) == 2 && ma == major && mi <= minor;
}

} // namespace

extern "C" int VEXOPluginCollect(const char *szEvent, const VLIBSZLIST *pBaseDirs, int major, int minor,
				 VEXO_PLUGIN_HANDLE *pHandle)
{
	VEXO_PLUGIN_KEEP_ERR();
	return vexo::guard(-1, [&] {
		if (!szEvent || !pBaseDirs || !pHandle || !pHandle->pPlugins) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		for (int i = 0; i < pBaseDirs->nItem; i++) {
			const std::string dir = std::string(pBaseDirs->pszItem[i]) + "/" + szEvent;
			if (dir.size() >= 4096) {
				VERR(VLIBC_ERR_BUF_TOO_SMALL);
				return -1;
			}
			struct stat st;
			if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
				continue;
			VLIBSZLIST *names = VLIBCSzListAlloc(1024);
			if (!names || VLIBCFileEnumDir(dir.c_str(), nullptr, &names, VLIBC_FILE_ENUM_REG) < 0) {
				VLOG_ERR("Plugin file enum fail!:%s" VERR_FMT, dir.c_str(), VERR_ARGS);
				VLIBCSzListFree(names);
				return -1;
			}
			// Ownership starts after the enumeration, which was given the pointer's address: a
			// guard made earlier would keep the old value if the call changed it.
			std::unique_ptr<VLIBSZLIST, decltype(&VLIBCSzListFree)> own(names, VLIBCSzListFree);
			for (int j = 0; j < names->nItem; j++) {
				const std::string path = dir + "/" + names->pszItem[j];
				if (path.size() >= 4096)
					continue;
				if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
					VERR(VLIBC_ERR_NO_FILE);
					continue;
				}
				std::string answer;
				if (!vexo::sdk::plugin::ask_version(path, answer) || !fits(answer, major, minor))
					continue;
				if (VLIBCSzListPush(&pHandle->pPlugins, path.c_str()) < 0)
					return -1;
			}
		}
		// Sorted by full path across the base directories, since VEXOPluginAction starts plug-ins
		// in list order.
		VLIBCSzListSortItems(pHandle->pPlugins, VLIBC_SZLIST_SORT_BYTES);
		return 0;
	});
}
