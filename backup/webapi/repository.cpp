// "VEXO.Backup.Repository" and "VEXO.Backup.Repository.PrivilegedUser": listing, describing,
// finding, creating, editing and deleting backup destinations, the rights of a user on one and
// the users and groups that hold a privilege on it.
#include <syslog.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "backup/progress.hpp"
#include "backup/repository.hpp"
#include "backup/target.hpp"
#include "error.h"
#include "handlers.h"
#include "param.h"
#include "manager_common.h"
#include "task_info.h"
#include "util.h"
#include "vexocore/diag.h"
#include "vexocore/info.h"
#include "vexosdk/share.h"
#include "vexosdk/volume.h"

using VEXO::Backup::BackupProgress;
using VEXO::Backup::BasicCache;
using VEXO::Backup::LocalCache;
using VEXO::Backup::Repository;
using VEXO::Backup::Task;
using VEXO::Backup::TargetInfo;
using VEXO::Backup::TargetManager;
using VEXO::Backup::UserInfo;

namespace {

// The repository of "repo_id"; false once it answered 4400 (an id below 1) or 4401.
bool LoadRepositoryById(Repository &repository, const VEXO::APIRequest *request, VEXO::APIResponse *response)
{
	// An absent id reads as -1 and one of the wrong kind as 0, so both fall under the same test
	// and answer 4400 before anything is loaded.
	const int id = ParamInt(request, "repo_id", -1);
	if (id < 1) {
		WebApiFail(response, WEBAPI_BACKUP_ERR_BAD_PARAM);
		return false;
	}
	if (!repository.load(id)) {
		WebApiFail(response, WEBAPI_BACKUP_ERR_FAILED);
		return false;
	}
	return true;
}

// "local_volume": the mount point of the volume that holds the destination, when it has one.
void add_local_volume(TargetManager &manager, Json::Value &out)
{
	// A destination without a volume path and a failed lookup both just leave the member out; the
	// caller goes on with its answer.
	const std::string path = manager.getVolumePath();
	if (path.empty())
		return;
	VEXOMOUNTVOLINFO info{};
	if (VEXOMountVolInfoGet(path.c_str(), &info) < 0) {
		VLOG_ERR("volume get failed " VERR_FMT, VERR_ARGS);
		return;
	}
	out["local_volume"] = info.mountPoint;
}

// Byte-wise, a prefix counting as the smaller.
bool text_less(const std::string &a, const std::string &b)
{
	return a.compare(b) < 0;
}

// Stable, greatest key first; then reversed for "desc".
void sort_repositories(std::list<Repository> &list, const std::string &by, const std::string &direction)
{
	// Ids 1, 3, 2 become 3, 2, 1, and "desc" then turns them into 1, 2, 3. Entries with equal keys
	// keep their listing order, or its reverse after "desc". An unknown key leaves the list as it
	// came, though "desc" still reverses it.
	if (by == "id")
		list.sort([](const Repository &a, const Repository &b) { return a.getId() > b.getId(); });
	else if (by == "type")
		list.sort([](const Repository &a, const Repository &b) {
			return text_less(b.getTransferType(), a.getTransferType());
		});
	else if (by == "name")
		list.sort([](const Repository &a, const Repository &b) { return text_less(b.getName(), a.getName()); });
	if (direction == "desc")
		list.reverse();
}


} // namespace

WEBAPI_DEFINE_HANDLER(RepoList_v1)
{
	const bool wantVolume = JsonArrayHas(request->GetParam("additional", Json::Value()), "local_volume");
	std::list<int> ids;
	if (!Repository::listId(ids))
		return WebApiFail(response, WEBAPI_BACKUP_ERR_FAILED);
	std::list<Repository> kept;
	for (int id : ids) {
		Repository r;
		// A repository that does not load or has no target type is dropped, so that one such entry
		// does not fail the whole listing.
		if (r.load(id) && !r.getTargetType().empty())
			kept.push_back(r);
	}
	sort_repositories(kept, ParamString(request, "sort_by", "id"), ParamString(request, "sort_direction", "desc"));
	Json::Value result(Json::objectValue);
	// The assignment yields the stored member, so list writes straight into result. jsoncpp keeps
	// members in a map, so adding "total" and "offset" later leaves this reference valid.
	Json::Value &list = result["repo_list"] = Json::Value(Json::arrayValue);
	for (const Repository &r : kept) {
		const std::shared_ptr<TargetManager> manager = TargetManager::factory(r);
		Json::Value entry;
		if (!manager || !manager->getRepositoryInfo(r, entry))
			continue;
		if (wantVolume)
			add_local_volume(*manager, entry);
		list.append(entry);
	}
	result["total"] = static_cast<Json::UInt>(kept.size());
	result["offset"] = static_cast<Json::UInt>(ParamUInt(request, "offset", 0) + kept.size());
	response->SetSuccess(result);
}

