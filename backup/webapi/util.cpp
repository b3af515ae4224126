/*
 * Turns the parameters of a backup request into loaded repositories, tasks and pages of accounts,
 * and does the side jobs around them: temporary folders, tree removal, status checks and an input
 * file for restores. LoadTaskAndRepositoryByRequest either loads a stored task and its repository
 * or hands the repository part to LoadRepositoryByRequest, which may build one through
 * SetRepositoryByJson. For account lists, Jason2ListParam comes first; its mask, group flag,
 * offset and limit steer both list builders. Return values follow two habits: the loaders give 1
 * for success, the folder helpers 0.
 */
#include "util.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include <json/reader.h>
#include <json/writer.h>

#include "backup/target.hpp"
#include "error.h"
#include "param.h"
#include "vexo/io.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexoos/account.h"
#include "vexoos/account_info.hpp"
#include "vexoos/privilege.hpp"
#include "vexoos/volume.h"
#include "vexosdk/user.h"
#include "vexosdk/volume.h"

using VEXO::Backup::Repository;
using VEXO::Backup::Task;
using VEXO::Backup::TargetInfo;
using VEXO::Backup::TargetManager;
using VEXO::Backup::UserInfo;

namespace {

constexpr std::size_t kPathMax = 4095; // bytes of a path, without its end
constexpr uint64_t kTempSpaceMin = 1048575;

bool is_rsync(const std::string &transfer)
{
	return transfer == Repository::SZV_TRANS_RSYNC || transfer == Repository::SZV_TRANS_RSYNC_Cairnbox;
}

std::string compact(const Json::Value &value)
{
	Json::StreamWriterBuilder b;
	b["indentation"] = "";
	return Json::writeString(b, value);
}

} // namespace

int ParamValidate(VEXO::APIRequest *request, const char *const *names)
{
	for (; names && *names; ++names)
		if (!request->HasParam(*names))
			return 0;
	return 1;
}

// Values are compared with their type, so the number 5 in the array does not match the text "5".
bool JsonArrayHas(const Json::Value &value, const std::string &text)
{
	if (!value.isArray())
		return false;
	for (const Json::Value &e : value)
		if (e == Json::Value(text))
			return true;
	return false;
}

// list is not cleared first, and a value that is no array adds nothing.
void JsonToStrList(const Json::Value &value, std::list<std::string> &list)
{
	if (!value.isArray())
		return;
	for (const Json::Value &e : value)
		list.push_back(JsonString(e));
}

void ListToString(const std::list<std::string> &list, std::string &text)
{
	// first belongs to this call, not to text: appending a and b to "x" gives "xa, b".
	bool first = true;
	for (const std::string &item : list) {
		if (!first)
			text += ", ";
		text += item;
		first = false;
	}
}

int VolumeTmpPathGet(std::string &text)
{
	std::unique_ptr<VEXOMOUNTVOLINFO, void (*)(VEXOMOUNTVOLINFO *)> volumes(
		VEXOMountVolAllEnum(nullptr, VEXOVolumeSupportLocGet(), 0), VEXOMountVolInfoFree);
	const VEXOMOUNTVOLINFO *internal = nullptr, *other = nullptr;
	for (const VEXOMOUNTVOLINFO *v = volumes.get(); v; v = v->next) {
		if (v->mounted != 1 || ::access(v->mountPoint, W_OK) != 0)
			continue;
		// best is a reference to one of the two pointers, so the assignment below updates the
		// right group.
		const VEXOMOUNTVOLINFO *&best = v->location == VEXO_VOL_LOC_INTERNAL ? internal : other;
		if (!best || v->availBytes >= best->availBytes) // a later volume wins a tie
			best = v;
	}
	const uint64_t in = internal ? internal->availBytes : 0, out = other ? other->availBytes : 0;
	const VEXOMOUNTVOLINFO *chosen = nullptr;
	// Roomy internal space wins even over a larger other volume. If neither group exceeds the
	// minimum, the larger one serves, internal on a tie; 0 bytes never qualifies, so two full
	// volumes end in -1.
	if (in > kTempSpaceMin)
		chosen = internal;
	else if (out > kTempSpaceMin)
		chosen = other;
	else if (in != 0 && in >= out)
		chosen = internal;
	else if (out != 0)
		chosen = other;
	if (!chosen) {
		VLOG_ERR("cannot find a suitable temp space");
		return -1;
	}
	char path[kPathMax + 1];
	if (VEXOShareTmpPathGet(chosen->mountPoint, path, sizeof path) < 0) {
		VLOG_ERR("vol temp path get failed. [%s]", chosen->mountPoint);
		return -1;
	}
	text = path;
	return 0;
}

