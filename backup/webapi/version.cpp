// "VEXO.Backup.Version": the versions kept in a backup target: their summary, a folder of one
// version, deleting versions and the create request.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <list>
#include <string>

#include "backup/repository.hpp"
#include "backup/version.hpp"
#include "error.h"
#include "handlers.h"
#include "param.h"
#include "util.h"
#include "vexocore/diag.h"

using VEXO::Backup::Repository;
using VEXO::Backup::Task;
using VEXO::Backup::VersionManager;

namespace {

// The target's ready version manager, or none once it answered code.
std::shared_ptr<VersionManager> ready_manager(const Repository &repository, const std::string &targetId,
					      VEXO::APIResponse *response, int none, int unready)
{
	// An id that IsSafeName refuses never reaches the factory and is answered with none, like a
	// target without a manager. A caller that gets null has to return at once, since the response
	// is set.
	auto manager = IsSafeName(targetId) ? VersionManager::factory(repository, targetId) : nullptr;
	if (!manager) {
		response->SetError(none, Json::Value());
		return nullptr;
	}
	if (!manager->isReady()) {
		response->SetError(unready, Json::Value());
		return nullptr;
	}
	return manager;
}

} // namespace

void LoadListOptByRequest(const VEXO::APIRequest *request, VEXO::Backup::ListOption &option)
{
	option.offset = ParamInt(request, "offset", 0);
	option.limit = ParamInt(request, "limit", -1);
	option.sortKey = 2;
	const std::string direction = ParamString(request, "sort_direction", "");
	if (direction == "asc")
		option.sortDirection = 1;
	else if (direction == "desc")
		option.sortDirection = 2;
	// The time range counts only when both ends are given; one alone is ignored.
	if (request->HasParam("time_from") && request->HasParam("time_to")) {
		option.timeTo = ParamInt(request, "time_to", -1);
		option.timeFrom = ParamInt(request, "time_from", 0);
	}
	option.successOnly = request->HasParam("filter_name") && ParamString(request, "filter_name", "") == "success";
}

namespace {

const char *status_word(int status)
{
	static const char *const words[] = {"none", "backup", "success", "failed", "partial", "cancel", "deleting"};
	// The range test guards the table: its upper bound 6 is the last index and has to grow with
	// the list. Unknown numbers read as "none".
	return status >= 0 && status <= 6 ? words[status] : "none";
}

Json::Value VersionInfoToJson(const VEXO::Backup::VersionInfo &info)
{
	Json::Value v(Json::objectValue);
	v["version_id"] = info.id;
	v["status"] = status_word(info.status);
	v["timestamp"] = static_cast<Json::Int64>(info.time);
	v["name"] = LocalTimeText(info.time);
	char modify[32];
	// A 64-bit number has at most 20 digits, so 32 bytes are enough. As text it keeps digits that
	// a JSON reader working with doubles would lose above 2^53.
	std::snprintf(modify, sizeof modify, "%llu", info.modify);
	v["modify"] = modify;
	return v;
}

constexpr int kListFailed = WEBAPI_BACKUP_ERR_UNKNOWN_FORMAT;

// The configuration backups of a target of another kind, from its catalogue: 0 or a web API code.
int config_versions(const Repository &repository, const Task &task, int direction, Json::Value &out)
{
	const auto agent = VEXO::Backup::TransferAgent::factory(repository);
	// Declared before db, so db is destroyed first and does not outlive the file it has open.
	VEXO::Backup::ScopedTempFile temp("", true);
	VEXO::Backup::SmallSqliteDb db;
	if (!agent || !agent->setTaskOptions(task))
		return kListFailed;
	const std::string folder = task.getTargetId() + "/@app/";
	// The catalogue comes first; the single file is looked for only without it. With neither, out
	// stays as it is and the result is still 0.
	if (agent->isFileExist(folder + "_Vexo_ConfbkpInfo.db")) {
		VEXO::Backup::SmallSqliteTable table;
		// Each step needs the one before: a place for the copy, the download, the opening, the
		// query. Direction 1 sorts ascending, every other value descending.
		if (temp.getPath().empty() || !agent->downloadFile(folder + "_Vexo_ConfbkpInfo.db", temp.getPath()) ||
		    !db.open(temp.getPath()) ||
		    !db.getTable(table, "SELECT filename, bkptime FROM %s ORDER BY bkptime %s;", "conf_file_info_tb",
				 direction == 1 ? "asc" : "desc"))
			return kListFailed;
		Json::Value list(Json::arrayValue);
		for (size_t row = 0; row < table.rows(); ++row) {
			Json::Value v(Json::objectValue);
			v["version_id"] = table.getValue(row, 0);
			// strtol() gives 0 for text that does not start with a number, so such a row shows
			// time 0 instead of failing the list.
			v["timestamp"] = static_cast<Json::Int64>(std::strtol(table.getValue(row, 1).c_str(), nullptr, 10));
			list.append(v);
		}
		out["version_info_list"] = list;
		out["total"] = static_cast<int>(table.rows());
	} else if (agent->isFileExist(folder + "configbackup.qcf")) {
		Json::Value v(Json::objectValue);
		v["version_id"] = "configbackup.qcf";
		v["timestamp"] = 0;
		out["version_info_list"].append(v);
		out["total"] = 1;
	}
	return 0;
}

} // namespace