WEBAPI_DEFINE_HANDLER(RepoDelete_v1, .required = {"repo_id_list"}, .refuses_demo = true)
{
	// An object's member values would read as ids too: only an array names repositories.
	const Json::Value ids = request->GetParam("repo_id_list", Json::Value());
	if (!ids.isArray())
		return WebApiFail(response, WEBAPI_BACKUP_ERR_BAD_PARAM);
	const bool removeData = ParamBool(request, "remove_repo_data", false);
	// Each repository is finished before the next is begun: an error at a later id ends the
	// request with the earlier ones already deleted.
	for (const Json::Value &v : ids) {
		// A member of the wrong kind reads as 0, which is not skipped like a negative number but
		// goes on to load().
		const int id = JsonInt(v);
		if (id < 0)
			continue;
		Repository repository;
		if (!repository.load(id))
			return WebApiFail(response, WEBAPI_BACKUP_ERR_FAILED);
		std::list<Task> tasks;
		// The repository's tasks are tested before the first of them is removed, so a busy one
		// stops the deletion while they are still untouched. A task list that cannot be read
		// counts as busy, since nothing then shows that the tasks are idle.
		bool listed = Task::list(tasks);
		std::string busy;
		bool isBusy = !listed;
		for (const Task &t : tasks)
			if (listed && t.getRepositoryId() == id && IsTaskBusy(t.getId(), busy)) {
				isBusy = true;
				break;
			}
		if (isBusy) {
			VLOG_ERR("delete tasks in repo fail");
			// The word left by IsTaskBusy picks the code: "restore" gives 4421 and "backup" 4420.
			// Another word, or the empty one after a failed listing, gives
			// WEBAPI_BACKUP_ERR_FETCH_STATUS_2.
			return WebApiFail(response, busy == "restore" ? 4421 : busy == "backup" ? 4420 : WEBAPI_BACKUP_ERR_FETCH_STATUS_2);
		}
		for (const Task &listedTask : tasks) {
			if (listedTask.getRepositoryId() != id)
				continue;
			Task task;
			if (!task.load(listedTask.getId())) {
				VLOG_ERR("load task id %d fail", listedTask.getId());
				continue;
			}
			// The log entry and the clearing of last result, progress file and cache follow only a
			// removal that succeeded. They work from the object loaded above, as the stored task
			// is gone by then.
			if (task.remove()) {
				VEXO::Backup::writeLogTaskDelete(task);
				BackupProgress::removeLastBackupResult(task.getId());
				BackupProgress::removeProgressFile(task.getId());
				LocalCache::deleteTaskCache(task);
			} else {
				VLOG_ERR("task: %s delete delete fail", task.getName().c_str());
			}
		}
		int error = 0;
		if (!VEXO::Backup::RepoRemove(id, error, removeData))
			return WebApiFail(response, WebApiErrGet(error, WEBAPI_BACKUP_ERR_FAILED));
		// The object loaded before the removal supplies the log entry, which could not be read
		// from storage any more.
		VEXO::Backup::writeLogRepositoryDelete(repository);
		BasicCache::removeCache(id);
	}
	response->SetSuccess(Json::Value());
}

WEBAPI_DEFINE_HANDLER(RepositoryCreate_v1, .required = {"transfer_type", "target_type"}, .refuses_demo = true)
{
	Repository repository;
	repository.setName(ParamString(request, "name", ""));
	bool changed = false;
	if (!SetRepositoryByRequest(repository, request, changed, true))
		return WebApiFail(response, WEBAPI_BACKUP_ERR_FAILED);
	std::list<int> ids;
	if (Repository::listId(ids)) {
		// The manager stands for the new destination and compares itself with the existing ones.
		// It is made only once an existing repository has the same target type and transfer type,
		// and is then kept for the rest of the loop. A match answers 4495 before anything is
		// created.
		std::shared_ptr<TargetManager> manager;
		for (int id : ids) {
			Repository existing;
			if (!existing.load(id) || existing.getTargetType() != repository.getTargetType() ||
			    existing.getTransferType() != repository.getTransferType())
				continue;
			if (!manager)
				manager = TargetManager::factory(repository);
			if (manager && manager->isSameRepository(existing))
				return WebApiFail(response, 4495);
		}
	}
	int error = 0;
	if (!VEXO::Backup::RepoCreate(repository, request->GetLoginUID(), error))
		return WebApiFail(response, WebApiErrGet(error, WEBAPI_BACKUP_ERR_FAILED));
	VEXO::Backup::writeLogRepositoryCreate(repository);
	Json::Value result(Json::objectValue);
	result["repo_id"] = repository.getId();
	response->SetSuccess(result);
}

