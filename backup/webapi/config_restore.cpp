// "VEXO.Backup.Config.Restore": restoring the system's configuration from a configuration
// backup archive, uploaded, already on the system, or stored with a backup version. Every call
// works on a configuration restore task of the engine, named by its "qcf_id".
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>

#include "backup/progress.hpp"
#include "confbkp_restore.h"
#include "confbkp_status.h"
#include "error.h"
#include "handlers.h"
#include "param.h"
#include "qcf_cache.h"
#include "util.h"
#include "vexobackup/import_task.hpp"
#include "vexobackup/restore_option.hpp"
#include "vexocore/diag.h"
#include "vexocore/proc.h"
#include "vexocore/szlist.h"

using VEXO::Backup::ImportTaskMgr;

namespace {

// The folder where the framework stores uploaded files.
const char kUploadDir[] = "/tmp/webapi_upload/";

// A restore task made for this request only, removed when the request ends.
struct TempTask {
	std::string id;
	bool temporary = false;
	~TempTask()
	{
		if (temporary && !id.empty())
			ImportTaskMgr::taskRemove(id);
	}
};

// The restore task of "qcf_id", or one made from "qcf_path" for this request: 0, or -1.
int task_for(const VEXO::APIRequest *request, TempTask &task)
{
	task.id = ParamString(request, "qcf_id", "");
	if (!task.id.empty())
		return 0;
	task.temporary = true;
	return ConfigTaskFromPath(request, task.id);
}

// The services of "category_or_service_ids" and the restore task a list_conflict or check
// works on: true, or false once it answered 4401.
bool selection_and_task(const VEXO::APIRequest *request, VEXO::APIResponse *response, ConfbkpSzList &services,
			TempTask &task)
{
	if (!services.list)
		VLOG_ERR("VLIBCSzListAlloc() failed, vexoerr=" VERR_FMT, VERR_ARGS);
	else if (ServiceIdListGet(request->GetParam("category_or_service_ids", Json::Value()), &services.list) &&
		 task_for(request, task) == 0)
		return true;
	WebApiFail(response, WEBAPI_BACKUP_ERR_FAILED);
	return false;
}

// 4409 while a restore, a backup or a configuration backup runs, 4431 while a storage space is
// being built, else 0.
int busy_code()
{
	if (VEXO::Backup::RestoreProgress::isRestoring() || VEXO::Backup::BackupProgress::isBackingup() ||
	    ImportTaskMgr::IsConfigBackingup())
		return WEBAPI_BACKUP_ERR_RESTORE_WHILE_BUSY;
	return IsSpaceBuilding() ? WEBAPI_BACKUP_ERR_SPACE_BUILDING : 0;
}

// The uploaded file's real path: a regular file, not reached through a link, inside the
// framework's upload folder; "" otherwise.
std::string upload_path(const std::string &given)
{
	struct stat st {};
	if (::lstat(given.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
		return "";
	char real[PATH_MAX];
	if (!::realpath(given.c_str(), real))
		return "";
	const std::string path = real;
	if (path.compare(0, sizeof kUploadDir - 1, kUploadDir) != 0 || ::lstat(real, &st) != 0 || !S_ISREG(st.st_mode))
		return "";
	return path;
}

bool exists(const std::string &path)
{
	struct stat st {};
	return ::lstat(path.c_str(), &st) == 0;
}

// An upload whose gzip stream is followed by other bytes is rewritten as the stream alone.
// False once it answered.
bool repair_upload(const std::string &file, VEXO::APIResponse *response)
{
	if (VLIBCExec("/bin/gunzip", "-t", file.c_str(), nullptr, nullptr) != 2)
		return true;
	const std::string suffix = file.substr(file.size() - 1);
	const std::string shorter = file.substr(0, file.size() - 1);
	// gunzip would refuse to write over it, and gzip would then pack that other file.
	if (exists(shorter)) {
		VLOG_ERR("[%s] exists, upload [%s] used as it is", shorter.c_str(), file.c_str());
		return true;
	}
	// gunzip removes its input once it wrote the data, whether it warned (2) or not (0).
	const int ret = VLIBCExec("/bin/gunzip", "-S", suffix.c_str(), file.c_str(), nullptr);
	if (ret != 0 && ret != 2) {
		VLOG_ERR("unknown format: gunzip -t [2] but gunzip -S [%d]", ret);
		return true;
	}
	const int zipped = VLIBCExec("/bin/gzip", shorter.c_str(), nullptr, nullptr, nullptr);
	if (zipped != 0) {
		VLOG_ERR("gzip failed, ret=[%d], originpath=[%s], path[%s]", zipped, file.c_str(), shorter.c_str());
		WebApiFail(response, WEBAPI_BACKUP_ERR_FAILED);
		return false;
	}
	const std::string packed = shorter + ".gz";
	if (::rename(packed.c_str(), file.c_str()) != 0) {
		VLOG_ERR("rename(%s, %s) failed, errno=[%d/%m]", packed.c_str(), file.c_str(), errno);
		WebApiFail(response, WEBAPI_BACKUP_ERR_FAILED);
		return false;
	}
	return true;
}

} // namespace

int ConfigVersionTreeGet(const std::string &qcfId, bool showShares, const std::string &version, bool checkOnly,
			 Json::Value &out)
{
	if (version == "confbkp_future")
		return WEBAPI_BACKUP_ERR_NEWER_SYSTEM;
	if (version == "confbkp_v4" || version == "confbkp_v3") {
		if (checkOnly)
			return 0;
		if (ImportTaskMgr::taskTreeGet(qcfId, showShares, out) < 0) {
			VLOG_ERR("ImportTaskMgr::taskTreeGet() failed");
			return WEBAPI_BACKUP_ERR_FAILED;
		}
		return 0;
	}
	if (version == "confbkp_v2" || version == "confbkp_v1") {
		if (checkOnly)
			return 0;
		const auto item = [](const char *id, const char *text) {
			Json::Value node(Json::objectValue);
			node["type"] = "info";
			node["id"] = id;
			node["text"] = text;
			return node;
		};
		out = Json::Value(Json::arrayValue);
		out.append(item("user", "controlpanel:leaf_user"));
		out.append(item("group", "controlpanel:leaf_group"));
		if (showShares)
			out.append(item("share", "tree:leaf_sharefolder"));
		return 0;
	}
	return WEBAPI_BACKUP_ERR_UNKNOWN_FORMAT;
}

int ConfigTaskFromPath(const VEXO::APIRequest *request, std::string &qcfId)
{
	if (request->HasParam("qcf_path")) {
		const std::string path = ParamString(request, "qcf_path", "");
		// A path on the system: absolute, and climbing out of nothing.
		if (path.empty() || path[0] != '/' || !IsSafeRelPath(path)) {
			VLOG_ERR("invalid qcf_path [%s]", path.c_str());
		} else if (ImportTaskMgr::taskCreate(path, qcfId) >= 0) {
			return 0;
		} else {
			VLOG_ERR("ImportTaskMgr::taskCreate() failed, szImportPath=[%s]", path.c_str());
		}
	}
	if (!qcfId.empty())
		ImportTaskMgr::taskRemove(qcfId);
	return -1;
}

int ServiceIdListGet(const Json::Value &ids, VLIBSZLIST **list)
{
	if (!ids.isArray())
		return 0;
	for (const Json::Value &id : ids) {
		if (!id.isString())
			continue;
		const std::string text = id.asString();
		if (text == "all") {
			if (VEXO::Backup::OptionTree(nullptr, false).BackupServiceList(list, nullptr) < 0) {
				VLOG_ERR("BackupServiceList() failed");
				return 0;
			}
			break;
		}
		std::size_t from = 0;
		for (;;) {
			const std::size_t comma = text.find(',', from);
			const std::string piece = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
			if (VLIBCSzListPush(list, piece.c_str()) < 0) {
				VLOG_ERR("VLIBCSzListPush() failed. vexoerr=" VERR_FMT, VERR_ARGS);
				return 0;
			}
			if (comma == std::string::npos)
				break;
			from = comma + 1;
		}
	}
	return 1;
}

WEBAPI_DEFINE_HANDLER(ConfigRestoreUpload_v1)
{
	// A restore that took its lock may not have marked itself yet: the lock counts as the
	// restore running.
	const int locked = VEXO::Backup::RestoreLock::held();
	if (locked != 0) {
		WebApiFail(response, locked > 0 ? WEBAPI_BACKUP_ERR_RESTORE_WHILE_BUSY : WEBAPI_BACKUP_ERR_FAILED);
		return;
	}
	if (const int code = busy_code()) {
		WebApiFail(response, code);
		return;
	}
	const std::string given = ParamString(request, "qcf_file_tmp", "");
	if (given.empty()) {
		VLOG_ERR("upload file failed");
		WebApiFail(response, WEBAPI_BACKUP_ERR_FAILED);
		return;
	}
	const std::string file = upload_path(given);
	if (file.empty()) {
		VLOG_ERR("upload file failed, [%s] is no uploaded file", given.c_str());
		WebApiFail(response, WEBAPI_BACKUP_ERR_FAILED);
		return;
	}
	if (!repair_upload(file, response))
		return;
	std::string qcfId;
	if (ImportTaskMgr::taskCreate(file, qcfId) < 0 && qcfId.empty()) {
		VLOG_ERR("ImportTaskMgr::taskCreate() failed, path=[%s]", file.c_str());
		WebApiFail(response, WEBAPI_BACKUP_ERR_FAILED);
		return;
	}
	std::string version;
	ImportTaskMgr::taskVersionGet(qcfId, version);
	Json::Value unused;
	if (const int code = ConfigVersionTreeGet(qcfId, false, version, true, unused)) {
		VLOG_ERR("list qcf tree failed");
		ImportTaskMgr::taskRemove(qcfId);
		WebApiFail(response, code);
		return;
	}
	Json::Value result(Json::objectValue);
	result["qcf_id"] = qcfId;
	result["qcf_version"] = version;
	response->SetSuccess(result);
}

WEBAPI_DEFINE_HANDLER(ConfigRestoreList_v1)
{
	TempTask task;
	if (task_for(request, task) != 0) {
		WebApiFail(response, WEBAPI_BACKUP_ERR_FAILED);
		return;
	}
	std::string version;
	ImportTaskMgr::taskVersionGet(task.id, version);
	Json::Value tree;
	if (const int code = ConfigVersionTreeGet(task.id, false, version, false, tree))
		WebApiFail(response, code);
	else
		response->SetSuccess(tree);
}

WEBAPI_DEFINE_HANDLER(ConfigRestoreList_v2)
{
	const bool showShares = ParamBool(request, "is_show_shared_folder", false);
	std::string qcfId = ParamString(request, "qcf_id", "");
	if (qcfId.empty()) {
		VEXO::Backup::Task task;
		VEXO::Backup::Repository repository;
		if (!LoadTaskAndRepositoryByRequest(task, repository, request, response)) {
			WebApiFail(response, WEBAPI_BACKUP_ERR_FAILED);
			return;
		}
		const std::string versionId = ParamString(request, "version_id", "");
		WEBAPI_BACKUP_ERR error = WEBAPI_BACKUP_ERR_FAILED;
		if (!QcfCacheEnum(task, repository, task.getTargetId(), versionId, qcfId, error)) {
			WebApiFail(response, error);
			return;
		}
	}
	std::string version;
	ImportTaskMgr::taskVersionGet(qcfId, version);
	Json::Value result(Json::objectValue);
	result["config_info_list"] = Json::Value(Json::arrayValue);
	if (const int code = ConfigVersionTreeGet(qcfId, showShares, version, false, result["config_info_list"])) {
		WebApiFail(response, code);
		return;
	}
	result["qcf_id"] = qcfId;
	response->SetSuccess(result);
}

WEBAPI_DEFINE_HANDLER(ConfigRestoreDelete_v1)
{
	const std::string qcfId = ParamString(request, "qcf_id", "");
	// A name that is no task's changes nothing.
	if (IsSafeName(qcfId))
		ImportTaskMgr::taskRemove(qcfId);
}

WEBAPI_DEFINE_HANDLER(ConfigRestoreListConflict_v1)
{
	const Json::Value types = request->GetParam("types", Json::Value());
	const bool overwrite = ParamBool(request, "overwrite", false);
	if (!types.isArray()) {
		WebApiFail(response, WEBAPI_BACKUP_ERR_FAILED);
		return;
	}
	ConfbkpSzList services;
	TempTask task;
	if (!selection_and_task(request, response, services, task))
		return;
	Json::Value result(Json::objectValue);
	if (ImportTaskMgr::taskUGConflictList(task.id, services.list, overwrite, JsonArrayHas(types, "user"),
					      JsonArrayHas(types, "group"), result) < 0) {
		VLOG_ERR("ImportTaskMgr::taskUGConflictList() failed, szId=[%s]", task.id.c_str());
		WebApiFail(response, WEBAPI_BACKUP_ERR_FAILED);
		return;
	}
	response->SetSuccess(result);
}

WEBAPI_DEFINE_HANDLER(ConfigRestoreCheck_v1)
{
	const std::string user = request->GetLoginUserName();
	const bool overwrite = ParamBool(request, "overwrite", false);
	ConfbkpSzList services;
	TempTask task;
	if (!selection_and_task(request, response, services, task))
		return;
	if (ImportTaskMgr::taskAccountCheck(task.id, user, services.list, overwrite) == 1)
		WebApiFail(response, WEBAPI_BACKUP_ERR_OWN_ACCOUNT);
	else
		response->SetSuccess(Json::Value(Json::objectValue));
}

// The restore rewrites the system's accounts and settings.
WEBAPI_DEFINE_HANDLER(ConfigRestoreStart_v1, .refuses_demo = true)
{
	const std::string qcfId = ParamString(request, "qcf_id", "");
	// Taken before the busy check, so that of starts at the same moment one goes on; the
	// forked restore keeps it until it ends.
	VEXO::Backup::RestoreLock lock;
	const int locked = lock.take();
	if (locked <= 0) {
		WebApiFail(response, locked == 0 ? WEBAPI_BACKUP_ERR_RESTORE_WHILE_BUSY : WEBAPI_BACKUP_ERR_FAILED);
		return;
	}
	if (const int code = busy_code()) {
		WebApiFail(response, code);
		return;
	}
	if (qcfId.empty()) {
		WebApiFail(response, WEBAPI_BACKUP_ERR_FAILED);
		return;
	}
	const pid_t pid = VLIBCProcFork();
	if (pid < 0) {
		WebApiFail(response, WEBAPI_BACKUP_ERR_FAILED);
		return;
	}
	if (pid > 0) {
		// The child records itself as the task's creator only once it reaches the restore;
		// a status request before that would take the task for dead and remove it.
		if (std::unique_ptr<KYR::Task> task{ImportTaskMgr::taskGet(qcfId.c_str())})
			task->setCreatePid(pid);
		Json::Value result(Json::objectValue);
		result["task_id"] = qcfId;
		response->SetSuccess(result);
		return;
	}
	// The child: its answer goes to the null device.
	{
		ConfbkpSzList services;
		if (!services.list)
			VLOG_ERR("VLIBCSzListAlloc() failed, vexoerr=" VERR_FMT, VERR_ARGS);
		else if (ServiceIdListGet(request->GetParam("category_or_service_ids", Json::Value()),
					  &services.list)) {
			KYR::Task marker("@system", "backup");
			marker.setProperty("pid", static_cast<Json::Int>(::getpid()));
			const std::string user = request->GetLoginUserName();
			ImportTaskMgr::taskStart(qcfId.c_str(), user.c_str(), services.list, nullptr,
						 ParamBool(request, "overwrite", false), false);
		}
	}
	// The marker is this restore's only while it names this process: another job's stays.
	std::unique_ptr<KYR::Task> marker(KYR::TaskMgr("@system").getTask("backup"));
	if (marker && marker->getIntProperty("pid", 0) == static_cast<int>(::getpid()))
		marker->remove();
	lock.release();
	WebApiFail(response, WEBAPI_BACKUP_ERR_FAILED);
}

WEBAPI_DEFINE_HANDLER(ConfigRestoreStatus_v1)
{
	Json::Value noDetail(Json::objectValue);
	noDetail["detail_in_log"] = false;
	const std::string id = ParamString(request, "task_id", "");
	if (id.empty()) {
		response->SetError(WEBAPI_ERR_NO_TASK_ID, noDetail);
		return;
	}
	std::unique_ptr<KYR::Task> task(ImportTaskMgr::taskGet(id.c_str()));
	if (!task) {
		VLOG_ERR("get task id[%s] failed", id.c_str());
		response->SetError(WEBAPI_BACKUP_ERR_FAILED, noDetail);
		return;
	}
	Json::Value status;
	ConfigRestoreStatusGet(task.get(), status);
	status["finish"] = task->isFinished();
	if (!task->isFinished()) {
		const pid_t pid = task->getCreatePid();
		if (pid > 0 && VLIBCProcAlive(pid) == 1) {
			response->SetSuccess(status);
			return;
		}
		VLOG_ERR("task [%s] is not alive", id.c_str());
		ImportTaskMgr::taskRemove(id);
		response->SetError(WEBAPI_BACKUP_ERR_FAILED, noDetail);
		return;
	}
	if (!task->hasProperty("err_code")) {
		ImportTaskMgr::taskRemove(id);
		response->SetSuccess(status);
		return;
	}
	Json::Value data(Json::objectValue);
	int code = WEBAPI_BACKUP_ERR_FAILED;
	switch (JsonInt(task->getProperty("err_code"))) {
	case 2:
		code = WEBAPI_BACKUP_ERR_LEGACY_UNREADABLE;
		break;
	case 3:
		code = WEBAPI_BACKUP_ERR_PORT_IN_USE;
		break;
	case 4:
		code = WEBAPI_BACKUP_ERR_SERVICES_FAILED;
		data["failed_services"] = task->getProperty("failed_services");
		break;
	default:
		break;
	}
	data["detail_in_log"] = task->getBoolProperty("detail_in_log", false);
	ImportTaskMgr::taskRemove(id);
	response->SetError(code, data);
}