WEBAPI_DEFINE_HANDLER(VersionList_v2, .failure = kListFailed)
{
	Json::Value out;
	VEXO::Backup::ListOption option;
	LoadListOptByRequest(request, option);
	Task task;
	Repository repository;
	if (!LoadTaskAndRepositoryByRequest(task, repository, request, response)) {
		response->SetError(WEBAPI_BACKUP_ERR_LEGACY_UNREADABLE, Json::Value());
		return;
	}
	const std::string targetId = task.getTargetId();
	// The key is compared for stored tasks only, those with an id above 0. The test comes before
	// the versions are read, so a mismatch shows none of them.
	if (task.getId() > 0 && !CheckLinkKey(repository.getId(), targetId, task.getId())) {
		response->SetError(4430, Json::Value());
		return;
	}
	// the target id becomes part of paths on the destination
	if (!IsSafeName(targetId)) {
		response->SetError(kListFailed, Json::Value());
		return;
	}
	// Image targets are listed by their version manager, which gets the whole option; other kinds
	// are read from the catalogue, which takes only the sort direction.
	if (repository.getTargetType() == Repository::SZV_TARGET_IMAGE) {
		const auto manager = ready_manager(repository, targetId, response, kListFailed, kListFailed);
		if (!manager)
			return;
		std::list<VEXO::Backup::VersionInfo> versions;
		int total = 0;
		if (!manager->listVersions(option, versions, total)) {
			response->SetError(kListFailed, Json::Value());
			return;
		}
		// Set before the loop so that a target without versions answers an empty array instead of
		// lacking the member.
		out["version_info_list"] = Json::Value(Json::arrayValue);
		for (const auto &v : versions)
			out["version_info_list"].append(VersionInfoToJson(v));
		out["total"] = total;
	} else if (const int code = config_versions(repository, task, option.sortDirection, out)) {
		response->SetError(code, Json::Value());
		return;
	}
	response->SetSuccess(out);
}

WEBAPI_DEFINE_HANDLER(VersionCreate_v1, .required = {"repo_id", "target_id", "name"})
{
	response->SetSuccess(Json::Value());
}

WEBAPI_DEFINE_HANDLER(VersionSummary_v1, .required = {"target_id"})
{
	const std::string targetId = ParamString(request, "target_id", "");
	Repository repository;
	if (!LoadRepositoryByRequest(repository, request, response))
		return;
	// The two codes differ here: no manager is a failure, one that is not ready is answered as a
	// bad parameter.
	const auto manager = ready_manager(repository, targetId, response, WEBAPI_BACKUP_ERR_FAILED,
					   WEBAPI_BACKUP_ERR_BAD_PARAM);
	if (!manager)
		return;
	VEXO::Backup::VersionSummary summary;
	if (!manager->getSummary(summary)) {
		std::string message;
		response->SetError(WebApiVersionErrGet(manager->getError(message), 4430), Json::Value());
		return;
	}
	Json::Value data(Json::objectValue);
	data["version_count"] = summary.count;
	data["start_time"] = static_cast<Json::Int64>(summary.start);
	data["end_time"] = static_cast<Json::Int64>(summary.end);
	response->SetSuccess(data);
}

