// The shared folders held by a backup version, each with the result of checking whether it can
// be restored on this system. The version's configuration archive becomes a configuration
// restore task ("qcf_id") on the way, which stays for the configuration restore handlers.
#include <algorithm>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "backup/repository.hpp"
#include "backup/task.hpp"
#include "backup/transfer.hpp"
#include "backup/version.hpp"
#include "error.h"
#include "handlers.h"
#include "param.h"
#include "qcf_cache.h"
#include "util.h"
#include "vexobackup/import_task.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/szlist.h"

using VEXO::Backup::FileInfo;
using VEXO::Backup::ImportTaskMgr;
using VEXO::Backup::Repository;
using VEXO::Backup::Task;

namespace {

// A request ends with one list of share names and one list of check results that are matched by
// position. The handler first collects the names from the target, by a directory listing or by
// asking the version manager, and sorts them. It then has QcfCacheEnum settle the restore task id,
// and passes the names with that id to taskShareCheck. The order of names must stay as it is after
// the sort, or a result would be shown beside the wrong share. A failed step answers an error and
// sends no partial list.
constexpr int kListSize = 1024;

struct ListFree {
	void operator()(VLIBSZLIST *l) const { VLIBCSzListFree(l); }
};

// Folders of the target's top that hold no shared folder.
bool share_folder(const FileInfo &entry)
{
	// The match is exact, so a top folder such as "@tmp2" would still count as a share.
	const std::string &name = entry.getRelativePath();
	return entry.isDir() && name != "@app" && name != "@tmp" && name != "@eaDir";
}

// A single-version target: its top folders. 0, or the code to answer.
int SingleVersionRcvrDataEnum(const Task &task, const Repository &repository, const std::string &targetId,
			      std::vector<std::string> &names)
{
	const auto agent = VEXO::Backup::TransferAgent::factory(repository);
	if (!agent) {
		VLOG_ERR("Failed to create ta.");
		return WEBAPI_BACKUP_ERR_BAD_PARAM;
	}
	if (!agent->setTargetId(targetId)) {
		VLOG_ERR("Failed to setTargetId.");
		return WEBAPI_BACKUP_ERR_FAILED;
	}
	if (!agent->setTaskOptions(task)) {
		VLOG_ERR("Failed to setTransferOption.");
		return WEBAPI_BACKUP_ERR_FAILED;
	}
	std::list<FileInfo> entries;
	// The empty path asks for the target's top level. The target id and the task options are set
	// before this call, and a failure of either ends the function before anything is listed.
	if (!agent->listDir("", entries)) {
		VLOG_ERR("Failed to list remote dir.");
		return WEBAPI_BACKUP_ERR_FAILED;
	}
	for (const FileInfo &entry : entries)
		if (share_folder(entry))
			names.push_back(entry.getRelativePath());
	return 0;
}

// A multi-version target: the shared folders the version holds. 0, or the code to answer.
int MultiVersionBkpRcvrDataEnum(const Repository &repository, const std::string &targetId,
				const std::string &versionId, std::vector<std::string> &names)
{
	const auto manager = VEXO::Backup::VersionManager::factory(repository, targetId);
	std::list<std::string> shares;
	if (!manager || !manager->isReady() || !manager->listShare(versionId, shares))
		return WEBAPI_BACKUP_ERR_FAILED;
	// This replaces what names held, while the single-version route appends; the handler gives
	// both an empty vector. A vector is needed because std::sort and the indexing further down
	// want random access.
	names.assign(shares.begin(), shares.end());
	return 0;
}

} // namespace

