// Recognising what a restore was given: an uploaded archive unpacked into the task's folder,
// or a legacy backup folder of a backup version copied into it. Archives come from outside:
// only the members of the layouts are unpacked, as plain files and folders of root's, whatever
// is read from one is looked at without following links, and the task folder is kept private.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "util/untar.hpp"
#include "util/util.hpp"
#include "vexo/guard.hpp"
#include "vexobackup/confbkp_export.h"
#include "vexocore/file.h"
#include "vexoos/file.h"

namespace {

enum class Kind { Missing, Folder, File, Other };

Kind kind_of(const std::string &path)
{
	struct stat st {};
	if (::lstat(path.c_str(), &st) != 0)
		return Kind::Missing;
	if (S_ISDIR(st.st_mode))
		return Kind::Folder;
	return S_ISREG(st.st_mode) ? Kind::File : Kind::Other;
}

// The top folders of the archive layouts, and the files a reader opens in one.
const char *const kTops[] = {VEXO_CONFBKP_TOP_NAME, "Confbkp", "backup"};
const char *const kMembers[] = {VEXO_CONFBKP_INFO_NAME, VEXO_CONFBKP_DB_NAME, "_Vexo_UserBkp.db", "configbackup",
				"encrypt", "nfsBackupInfo"};

// Whether the archive member is one of the layouts: nothing else is unpacked.
bool format_member(const std::string &name, bool folder)
{
	const std::size_t slash = name.find('/');
	const std::string top = name.substr(0, slash);
	if (std::none_of(std::begin(kTops), std::end(kTops), [&](const char *t) { return top == t; }))
		return false;
	if (slash == std::string::npos)
		return folder;
	const std::string rest = name.substr(slash + 1);
	return !folder && std::any_of(std::begin(kMembers), std::end(kMembers), [&](const char *m) { return rest == m; });
}

void put(char *buf, int size, const std::string &text)
{
	if (buf && size > 0)
		std::snprintf(buf, size, "%s", text.c_str());
}

// The version word of a current-format folder from its conf_version; "" on failure.
std::string version_of_folder(const std::string &folder)
{
	const std::string info = folder + "/" + VEXO_CONFBKP_INFO_NAME;
	if (kind_of(info) != Kind::File) {
		CONFBKP_ERR("unknown version");
		return "";
	}
	char text[32] = "";
	if (VLIBCFileGetKeyValue(info.c_str(), "conf_version", text, sizeof text, 0) <= 0) {
		CONFBKP_ERR("VLIBCFileGetKeyValue() failed!! szPath=[%s], vexoerr=" VERR_FMT, info.c_str(), VERR_ARGS);
		return "";
	}
	errno = 0;
	char *end = nullptr;
	const long v = std::strtol(text, &end, 10);
	if (end == text || *end != '\0' || errno != 0) {
		CONFBKP_ERR("Fail to strtol() with szVersion=[%s], err=[%d/%m]", text, errno);
		return "";
	}
	if (v >= 5)
		return VEXO_CONFBKP_FUTURE;
	char word[32];
	std::snprintf(word, sizeof word, "confbkp_v%ld", v);
	return word;
}

// The task folder must be a real folder; it is made private to its owner.
bool private_task_folder(const char *dir)
{
	if (kind_of(dir) != Kind::Folder || ::chmod(dir, 0700) != 0) {
		CONFBKP_ERR("[%s] is not directory", dir);
		return false;
	}
	return true;
}

int recognize_archive(const char *qcf, const char *taskDir, std::string *version, std::string *restoreDir)
{
	if (!private_task_folder(taskDir))
		return -1;
	const std::string t = taskDir;
	// A gzip stream must be a tar archive of a layout that unpacks cleanly; anything else is
	// the legacy raw file itself.
	const vexo::confbkp::Untar unpacked = vexo::confbkp::untar_checked(qcf, taskDir, format_member);
	if (unpacked == vexo::confbkp::Untar::Refused)
		return -1;
	if (unpacked == vexo::confbkp::Untar::NotGzip) {
		if (VEXOBkpHasEnoughSpace(taskDir, 1) != 0) {
			CONFBKP_ERR("No available space to untar configuration!");
			return -1;
		}
		const std::string copy = t + "/configbackup.qcf";
		if (VEXOFileCopy(qcf, copy.c_str()) != 0) {
			CONFBKP_ERR("VEXOFileCopy() failed, szImportPath=[%s], szNewPath=[%s], vexoerr=" VERR_FMT, qcf,
				    copy.c_str(), VERR_ARGS);
			return -1;
		}
		*version = VEXO_CONFBKP_V1;
		*restoreDir = t;
		return 0;
	}
	for (const char *top : kTops) {
		const std::string folder = t + "/" + top;
		const Kind k = kind_of(folder);
		if (k == Kind::Missing)
			continue;
		if (k != Kind::Folder) {
			CONFBKP_ERR("[%s] is not directory", folder.c_str());
			return -1;
		}
		if (std::strcmp(top, VEXO_CONFBKP_TOP_NAME) == 0) {
			*version = version_of_folder(folder);
			if (version->empty())
				return -1;
		} else if (std::strcmp(top, "Confbkp") == 0) {
			*version = VEXO_CONFBKP_V3;
		} else {
			const std::string from = folder + "/configbackup", to = folder + "/configbackup.qcf";
			if (::rename(from.c_str(), to.c_str()) != 0) {
				CONFBKP_ERR("rename() failed, szOldPath=[%s], szNewPath=[%s], errno=[%d/%m]", from.c_str(),
					    to.c_str(), errno);
				return -1;
			}
			*version = VEXO_CONFBKP_V2;
		}
		*restoreDir = folder;
		return 0;
	}
	CONFBKP_ERR("unknown version");
	return -1;
}

int recognize_folder(const char *srcDir, const char *taskDir, std::string *version)
{
	const std::string s = srcDir, t = taskDir;
	auto copy = [&](const char *name) {
		const std::string from = s + "/" + name, to = t + "/" + name;
		if (kind_of(from) == Kind::File && VEXOFileCopy(from.c_str(), to.c_str()) == 0)
			return true;
		CONFBKP_ERR("VEXOFileCopy() failed, szSrcFile=[%s], szDestFile=[%s], vexoerr=" VERR_FMT, from.c_str(),
			    to.c_str(), VERR_ARGS);
		return false;
	};
	if (!private_task_folder(taskDir) || !copy("configbackup.qcf"))
		return -1;
	const Kind db = kind_of(s + "/_Vexo_UserBkp.db");
	if (db == Kind::Missing) {
		*version = VEXO_CONFBKP_V1;
		return 0;
	}
	*version = VEXO_CONFBKP_V2;
	if (!copy("_Vexo_UserBkp.db"))
		return -1;
	if (kind_of(s + "/encrypt") != Kind::Missing && !copy("encrypt"))
		return -1;
	return 0;
}

} // namespace

extern "C" int ConfBkpQcfRecognize(const char *szQcf, const char *szTaskDir, char *szVersion, int cbVersion,
				   char *szRestoreDir, int cbRestoreDir)
{
	put(szVersion, cbVersion, VEXO_CONFBKP_UNKNOWN);
	VCHECK_ARG(szQcf != nullptr && szTaskDir != nullptr, -1);
	return vexo::guard(-1, [&] {
		std::string version, restore;
		if (recognize_archive(szQcf, szTaskDir, &version, &restore) != 0)
			return -1;
		put(szVersion, cbVersion, version);
		put(szRestoreDir, cbRestoreDir, restore);
		return 0;
	});
}

extern "C" int ConfBkpFolderRecognize(const char *szSrcDir, const char *szTaskDir, char *szVersion, int cbVersion)
{
	put(szVersion, cbVersion, VEXO_CONFBKP_UNKNOWN);
	VCHECK_ARG(szSrcDir != nullptr && szTaskDir != nullptr, -1);
	return vexo::guard(-1, [&] {
		std::string version;
		if (recognize_folder(szSrcDir, szTaskDir, &version) != 0)
			return -1;
		put(szVersion, cbVersion, version);
		return 0;
	});
}
