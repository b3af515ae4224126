// "VEXO.Backup.Version": the versions kept in a backup target: their summary, a folder of one
// version, deleting versions and the create request.
#include <ctime>
#include <list>
#include <string>

#include "backup/repository.hpp"
#include "backup/version.hpp"
#include "error.h"
#include "handlers.h"
#include "param.h"
#include "pending.h"
#include "util.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

using VEXO::Backup::Repository;
using VEXO::Backup::Task;
using VEXO::Backup::VersionManager;

// The configuration-backup catalogue of other target kinds is still to come.
WEBAPI_PENDING(VersionList_v2, false)

namespace {

template <class Body> void answer(VEXO::APIResponse *response, int failure, Body &&body)
{
	if (!vexo::guard(false, [&] {
		    body();
		    return true;
	    }))
		response->SetError(failure, Json::Value());
}

std::string local_time(time_t t)
{
	char text[1024] = "";
	struct tm tm {};
	if (::localtime_r(&t, &tm))
		std::strftime(text, sizeof text, "%F %H:%M:%S", &tm);
	return text;
}

// The target's ready version manager, or none once it answered code.
std::shared_ptr<VersionManager> ready_manager(const Repository &repository, const std::string &targetId,
					      VEXO::APIResponse *response, int none, int unready)
{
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

void VersionCreate_v1(VEXO::APIRequest *request, VEXO::APIResponse *response)
{
	static const char *const required[] = {"repo_id", "target_id", "name", nullptr};
	if (WebApiFirstChecks(request, response, required, false))
		response->SetSuccess(Json::Value());
}

void VersionSummary_v1(VEXO::APIRequest *request, VEXO::APIResponse *response)
{
	static const char *const required[] = {"target_id", nullptr};
	if (!WebApiFirstChecks(request, response, required, false))
		return;
	answer(response, WEBAPI_BACKUP_ERR_FAILED, [&] {
		const std::string targetId = ParamString(request, "target_id", "");
		Repository repository;
		if (!LoadRepositoryByRequest(repository, request, response))
			return;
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
	});
}

void VersionListFolder_v1(VEXO::APIRequest *request, VEXO::APIResponse *response)
{
	static const char *const required[] = {"version_id", "path", "offset", "limit", nullptr};
	if (!WebApiFirstChecks(request, response, required, false))
		return;
	answer(response, WEBAPI_BACKUP_ERR_FAILED, [&] {
		const std::string versionId = ParamString(request, "version_id", "");
		const std::string path = ParamString(request, "path", "");
		Task task;
		Repository repository;
		if (!LoadTaskAndRepositoryByRequest(task, repository, request, response)) {
			VLOG_ERR("%s:%d task and repo load failed", "version.cpp", __LINE__);
			response->SetError(WEBAPI_BACKUP_ERR_BAD_PARAM, Json::Value());
			return;
		}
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
			if (e.isDir && e.name == "@eaDir")
				continue;
			Json::Value item(Json::objectValue);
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
	});
}

void VersionDelete_v1(VEXO::APIRequest *request, VEXO::APIResponse *response)
{
	static const char *const required[] = {"repo_id", "target_id", "version_id_list", nullptr};
	// deleting versions is a change: refused in demo mode like every other change
	if (!WebApiFirstChecks(request, response, required, true))
		return;
	answer(response, WEBAPI_BACKUP_ERR_FAILED, [&] {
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
		std::list<std::string> deleting;
		std::string description;
		for (const Json::Value &v : ids.isArray() ? ids : Json::Value(Json::arrayValue)) {
			const std::string id = JsonString(v);
			VEXO::Backup::VersionInfo info;
			if (manager->getVersion(id, info)) {
				deleting.push_back(id);
				description += (description.empty() ? "" : ", ") + local_time(info.time);
				continue;
			}
			std::string message;
			const int number = manager->getError(message);
			if (number == VersionManager::ERR_VERSION_NOT_FOUND)
				continue;
			response->SetError(WebApiVersionErrGet(number, WEBAPI_BACKUP_ERR_FAILED), Json::Value());
			return;
		}
		if (deleting.empty()) {
			response->SetSuccess(Json::Value());
			return;
		}
		VEXO::Backup::writeLogVersionDelete(repository, targetId, description);
		if (manager->deleteVersions(deleting)) {
			response->SetSuccess(Json::Value());
			return;
		}
		std::string message;
		response->SetError(WebApiVersionErrGet(manager->getError(message), WEBAPI_BACKUP_ERR_FAILED), Json::Value());
		VEXO::Backup::writeLogVersionDeleteFailed(repository, targetId, description);
	});
}
