// "VEXO.Backup.App", "App.Backup" and "App.Restore": which application packages go into a backup
// and which come back in a restore (the check-box trees of the first generation, the flat lists
// with install behaviour of the second), the checks of the database and surveillance packages,
// and the icon of a package.
#include <sys/stat.h>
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
#include "guarded.h"
#include "handlers.h"
#include "param.h"
#include "pending.h"
#include "restore_tools.h"
#include "util.h"
#include "vexobackup/appbkp.h"
#include "vexocore/diag.h"
#include "vexocore/szlist.h"
#include "vexoos/pkgtool.hpp"
#include "vexoos/share.h"

using VEXO::Backup::_app_backup_info_;
using VEXO::Backup::_pkg_install_info_;
using VEXO::Backup::AppInstallMap;
using VEXO::Backup::Repository;
using VEXO::Backup::RestoreContext;
using VEXO::Backup::Task;
using VEXO::Backup::VersionManager;

namespace {

constexpr int kErrSurveillanceVersion = 4412;
constexpr int kErrAppList = 4414;
constexpr int kErrMysqlPassword = 4415;
constexpr int kErrSurveillanceRunning = 4417;
constexpr int kErrMysqlDisabled = 4426;
constexpr int kErrMysqlVolume = 4427;
constexpr int kErrFrameworkBusy = 4484;
constexpr int kErrFrameworkVersion = 4493;
constexpr int kErrNoAppVolume = 4494;
constexpr int kErrAppNoSpace = 4497;

constexpr const char *kMysqlEnabled = "/var/packages/MariaDB/enabled";
constexpr const char *kSurveillanceEnabled = "/var/packages/Vigilarium/enabled";
constexpr const char *kStoreIcon = "/usr/vexo/vexoman/webman/modules/PkgManApp/images/parcelhall_72.png";
constexpr int kIconMaxAge = 2592000;
constexpr int kStoreIconMaxAge = 60;

void fail(VEXO::APIResponse *response, int code)
{
	response->SetError(code, Json::Value());
}

bool exists(const char *path)
{
	struct stat st {};
	return ::stat(path, &st) == 0;
}

Json::Value texts(const std::list<std::string> &list)
{
	Json::Value out(Json::arrayValue);
	for (const std::string &s : list)
		out.append(s);
	return out;
}

// The marks every node of the trees carries.
void apply_application_node(Json::Value &node)
{
	node["depend"]["parent"] = false;
	node["depend"]["children"] = false;
	node["is_app"] = true;
}

// A child node: a leaf with the marks; unchecked ones depend on the application dependsOn.
Json::Value child(const char *id, const char *text, const char *qtip, const char *dependsOn = nullptr)
{
	Json::Value node(Json::objectValue);
	node["id"] = id;
	node["text"] = text;
	node["qtip"] = qtip;
	node["leaf"] = true;
	if (dependsOn) {
		node["checked"] = false;
		node["depend"]["nodes"] = Json::Value(Json::arrayValue);
		node["depend"]["nodes"].append(dependsOn);
	}
	apply_application_node(node);
	return node;
}

// A note: a warning leaf without id, its text and tip the same key, with their parameters.
Json::Value note(const char *text, const Json::Value *params = nullptr)
{
	Json::Value node = child("", text, text);
	node["type"] = "warn";
	if (params) {
		node["text_param"] = *params;
		node["qtip_param"] = *params;
	}
	return node;
}

Json::Value password_child()
{
	Json::Value node = child("mysql_pwd", "common:password", "common:password");
	node["input"]["xtype"] = "textfield";
	node["input"]["inputType"] = "password";
	return node;
}

// The application node's text, tip and children; node holds "id" and "depend"."shares".
void render_children(Json::Value &node, bool restore)
{
	const std::string id = node["id"].asString();
	Json::Value &children = node["children"] = Json::Value(Json::arrayValue);
	const char *text = "", *qtip = "";
	if (id == VEXO_APPBKP_PHOTO) {
		text = "backup:lumarium";
		if (restore) {
			qtip = "backup:lumarium";
			children.append(child("photo_blog", "backup:blog", "backup:blog", "photo"));
			children.append(child("photo_overwrite", "confbackup:bkp_overwrite", "confbackup:bkp_overwrite", "photo"));
			children.append(note("backup:restore_photo_note"));
		} else {
			qtip = "backup:photo_backup_desc";
			children.append(child("photo_blog", "backup:blog", "backup:blog_str_man_blog_backup_desc", "photo"));
			children.append(note("backup:enable_photo_first_desc"));
		}
	} else if (id == VEXO_APPBKP_SURVEILLANCE) {
		text = "backup:vigilarium";
		qtip = restore ? "backup:vigilarium" : "backup:surveillance_event_backup_desc";
		const Json::Value shares = node["depend"]["shares"];
		children.append(note(restore ? "backup:restore_surveillance_note" : "backup:backup_surveillance_note", &shares));
	} else if (id == VEXO_APPBKP_MYSQL) {
		text = "backup:maria_db";
		qtip = restore ? "backup:maria_db" : "backup:mysql_backup_desc";
		children.append(password_child());
		if (restore)
			children.append(child("mysql_overwrite", "confbackup:bkp_overwrite", "confbackup:bkp_overwrite", "mysql"));
	}
	node["text"] = text;
	node["qtip"] = qtip;
	node["checked"] = false;
	apply_application_node(node);
}

Json::Value application_node(const std::string &id, const Json::Value &shares, bool restore)
{
	Json::Value node(Json::objectValue);
	node["id"] = id;
	node["depend"]["shares"] = shares;
	render_children(node, restore);
	return node;
}

struct SzList {
	VLIBSZLIST *list = VLIBCSzListAlloc(1024);
	~SzList() { VLIBCSzListFree(list); }
	int size() const { return list ? list->nItem : 0; }
	std::string at(int i) const
	{
		const char *s = VLIBCSzListGet(list, i);
		return s ? s : "";
	}
};

// The shares of the application when each of them exists; false (logged) otherwise.
bool app_shares(const std::string &app, Json::Value &shares)
{
	SzList list;
	if (!list.list || VEXOBackupAppShareGet(app.c_str(), &list.list) < 0) {
		VLOG_ERR("VEXOBackupAppShareGet() failed, app=[%s]", app.c_str());
		return false;
	}
	shares = Json::Value(Json::arrayValue);
	for (int i = 0; i < list.size(); ++i) {
		const std::string share = list.at(i);
		int exist = 0;
		if (VLIBShareIsExist(share.c_str(), &exist) < 0 || !exist) {
			VLOG_ERR("share=[%s] for app=[%s] does not exist", share.c_str(), app.c_str());
			return false;
		}
		shares.append(share);
	}
	return true;
}

} // namespace

