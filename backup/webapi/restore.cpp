// "VEXO.Backup.Restore" "restore": a data restore of a backup version in one forked worker. For
// an image repository the worker runs the restore itself stage by stage (configuration, shared
// folders, applications); for any other the worker becomes the backup engine of the
// repository's kind. The request answers with the worker's pid at once.
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <exception>
#include <string>
#include <vector>

#include "backup/progress.hpp"
#include "backup/repository.hpp"
#include "backup/restore.hpp"
#include "backup/task.hpp"
#include "error.h"
#include "handlers.h"
#include "param.h"
#include "restore_image.h"
#include "restore_tools.h"
#include "util.h"
#include "vexobackup/import_task.hpp"
#include "vexocore/diag.h"
#include "vexocore/proc.h"

using VEXO::Backup::Repository;
using VEXO::Backup::RestoreProgress;
using VEXO::Backup::Task;

namespace {

constexpr int kErrRestoring = 4435;
constexpr int kErrInstallLock = 4496;

// The array parameter, or an empty array for any other kind.
Json::Value array_param(const VEXO::APIRequest *request, const char *name)
{
	const Json::Value v = request->GetParam(name, Json::Value(Json::arrayValue));
	return v.isArray() ? v : Json::Value(Json::arrayValue);
}

// Every share_list entry is a text that names no parent folder and holds no NUL.
bool shares_safe(const Json::Value &shares)
{
	for (const Json::Value &entry : shares)
		if (!entry.isString() || !IsSafeRelPath(entry.asString()))
			return false;
	return true;
}

// The engine's command line for a repository of no image kind; false when there is no program.
bool engine_argv(const RestoreRequest &r, const Task &task, std::vector<std::string> &argv)
{
	const std::string transfer = r.repository.getTransferType();
	std::string program;
	if (r.repository.getTargetType() == Repository::SZV_TARGET_CLOUD) {
		if (!VEXO::Backup::getAddonBinary(transfer, program) || program.empty()) {
			VLOG_ERR("Failed to get binary path. [%s]", transfer.c_str());
			return false;
		}
	} else if (transfer == Repository::SZV_TRANS_LOCAL) {
		program = "/usr/vexo/bin/vexolocalbkp";
	} else if (transfer == Repository::SZV_TRANS_RSYNC || transfer == Repository::SZV_TRANS_RSYNC_Cairnbox) {
		program = "/usr/vexo/bin/vexonetbkp";
	}
	argv = {program, "--restore"};
	if (r.taskId > 0) {
		argv.insert(argv.end(), {"--task_id", IntToStr(r.taskId)});
	} else {
		if (r.repository.isValid())
			argv.insert(argv.end(), {"--repository", r.repository.getOptions().optToJsonString()});
		argv.insert(argv.end(), {"--task", task.getOptions().optToJsonString()});
		if (!r.targetId.empty())
			argv.insert(argv.end(), {"--target_id", r.targetId});
	}
	if (!r.qcfId.empty())
		argv.insert(argv.end(), {"--config_id", r.qcfId});
	const std::pair<const char *, const Json::Value *> lists[] = {
		{"--share_list", &r.shares}, {"--config_list", &r.configs}, {"--app_list", &r.apps}, {"--option", &r.option}};
	for (const auto &[flag, value] : lists)
		if (!value->empty())
			argv.insert(argv.end(), {flag, JsonCompact(*value)});
	return true;
}

// The worker of an engine restore: becomes the engine, or ends when there is none.
void exec_engine(const RestoreRequest &r, const Task &task)
{
	std::vector<std::string> argv;
	if (!engine_argv(r, task, argv))
		return;
	std::vector<char *> args;
	for (std::string &a : argv)
		args.push_back(a.data());
	args.push_back(nullptr);
	::execv(argv[0].c_str(), args.data());
	VLOG_ERR("execv(%s) failed, err=[%d/%m]", argv[0].c_str(), errno);
}

// Frees the application install lock when the handler's body is left by an exception, in the
// process that took it: a worker's lock is the engine's.
class InstallLockOnEscape {
public:
	InstallLockOnEscape() = default;
	InstallLockOnEscape(const InstallLockOnEscape &) = delete;
	InstallLockOnEscape &operator=(const InstallLockOnEscape &) = delete;
	~InstallLockOnEscape()
	{
		if (std::uncaught_exceptions() > escaping_ && ::getpid() == self_)
			VEXO::Backup::VEXOAppBkpInstallExUnLock();
	}

private:
	const pid_t self_ = ::getpid();
	const int escaping_ = std::uncaught_exceptions();
};

} // namespace