WEBAPI_DEFINE_HANDLER(ShareRestoreList_v1)
{
	Task task;
	Repository repository;
	if (!WebApiLoadTaskAndRepository(task, repository, request, response, VEXO_SRC_FILE, __LINE__))
		return;
	const std::string targetId = task.getTargetId();
	std::string qcfId = ParamString(request, "qcf_id", "");
	const std::string versionId = request->HasParam("version_id") ? ParamString(request, "version_id", "") : "";
	// a given restore task's id names its records
	if (!qcfId.empty() && !IsSafeName(qcfId)) {
		response->SetError(WEBAPI_BACKUP_ERR_FAILED, Json::Value());
		return;
	}

	std::vector<std::string> names;
	const std::string targetType = repository.getTargetType(), transfer = repository.getTransferType();
	// The target type is tested first, so the transfer type counts only for other targets. A
	// repository that fits neither branch leaves names empty and goes on, to end in an empty
	// share_info_list if the later steps succeed.
	if (targetType == Repository::SZV_TARGET_SHARE || targetType == Repository::SZV_TARGET_CLOUD) {
		if (const int code = SingleVersionRcvrDataEnum(task, repository, targetId, names)) {
			VLOG_ERR("SingleVersionRcvrDataEnum fail");
			response->SetError(code, Json::Value());
			return;
		}
	} else if (transfer == Repository::SZV_TRANS_IMAGE_LOCAL || transfer == Repository::SZV_TRANS_IMAGE_REMOTE) {
		if (const int code = MultiVersionBkpRcvrDataEnum(repository, targetId, versionId, names)) {
			VLOG_ERR(" MultiVersionBkpRcvrDataEnumfail");
			response->SetError(code, Json::Value());
			return;
		}
	}
	std::sort(names.begin(), names.end());

	// This is the code answered if QcfCacheEnum fails without setting one of its own.
	WEBAPI_BACKUP_ERR error = WEBAPI_BACKUP_ERR_FAILED;
	if (!QcfCacheEnum(task, repository, targetId, versionId, qcfId, error)) {
		response->SetError(error, Json::Value());
		return;
	}

	std::unique_ptr<VLIBSZLIST, ListFree> shares(VLIBCSzListAlloc(kListSize));
	// The second list is tried only when the first was made, so one test afterwards covers both.
	std::unique_ptr<VLIBSZLIST, ListFree> results(shares ? VLIBCSzListAlloc(kListSize) : nullptr);
	if (!shares || !results) {
		VLOG_ERR("VLIBCSzListAlloc() failed. vexoerr=" VERR_FMT, VERR_ARGS);
		response->SetError(WEBAPI_BACKUP_ERR_FAILED, Json::Value());
		return;
	}
	for (const std::string &name : names) {
		// The push takes the address of the pointer and may change it, so ownership is given up
		// first and whatever pointer comes back is taken again. The reset stands before the test
		// of pushed so that the list is freed on the error path too.
		VLIBSZLIST *raw = shares.release();
		const int pushed = VLIBCSzListPush(&raw, name.c_str());
		shares.reset(raw);
		if (pushed < 0) {
			VLOG_ERR("Failed to VLIBCSzListPush [%s]", name.c_str());
			response->SetError(WEBAPI_BACKUP_ERR_FAILED, Json::Value());
			return;
		}
	}
	VLIBSZLIST *raw = results.release();
	const int checked = ImportTaskMgr::taskShareCheck(qcfId, shares.get(), &raw);
	results.reset(raw);
	if (checked < 0) {
		VLOG_ERR("ImportTaskMgr::taskShareCheck() failed, szId=[%s]", qcfId.c_str());
		response->SetError(WEBAPI_BACKUP_ERR_FAILED, Json::Value());
		return;
	}
	Json::Value out;
	out["share_info_list"] = Json::Value(Json::arrayValue);
	for (std::size_t i = 0; i < names.size(); ++i) {
		Json::Value item;
		item["name"] = names[i];
		// There may be fewer results than names: with three names and two results, the third share
		// gets an empty conflict. A null entry is also turned into an empty text.
		const char *word = static_cast<int>(i) < results->nItem ? VLIBCSzListGet(results.get(), static_cast<int>(i)) : nullptr;
		item["conflict"] = word ? word : "";
		out["share_info_list"].append(item);
	}
	out["qcf_id"] = qcfId;
	response->SetSuccess(out);
}