static void AppBkpList_v1_body(VEXO::APIRequest *request, VEXO::APIResponse *response)
{
	if (ParamString(request, "node", "") != "app_root")
		return response->SetSuccess(Json::Value(Json::arrayValue));
	SzList apps, scratch;
	if (!apps.list || !scratch.list || VEXOBackupAppList(&apps.list) < 0) {
		VLOG_ERR("failed to list applications");
		return fail(response, kErrAppList);
	}
	Json::Value result(Json::arrayValue);
	for (int i = 0; i < apps.size(); ++i) {
		const std::string app = apps.at(i);
		Json::Value shares;
		if (VEXOBkpIsAppExist(app.c_str()) != 1 || !app_shares(app, shares))
			continue;
		result.append(application_node(app, shares, false));
	}
	response->SetSuccess(result);
}

static void AppRestoreList_v1_body(VEXO::APIRequest *request, VEXO::APIResponse *response)
{
	Json::Value result(Json::arrayValue);
	if (ParamString(request, "node", "") != "app_root")
		return response->SetSuccess(result);
	const Json::Value list = request->GetParam("app_list", Json::Value());
	if (!list.isArray()) {
		VLOG_ERR("type of jAppList:[%d]", static_cast<int>(list.type()));
		return response->SetSuccess(result);
	}
	for (const Json::Value &e : list) {
		if (!e.isObject() || !e["name"].isString())
			continue;
		const std::string name = e["name"].asString();
		if (VEXOBkpIsAppExist(name.c_str()) != 1)
			continue;
		std::list<std::string> shares;
		JsonToStrList(e["depend_shares"].isArray() ? e["depend_shares"] : Json::Value(Json::arrayValue), shares);
		result.append(application_node(name, texts(shares), true));
	}
	response->SetSuccess(result);
}

// The database password is checked and stored: refused in demo mode like every change.
static void AppBkpMysqlCheck_v1_body(VEXO::APIRequest *request, VEXO::APIResponse *response)
{
	if (request->IsDemoMode())
		return fail(response, WEBAPI_ERR_DEMO);
	if (!exists(kMysqlEnabled))
		return fail(response, kErrMysqlDisabled);
	if (VEXOBackupMySQLVolumeCheck() != 0)
		return fail(response, kErrMysqlVolume);
	if (MySQLPassSet(ParamString(request, "mysql_pwd", "").c_str()) != 0)
		return fail(response, kErrMysqlPassword);
	response->SetSuccess(Json::Value());
}