WEBAPI_DEFINE_HANDLER(VersionListFolder_v1, .required = {"version_id", "path", "offset", "limit"})
{
	const std::string versionId = ParamString(request, "version_id", "");
	const std::string path = ParamString(request, "path", "");
	Task task;
	Repository repository;
	if (!WebApiLoadTaskAndRepository(task, repository, request, response, VEXO_SRC_FILE, __LINE__))
		return;
	// both become part of a path inside the target
	if (!IsSafeName(versionId) || !IsSafeRelPath(path)) {
		response->SetError(WEBAPI_BACKUP_ERR_FAILED, Json::Value());
		return;
	}
	const auto manager = ready_manager(repository, task.getTargetId(), response, WEBAPI_BACKUP_ERR_FAILED,
					   WEBAPI_BACKUP_ERR_FAILED);
	if (!manager)
		return;
	std::list<VEXO::Backup::BrowseInfo> entries;
	if (!manager->listFolder(versionId, path, entries)) {
		response->SetError(WEBAPI_BACKUP_ERR_FAILED, Json::Value());
		return;
	}
	Json::Value list(Json::arrayValue);
	for (const auto &e : entries) {
		// Only a folder of this name is hidden; a plain file called "@eaDir" is still listed.
		if (e.isDir && e.name == "@eaDir")
			continue;
		Json::Value item(Json::objectValue);
		// For path "docs" and a folder "sub" this gives "docs/sub", the form in which path itself
		// is given.
		item["file_path"] = path + "/" + e.name;
		item["name"] = e.name;
		item["is_dir"] = e.isDir;
		item["mtime"] = static_cast<Json::Int64>(e.mtime);
		item["size"] = e.size;
		list.append(item);
	}
	Json::Value data(Json::objectValue);
	data["file_list"] = list;
	response->SetSuccess(data);
}

// Deleting versions is a change: refused in demo mode like every other change.
WEBAPI_DEFINE_HANDLER(VersionDelete_v1, .required = {"repo_id", "target_id", "version_id_list"}, .refuses_demo = true)
{
	const int repoId = ParamInt(request, "repo_id", 0);
	const Json::Value ids = request->GetParam("version_id_list", Json::Value());
	const std::string targetId = ParamString(request, "target_id", "");
	Repository repository;
	if (!repository.load(repoId)) {
		response->SetError(WEBAPI_BACKUP_ERR_FAILED, Json::Value());
		return;
	}
	const auto manager = ready_manager(repository, targetId, response, WEBAPI_BACKUP_ERR_FAILED,
					   WEBAPI_BACKUP_ERR_FAILED);
	if (!manager)
		return;
	// Every id is looked up before anything is deleted, so an error on a later id ends the request
	// with all versions still in place.
	std::list<std::string> deleting;
	std::string description;
	// Both arms give a temporary copy that lives as long as the loop; a value that is no array
	// counts as an empty list.
	for (const Json::Value &v : ids.isArray() ? ids : Json::Value(Json::arrayValue)) {
		const std::string id = JsonString(v);
		VEXO::Backup::VersionInfo info;
		if (manager->getVersion(id, info)) {
			deleting.push_back(id);
			description += (description.empty() ? "" : ", ") + LocalTimeText(info.time);
			continue;
		}
		std::string message;
		const int number = manager->getError(message);
		// A version that is already gone is passed over, not an error: with ids A and B where only
		// B exists, deleting holds B alone.
		if (number == VersionManager::ERR_VERSION_NOT_FOUND)
			continue;
		response->SetError(WebApiVersionErrGet(number, WEBAPI_BACKUP_ERR_FAILED), Json::Value());
		return;
	}
	// Nothing is left to do when all the ids were unknown or the list was empty; no log entry is
	// written then.
	if (deleting.empty()) {
		response->SetSuccess(Json::Value());
		return;
	}
	// The log entry goes in before the deletion starts, and a failed deletion adds a second one.
	// description names the versions by their local times, separated by ", ", not by id.
	VEXO::Backup::writeLogVersionDelete(repository, targetId, description);
	if (manager->deleteVersions(deleting)) {
		response->SetSuccess(Json::Value());
		return;
	}
	std::string message;
	response->SetError(WebApiVersionErrGet(manager->getError(message), WEBAPI_BACKUP_ERR_FAILED), Json::Value());
	VEXO::Backup::writeLogVersionDeleteFailed(repository, targetId, description);
}