namespace {

int make_temp_folder(std::string &text, int line)
{
	std::string base;
	if (VolumeTmpPathGet(base) < 0)
		base = "/tmp";
	std::string path = base + "/BKP_TEMP_XXXXXX";
	if (path.size() > kPathMax) {
		errno = ENAMETOOLONG;
		VLOG_AS(LOG_ERR, VEXO_SRC_FILE, line, "mkdtemp() failed, errno=[%d/%m]", errno);
		return -1;
	}
	if (!::mkdtemp(path.data())) {
		VLOG_AS(LOG_ERR, VEXO_SRC_FILE, line, "mkdtemp() failed, errno=[%d/%m]", errno);
		return -1;
	}
	text = path + "/";
	return 0;
}

} // namespace

int TmpFolderGet(std::string &text)
{
	// __LINE__ is expanded here and not in make_temp_folder, which keeps the two wrappers apart in
	// the log; otherwise they do the same.
	return make_temp_folder(text, __LINE__);
}

int tmp_folder_get(std::string &text)
{
	return make_temp_folder(text, __LINE__);
}

int RemoveAll(const char *path)
{
	if (!path) {
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	struct stat st {};
	if (::lstat(path, &st) != 0) {
		if (errno == ENOENT || errno == ENOTDIR)
			return 0;
		VLOG_ERR("stat %s failed.", path);
		return -1;
	}
	if (!S_ISDIR(st.st_mode)) {
		// a link is removed itself: its target is never touched
		if (::unlink(path) != 0 && errno != ENOENT) {
			VLOG_ERR("unlink %s failed.", path);
			return -1;
		}
		return 0;
	}
	vexo::UniqueFd fd(::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
	DIR *raw = fd.get() >= 0 ? ::fdopendir(fd.get()) : nullptr;
	if (!raw) {
		VLOG_ERR("opendir %s failed.", path);
		return -1;
	}
	(void)fd.release();
	std::unique_ptr<DIR, int (*)(DIR *)> dir(raw, &::closedir);
	// readdir() gives null at the end and on an error alike; if an error leaves entries unread,
	// the rmdir() below fails on them.
	while (const dirent *e = ::readdir(dir.get())) {
		if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
			continue;
		// A path ending in "/", as TmpFolderGet returns it, gives a double slash here; the system
		// reads it as one, but it counts towards kPathMax.
		const std::string child = std::string(path) + "/" + e->d_name;
		if (child.size() > kPathMax) {
			VLOG_ERR("stat %s failed.", child.c_str());
			return -1;
		}
		struct stat cst {};
		if (::lstat(child.c_str(), &cst) != 0) {
			VLOG_ERR("stat %s failed.", child.c_str());
			return -1;
		}
		if (S_ISDIR(cst.st_mode)) {
			if (RemoveAll(child.c_str()) != 0)
				return -1;
		} else if (::unlink(child.c_str()) != 0 && errno != ENOENT) {
			VLOG_ERR("unlink %s failed.", child.c_str());
			return -1;
		}
	}
	dir.reset();
	if (::rmdir(path) != 0) {
		VLOG_ERR("Remove %s failed.", path);
		return -1;
	}
	return 0;
}

bool SetRepositoryByJson(Repository &repository, const Json::Value &json, bool &changed, bool isCreate)
{
	if (isCreate) {
		if (!json.isObject() || !json.isMember("transfer_type") || !json.isMember("target_type"))
			return false;
		const std::string transfer = JsonString(json["transfer_type"]);
		// The types go in before TargetManager::factory below, which is given the repository to
		// pick a manager for. After a failure the repository may already hold the new transfer
		// type, so it should be dropped.
		if (!repository.setTransferType(transfer) || !repository.setTargetType(JsonString(json["target_type"])))
			return false;
		// Both rsync kinds set the compatibility option explicitly, true for the plain one and
		// false for the other; further transfer types leave it as it is.
		if (transfer == Repository::SZV_TRANS_RSYNC)
			repository.setOption(Repository::SZK_REMOTE_RSYNC_COMPATIBLE, true);
		else if (transfer == Repository::SZV_TRANS_RSYNC_Cairnbox)
			repository.setOption(Repository::SZK_REMOTE_RSYNC_COMPATIBLE, false);
	}
	// changed is written by applyJsonSettings at the earliest: the returns above leave it as the
	// caller set it, so initialise it first.
	const std::shared_ptr<TargetManager> tm = TargetManager::factory(repository);
	return tm && tm->applyJsonSettings(repository, json, changed);
}

bool SetRepositoryByRequest(Repository &repository, const VEXO::APIRequest *request, bool &changed, bool isCreate)
{
	return SetRepositoryByJson(repository, request->GetParam("", Json::Value(Json::objectValue)), changed,
				   isCreate);
}

int LoadRepositoryByRequest(Repository &repository, const VEXO::APIRequest *request, VEXO::APIResponse *response)
{
	if (request->HasParam("repo_id")) {
		// A given repo_id decides alone: if it cannot be loaded, the description in the request is
		// not tried.
		if (repository.load(ParamInt(request, "repo_id", -1)))
			return 1;
		response->SetError(WEBAPI_BACKUP_ERR_FAILED, Json::Value());
		return 0;
	}
	bool changed = false;
	// A description that changes nothing is refused like an invalid one.
	if (SetRepositoryByRequest(repository, request, changed, true) && changed)
		return 1;
	response->SetError(WEBAPI_BACKUP_ERR_BAD_PARAM, Json::Value());
	return 0;
}

int LoadTaskAndRepositoryByRequest(Task &task, Repository &repository, const VEXO::APIRequest *request,
				   VEXO::APIResponse *response)
{
	const int task_id = ParamInt(request, "task_id", -1);
	// A missing, zero or negative task_id leads to the target_id branch.
	if (task_id >= 1) {
		if (!task.load(task_id)) {
			VLOG_ERR("task[%d]: load failed", task_id);
			return 0;
		}
		// The repository comes from the task's record; a repo_id in the request is not read here.
		if (!repository.load(task.getRepositoryId())) {
			VLOG_ERR("repo[%d]: load failed", task.getRepositoryId());
			return 0;
		}
		return 1;
	}
	if (!request->HasParam("target_id")) {
		VLOG_ERR("init failed");
		return 0;
	}
	if (!LoadRepositoryByRequest(repository, request, response)) {
		VLOG_ERR("repo load failed");
		return 0;
	}
	// Has to follow the repository load, which supplies the transfer type. With rsync, enc_port 22
	// switches encryption on and 0 switches it off; without the parameter the option keeps its
	// value.
	if (request->HasParam("enc_port") && is_rsync(repository.getTransferType()))
		task.setOption(Task::SZK_TRANS_ENCRYPT, ParamInt(request, "enc_port", 0) >= 1);
	const std::string target = ParamString(request, "target_id", "");
	if (!task.setTargetId(target)) {
		VLOG_ERR("target[%s] set failed", target.c_str());
		return 0;
	}
	return 1;
}

namespace {

// The target's link key rule: no key on the target, or the task's key byte for byte.
int link_key_holds(const Repository &repository, const Task &task, const std::string &targetId)
{
	const std::shared_ptr<TargetManager> tm = TargetManager::factory(repository);
	TargetInfo info;
	// The manager gets the task before it is asked for the target. Any failure gives 0, the same
	// answer as a wrong key.
	if (!tm || !tm->setTask(task) || !tm->getTargetInfo(targetId, info))
		return 0;
	return !info.hasLinkKey() || info.getLinkKey() == task.getLinkKey();
}

// The backup tasks of the repository's target.
std::list<Task> tasks_of(int repositoryId, const std::string &targetId)
{
	std::list<Task> all, out;
	// A failed listing gives an empty list, which callers cannot tell from a target without tasks.
	if (!Task::list(all))
		return out;
	for (const Task &t : all)
		if (t.getRepositoryId() == repositoryId && t.getTargetId() == targetId)
			out.push_back(t);
	return out;
}

} // namespace

int CheckLinkKey(int repositoryId, const std::string &targetId, int taskId)
{
	if (taskId < 0 || targetId.empty())
		return 1;
	Task task;
	Repository repository;
	if (!task.load(taskId) || !repository.load(repositoryId))
		return 0;
	return link_key_holds(repository, task, targetId);
}

std::list<int> GetTaskIdByTarget(int repositoryId, const std::string &targetId)
{
	std::list<int> ids;
	for (const Task &t : tasks_of(repositoryId, targetId))
		ids.push_back(t.getId());
	return ids;
}

std::list<std::string> GetTaskNameByTarget(int repositoryId, const std::string &targetId, const std::string &linkKey)
{
	std::list<std::string> names;
	for (const Task &t : tasks_of(repositoryId, targetId))
		if (linkKey.empty() || t.getLinkKey() == linkKey)
			names.push_back(t.getName());
	return names;
}

int CheckDestStatus(Repository &repository, Task &task, std::string &detail)
{
	const std::shared_ptr<TargetManager> tm = TargetManager::factory(repository);
	if (!tm || !tm->setTask(task))
		return WEBAPI_BACKUP_ERR_FAILED;
	std::string text;
	const int status = tm->getConnectStatus(text);
	// Status 2 and 6 report the manager's error, any other value but -1 counts as usable, and -1
	// goes on to be sorted by transfer and target type.
	if (status == 2 || status == 6)
		return WebApiErrGet(tm->getError(), WEBAPI_BACKUP_ERR_FAILED);
	if (status != -1)
		return 0;
	const std::string transfer = repository.getTransferType();
	if (is_rsync(transfer)) {
		const int code = WebApiErrGet(tm->getError(), WEBAPI_BACKUP_ERR_FAILED);
		if (code == WEBAPI_BACKUP_ERR_DEST_UNREACHABLE) {
			Json::CharReaderBuilder b;
			std::unique_ptr<Json::CharReader> reader(b.newCharReader());
			Json::Value failures;
			// text is expected to map names to error numbers; each number is replaced by its web
			// API code before it goes to detail. Text that does not parse leaves detail alone, and
			// code is returned either way.
			if (reader->parse(text.data(), text.data() + text.size(), &failures, nullptr) &&
			    failures.isObject()) {
				for (const std::string &name : failures.getMemberNames())
					failures[name] = WebApiErrGet(JsonInt(failures[name]), WEBAPI_BACKUP_ERR_FAILED);
				detail = compact(failures);
			}
		}
		return code;
	}
	// Cloud and remote image targets ask the manager for its error and differ in the second code
	// they pass; other targets get the unreachable code without asking.
	if (repository.getTargetType() == Repository::SZV_TARGET_CLOUD)
		return WebApiErrGet(tm->getError(), WEBAPI_BACKUP_ERR_FAILED);
	if (transfer == Repository::SZV_TRANS_IMAGE_REMOTE)
		return WebApiErrGet(tm->getError(), WEBAPI_BACKUP_ERR_DEST_UNREACHABLE);
	return WEBAPI_BACKUP_ERR_DEST_UNREACHABLE;
}

void Jason2ListParam(const VEXO::APIRequest *request, USER_LIST_PARAM &param)
{
	// The mask of "all" is the union of the others, 8 + 2 + 1 = 11.
	static const struct {
		const char *type;
		int32_t mask;
		bool group;
	} kTypes[] = {{"all", 11, false},	   {"ldap_user", 8, false},  {"ldap_group", 8, true},
		      {"domain_user", 2, false},   {"domain_group", 2, true}, {"local_user", 1, false},
		      {"local_group", 1, true}};
	const std::string type = ParamString(request, "type", "");
	// An unknown or missing type keeps mask 0, which no account kind matches in
	// GetPrivilegedUserList.
	param.type = 0;
	param.isGroup = false;
	for (const auto &t : kTypes)
		if (type == t.type) {
			param.type = t.mask;
			param.isGroup = t.group;
		}
	param.offset = ParamInt64(request, "offset", 0);
	param.limit = ParamInt64(request, "limit", -1);
	param.substr = ParamString(request, "substr", "");
}

namespace {

// Must stay equal to the mask of "all" in Jason2ListParam: it is what makes users and groups
// appear together.
constexpr int32_t kAllKinds = 11;

bool takes_part(const UserInfo &u, const USER_LIST_PARAM &param)
{
	return u.isGroup == param.isGroup || param.type == kAllKinds;
}

// A group "staff" with id 100 becomes name "@staff", uid "100" and group "group"; the id is sent
// as text.
Json::Value entry(bool group, const std::string &descr, uint32_t id, const std::string &name)
{
	Json::Value e(Json::objectValue);
	e["group"] = group ? "group" : "user";
	e["descr"] = descr;
	e["uid"] = std::to_string(id);
	e["name"] = group ? "@" + name : name;
	return e;
}

} // namespace

int GetPrivilegedUserList(const std::list<UserInfo> &list, const USER_LIST_PARAM &param, Json::Value &result)
{
	result["user"] = Json::Value(Json::arrayValue);
	int64_t total = 0, written = 0;
	for (const UserInfo &u : list) {
		if (!takes_part(u, param))
			continue;
		const int64_t at = total++;
		if (at < param.offset || (param.limit != -1 && written >= param.limit))
			continue;
		std::string descr;
		int kind = 0;
		if (u.isGroup) {
			GroupInfoFromGid g;
			if (!g.GidSet(u.id))
				continue;
			descr = g.Description();
			kind = g.AuthType();
		} else {
			UserInfoFromUid info;
			if (!info.UidSet(u.id))
				continue;
			descr = info.Description();
			kind = info.AuthType();
		}
		// Kind 2 passes mask 2 or 11 but not mask 1, since 2 & 1 is 0.
		if (!(kind & param.type))
			continue;
		Json::Value e = entry(u.isGroup, descr, u.id, u.name);
		e["removable"] = u.removable;
		result["user"].append(e);
		written++;
	}
	result["total"] = Json::Int64(total);
	return 1;
}

namespace {

// One page of an account enumeration, whose offset and limit are 32-bit: an offset past that
// range shows nothing (the enumeration still counts the accounts), a limit past it means no
// limit.
struct Page {
	int offset;
	int limit;
};

// The offset must not be negative here; both callers test param.offset first. Offset 3000000000
// gives {0, 0}, an empty page, while offset 20 with limit 5000000000 gives {20, -1}.
Page page32(int64_t offset, int64_t limit)
{
	if (offset > INT_MAX)
		return {0, 0};
	return {static_cast<int>(offset), limit < 0 || limit > INT_MAX ? -1 : static_cast<int>(limit)};
}

// Handed to the enumeration callbacks as void*. It only points to the holders, so the set has to
// outlive the enumeration.
struct Collect {
	const std::set<uint32_t> *holders;
	std::vector<USER_LIST_INFO> found;
};

int collect_user(const VLIB_ACCOUNT_INFO *info, void *arg)
{
	auto *c = static_cast<Collect *>(arg);
	USER_LIST_INFO u;
	u.name = info->szName;
	u.id = info->id;
	u.description = info->szDesc ? info->szDesc : "";
	if (info->id == VLIB_ACCOUNT_ID_UNRESOLVED) {
		ProcessPrivilege privilege;
		if (!privilege.BeRoot())
			VLOG_ERR("be root failed");
		VEXOUSER *user = nullptr;
		if (VEXOUserGet(info->szName, &user) < 0 || !user) {
			VLOG_ERR("VEXOUserGet for %s failed", info->szName);
			return 0;
		}
		u.id = user->uid;
		u.description = user->description ? user->description : "";
		VEXOUserFree(user);
	}
	// u.id is the resolved id here; testing info->id would look for the unresolved marker instead.
	u.enabled = !c->holders->count(u.id);
	c->found.push_back(u);
	return 0;
}

int collect_group(const VLIB_ACCOUNT_INFO *info, void *arg)
{
	auto *c = static_cast<Collect *>(arg);
	USER_LIST_INFO g;
	g.name = info->szName;
	g.id = info->id;
	if (info->id == VLIB_ACCOUNT_ID_UNRESOLVED) {
		ProcessPrivilege privilege;
		if (!privilege.BeRoot())
			VLOG_ERR("be root failed");
		if (VEXOGroupGetGID(info->szName, &g.id) < 0) {
			VLOG_ERR("VEXOGroupGetGID for %s failed", info->szName);
			return 0;
		}
	}
	// The description needs a lookup by id, after the id is settled; if it fails, the group is
	// still listed with an empty one.
	GroupInfoFromGid facts;
	if (facts.GidSet(g.id))
		g.description = facts.Description();
	g.enabled = !c->holders->count(g.id);
	c->found.push_back(g);
	return 0;
}

} // namespace

bool GetNonPrivilegedUserList(const std::list<UserInfo> &list, const USER_LIST_PARAM &param, Json::Value &result)
{
	// User and group ids are separate number ranges, so a user 100 must not disable a group 100.
	std::set<uint32_t> user_holders, group_holders;
	for (const UserInfo &u : list)
		if (takes_part(u, param))
			(u.isGroup ? group_holders : user_holders).insert(u.id);
	const bool all = param.type == kAllKinds;
	Collect users{&user_holders, {}}, groups{&group_holders, {}};
	int64_t user_total = 0, group_total = 0;

	// A negative offset shows nothing of either kind.
	if ((all || !param.isGroup) && param.offset >= 0) {
		const Page p = page32(param.offset, param.limit);
		// n is the count of all matches, not of the page; the groups need it below to find their
		// place.
		const int n = VLIBUserInfoEnumBySubstr(param.type, 0, p.offset, p.limit, param.substr.c_str(), 1,
						       collect_user, &users);
		if (n < 0) {
			VLOG_ERR("VLIBUserInfoEnum failed offset:%d limit:%d auth_tyep:%d", p.offset, p.limit, param.type);
			return false;
		}
		user_total = n;
	}
	if ((all || param.isGroup) && param.offset >= 0) {
		bool full = false;
		int64_t offset = param.offset, limit = param.limit < 0 ? -1 : param.limit;
		if (all) {
			// users come first: the groups continue the joined sequence
			full = limit >= 0 && user_total - param.offset >= limit;
			// With 10 users, offset 8 and limit 5, the user page held 2, so the groups start at 0
			// with limit 3. With offset 12 the users are all behind, and the groups start at 2
			// with the full limit of 5.
			if (param.offset < user_total) {
				offset = 0;
				if (limit >= 0)
					limit -= user_total - param.offset;
			} else {
				offset = param.offset - user_total;
			}
		}
		if (!full) {
			const Page p = page32(offset, limit);
			const int n = VLIBGroupInfoEnumBySubstr(param.type, 0, p.offset, p.limit, param.substr.c_str(), 1,
								collect_group, &groups);
			if (n < 0) {
				VLOG_ERR("VLIBGroupInfoEnumBySubstr failed");
				return false;
			}
			group_total = n;
		}
	}
	// Filled only after both enumerations worked, so on failure result is untouched.
	result["user"] = Json::Value(Json::arrayValue);
	for (const Collect *c : {&users, &groups})
		for (const USER_LIST_INFO &a : c->found) {
			Json::Value e = entry(c == &groups, a.description, a.id, a.name);
			e["enable"] = a.enabled;
			result["user"].append(e);
		}
	result["total"] = Json::Int64(user_total + group_total);
	return true;
}

bool GenImgBkpAppInputFile(const Json::Value &apps, const std::string &dest, const std::string &metaPath,
			   const std::string &dataPath, std::string &outPath)
{
	if (metaPath.empty() && dataPath.empty()) {
		VLOG_ERR("both metaPath and dataPath are empty");
		return false;
	}
	Json::Value input(Json::objectValue);
	Json::Value &objects = input["restore_obj"] = Json::Value(Json::arrayValue);
	for (const Json::Value &app : apps) {
		// the name becomes one component of a path inside the backup
		if (!app.isString() || !IsSafeName(app.asString())) {
			VLOG_ERR("invalid application name [%s]", JsonString(app).c_str());
			return false;
		}
		// An application "Foo" with "meta" and "data" gives two entries,
		// "/@app/@Application/Foo/meta" and "/@app/@Application/Foo/data", both with the same
		// dest; an empty part gives none.
		for (const std::string *part : {&metaPath, &dataPath}) {
			if (part->empty())
				continue;
			Json::Value o(Json::objectValue);
			o["source"] = "/@app/@Application/" + app.asString() + "/" + *part;
			o["dest"] = dest;
			objects.append(o);
		}
	}
	std::string path = "/tmp/restore_file_XXXXXX";
	vexo::UniqueFd fd(::mkostemp(path.data(), O_CLOEXEC));
	if (fd.get() < 0) {
		VLOG_ERR("failed to mkstemp [%s] [%d/%m]", path.c_str(), errno);
		return false;
	}
	// Written through the descriptor mkstemp opened: reopening the name in "/tmp" could open
	// whatever another user put there in between.
	std::ostringstream text;
	Json::StyledStreamWriter("\t").write(text, input);
	const std::string bytes = text.str();
	// If the write fails, close() is not reached and fd closes the file itself; either way the
	// half-written file is unlinked.
	if (!vexo::write_all(fd.get(), bytes.data(), bytes.size()) || ::close(fd.release()) != 0) {
		VLOG_ERR("failed to open ofstream [%s]", path.c_str());
		::unlink(path.c_str());
		return false;
	}
	outPath = path;
	return true;
}

std::string LocalTimeText(time_t t)
{
	// Stays empty when localtime_r() cannot convert t, for instance when the year does not fit.
	char text[1024] = "";
	struct tm tm {};
	if (::localtime_r(&t, &tm))
		std::strftime(text, sizeof text, "%F %H:%M:%S", &tm);
	return text;
}
