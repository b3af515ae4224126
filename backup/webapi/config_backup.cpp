// "VEXO.Backup.Config.Backup": making a configuration backup archive in a forked child, telling
// whether it is done, and sending it as a file.
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include <kyrtask/task.hpp>

#include "backup/progress.hpp"
#include "confbkp_restore.h"
#include "confbkp_status.h"
#include "error.h"
#include "handlers.h"
#include "param.h"
#include "util.h"
#include "vexobackup/confbkp_export.h"
#include "vexobackup/import_task.hpp"
#include "vexobackup/restore_option.hpp"
#include "vexocore/diag.h"
#include "vexocore/proc.h"
#include "vexocore/szlist.h"
#include "vexosdk/log.h"

using VEXO::Backup::ImportTaskMgr;

namespace {

const char kOwner[] = "@administrators";

// The child's work: the archive in a new temporary folder, recorded in the task.
void export_into(KYR::Task &task)
{
	std::string folder;
	if (TmpFolderGet(folder, VEXO_SRC_FILE, __LINE__) != 0) {
		VLOG_ERR("TmpFolderGet() failed");
		task.setProperty("err_code", WEBAPI_BACKUP_ERR_NO_TEMP_FOLDER);
	} else {
		// The name is appended without a separator, so the folder text must already end in a slash
		// for the archive to lie inside it.
		const std::string path = folder + "tempConfig.qcf";
		if (VEXO::Backup::VEXOConfBkpExport(path.c_str()) == 0) {
			// Both values go in one update because the download needs the pair: the path to send
			// and the folder to delete.
			task.beginUpdate();
			task.setProperty("qcf_folder", folder);
			task.setProperty("qcf_path", path);
			task.endUpdate();
		} else {
			VLOG_ERR("VEXOConfBkpExport() failed, path=[%s]", path.c_str());
			task.setProperty("err_code", WEBAPI_BACKUP_ERR_FAILED);
		}
	}
	// Finished on failure too; the status handler tells the two apart by "err_code".
	task.finish(false);
}

} // namespace

WEBAPI_DEFINE_HANDLER(ConfigBackupList_v1)
{
	const VEXO::Backup::OptionTree tree(nullptr, true);
	ConfbkpSzList ids, texts;
	if (!ids.list || !texts.list) {
		VLOG_ERR("VLIBCSzListAlloc() failed. vexoerr=" VERR_FMT, VERR_ARGS);
		WebApiFail(response, WEBAPI_BACKUP_ERR_FAILED);
		return;
	}
	if (tree.BackupServiceList(&ids.list, &texts.list) < 0) {
		VLOG_ERR("BackupServiceList() failed");
		WebApiFail(response, WEBAPI_BACKUP_ERR_FAILED);
		return;
	}
	Json::Value result(Json::objectValue);
	result["services"] = Json::Value(Json::arrayValue);
	// Ids and texts pair up by index, so the loop ends with the shorter list.
	for (int i = 0; i < ids.list->nItem && i < texts.list->nItem; ++i) {
		Json::Value item(Json::objectValue);
		item["id"] = VLIBCSzListGet(ids.list, i);
		item["text"] = VLIBCSzListGet(texts.list, i);
		result["services"].append(item);
	}
	response->SetSuccess(result);
}

// Creates the task, then forks: the child exports and records the result in the task, while the
// parent answers at once with the id that the status and download calls take. Both refusals come
// first, so a refused start creates no task.
WEBAPI_DEFINE_HANDLER(ConfigBackupStart_v1)
{
	if (VEXO::Backup::RestoreProgress::isRestoring()) {
		WebApiFail(response, WEBAPI_BACKUP_ERR_BKP_WHILE_RESTORE);
		return;
	}
	if (IsSpaceBuilding()) {
		WebApiFail(response, WEBAPI_BACKUP_ERR_SPACE_BUILDING);
		return;
	}
	const std::string id = KYR::TaskUtil::getUniqueID(kOwner, "confbkp_bkp_");
	std::unique_ptr<KYR::Task> task;
	// An empty id leaves the task null, which the next check reports like a failed reload.
	if (!id.empty())
		task = std::make_unique<KYR::Task>(kOwner, id);
	if (!task || !task->reload()) {
		VLOG_ERR("KYR::Task() failed, szId=[%s]", id.c_str());
		WebApiFail(response, WEBAPI_BACKUP_ERR_FAILED);
		return;
	}
	const pid_t pid = VLIBCProcFork();
	if (pid < 0) {
		WebApiFail(response, WEBAPI_BACKUP_ERR_FAILED);
		return;
	}
	if (pid == 0) {
		// The child: its answer goes to the null device.
		export_into(*task);
		task.reset();
		WebApiFail(response, WEBAPI_BACKUP_ERR_FAILED);
		return;
	}
	// The status handler needs this pid to tell a running export from one that died without
	// finishing.
	task->setCreatePid(pid);
	Json::Value result(Json::objectValue);
	result["task_id"] = id;
	response->SetSuccess(result);
}