WEBAPI_DEFINE_HANDLER(RepositorySet_v1, .required = {"repo_id"}, .refuses_demo = true)
{
	Repository repository;
	if (!LoadRepositoryById(repository, request, response))
		return;
	bool changed = false;
	bool renamed = false;
	Repository before;
	if (request->HasParam("name")) {
		changed = true;
		// Copied before setName, so that the log of a rename has the old state beside the new one.
		// Sending the present name again still counts as a change and leads to a save, but not to
		// a log entry.
		before = repository;
		const std::string name = ParamString(request, "name", "");
		if (name != repository.getName()) {
			renamed = true;
			repository.setName(name);
		}
	}
	bool settingsChanged = false;
	if (!SetRepositoryByRequest(repository, request, settingsChanged, false))
		return WebApiFail(response, 4453);
	changed = changed || settingsChanged;
	Task task;
	std::string errors;
	// The check stands before save(), so settings whose destination fails it are not stored. It
	// runs even when the request changes nothing, and its code then becomes the answer.
	if (const int code = CheckDestStatus(repository, task, errors)) {
		Json::Value data;
		// The error text goes out only with this one code; for the others the data stays null.
		if (code == WEBAPI_BACKUP_ERR_DEST_UNREACHABLE && !errors.empty()) {
			data = Json::Value(Json::objectValue);
			data["errorlist"] = errors;
		}
		response->SetError(code, data);
		return;
	}
	if (changed && !repository.save())
		return WebApiFail(response, WEBAPI_BACKUP_ERR_FAILED);
	if (renamed)
		VEXO::Backup::writeLogRepositoryEdit(before, repository);
	Json::Value result(Json::objectValue);
	result["repo_id"] = repository.getId();
	response->SetSuccess(result);
}

namespace {

// "support_auto_unmount": a local share destination on a USB or eSATA volume, not on a USB
// station.
bool auto_unmount(const Repository &repository)
{
	if (VLIBCIsPlugarium() == 1 || repository.getTargetType() != Repository::SZV_TARGET_SHARE ||
	    repository.getTransferType() != Repository::SZV_TRANS_LOCAL)
		return false;
	const std::string name = repository.getOptions().optString(Repository::SZK_REMOTE_SHARE);
	VEXOSHARE *share = nullptr;
	if (name.empty() || VEXOShareGet(name.c_str(), &share) < 0 || !share)
		return false;
	// Copied out because share must not be used after VEXOShareFree. A null path becomes an empty
	// text, as std::string cannot be made from a null pointer.
	const std::string path = share->path ? share->path : "";
	VEXOShareFree(share);
	VOLUME_PATH_INFO_EX info{};
	if (VolumePathParseEx(path.c_str(), &info) < 0) {
		VLOG_ERR("Failed to get vol info. [%s]", path.c_str());
		return false;
	}
	return info.location == VEXO_VOL_LOC_USB || info.location == VEXO_VOL_LOC_SATA;
}

// "target_list" of get; 0, or the code to answer. A manager that cannot be made or readied has
// no error of its own to tell: the code is the one the connection check gave.
int target_list(const Repository &repository, int statusCode, Json::Value &out)
{
	out = Json::Value(Json::arrayValue);
	const std::shared_ptr<TargetManager> manager = TargetManager::factory(repository);
	if (!manager || !manager->init())
		return WebApiErrGet(statusCode, WEBAPI_BACKUP_ERR_FAILED);
	std::list<TargetInfo> targets;
	// From here on the manager has been readied, so its own error is answered instead of the
	// earlier connection code.
	if (!manager->listTarget(targets))
		return WebApiErrGet(manager->getError(), WEBAPI_BACKUP_ERR_FAILED);
	for (const TargetInfo &t : targets) {
		Json::Value e(Json::objectValue);
		e["target_id"] = t.getId();
		e["support_remove"] = t.getSupportRemove();
		e["support_multi_version"] = t.getSupportMultiVersion();
		e["support_relink"] = t.getSupportRelink();
		e["support_edit"] = t.getSupportEdit();
		e["enable_edit"] = t.getEnableEdit();
		e["support_property"] = t.getSupportProperty();
		e["owner_name"] = t.getOwnerName();
		// A target without a link key is looked up with an empty one, so getLinkKey() is called
		// only where there is a key.
		const std::list<std::string> names =
			GetTaskNameByTarget(repository.getId(), t.getId(), t.hasLinkKey() ? t.getLinkKey() : "");
		std::string taskName, hostName;
		// Names found by GetTaskNameByTarget come first and are shown with "LOCAL HOST". Only when
		// there are none does the name held by the target itself count, together with its source
		// host. With neither, both texts stay empty.
		if (!names.empty()) {
			ListToString(names, taskName);
			hostName = "LOCAL HOST";
		} else if (!t.getTaskName().empty()) {
			taskName = t.getTaskName();
			hostName = t.getSourceHostName();
		}
		e["task_name"] = taskName;
		e["host_name"] = hostName;
		out.append(e);
	}
	return 0;
}

} // namespace

