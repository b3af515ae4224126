/*
 * Fetches an archive into a temporary place, by a command-line tool or by a transfer agent, and
 * hands its path to the import task manager, whose new task id goes back through qcfId.
 * QcfCacheEnum picks the way by the repository's transfer type. The image ways start their tool
 * through run_tool, and each way ends in task_from. The order matters: the temporary place must
 * outlive the creation of the task, which reads the archive by its path, and is removed only
 * afterwards.
 */
#include "qcf_cache.h"

#include <syslog.h>

#include <vector>

#include "backup/version.hpp"
#include "param.h"
#include "util.h"
#include "vexobackup/import_task.hpp"
#include "vexocore/diag.h"
#include "vexocore/proc.h"
#include "vexoos/debug_helper.hpp"

using VEXO::Backup::ImportTaskMgr;
using VEXO::Backup::Repository;

namespace {

const char kArchiveName[] = "tempConfig.qcf";

// One argument of a tool's command line; a secret one is logged as "<options>".
struct Arg {
	std::string text;
	bool secret = false;
};

// Runs the program (argv[0] is its path) and waits: its exit status, -1 when it did not end
// by itself. A failure logs the status and every argument.
int run_tool(const std::vector<Arg> &args, const char *file, int line)
{
	// The pointers lead into the texts of args, so args must stay alive and unchanged until the
	// call returns. The cast only meets the type of the parameter.
	std::vector<char *> argv;
	for (const Arg &a : args)
		argv.push_back(const_cast<char *>(a.text.c_str()));
	argv.push_back(nullptr);
	const int status = VLIBCExecv(argv[0], argv.data(), 1);
	if (status != 0) {
		VLOG_AS(LOG_ERR, file, line, "restore config failed, ret = [%d]", status);
		for (std::size_t i = 0; i < args.size(); ++i)
			VLOG_AS(LOG_ERR, file, line, "argv[%d]=[%s]", static_cast<int>(i),
				args[i].secret ? "<options>" : args[i].text.c_str());
	}
	return status;
}

// The restore task of the fetched archive. A create that fails but made a task removes it, so
// that no half-made task stays behind with its unpacked files.
bool task_from(const std::string &path, std::string &qcfId, int line)
{
	// A local id keeps qcfId untouched when the creation fails, and shows whether a task was made
	// before the failure.
	std::string id;
	if (ImportTaskMgr::taskCreate(path, id) >= 0) {
		qcfId = id;
		return true;
	}
	VLOG_AS(LOG_ERR, VEXO_SRC_FILE, line, "ImportTaskMgr::taskCreate() failed, szImportPath=[%s]", path.c_str());
	if (!id.empty())
		ImportTaskMgr::taskRemove(id);
	return false;
}

// The image tool writing the archive into a temporary folder: (folder, archive path) -> argv.
template <class MakeArgs>
bool image_tool_fetch(MakeArgs &&make_args, std::string &qcfId, WEBAPI_BACKUP_ERR &error)
{
	std::string folder;
	if (TmpFolderGet(folder, VEXO_SRC_FILE, __LINE__) != 0) {
		VLOG_ERR("TmpFolderGet() failed");
		return false;
	}
	// No separator is added here, so the folder text must itself end in one for the archive to lie
	// inside it.
	const std::string path = folder + kArchiveName;
	bool ok = false;
	const int status = run_tool(make_args(folder, path), VEXO_SRC_FILE, __LINE__);
	// Only the tool's own failure sets error. When the tool succeeds but task_from fails, the
	// value preset by the caller stands.
	if (status != 0)
		error = status == 2 ? WEBAPI_BACKUP_ERR_FETCH_STATUS_2 : WEBAPI_BACKUP_ERR_FAILED;
	else
		ok = task_from(path, qcfId, __LINE__);
	RemoveAll(folder.c_str());
	return ok;
}

} // namespace

bool QcfCacheEnum(const VEXO::Backup::Task &task, Repository &repository, const std::string &targetId,
		  const std::string &versionId, std::string &qcfId, WEBAPI_BACKUP_ERR &error)
{
	if (!qcfId.empty())
		return true;
	const std::string trans = repository.getTransferType();
	if (trans == Repository::SZV_TRANS_IMAGE_LOCAL || trans == Repository::SZV_TRANS_IMAGE_REMOTE)
		return MultiVersionQcfCacheEnum(task, repository, targetId, versionId, qcfId, error);
	return SingleVersionQcfCacheEnum(task, repository, targetId, versionId, qcfId);
}