WEBAPI_DEFINE_HANDLER(ConfigBackupStatus_v1)
{
	const std::string id = ParamString(request, "task_id", "");
	if (id.empty()) {
		WebApiFail(response, WEBAPI_ERR_NO_TASK_ID);
		return;
	}
	std::unique_ptr<KYR::Task> task(ImportTaskMgr::taskGet(id.c_str()));
	if (!task) {
		VLOG_ERR("get task id[%s] failed", id.c_str());
		WebApiFail(response, WEBAPI_BACKUP_ERR_FAILED);
		return;
	}
	// Checked before the finished flag, since a failed export is finished as well and would
	// otherwise be reported as a success.
	if (task->hasProperty("err_code")) {
		// A code that is no integer is no answer: the backup failed.
		const Json::Value code = task->getProperty("err_code");
		WebApiFail(response, code.isInt() ? code.asInt() : WEBAPI_BACKUP_ERR_FAILED);
		return;
	}
	const pid_t pid = task->getCreatePid();
	// An unfinished task counts as running only with a positive pid that is alive: pid 0 gives the
	// failure answer, while a finished task passes even though its child is gone.
	if (!task->isFinished() && !(pid > 0 && VLIBCProcAlive(pid) == 1)) {
		VLOG_ERR("task [%s] is not alive", id.c_str());
		WebApiFail(response, WEBAPI_BACKUP_ERR_FAILED);
		return;
	}
	Json::Value result(Json::objectValue);
	result["task_id"] = id;
	result["finish"] = task->isFinished();
	response->SetSuccess(result);
}

WEBAPI_DEFINE_HANDLER(ConfigBackupDownload_v1)
{
	const std::string id = ParamString(request, "task_id", "");
	if (id.empty())
		return;
	std::unique_ptr<KYR::Task> task(ImportTaskMgr::taskGet(id.c_str()));
	if (!task) {
		VLOG_ERR("get task id[%s] failed", id.c_str());
		return;
	}
	const std::string folder = task->getStringProperty("qcf_folder", "");
	const std::string path = task->getStringProperty("qcf_path", "");
	// The path is empty until the export has succeeded, and stays so after a failed one.
	if (path.empty() || ::access(path.c_str(), F_OK) != 0)
		return;
	char name[4095] = "";
	// Without a name the archive is not sent: it and its task stay for another try.
	if (VEXOConfbkpExportFileNameGet(name, sizeof name) != 0) {
		VLOG_ERR("VEXOConfbkpExportFileNameGet() Failed.");
		WebApiFail(response, WEBAPI_BACKUP_ERR_FAILED);
		return;
	}
	// The download below writes the reply itself, so the framework's own output is turned off.
	response->SetEnableOutput(false);
	{
		VEXO::APIDownload download;
		download.SetHeader("content-disposition", std::string("attachment; filename=\"") + name + "\"");
		// With X-Sendfile the web server would read the file on its own, perhaps after the folder
		// is removed below.
		download.SetXSendFileDisabled();
		download.Output(path);
	}
	// The inner block has already destroyed the download object; closing stdout flushes what is
	// buffered and ends this process's output through it before the cleanup.
	std::fclose(stdout);
	VEXOLogSet1(VEXO_LOG_TYPE_BACKUP, VEXO_LOG_LEVEL_INFO, 0x12100041, "", "", "", "");
	// The archive lies in this folder, so it goes only after the output. With the task removed
	// too, an archive is sent once, and a repeated call with the same id finds no task.
	RemoveAll(folder.c_str());
	task->remove();
}