WEBAPI_DEFINE_HANDLER(RepositoryGet_v1)
{
	Repository repository;
	if (request->HasParam("repo_id")) {
		if (!LoadRepositoryById(repository, request, response))
			return WebApiFail(response, WEBAPI_BACKUP_ERR_FAILED);
	} else {
		// Without an id the parameters themselves describe the destination. It is examined but not
		// saved, so a place can be tried before a repository exists for it.
		bool changed = false;
		if (!SetRepositoryByRequest(repository, request, changed, true))
			return WebApiFail(response, WEBAPI_BACKUP_ERR_BAD_PARAM);
	}
	const std::shared_ptr<TargetManager> manager = TargetManager::factory(repository);
	Json::Value result;
	if (!manager || !manager->getRepositoryInfo(repository, result) || !result.isObject())
		return WebApiFail(response, WEBAPI_BACKUP_ERR_FAILED);
	const Json::Value additional = request->GetParam("additional", Json::Value());
	const auto has = [&](const char *word) { return JsonArrayHas(additional, word); };
	// Returns before the connection is checked, so such an answer has no "deststatus" or
	// "desterror" set here, and the other words of "additional" have no effect.
	if (has("skip_status"))
		return response->SetSuccess(result);
	result["deststatus"] = "offline";
	result["desterror"] = 0;
	// The member comes from getRepositoryInfo. The task with transfer encryption must be handed
	// over before getConnectStatus, so that the manager has it when the connection is checked.
	if (JsonBool(result, "remoteshell", false)) {
		Task task;
		task.setOption(Task::SZK_TRANS_ENCRYPT, true);
		if (!manager->setTask(task))
			return WebApiFail(response, WEBAPI_BACKUP_ERR_FAILED);
	}
	std::string message;
	const int status = manager->getConnectStatus(message);
	// A status such as 0 or 3 reads "offline" just as -1 does, but only -1 ends the answer early
	// below; the others still go on to the optional parts.
	result["deststatus"] = status == 1 || status == 2 ? "online"
			       : status == 4		  ? "online rsync"
			       : status == 5		  ? "online ssh"
							  : "offline";
	// Kept for target_list(), which makes a manager of its own and falls back on this code when
	// that one cannot be readied.
	const int code = manager->getError(message);
	if (status == -1) {
		// With code 0 or -1 "desterror" stays 0, although "deststatus" says "offline".
		if (code != 0 && code != -1)
			result["desterror"] = WebApiErrGet(code, WEBAPI_BACKUP_ERR_DEST_UNREACHABLE);
		// An unreachable destination is still a successful answer. The list is present and empty
		// whether or not it was asked for, and space, volume and creator are not looked up.
		result["target_list"] = Json::Value(Json::arrayValue);
		return response->SetSuccess(result);
	}
	if (has("target_list")) {
		// A failed target listing fails the whole request and drops the status gathered so far,
		// whereas a creator that cannot be told merely leaves out "host" and "creator".
		if (const int failed = target_list(repository, code, result["target_list"]))
			return WebApiFail(response, failed);
	}
	if (has("repo_space"))
		result["space"] = static_cast<Json::Int64>(manager->getRepositoryUsedSize());
	if (has("support_auto_unmount"))
		result["support_auto_unmount"] = auto_unmount(repository);
	if (has("local_volume"))
		add_local_volume(*manager, result);
	std::string creator, host;
	if (manager->getCreator(creator, host)) {
		result["host"] = host;
		result["creator"] = creator;
	}
	response->SetSuccess(result);
}

