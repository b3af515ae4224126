// "VEXO.Backup.App.Restore" of the second generation: the flat lists of the applications a
// backup version holds, each with what installing it would do ("list" version 2 and
// "list_install").
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "backup/app_restore.hpp"
#include "backup/repository.hpp"
#include "backup/restore.hpp"
#include "backup/task.hpp"
#include "backup/version.hpp"
#include "error.h"
#include "handlers.h"
#include "param.h"
#include "restore_tools.h"
#include "util.h"
#include "vexobackup/appbkp.h"
#include "vexocore/diag.h"
#include "vexoos/share.h"

using VEXO::Backup::_app_backup_info_;
using VEXO::Backup::_pkg_install_info_;
using VEXO::Backup::AppInstallMap;
using VEXO::Backup::Repository;
using VEXO::Backup::RestoreContext;
using VEXO::Backup::Task;
using VEXO::Backup::VersionManager;

namespace {

// Answered only by way of framework_error_map or, for the missing space, also by
// download_v2_app_meta.
constexpr int kErrFrameworkBusy = 4484;
constexpr int kErrFrameworkVersion = 4493;
constexpr int kErrAppNoSpace = 4497;

} // namespace

namespace {

// "disabled" and "behavior" of a node by the install action; other actions leave both.
void set_install_behavior(int action, Json::Value &node)
{
	static const char *const words[] = {"skip", "skip", "install", "reinstall", "upgrade"};
	if (action < 0 || action > 4)
		return;
	node["disabled"] = action == 0;
	node["behavior"] = words[action];
}

// An action outside 0 to 4 leaves the node without "disabled" and "behavior".
Json::Value render_pkg_install_node(const _pkg_install_info_ &info)
{
	Json::Value node(Json::objectValue);
	node["id"] = info.id;
	node["name"] = info.name;
	node["version"] = info.version;
	set_install_behavior(info.action, node);
	return node;
}

// Builds one application of the restore list from its backup data and its install entries. Entries
// under the application's own id decide its behavior, and the others become its dependencies in
// "app_list".
Json::Value restore_app_set(const _app_backup_info_ &app, const AppInstallMap &installs, bool layout1,
			    const VEXO::Backup::AppErrRecord &errors)
{
	Json::Value node(Json::objectValue);
	node["depend"]["share_list"] = JsonFromStrList(app.shares);
	node["id"] = app.id;
	node["name"] = app.name;
	// The first layout shows no version and no beta mark, whatever the library filled in.
	node["version"] = layout1 ? "" : app.version;
	node["is_beta"] = layout1 ? false : app.is_beta;
	// stored under the version the node shows, which is the one get_icon is asked for
	VEXO::Backup::VEXOAppBkpIconTmpWrite(app.id, node["version"].asString(), app.icon);
	// The default for an application without an install entry of its own; such a node also has no
	// "disabled" key.
	node["behavior"] = "skip";
	node["depend"]["app_list"] = Json::Value(Json::arrayValue);
	const auto found = installs.find(app.id);
	if (found == installs.end())
		return node;
	for (const _pkg_install_info_ &entry : found->second) {
		if (entry.id != app.id) {
			node["depend"]["app_list"].append(render_pkg_install_node(entry));
			continue;
		}
		set_install_behavior(entry.action, node);
		// An error code is attached only to a disabled application. The type test covers an action
		// out of range, which has set no flag.
		if (!node["disabled"].isBool() || !node["disabled"].asBool())
			continue;
		for (const auto &[id, code] : errors.getAppErrs())
			if (id == app.id)
				node["error_code"] = code;
	}
	return node;
}

// The answer of a failed application listing of a restore: the framework's reason in place of
// the general failure.
int framework_error_map(int code)
{
	if (code != WEBAPI_BACKUP_ERR_FAILED)
		return code;
	switch (VEXO::Backup::restoreErrGet().getFrameworkErr()) {
	case 13:
		return kErrFrameworkVersion;
	case 17:
		return kErrFrameworkBusy;
	case 20:
		return kErrAppNoSpace;
	case 21:
		return WEBAPI_BACKUP_ERR_NO_APP_VOLUME;
	default:
		return WEBAPI_BACKUP_ERR_FAILED;
	}
}

// A temporary folder on the applications' volume with the metadata of the version's
// applications (apps: ids); folder is set once it exists. False with error set where known.
bool download_v2_app_meta(const Json::Value &apps, int taskId, Repository repository, const std::string &targetId,
			  const std::string &versionId, std::string &folder, int &error)
{
	std::string volume;
	if (!VEXO::Backup::VEXOSearchAppTmpVolume(volume)) {
		VLOG_ERR("VEXOSearchAppTmpVolume() failed");
		error = WEBAPI_BACKUP_ERR_NO_APP_VOLUME;
		return false;
	}
	std::string path;
	if (!VEXO::Backup::VEXOAppTmpPathGetByVolume(volume, path)) {
		// errno is saved first because logging may overwrite it, and it decides whether the answer
		// is lack of space.
		const int saved = errno;
		VLOG_ERR("VEXOAppTmpPathGetByVolume() failed");
		if (saved == ENOSPC)
			error = kErrAppNoSpace;
		return false;
	}
	// Handed to the caller before the download starts, so that a folder filled only in part is
	// also removed. The trailing slash lets the caller append "@Application" directly.
	folder = path + "/";
	repository.setOption("target_id", targetId);
	if (repository.getTransferType() == Repository::SZV_TRANS_IMAGE_REMOTE) {
		if (!DownloadAppImgRemote(folder, apps, false, repository, taskId, versionId)) {
			VLOG_ERR("DownloadAppImgRemote() failed: [%s], task_id: [%d], version_id: [%s]", folder.c_str(), taskId,
				 versionId.c_str());
			return false;
		}
		return true;
	}
	// A local image is addressed by its volume instead of by task; without that option the call
	// fails with error unchanged.
	Json::Value volumeOption;
	if (!repository.getOptions().optGet(Repository::SZK_REMOTE_VOLUME, volumeOption))
		return false;
	if (!DownloadAppImgLocal(folder, apps, JsonString(volumeOption), false, targetId, versionId)) {
		VLOG_ERR("DownloadAppImgLocal() failed: [%s], target_id: [%s], version_id: [%s]", folder.c_str(),
			 targetId.c_str(), versionId.c_str());
		return false;
	}
	return true;
}

// The temporary folder of a listing, removed when the listing ends (kept for debugging).
struct TmpFolder {
	std::string path;
	~TmpFolder()
	{
		if (!path.empty() && !VEXO::Backup::VEXOAppBkpIsDebug())
			RemoveAll(path.c_str());
	}
};

// The application ids of a version-1 application folder, from its entries.
std::list<std::string> layout1_ids(const std::list<VEXO::Backup::BrowseInfo> &entries)
{
	static const char *const folders[][2] = {
		{"@mysql", "MariaDB"}, {"@photo", "Lumarium"}, {"@surveillance", "Vigilarium"}};
	std::list<std::string> ids;
	for (const auto &e : entries)
		for (const auto &f : folders)
			if (e.isDir && e.name == f[0])
				ids.push_back(f[1]);
	return ids;
}

// Both restore lists: what the library answers for the version of the request.
struct Listing {
	bool install = false;	     // the install list, else the application list
	Json::Value requestApps;     // the install list's "app_list" parameter
	std::list<_app_backup_info_> apps;
	AppInstallMap installs;
	std::list<_pkg_install_info_> installList;
	bool layout1 = false;
	TmpFolder folder;
};

// Anything but an array, such as a missing parameter, gives an empty list.
std::list<std::string> strings_of(const Json::Value &array)
{
	std::list<std::string> out;
	if (array.isArray())
		JsonToStrList(array, out);
	return out;
}

// The listing of a backup that is not an image: read through its restore context.
int list_from_context(Listing &l, Task &task, Repository &repository, const std::string &language, int taskId)
{
	const int failed = WEBAPI_BACKUP_ERR_FAILED;
	Json::Value options(Json::objectValue);
	options["language"] = language;
	// The applications are named only for the install list; the application list loads the context
	// without a selection.
	const std::list<std::string> none, apps = l.install ? strings_of(l.requestApps) : none;
	RestoreContext context;
	// A saved task is loaded by its id. The default of -1 means there is none, and the context is
	// then built from the repository and the target id of the request.
	if (taskId >= 1) {
		if (!RestoreContext::loadWithoutProgress(taskId, options, "", none, none, apps, context)) {
			VLOG_ERR("load context of task id [%d] failed", taskId);
			return failed;
		}
	} else if (!RestoreContext::loadWithoutProgress(repository, task, task.getTargetId(), options, "", none, none,
							apps, context)) {
		VLOG_ERR("load context failed: target id [%s]", task.getTargetId().c_str());
		return failed;
	}
	if (l.install) {
		if (!VEXO::Backup::restoreListInstallApplication(context, l.installList)) {
			VLOG_ERR("restoreListInstallApplication() failed");
			return failed;
		}
		return 0;
	}
	// Starts at 0 so that a listing which succeeds without reporting a layout is caught below and
	// answered as a failure.
	int layout = 0;
	if (!VEXO::Backup::restoreListApplication(context, l.apps, l.installs, layout)) {
		VLOG_ERR("restoreListApplication() failed");
		return failed;
	}
	if (layout == 0) {
		VLOG_ERR("get wrong app version");
		return failed;
	}
	l.layout1 = layout == 1;
	return 0;
}

// An image version of the second layout: the applications are the folders of "@Application"
// (or the install list's), listed from their metadata downloaded into the listing's folder.
int list_layout2(Listing &l, Repository &repository, const std::string &targetId, const std::string &versionId,
		 const std::string &language, int taskId)
{
	const int failed = WEBAPI_BACKUP_ERR_FAILED;
	std::list<std::string> ids;
	// The install list trusts the ids of the request, while the application list reads them from
	// the backup itself.
	if (l.install) {
		ids = strings_of(l.requestApps);
	} else {
		const std::shared_ptr<VersionManager> apps = VersionManager::factory(repository, targetId);
		if (!apps) {
			VLOG_ERR("bad version manager");
			return failed;
		}
		std::list<VEXO::Backup::BrowseInfo> folders;
		if (!apps->listFolder(versionId, std::string("/") + "@app" + "/" + "@Application", folders)) {
			VLOG_ERR("failed to list backup app");
			return failed;
		}
		for (const auto &f : folders)
			if (f.isDir)
				ids.push_back(f.name);
	}
	// Nothing to list is a success, and it comes before the download so that no temporary folder
	// or volume is needed.
	if (ids.empty())
		return 0;
	// Preset to the general failure, which remains when the download gives no exact reason.
	int error = failed;
	if (!download_v2_app_meta(JsonFromStrList(ids), taskId, repository, targetId, versionId, l.folder.path, error)) {
		VLOG_ERR("download_v2_app_meta() failed");
		return error;
	}
	// The metadata is read from this subfolder of the temporary folder, so the download has to be
	// complete before either listing runs.
	const std::string metadata = l.folder.path + "@Application";
	const bool listed = l.install
				    ? VEXO::Backup::restoreListInstallApplication(2, metadata, language, ids, l.installList)
				    : VEXO::Backup::restoreListApplication(2, metadata, ids, language, l.apps, l.installs);
	if (!listed) {
		VLOG_ERR("%s() failed", l.install ? "restoreListInstallApplication" : "restoreListApplication");
		return failed;
	}
	return 0;
}

// An image version of the first layout: the applications are named by the entries of "@app".
int list_layout1(Listing &l, const std::list<VEXO::Backup::BrowseInfo> &entries, const std::string &language)
{
	const int failed = WEBAPI_BACKUP_ERR_FAILED;
	const std::list<std::string> ids = l.install ? strings_of(l.requestApps) : layout1_ids(entries);
	l.layout1 = true;
	if (l.install) {
		if (!VEXO::Backup::restoreListInstallApplication(1, "", language, ids, l.installList)) {
			VLOG_ERR("restoreListInstallApplication() failed");
			return failed;
		}
		return 0;
	}
	if (!VEXO::Backup::restoreListApplication(1, "", ids, language, l.apps, l.installs)) {
		VLOG_ERR("restoreListApplication() failed");
		return failed;
	}
	// Asked only after the listing, and only when it found applications; the second layout meets
	// the same condition when it searches for a volume to download to.
	if (!l.apps.empty() && !VEXO::Backup::isTmpVolumeForApp())
		return WEBAPI_BACKUP_ERR_NO_APP_VOLUME;
	return 0;
}

// 0 once listed, else the code to answer (before the framework map).
int restore_listing(VEXO::APIRequest *request, VEXO::APIResponse *response, Listing &l)
{
	const int failed = WEBAPI_BACKUP_ERR_FAILED;
	Task task;
	Repository repository;
	if (!LoadTaskAndRepositoryByRequest(task, repository, request, response))
		return failed;
	const std::string language = request->GetUILanguage();
	const int taskId = ParamInt(request, "task_id", -1);
	const std::string transfer = repository.getTransferType();
	// The version id is read only below this point, as the restore context is loaded without it.
	if (transfer != Repository::SZV_TRANS_IMAGE_LOCAL && transfer != Repository::SZV_TRANS_IMAGE_REMOTE)
		return list_from_context(l, task, repository, language, taskId);

	const std::string versionId = ParamString(request, "version_id", "");
	const std::string targetId = task.getTargetId();
	const std::shared_ptr<VersionManager> manager = VersionManager::factory(repository, targetId);
	std::list<VEXO::Backup::BrowseInfo> entries;
	// The short-circuit order matters: the manager may be null and must be ready before it lists a
	// folder.
	if (!manager || !manager->isReady() || !manager->listFolder(versionId, std::string("/") + "@app" + "/.", entries))
		return failed;
	// A folder "@Application" alone decides: a version holding both "@mysql" and "@Application" is
	// of the second layout, while a plain file of that name does not count.
	bool layout2 = false;
	for (const auto &e : entries)
		layout2 = layout2 || (e.isDir && e.name == "@Application");
	return layout2 ? list_layout2(l, repository, targetId, versionId, language, taskId)
		       : list_layout1(l, entries, language);
}

} // namespace

