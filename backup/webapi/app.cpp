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
#include "handlers.h"
#include "param.h"
#include "restore_tools.h"
#include "util.h"
#include "vexobackup/appbkp.h"
#include "vexocore/diag.h"
#include "vexocore/szlist.h"
#include "vexoos/pkgtool.hpp"
#include "vexoos/share.h"

using VEXO::Backup::_app_backup_info_;

namespace {

constexpr int kErrSurveillanceVersion = 4412;
constexpr int kErrAppList = 4414;
constexpr int kErrMysqlPassword = 4415;
constexpr int kErrSurveillanceRunning = 4417;
constexpr int kErrMysqlDisabled = 4426;
constexpr int kErrMysqlVolume = 4427;

constexpr const char *kMysqlEnabled = "/var/packages/MariaDB/enabled";
constexpr const char *kSurveillanceEnabled = "/var/packages/Vigilarium/enabled";
constexpr const char *kStoreIcon = "/usr/vexo/vexoman/webman/modules/PkgManApp/images/parcelhall_72.png";
// Sent as max-age in seconds: 30 days for an icon bound to one name and version, but one minute
// for the store icon, which stands in under the same request until the package's own icon can be
// read.
constexpr int kIconMaxAge = 2592000;
constexpr int kStoreIconMaxAge = 60;

// Any failure of stat, a denied path included, counts as absent; links are followed.
bool exists(const char *path)
{
	struct stat st {};
	return ::stat(path, &st) == 0;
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

// Carries an input description in place of a check mark; its id "mysql_pwd" is also the parameter
// name that AppBkpMysqlCheck_v1 reads.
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
	// The reference stays valid while more keys are added to node, because a JSON object keeps its
	// members in a map.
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
		// The note names the shares that the caller stored under "depend" before this call.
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

// The id and the shares go in first because render_children reads both from the node.
Json::Value application_node(const std::string &id, const Json::Value &shares, bool restore)
{
	Json::Value node(Json::objectValue);
	node["id"] = id;
	node["depend"]["shares"] = shares;
	render_children(node, restore);
	return node;
}

// Owns a library string list. The allocation may fail, so users test list before passing its
// address on; the destructor frees whatever pointer the member holds by then.
struct SzList {
	VLIBSZLIST *list = VLIBCSzListAlloc(1024);
	~SzList() { VLIBCSzListFree(list); }
	int size() const { return list ? list->nItem : 0; }
	// A missing item reads as an empty string, since a std::string cannot be built from null.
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
		// A failed query counts like a missing share, so one doubtful share rules out the whole
		// application.
		if (VLIBShareIsExist(share.c_str(), &exist) < 0 || !exist) {
			VLOG_ERR("share=[%s] for app=[%s] does not exist", share.c_str(), app.c_str());
			return false;
		}
		shares.append(share);
	}
	return true;
}

} // namespace

// Answers one level of the backup tree. Only "app_root" has anything to load, since the children
// are delivered inside their application's node; any other node gets an empty array as a success.
WEBAPI_DEFINE_HANDLER(AppBkpList_v1)
{
	if (ParamString(request, "node", "") != "app_root")
		return response->SetSuccess(Json::Value(Json::arrayValue));
	SzList apps, scratch;
	if (!apps.list || !scratch.list || VEXOBackupAppList(&apps.list) < 0) {
		VLOG_ERR("failed to list applications");
		return WebApiFail(response, kErrAppList);
	}
	Json::Value result(Json::arrayValue);
	for (int i = 0; i < apps.size(); ++i) {
		const std::string app = apps.at(i);
		Json::Value shares;
		// An application that is absent or lacks a share is left out, and the others are still
		// listed.
		if (VEXOBkpIsAppExist(app.c_str()) != 1 || !app_shares(app, shares))
			continue;
		result.append(application_node(app, shares, false));
	}
	response->SetSuccess(result);
}

