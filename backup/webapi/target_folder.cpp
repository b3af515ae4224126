// The folders (and files) inside a backup target on its destination.
#include <list>
#include <string>

#include <json/value.h>

#include "backup/repository.hpp"
#include "backup/task.hpp"
#include "backup/transfer.hpp"
#include "backup/version.hpp"
#include "error.h"
#include "handlers.h"
#include "param.h"
#include "util.h"
#include "vexocore/diag.h"

using VEXO::Backup::FileInfo;
using VEXO::Backup::Repository;
using VEXO::Backup::Task;
using VEXO::Backup::TransferAgent;

// Each refusal sets an error and returns before the next step, because the agent needs a loaded
// repository and the listing needs an agent that already has the task's options.
WEBAPI_DEFINE_HANDLER(TargetFolderList_v1)
{
	Task task;
	Repository repository;
	if (!WebApiLoadTaskAndRepository(task, repository, request, response, VEXO_SRC_FILE, __LINE__))
		return;
	const auto agent = TransferAgent::factory(repository);
	if (!agent || !agent->isValid()) {
		VLOG_ERR("invalid ta");
		response->SetError(WEBAPI_BACKUP_ERR_BAD_PARAM, Json::Value());
		return;
	}
	if (!agent->setTaskOptions(task)) {
		VLOG_ERR("set transfer option failed");
		response->SetError(WEBAPI_BACKUP_ERR_BAD_PARAM, Json::Value());
		return;
	}
	if (task.getTargetId().empty()) {
		VLOG_ERR("empty target id");
		response->SetError(WEBAPI_BACKUP_ERR_BAD_PARAM, Json::Value());
		return;
	}
	// the node becomes part of a path on the destination
	const std::string node = ParamString(request, "node", "");
	std::list<FileInfo> entries;
	// The path check runs first, so a refused node never reaches listDir. A refused node and a
	// failed listing answer with the same code, and a request without a node checks and lists the
	// empty string.
	if (!IsSafeRelPath(node) || !agent->listDir(node, entries)) {
		VLOG_ERR("list dir failed");
		response->SetError(WEBAPI_BACKUP_ERR_FAILED, Json::Value());
		return;
	}
	Json::Value out(Json::arrayValue);
	for (const FileInfo &entry : entries) {
		Json::Value item;
		// For node "photos" and entry "a.jpg", the name is "a.jpg" while the path is joined from
		// both, so it still includes the listed node.
		item["path"] = VEXO::Backup::Path::join(node, entry.getRelativePath());
		item["name"] = entry.getRelativePath();
		item["type"] = entry.isDir() ? "dir" : "file";
		out.append(item);
	}
	response->SetSuccess(out);
}