static void AppBackupSurveillanceCheck_v1_body(VEXO::APIRequest *, VEXO::APIResponse *response)
{
	if (!VEXOBackupSurveillanceVersionCheck())
		return fail(response, kErrSurveillanceVersion);
	response->SetSuccess(Json::Value());
}

static void AppRestoreSurveillanceCheck_v1_body(VEXO::APIRequest *, VEXO::APIResponse *response)
{
	if (!VEXOBackupSurveillanceVersionCheck())
		return fail(response, kErrSurveillanceVersion);
	if (exists(kSurveillanceEnabled))
		return fail(response, kErrSurveillanceRunning);
	response->SetSuccess(Json::Value());
}

static void AppBkpList_v2_body(VEXO::APIRequest *request, VEXO::APIResponse *response)
{
	std::list<_app_backup_info_> apps;
	if (!VEXO::Backup::backupListApplication(request->GetUILanguage(), apps)) {
		VLOG_ERR("failed to list backup applications");
		return fail(response, WEBAPI_BACKUP_ERR_FAILED);
	}
	if (!apps.empty() && !VEXO::Backup::isTmpVolumeForApp()) {
		VLOG_ERR("Error: no volume to back up app, size=[%d]", static_cast<int>(apps.size()));
		return fail(response, kErrNoAppVolume);
	}
	Json::Value result(Json::arrayValue);
	for (const _app_backup_info_ &a : apps) {
		VEXO::Backup::VEXOAppBkpIconTmpWrite(a.id, a.version, a.icon);
		Json::Value e(Json::objectValue);
		e["id"] = a.id;
		e["name"] = a.name;
		e["is_beta"] = a.is_beta;
		e["version"] = a.version;
		e["depend"]["share_list"] = texts(a.shares);
		e["disable"] = a.disable;
		result.append(e);
	}
	response->SetSuccess(result);
}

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

Json::Value render_pkg_install_node(const _pkg_install_info_ &info)
{
	Json::Value node(Json::objectValue);
	node["id"] = info.id;
	node["name"] = info.name;
	node["version"] = info.version;
	set_install_behavior(info.action, node);
	return node;
}

Json::Value restore_app_set(const _app_backup_info_ &app, const AppInstallMap &installs, bool layout1,
			    const VEXO::Backup::AppErrRecord &errors)
{
	Json::Value node(Json::objectValue);
	node["depend"]["share_list"] = texts(app.shares);
	node["id"] = app.id;
	node["name"] = app.name;
	node["version"] = layout1 ? "" : app.version;
	node["is_beta"] = layout1 ? false : app.is_beta;
	// stored under the version the node shows, which is the one get_icon is asked for
	VEXO::Backup::VEXOAppBkpIconTmpWrite(app.id, node["version"].asString(), app.icon);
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
		return kErrNoAppVolume;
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
		error = kErrNoAppVolume;
		return false;
	}
	std::string path;
	if (!VEXO::Backup::VEXOAppTmpPathGetByVolume(volume, path)) {
		const int saved = errno;
		VLOG_ERR("VEXOAppTmpPathGetByVolume() failed");
		if (saved == ENOSPC)
			error = kErrAppNoSpace;
		return false;
	}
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
	const std::list<std::string> none, apps = l.install ? strings_of(l.requestApps) : none;
	RestoreContext context;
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
	if (ids.empty())
		return 0;
	int error = failed;
	if (!download_v2_app_meta(texts(ids), taskId, repository, targetId, versionId, l.folder.path, error)) {
		VLOG_ERR("download_v2_app_meta() failed");
		return error;
	}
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
	if (!l.apps.empty() && !VEXO::Backup::isTmpVolumeForApp())
		return kErrNoAppVolume;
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
	if (transfer != Repository::SZV_TRANS_IMAGE_LOCAL && transfer != Repository::SZV_TRANS_IMAGE_REMOTE)
		return list_from_context(l, task, repository, language, taskId);

	const std::string versionId = ParamString(request, "version_id", "");
	const std::string targetId = task.getTargetId();
	const std::shared_ptr<VersionManager> manager = VersionManager::factory(repository, targetId);
	std::list<VEXO::Backup::BrowseInfo> entries;
	if (!manager || !manager->isReady() || !manager->listFolder(versionId, std::string("/") + "@app" + "/.", entries))
		return failed;
	bool layout2 = false;
	for (const auto &e : entries)
		layout2 = layout2 || (e.isDir && e.name == "@Application");
	return layout2 ? list_layout2(l, repository, targetId, versionId, language, taskId)
		       : list_layout1(l, entries, language);
}

} // namespace