namespace {

// One entry of find's "result_list" for a destination whose repositories were found.
Json::Value found_entry(const Repository &repository, const std::list<Repository> &found)
{
	Json::Value entry(Json::objectValue);
	if (repository.getTargetType() == Repository::SZV_TARGET_SHARE) {
		Json::Value &shares = entry["share_list"] = Json::Value(Json::arrayValue);
		bool first = true;
		for (const Repository &r : found) {
			const std::string share = r.getOptions().optString(Repository::SZK_REMOTE_SHARE);
			// A share reached by another transfer type is listed untested, while a local one must
			// show at least one target. Local shares "a" with no target, "b" with t1 and "c" with
			// t2 give the shares b and c, but only t1 as "target_list", since the first share with
			// targets fills it. When no local share has any, that member is absent.
			if (r.getTransferType() != Repository::SZV_TRANS_LOCAL) {
				shares.append(share);
				continue;
			}
			const std::shared_ptr<TargetManager> manager = TargetManager::factory(r);
			std::list<TargetInfo> targets;
			if (!manager || !manager->browseTarget(targets) || targets.empty())
				continue;
			if (first) {
				Json::Value &ids = entry["target_list"] = Json::Value(Json::arrayValue);
				for (const TargetInfo &t : targets)
					ids.append(t.getId());
				first = false;
			}
			shares.append(share);
		}
		return entry;
	}
	if (repository.getTargetType() == Repository::SZV_TARGET_IMAGE) {
		Json::Value &volumes = entry["volume_list"] = Json::Value(Json::arrayValue);
		Json::Value &targetList = entry["target_list"] = Json::Value(Json::arrayValue);
		for (const Repository &r : found)
			volumes.append(r.getOptions().optString(Repository::SZK_REMOTE_VOLUME));
		// Finding nothing is still a result: the entry has two empty lists and no "code", so
		// RepositoryFind_v1 counts it as a success.
		if (found.empty())
			return entry;
		entry["selected"] = found.front().getOptions().optString(Repository::SZK_REMOTE_VOLUME);
		const std::shared_ptr<TargetManager> manager = TargetManager::factory(found.front());
		if (!manager) {
			// A fresh object takes the place of entry, so that the failure carries "code" and none
			// of the lists.
			Json::Value failed(Json::objectValue);
			failed["code"] = WEBAPI_BACKUP_ERR_FAILED;
			return failed;
		}
		std::list<TargetInfo> targets;
		// Here the volumes already found are worth returning: the entry keeps them with an empty
		// "target_list" and, having no "code", still counts as a success.
		if (!manager->browseTarget(targets)) {
			VLOG_ERR("list target failed");
			return entry;
		}
		for (const TargetInfo &t : targets)
			targetList.append(FoundTargetJson(t));
		return entry;
	}
	// A target type that is neither share nor image cannot be searched and becomes a failed entry.
	entry["code"] = WEBAPI_BACKUP_ERR_FAILED;
	return entry;
}

} // namespace

WEBAPI_DEFINE_HANDLER(RepositoryFind_v1, .required = {"connect_list"}, .refuses_demo = true)
{
	Json::Value result(Json::objectValue);
	Json::Value &entries = result["result_list"] = Json::Value(Json::arrayValue);
	const Json::Value connect = request->GetParam("connect_list", Json::Value());
	if (!connect.isArray())
		return WebApiFail(response, WEBAPI_BACKUP_ERR_BAD_PARAM);
	for (const Json::Value &description : connect) {
		Repository repository;
		bool changed = false;
		if (!SetRepositoryByJson(repository, description, changed, true))
			return WebApiFail(response, WEBAPI_BACKUP_ERR_BAD_PARAM);
		// The element's own settings are applied first and the request's parameters second, again
		// for each element. A fault in the element answers 4400, one in the parameters 4453.
		if (!SetRepositoryByRequest(repository, request, changed, false))
			return WebApiFail(response, 4453);
		const std::shared_ptr<TargetManager> manager = TargetManager::factory(repository);
		Task task;
		TransferEncryptionSet(task, repository, JsonInt(description, "enc_port", 0));
		if (!manager || !manager->setTask(task))
			return WebApiFail(response, WEBAPI_BACKUP_ERR_FAILED);
		std::list<Repository> found;
		// A failure normally becomes an entry with its code, so that the remaining destinations
		// still get their turn. A code that isNoRetryNetworkError picks out ends the request at
		// once and drops the entries gathered so far.
		if (!manager->listRepository(found)) {
			const int code = WebApiErrGet(manager->getError(), WEBAPI_BACKUP_ERR_FAILED);
			if (isNoRetryNetworkError(code))
				return WebApiFail(response, code);
			Json::Value entry(Json::objectValue);
			entry["code"] = code;
			entries.append(entry);
			continue;
		}
		entries.append(found_entry(repository, found));
	}
	// An empty list found nothing: a bad request rather than a code read from no entry.
	if (entries.empty())
		return WebApiFail(response, WEBAPI_BACKUP_ERR_BAD_PARAM);
	// One entry without "code" makes the whole answer a success, failed entries included. When
	// each entry failed, 4401 and 4401 answer 4401, while 4401 and 4425 answer 4458. Comparing
	// with the previous code is enough, since same is never set back to true.
	int code = 0;
	bool same = true;
	for (const Json::Value &e : entries) {
		if (!e.isMember("code"))
			return response->SetSuccess(result);
		const int c = JsonInt(e, "code", 0);
		if (code && c != code)
			same = false;
		code = c;
	}
	WebApiFail(response, same ? code : 4458);
}

