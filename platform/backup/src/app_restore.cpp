/*
 * Answers queries about application backups and restores from one JSON record, and makes the icon
 * files and temporary folders they use. Each call first reports its name and arguments to
 * internal::enter, and in most of them a nonzero number ends the call before its output is
 * touched. The context loaders and listing functions keep that number in g_failed, which
 * restoreErrGet later reports ahead of the stored framework error. A RestoreContext carries the
 * language and application ids between the two groups, but the lists come from the record and are
 * not filtered by those ids.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "backup/app_restore.hpp"
#include "backup_internal.hpp"
#include "vexo/rewrite.hpp"
#include "vexosdk/volume.h"
#include "vexoos/volume.h"

namespace VEXO::Backup {

namespace {

constexpr const char *kAppBackup = "/var/lib/backup/app_backup.json";
constexpr const char *kIcons = "/var/lib/backup/icon";

// The number of the last call of this process that a fault failed, the framework error of the
// next restoreErrGet().
int g_failed = 0;

// True when the caller may go on. Success leaves g_failed alone, so an earlier failure stays
// reported after later calls succeed.
bool entered(const char *name, std::initializer_list<std::string_view> args)
{
	if (const int e = internal::enter(name, args)) {
		g_failed = e;
		return false;
	}
	return true;
}

// A missing or non-string member gives "". v must be an object or null, because jsoncpp rejects
// member lookup on other types.
std::string text(const Json::Value &v, const char *member)
{
	return v[member].isString() ? v[member].asString() : "";
}

// Members of the wrong type fall back to defaults instead of dropping the entry: {"id": "a",
// "is_beta": 1} gives id "a" and is_beta false, since 1 is not a JSON boolean.
_app_backup_info_ app_of(const Json::Value &v)
{
	_app_backup_info_ a;
	a.id = text(v, "id");
	a.name = text(v, "name");
	a.version = text(v, "version");
	a.is_beta = v["is_beta"].isBool() && v["is_beta"].asBool();
	a.icon = text(v, "icon");
	for (const Json::Value &s : v["shares"])
		if (s.isString())
			a.shares.push_back(s.asString());
	a.disable = v["disable"].isBool() && v["disable"].asBool();
	return a;
}

_pkg_install_info_ install_of(const Json::Value &v)
{
	_pkg_install_info_ p;
	p.id = text(v, "id");
	p.name = text(v, "name");
	p.version = text(v, "version");
	p.action = v["action"].isInt() ? v["action"].asInt() : 0;
	return p;
}

// Skips entries that are not objects, which app_of could not look members up in. A null list gives
// an empty result.
std::list<_app_backup_info_> apps_of(const Json::Value &list)
{
	std::list<_app_backup_info_> out;
	for (const Json::Value &v : list)
		if (v.isObject())
			out.push_back(app_of(v));
	return out;
}

std::list<_pkg_install_info_> installs_of(const Json::Value &list)
{
	std::list<_pkg_install_info_> out;
	for (const Json::Value &v : list)
		if (v.isObject())
			out.push_back(install_of(v));
	return out;
}

// Null when the file holds no object or has no "restore" member; restore_lists takes that as
// failure, the install lists as empty.
Json::Value restore_record()
{
	const Json::Value all = internal::read_json(kAppBackup);
	return all.isObject() ? all["restore"] : Json::Value();
}

// On false the outputs are unchanged. layout may be null, for callers that were given the layout
// themselves.
bool restore_lists(std::list<_app_backup_info_> &apps, AppInstallMap &installs, int *layout)
{
	const Json::Value r = restore_record();
	if (!r.isObject())
		return false;
	apps = apps_of(r["apps"]);
	// Keys are assigned one by one below, so entries from an earlier use of the map would
	// otherwise survive.
	installs.clear();
	for (const std::string &id : r["installs"].getMemberNames())
		installs[id] = installs_of(r["installs"][id]);
	if (layout)
		*layout = r["layout"].isInt() ? r["layout"].asInt() : 0;
	return true;
}

std::string joined(const std::list<std::string> &list)
{
	std::string out;
	for (const std::string &s : list)
		out += (out.empty() ? "" : ",") + s;
	return out;
}

} // namespace

// The result of enter is ignored here, so a failure of this call neither hides the record nor
// replaces g_failed.
AppErrRecord restoreErrGet()
{
	internal::enter("restoreErrGet", {});
	AppErrRecord record;
	const Json::Value all = internal::read_json(kAppBackup);
	const Json::Value errors = all.isObject() ? all["errors"] : Json::Value();
	for (const Json::Value &pair : errors["apps"])
		if (pair.isArray() && pair.size() == 2 && pair[0u].isString() && pair[1u].isInt())
			record.apps_.emplace_back(pair[0u].asString(), pair[1u].asInt());
	// With g_failed 5 and a stored 3 the result is 5; with g_failed 0 it is 3, or 0 when the
	// stored value is no integer.
	record.framework_ = g_failed ? g_failed : errors["framework"].isInt() ? errors["framework"].asInt() : 0;
	return record;
}

bool RestoreContext::loadWithoutProgress(int taskId, const Json::Value &options, const std::string &versionId,
					 const std::list<std::string> &shares, const std::list<std::string> &configs,
					 const std::list<std::string> &apps, RestoreContext &out)
{
	if (!entered("RestoreContext::loadWithoutProgress",
		     {std::to_string(taskId), versionId, joined(shares), joined(configs), joined(apps)}))
		return false;
	// Loaded just to prove that the task exists; nothing from it reaches the context.
	Task task;
	if (!task.load(taskId))
		return false;
	out.language_ = text(options, "language");
	out.apps_ = apps;
	return true;
}

// Takes the task as given without loading it, and refuses an empty target id instead.
bool RestoreContext::loadWithoutProgress(const Repository &repository, const Task &task, const std::string &targetId,
					 const Json::Value &options, const std::string &versionId,
					 const std::list<std::string> &shares, const std::list<std::string> &configs,
					 const std::list<std::string> &apps, RestoreContext &out)
{
	if (!entered("RestoreContext::loadWithoutProgress",
		     {repository.getTransferType(), std::to_string(task.getId()), targetId, versionId, joined(shares),
		      joined(configs), joined(apps)}))
		return false;
	if (targetId.empty())
		return false;
	out.language_ = text(options, "language");
	out.apps_ = apps;
	return true;
}

// A missing record still succeeds with an empty list, unlike restoreListApplication.
bool backupListApplication(const std::string &language, std::list<_app_backup_info_> &out)
{
	if (!entered("backupListApplication", {language}))
		return false;
	const Json::Value all = internal::read_json(kAppBackup);
	out = apps_of(all.isObject() ? all["backup"] : Json::Value());
	return true;
}

bool restoreListApplication(const RestoreContext &context, std::list<_app_backup_info_> &apps,
			    AppInstallMap &installs, int &layout)
{
	// The record is read only after entry succeeds, so a refused call leaves all three outputs
	// alone.
	return entered("restoreListApplication", {context.language()}) && restore_lists(apps, installs, &layout);
}

bool restoreListApplication(int layout, const std::string &folder, const std::list<std::string> &ids,
			    const std::string &language, std::list<_app_backup_info_> &apps, AppInstallMap &installs)
{
	return entered("restoreListApplication", {std::to_string(layout), folder, joined(ids), language}) &&
	       restore_lists(apps, installs, nullptr);
}

bool restoreListInstallApplication(const RestoreContext &context, std::list<_pkg_install_info_> &out)
{
	if (!entered("restoreListInstallApplication", {context.language(), joined(context.apps())}))
		return false;
	out = installs_of(restore_record()["install_list"]);
	return true;
}

bool restoreListInstallApplication(int layout, const std::string &folder, const std::string &language,
				   const std::list<std::string> &ids, std::list<_pkg_install_info_> &out)
{
	if (!entered("restoreListInstallApplication", {std::to_string(layout), folder, language, joined(ids)}))
		return false;
	out = installs_of(restore_record()["install_list"]);
	return true;
}

// Builds the path without checking its parts: id "a" and version "1.0" give
// "/var/lib/backup/icon/a-1.0.png".
std::string VEXOAppBkpIconTmpPathGet(const std::string &id, const std::string &version)
{
	internal::enter("VEXOAppBkpIconTmpPathGet", {id, version});
	return std::string(kIcons) + "/" + id + "-" + version + ".png";
}

bool VEXOAppBkpIconTmpWrite(const std::string &id, const std::string &version, const std::string &icon)
{
	// Both strings become part of one file name, so a slash in either could lead out of the icon
	// folder. The check comes before anything is created.
	if (internal::enter("VEXOAppBkpIconTmpWrite", {id, version}) || id.empty() ||
	    id.find('/') != std::string::npos || version.find('/') != std::string::npos || id == "..")
		return false;
	if (!internal::make_folder(kIcons))
		return false;
	vexo::Rewrite rw;
	const std::string path = VEXOAppBkpIconTmpPathGet(id, version);
	return rw.begin(path.c_str()) && rw.write(icon) && rw.commit(::geteuid(), ::getegid(), 0644);
}

bool VEXOSearchAppTmpVolume(std::string &volume)
{
	if (internal::enter("VEXOSearchAppTmpVolume", {}))
		return false;
	VEXOMOUNTVOLINFO *volumes = VEXOMountVolAllEnum(nullptr, VEXOVolumeSupportLocGet(), 0);
	bool found = false;
	for (const VEXOMOUNTVOLINFO *v = volumes; v && !found; v = v->next)
		if (v->mounted && v->writable) {
			// Copied into the caller's string before the list that owns it is freed. The first
			// mounted, writable volume ends the loop; without one, volume keeps its old value.
			volume = v->mountPoint;
			found = true;
		}
	VEXOMountVolInfoFree(volumes);
	return found;
}

// On failure errno holds the cause, whether from enter, mkdir or mkdtemp.
bool VEXOAppTmpPathGetByVolume(const std::string &volume, std::string &path)
{
	if (const int e = internal::enter("VEXOAppTmpPathGetByVolume", {volume})) {
		errno = e;
		return false;
	}
	const std::string parent = volume + "/@apptmp";
	// A parent left by an earlier call is fine; mode 0700 applies only when it is created here.
	if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST)
		return false;
	std::string pattern = parent + "/app_XXXXXX";
	// mkdtemp overwrites the six X characters in place, so it needs a writable, terminated buffer.
	// Each success creates a new folder, which nothing here removes.
	std::vector<char> buffer(pattern.begin(), pattern.end());
	buffer.push_back('\0');
	if (!::mkdtemp(buffer.data()))
		return false;
	path = buffer.data();
	return true;
}

} // namespace VEXO::Backup