// An escape from the body (no memory) leaves the install lock free; the entry answers 4401.
WEBAPI_DEFINE_HANDLER(Restore_v2, .refuses_demo = true)
{
	const InstallLockOnEscape unlock;
	RestoreRequest r;
	r.shares = array_param(request, "share_list");
	if (!shares_safe(r.shares)) {
		response->SetError(WEBAPI_BACKUP_ERR_BAD_PARAM, Json::Value());
		return;
	}
	// Taken before the busy check, so that of restores asked for at the same moment one goes
	// on; the worker keeps it until the restore ends.
	VEXO::Backup::RestoreLock lock;
	const int locked = lock.take();
	if (locked <= 0) {
		response->SetError(locked == 0 ? kErrRestoring : WEBAPI_BACKUP_ERR_FAILED, Json::Value());
		return;
	}
	if (RestoreProgress::isRestoring()) {
		response->SetError(kErrRestoring, Json::Value());
		return;
	}
	char program[] = "/usr/vexo/bin/vexobackup", cancel[] = "--cancel-backup";
	char *const argv[] = {program, cancel, nullptr};
	if (VLIBCExecv(program, argv, 1) != 0) {
		response->SetError(WEBAPI_BACKUP_ERR_FAILED, Json::Value());
		return;
	}
	Task task;
	if (!LoadTaskAndRepositoryByRequest(task, r.repository, request, response)) {
		response->SetError(WEBAPI_BACKUP_ERR_BAD_PARAM, Json::Value());
		return;
	}
	r.taskId = task.getId() > 0 ? task.getId() : -1;
	r.targetId = task.getTargetId();
	r.versionId = ParamString(request, "version_id", "");
	r.qcfId = ParamString(request, "qcf_id", "");
	r.configs = array_param(request, "config_list");
	r.apps = array_param(request, "app_list");
	const Json::Value option = request->GetParam("option", Json::Value(Json::objectValue));
	if (option.isObject())
		r.option = option;
	r.user = request->GetLoginUserName();
	r.language = request->GetUILanguage();
	r.option["loginUser"] = r.user;
	r.option["language"] = r.language;
	r.conflict = JsonString(r.option.get("conflict", ""));
	if (!r.apps.empty() && !VEXO::Backup::VEXOAppBkpInstallExLock()) {
		response->SetError(kErrInstallLock, Json::Value());
		return;
	}
	const std::string transfer = r.repository.getTransferType();
	if (transfer == Repository::SZV_TRANS_IMAGE_LOCAL || transfer == Repository::SZV_TRANS_IMAGE_REMOTE) {
		// every answer before the fork leaves the lock free
		if (!RestoreImageVersion(r, response))
			VEXO::Backup::VEXOAppBkpInstallExUnLock();
		return;
	}
	const pid_t pid = VLIBCProcFork();
	if (pid < 0) {
		VEXO::Backup::VEXOAppBkpInstallExUnLock();
		response->SetError(WEBAPI_BACKUP_ERR_FAILED, Json::Value());
		return;
	}
	if (pid > 0) {
		VEXO::Backup::VEXOAppBkpInstallLockForget();
		RestoreStartedAnswer(response, pid, r.taskId);
		return;
	}
	// The engine this worker becomes runs the restore, so it holds the lock.
	if (!lock.keep_on_exec())
		VLOG_ERR("restore lock not kept for the engine, err=[%d/%m]", errno);
	exec_engine(r, task);
}