namespace {

int action_of(const std::string &word)
{
	// The position is the number given to checkPermission, from 0 for "backup" to 4 for
	// "edit_permission", so the order must not change. A new word also needs the loop bound
	// raised.
	static const char *const words[] = {"backup", "restore", "delete", "list", "edit_permission"};
	for (int i = 0; i < 5; ++i)
		if (word == words[i])
			return i;
	return -1;
}

} // namespace

WEBAPI_DEFINE_HANDLER(RepositoryPermissionCheck_v1, .required = {"repo_id", "repo_action"})
{
	Repository repository;
	// The id has no range test of its own here: one that does not load answers 4401, an absent one
	// included if -1 does not load.
	if (!repository.load(ParamInt(request, "repo_id", -1)))
		return WebApiFail(response, WEBAPI_BACKUP_ERR_FAILED);
	const int action = action_of(ParamString(request, "repo_action", ""));
	if (action < 0)
		return WebApiFail(response, WEBAPI_BACKUP_ERR_BAD_PARAM);
	const std::shared_ptr<TargetManager> manager = TargetManager::factory(repository);
	if (!manager)
		return WebApiFail(response, WEBAPI_BACKUP_ERR_FAILED);
	const Json::Value users = request->GetParam("user_id", Json::Value());
	// The parameter has two shapes. An array of objects gives an array of answers in the same
	// order, each repeating the "uid" and "name" it was sent; anything else is read as one number
	// and gives a single object.
	if (users.isArray()) {
		Json::Value answer(Json::arrayValue);
		for (const Json::Value &u : users) {
			Json::Value e(Json::objectValue);
			e["uid"] = JsonString(u, "uid", "");
			e["name"] = JsonString(u, "name", "");
			e["allow"] = manager->checkPermission(JsonUInt(u, "uid", 0), action);
			answer.append(e);
		}
		return response->SetSuccess(answer);
	}
	Json::Value answer(Json::objectValue);
	// Without "user_id" the login user's own right is checked.
	answer["allow"] = manager->checkPermission(ParamUInt(request, "user_id", request->GetLoginUID()), action);
	response->SetSuccess(answer);
}

WEBAPI_DEFINE_HANDLER(RepositoryPrivilegedUserList_v1, .required = {"repo_id", "privileged_user", "type"})
{
	// The file and line are taken here, so the shared routine is told which handler called it.
	PrivilegedUserListAnswer(request, response, 0, "", VEXO_SRC_FILE, __LINE__);
}

// add and delete: the pairs [id, kind] of the array changed as the login user. The holders of a
// privilege decide who may read a repository's backups: no change in demo mode.
WEBAPI_DEFINE_HANDLER(RepositoryPrivilegedUserAdd_v1, .required = {"repo_id", "user_id"}, .refuses_demo = true)
{
	PrivilegedUserChangeAnswer(request, response, "user_id", true, 0, "", VEXO_SRC_FILE, __LINE__);
}

WEBAPI_DEFINE_HANDLER(RepositoryPrivilegedUserDel_v1, .required = {"repo_id", "user_list"}, .refuses_demo = true)
{
	// Differs from the add handler in the parameter that holds the pairs and in the flag, which is
	// true for adding and false for deleting.
	PrivilegedUserChangeAnswer(request, response, "user_list", false, 0, "", VEXO_SRC_FILE, __LINE__);
}