// Builds the restore tree from the applications named in the request. Unlike the backup tree it
// takes the shares from the request and does not look them up on the system.
WEBAPI_DEFINE_HANDLER(AppRestoreList_v1)
{
	Json::Value result(Json::arrayValue);
	if (ParamString(request, "node", "") != "app_root")
		return response->SetSuccess(result);
	const Json::Value list = request->GetParam("app_list", Json::Value());
	// A missing or malformed list is logged but answered as an empty tree, not as an error.
	if (!list.isArray()) {
		VLOG_ERR("type of jAppList:[%d]", static_cast<int>(list.type()));
		return response->SetSuccess(result);
	}
	for (const Json::Value &e : list) {
		// The object test has to come first, because looking up a key in a JSON value of another
		// type is an error in the library.
		if (!e.isObject() || !e["name"].isString())
			continue;
		const std::string name = e["name"].asString();
		if (VEXOBkpIsAppExist(name.c_str()) != 1)
			continue;
		std::list<std::string> shares;
		// Missing or mistyped shares count as none, so the application still appears.
		JsonToStrList(e["depend_shares"].isArray() ? e["depend_shares"] : Json::Value(Json::arrayValue), shares);
		result.append(application_node(name, JsonFromStrList(shares), true));
	}
	response->SetSuccess(result);
}

// The database password is checked and stored: refused in demo mode like every change.
WEBAPI_DEFINE_HANDLER(AppBkpMysqlCheck_v1, .refuses_demo = true)
{
	// The package and its volume are checked first, so the password is handed on only when both
	// tests have passed, and each failure has its own code.
	if (!exists(kMysqlEnabled))
		return WebApiFail(response, kErrMysqlDisabled);
	if (VEXOBackupMySQLVolumeCheck() != 0)
		return WebApiFail(response, kErrMysqlVolume);
	if (MySQLPassSet(ParamString(request, "mysql_pwd", "").c_str()) != 0)
		return WebApiFail(response, kErrMysqlPassword);
	response->SetSuccess(Json::Value());
}

WEBAPI_DEFINE_HANDLER(AppBackupSurveillanceCheck_v1)
{
	if (!VEXOBackupSurveillanceVersionCheck())
		return WebApiFail(response, kErrSurveillanceVersion);
	response->SetSuccess(Json::Value());
}

WEBAPI_DEFINE_HANDLER(AppRestoreSurveillanceCheck_v1)
{
	if (!VEXOBackupSurveillanceVersionCheck())
		return WebApiFail(response, kErrSurveillanceVersion);
	// The presence of the package's "enabled" file is taken as running, and a restore is refused
	// then; the backup check has no such condition.
	if (exists(kSurveillanceEnabled))
		return WebApiFail(response, kErrSurveillanceRunning);
	response->SetSuccess(Json::Value());
}

// Lists the packages that can be backed up, with their names in the language of the request's user
// interface.
WEBAPI_DEFINE_HANDLER(AppBkpList_v2)
{
	std::list<_app_backup_info_> apps;
	if (!VEXO::Backup::backupListApplication(request->GetUILanguage(), apps)) {
		VLOG_ERR("failed to list backup applications");
		return WebApiFail(response, WEBAPI_BACKUP_ERR_FAILED);
	}
	// A volume for temporary files is demanded only when there is something to back up; an empty
	// list succeeds without one.
	if (!apps.empty() && !VEXO::Backup::isTmpVolumeForApp()) {
		VLOG_ERR("Error: no volume to back up app, size=[%d]", static_cast<int>(apps.size()));
		return WebApiFail(response, WEBAPI_BACKUP_ERR_NO_APP_VOLUME);
	}
	Json::Value result(Json::arrayValue);
	for (const _app_backup_info_ &a : apps) {
		// Stores the icon under id and version, the same pair from which AppGetIcon_v1 later
		// builds its path.
		VEXO::Backup::VEXOAppBkpIconTmpWrite(a.id, a.version, a.icon);
		Json::Value e(Json::objectValue);
		e["id"] = a.id;
		e["name"] = a.name;
		e["is_beta"] = a.is_beta;
		e["version"] = a.version;
		e["depend"]["share_list"] = JsonFromStrList(a.shares);
		e["disable"] = a.disable;
		result.append(e);
	}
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
	// Tested before the download object is set up, so an unreadable file leaves the caller free to
	// send another icon.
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
	// The lock must be released before the exit below, which does not return to the caller.
	VEXOPackageTool::PMSUnlockFile(lock);
	std::exit(0);
}

} // namespace

// Tries the package's own icon first. Since a successful output ends the process, the last line is
// reached only when no name was given, a part was refused, or the icon was missing or could not be
// sent.
WEBAPI_DEFINE_HANDLER(AppGetIcon_v1)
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

