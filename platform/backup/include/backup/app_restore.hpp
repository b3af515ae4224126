// Application packages in backups: which ones a backup can take, which ones a backed-up version
// holds and what restoring each would install, the errors of the last such question, the icons
// kept for the web pages, and the temporary space for application data. What the library
// answers comes from "/var/lib/backup/app_backup.json":
//   {"backup": [<app>...],
//    "restore": {"layout": 1|2, "apps": [<app>...], "installs": {<id>: [<install>...]},
//                "install_list": [<install>...]},
//    "errors": {"apps": [[<id>, <code>]...], "framework": <code>}}
// with <app> {"id", "name", "version", "is_beta", "icon", "shares": [...], "disable"} and
// <install> {"id", "name", "version", "action"}. A call failed by a fault leaves its number as
// the framework error of restoreErrGet().
#pragma once

#include <list>
#include <map>
#include <string>
#include <utility>

#include <json/value.h>

#include "backup/repository.hpp"
#include "backup/task.hpp"

namespace VEXO::Backup {

struct _app_backup_info_ {
	std::string id;
	std::string name; // display name
	std::string version;
	bool is_beta = false;
	std::string icon; // the icon's bytes
	std::list<std::string> shares;
	bool disable = false;
};

// One package a restore would install (action 0 to 4: skip disabled, skip, install, reinstall,
// upgrade).
struct _pkg_install_info_ {
	std::string id;
	std::string name;
	std::string version;
	int action = 0;
};

using AppInstallMap = std::map<std::string, std::list<_pkg_install_info_>>;

// The errors of the last application listing of a restore.
class AppErrRecord {
public:
	// Pairs of application id and error code, in the library's order.
	const std::list<std::pair<std::string, int>> &getAppErrs() const { return apps_; }
	int getFrameworkErr() const { return framework_; }

private:
	friend AppErrRecord restoreErrGet();
	std::list<std::pair<std::string, int>> apps_;
	int framework_ = 0;
};

AppErrRecord restoreErrGet();

// What a restore of a task's (or a target's) versions reads, without a progress record.
class RestoreContext {
public:
	// By task, or by repository, task and target; lists: shares, configurations, applications.
	static bool loadWithoutProgress(int taskId, const Json::Value &options, const std::string &versionId,
					const std::list<std::string> &shares, const std::list<std::string> &configs,
					const std::list<std::string> &apps, RestoreContext &out);
	static bool loadWithoutProgress(const Repository &repository, const Task &task, const std::string &targetId,
					const Json::Value &options, const std::string &versionId,
					const std::list<std::string> &shares, const std::list<std::string> &configs,
					const std::list<std::string> &apps, RestoreContext &out);

	std::string language() const { return language_; }
	const std::list<std::string> &apps() const { return apps_; }

private:
	std::string language_;
	std::list<std::string> apps_;
};

// The applications a backup can take, in the library's order.
bool backupListApplication(const std::string &language, std::list<_app_backup_info_> &out);
// The applications of the context's version with what restoring each installs; layout is the
// version's application layout (1 or 2, 0 unknown). The second form reads the applications'
// metadata from folder (layout 2) for the ids given.
bool restoreListApplication(const RestoreContext &context, std::list<_app_backup_info_> &apps,
			    AppInstallMap &installs, int &layout);
bool restoreListApplication(int layout, const std::string &folder, const std::list<std::string> &ids,
			    const std::string &language, std::list<_app_backup_info_> &apps, AppInstallMap &installs);
// The packages restoring the applications installs, in order.
bool restoreListInstallApplication(const RestoreContext &context, std::list<_pkg_install_info_> &out);
bool restoreListInstallApplication(int layout, const std::string &folder, const std::string &language,
				   const std::list<std::string> &ids, std::list<_pkg_install_info_> &out);

// The icon store: keeps an application's icon for its id and version, and names its file.
bool VEXOAppBkpIconTmpWrite(const std::string &id, const std::string &version, const std::string &icon);
std::string VEXOAppBkpIconTmpPathGet(const std::string &id, const std::string &version);

// The volume for the temporary data of applications (the first writable mounted volume), and a
// new folder on it (false with errno set, ENOSPC when the volume is full).
bool VEXOSearchAppTmpVolume(std::string &volume);
bool VEXOAppTmpPathGetByVolume(const std::string &volume, std::string &path);

} // namespace VEXO::Backup