bool MultiVersionQcfCacheEnum(const VEXO::Backup::Task &, Repository &repository, const std::string &targetId,
			      const std::string &versionId, std::string &qcfId, WEBAPI_BACKUP_ERR &error)
{
	// Set before the options are written as JSON, so that the text given to the tools carries the
	// target. The change stays in the caller's repository object.
	repository.setOption("target_id", targetId);
	const std::string options = repository.getOptions().optToJsonString();
	const std::string trans = repository.getTransferType();
	const bool cloud = repository.getTargetType() == Repository::SZV_TARGET_CLOUD;
	std::string volume;
	// A cloud target needs no volume. For the others a missing one ends the fetch, even on the
	// remote way, whose command line does not use it.
	if (!cloud) {
		Json::Value value;
		if (!repository.getOptions().optGet(Repository::SZK_REMOTE_VOLUME, value)) {
			VLOG_ERR("no remote volume in the options of repository [%d]", repository.getId());
			return false;
		}
		volume = JsonString(value);
	}
	// Tested before the cloud case, so a cloud target with the remote image transfer type also
	// goes to this tool.
	if (trans == Repository::SZV_TRANS_IMAGE_REMOTE)
		return image_tool_fetch(
			[&](const std::string &folder, const std::string &) {
				std::vector<Arg> args = {{"/usr/vexo/bin/img_backup"}, {"-w"}, {"overwrite"}, {"-K"},
							 {options, true}, {"-c"}, {kArchiveName}, {"-d"}, {folder},
							 {"-v"}, {versionId}};
				std::string debug;
				if (Protocol::DebugHelper::DebugEnable(debug))
					args.push_back({debug});
				return args;
			},
			qcfId, error);
	// This way has no access to error, so a failure leaves the caller's preset code.
	if (cloud)
		return version_cloud_config_download(repository, targetId, versionId, qcfId) == 0;
	if (trans == Repository::SZV_TRANS_IMAGE_LOCAL)
		return image_tool_fetch(
			[&](const std::string &, const std::string &path) {
				return std::vector<Arg>{{"/usr/vexo/bin/vexoimgbkp"}, {"--restore-config"}, {"--repo-volume"},
							{volume}, {"-t"}, {targetId}, {"-v"}, {versionId},
							{"--config-path"}, {path}};
			},
			qcfId, error);
	return false;
}

int version_cloud_config_download(Repository &repository, const std::string &targetId, const std::string &versionId,
				  std::string &qcfId)
{
	std::string folder;
	if (TmpFolderGet(folder, VEXO_SRC_FILE, __LINE__) != 0) {
		VLOG_ERR("tmp_folder_get() failed");
		return -1;
	}
	const std::string path = folder + kArchiveName;
	const std::vector<Arg> args = {{"/usr/vexo/bin/vexobkpmv"},
				       {"restoreCfg"},
				       {repository.getOptions().optToJsonString(), true},
				       {targetId},
				       {versionId},
				       {path}};
	int rc = -1;
	if (run_tool(args, VEXO_SRC_FILE, __LINE__) == 0 && task_from(path, qcfId, __LINE__))
		rc = 0;
	RemoveAll(folder.c_str());
	return rc;
}

bool SingleVersionQcfCacheEnum(const VEXO::Backup::Task &task, Repository &repository, const std::string &targetId,
			       const std::string &versionId, std::string &qcfId)
{
	const auto agent = VEXO::Backup::TransferAgent::factory(repository);
	if (!agent) {
		VLOG_ERR("no transfer agent for repository [%d]", repository.getId());
		return false;
	}
	// The ids name a file of the destination: each must be one path component.
	if (!IsSafeName(targetId) || !IsSafeName(versionId)) {
		VLOG_ERR("invalid target [%s] or version [%s]", targetId.c_str(), versionId.c_str());
		return false;
	}
	// Lives until the function returns, so the file is still there while task_from reads it.
	const VEXO::Backup::ScopedTempFile temp("", true);
	if (temp.getPath().empty())
		return false;
	// Target "t1" and version "v7" give "t1/@app/v7".
	const std::string remote = targetId + "/@app/" + versionId;
	agent->setTaskOptions(task);
	if (!agent->isFileExist(remote) || !agent->downloadFile(remote, temp.getPath()))
		return false;
	return task_from(temp.getPath(), qcfId, __LINE__);
}