// Answers the applications of the version together with those that failed. Any nonzero code from
// the listing goes through framework_error_map first.
WEBAPI_DEFINE_HANDLER(AppRestoreList_v2)
{
	Listing listing;
	if (const int code = restore_listing(request, response, listing))
		return WebApiFail(response, framework_error_map(code));
	// Taken after the listing, so that it includes what the listing recorded.
	const VEXO::Backup::AppErrRecord errors = VEXO::Backup::restoreErrGet();
	Json::Value result(Json::objectValue);
	Json::Value &list = result["app_list"] = Json::Value(Json::arrayValue);
	std::list<std::string> listed;
	for (const _app_backup_info_ &app : listing.apps) {
		list.append(restore_app_set(app, listing.installs, listing.layout1, errors));
		listed.push_back(app.id);
	}
	// Adds the applications that have an error but are missing from the listing, so that they do
	// not vanish silently. If A is listed and both A and B have errors, only B is added here; the
	// code of A is the concern of restore_app_set.
	for (const auto &[id, code] : errors.getAppErrs()) {
		bool known = false;
		for (const std::string &l : listed)
			known = known || l == id;
		if (known)
			continue;
		Json::Value e(Json::objectValue);
		e["id"] = id;
		// No other name is known for an application that was not listed, so its id stands in.
		e["name"] = id;
		e["error_code"] = code;
		e["behavior"] = "skip";
		e["disabled"] = true;
		list.append(e);
	}
	response->SetSuccess(result);
}

// Answers what installing the requested applications would involve, as a flat list without shares
// or error codes.
WEBAPI_DEFINE_HANDLER(AppRestoreListInstall_v1)
{
	Listing listing;
	// Both fields must be set before restore_listing, which branches on them.
	listing.install = true;
	listing.requestApps = request->GetParam("app_list", Json::Value(Json::arrayValue));
	// Every failure is answered with the general code here; the exact reason is not passed on as
	// it is in the application list.
	if (restore_listing(request, response, listing))
		return WebApiFail(response, WEBAPI_BACKUP_ERR_FAILED);
	Json::Value result(Json::objectValue);
	Json::Value &list = result["app_list"] = Json::Value(Json::arrayValue);
	for (const _pkg_install_info_ &p : listing.installList)
		list.append(render_pkg_install_node(p));
	response->SetSuccess(result);
}