static void AppRestoreList_v2_body(VEXO::APIRequest *request, VEXO::APIResponse *response)
{
	Listing listing;
	if (const int code = restore_listing(request, response, listing))
		return fail(response, framework_error_map(code));
	const VEXO::Backup::AppErrRecord errors = VEXO::Backup::restoreErrGet();
	Json::Value result(Json::objectValue);
	Json::Value &list = result["app_list"] = Json::Value(Json::arrayValue);
	std::list<std::string> listed;
	for (const _app_backup_info_ &app : listing.apps) {
		list.append(restore_app_set(app, listing.installs, listing.layout1, errors));
		listed.push_back(app.id);
	}
	for (const auto &[id, code] : errors.getAppErrs()) {
		bool known = false;
		for (const std::string &l : listed)
			known = known || l == id;
		if (known)
			continue;
		Json::Value e(Json::objectValue);
		e["id"] = id;
		e["name"] = id;
		e["error_code"] = code;
		e["behavior"] = "skip";
		e["disabled"] = true;
		list.append(e);
	}
	response->SetSuccess(result);
}

static void AppRestoreListInstall_v1_body(VEXO::APIRequest *request, VEXO::APIResponse *response)
{
	Listing listing;
	listing.install = true;
	listing.requestApps = request->GetParam("app_list", Json::Value(Json::arrayValue));
	if (restore_listing(request, response, listing))
		return fail(response, WEBAPI_BACKUP_ERR_FAILED);
	Json::Value result(Json::objectValue);
	Json::Value &list = result["app_list"] = Json::Value(Json::arrayValue);
	for (const _pkg_install_info_ &p : listing.installList)
		list.append(render_pkg_install_node(p));
	response->SetSuccess(result);
}

namespace {

// A request's name or version that leads to no file but the one it names.
bool icon_part_ok(const std::string &part)
{
	return part.find('/') == std::string::npos && part.find("..") == std::string::npos &&
	       part.find('\0') == std::string::npos;
}

// Sends the icon under the package tool's lock and ends the process; returns only when the file
// cannot be read or locked.
void output_icon_file(const std::string &path, int maxAge)
{
	if (::access(path.c_str(), R_OK) != 0)
		return;
	VEXO::APIDownload download;
	download.SetHeader("Cache-Control", "max-age=" + std::to_string(maxAge));
	download.SetMimeType("image/jpeg");
	const int lock = VEXOPackageTool::PMSLockFile(path.c_str(), false);
	if (lock < 0) {
		VLOG_ERR("lock of %s failed", path.c_str());
		return;
	}
	download.Output(path);
	VEXOPackageTool::PMSUnlockFile(lock);
	std::exit(0);
}

} // namespace

static void AppGetIcon_v1_body(VEXO::APIRequest *request, VEXO::APIResponse *response)
{
	const std::string name = ParamString(request, "app_name", "");
	if (!name.empty()) {
		response->SetEnableOutput(false);
		const std::string version = ParamString(request, "app_version", "");
		if (icon_part_ok(name) && icon_part_ok(version)) {
			const std::string path = VEXO::Backup::VEXOAppBkpIconTmpPathGet(name, version);
			if (exists(path.c_str()))
				output_icon_file(path, kIconMaxAge);
		}
	}
	output_icon_file(kStoreIcon, kStoreIconMaxAge);
}

WEBAPI_GUARDED_HANDLER(AppGetIcon_v1)
WEBAPI_GUARDED_HANDLER(AppBkpList_v1)
WEBAPI_GUARDED_HANDLER(AppBkpList_v2)
WEBAPI_GUARDED_HANDLER(AppBkpMysqlCheck_v1)
WEBAPI_GUARDED_HANDLER(AppBackupSurveillanceCheck_v1)
WEBAPI_GUARDED_HANDLER(AppRestoreList_v1)
WEBAPI_GUARDED_HANDLER(AppRestoreList_v2)
WEBAPI_GUARDED_HANDLER(AppRestoreListInstall_v1)
WEBAPI_GUARDED_HANDLER(AppRestoreSurveillanceCheck_v1)
