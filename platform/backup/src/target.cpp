/*
 * Binds a repository, and optionally one task, to a manager that answers questions about the
 * backup targets recorded in it. The factories build a manager only for a transfer type listed in
 * kinds(), the table that also tells applyJsonSettings which settings it may take over. Lookups
 * read the copy in repository_, while changes to a target are made on a freshly loaded repository
 * that replaces this copy once it is saved. Failures go through fail, which leaves the code in
 * error_ for getError. setTask has to succeed before getConnectStatus can report on a single
 * target.
 */
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backup/target.hpp"
#include "backup_internal.hpp"

namespace VEXO::Backup {

namespace {

// The settings a kind takes over from JSON, the first of them required.
struct Kind {
	const char *transfer;
	std::vector<const char *> keys;
	// When set, the first key must end up with a non-empty text, so the order of keys matters.
	bool required_first;
};

const std::vector<Kind> &kinds()
{
	using R = RepositoryNames;
	// Built once on first use and never changed afterwards, so the pointers that kind_of hands out
	// stay valid.
	static const std::vector<Kind> k = {
		{R::SZV_TRANS_LOCAL, {R::SZK_SHARE}, false},
		{R::SZV_TRANS_IMAGE_LOCAL, {R::SZK_SHARE}, false},
		{R::SZV_TRANS_RSYNC, {R::SZK_REMOTE_HOST, R::SZK_PORT, R::SZK_USERNAME, R::SZK_PASSWORD}, true},
		{R::SZV_TRANS_RSYNC_Cairnbox, {R::SZK_REMOTE_HOST, R::SZK_PORT, R::SZK_USERNAME, R::SZK_PASSWORD}, true},
		{R::SZV_TRANS_IMAGE_REMOTE, {R::SZK_REMOTE_HOST, R::SZK_PORT, R::SZK_USERNAME, R::SZK_PASSWORD}, true},
		{R::SZV_TRANS_CLOUD, {R::SZK_BUCKET, R::SZK_REGION, R::SZK_ACCESS_KEY, R::SZK_SECRET_KEY}, true},
		{R::SZV_TRANS_AWS_S3, {R::SZK_BUCKET, R::SZK_REGION, R::SZK_ACCESS_KEY, R::SZK_SECRET_KEY}, true},
	};
	return k;
}

const std::pair<const char *, const char *> kAliases[] = {
	{"dest", RepositoryNames::SZK_REMOTE_HOST},
	{"account", RepositoryNames::SZK_USERNAME},
	{"pwd", RepositoryNames::SZK_PASSWORD},
};

const Kind *kind_of(const Repository &repository)
{
	for (const Kind &k : kinds())
		if (repository.getTransferType() == k.transfer)
			return &k;
	return nullptr;
}

} // namespace

std::shared_ptr<TargetManager> TargetManager::factory(const Repository &repository)
{
	if (internal::enter("TargetManager::factory", {std::to_string(repository.getId()), repository.getTransferType()}) ||
	    !kind_of(repository))
		return nullptr;
	return std::make_shared<TargetManager>(repository);
}

// A repository that does not load gives null before internal::enter is reached; the other overload
// then checks the kind.
std::shared_ptr<TargetManager> TargetManager::factory(int repositoryId)
{
	Repository repository;
	if (!repository.load(repositoryId))
		return nullptr;
	return factory(repository);
}

TargetManager::TargetManager(const Repository &repository) : repository_(repository) {}

// Returns false so that callers can store a code and leave in one statement. A later success does
// not reset the code, so it tells something only right after a failed call.
bool TargetManager::fail(int error)
{
	error_ = error;
	return false;
}

// A mismatch counts only when both sides name a repository: with repository 3, a task of
// repository 5 is refused and one of repository 0 is bound. A manager whose repository has no
// positive id accepts any task. A refused task leaves the earlier binding in place.
bool TargetManager::setTask(const Task &task)
{
	// The journal shows the encrypted-transfer choice of a task that makes one.
	bool encrypt = false;
	const int e = task.options().optGet(Task::SZK_TRANS_ENCRYPT, encrypt)
			      ? internal::enter("TargetManager::setTask", {std::to_string(task.getId()), task.getTargetId(),
									   std::string("encrypt=") + (encrypt ? "1" : "0")})
			      : internal::enter("TargetManager::setTask", {std::to_string(task.getId()), task.getTargetId()});
	if (e)
		return fail(e);
	// A task of no repository binds the repository itself (its destination as a whole).
	if (task.getRepositoryId() != repository_.getId() && repository_.getId() > 0 && task.getRepositoryId() != 0)
		return fail(ERR_BAD_PARAM);
	task_ = task;
	bound_ = true;
	return true;
}

// Returns -1 when the call is refused or the bound target is unknown. The default differs by case:
// a destination without a status counts as 1, a single target without one as 0. error_ changes on
// success only if the record holds an error number.
int TargetManager::getConnectStatus(std::string &text)
{
	if (const int e = internal::enter("TargetManager::getConnectStatus", {task_.getTargetId()})) {
		fail(e);
		return -1;
	}
	if (!bound_ || task_.getRepositoryId() == 0) {
		// The destination as a whole: the "status" option (online, 1, when absent).
		const OptionMap &o = repository_.getOptions();
		text = o.optString("status_text");
		error_ = o.optInt("error", error_);
		return o.optInt("status", 1);
	}
	const Json::Value &targets = repository_.targets();
	const std::string &id = task_.getTargetId();
	const Json::Value *target = targets.find(id.data(), id.data() + id.size());
	if (!target || !target->isObject()) {
		fail(ERR_NOT_FOUND);
		return -1;
	}
	const int status = (*target)["status"].isInt() ? (*target)["status"].asInt() : 0;
	text = (*target)["status_text"].isString() ? (*target)["status_text"].asString() : "";
	if ((*target)["error"].isInt())
		error_ = (*target)["error"].asInt();
	return status;
}

bool TargetManager::getTargetInfo(const std::string &targetId, TargetInfo &info)
{
	if (const int e = internal::enter("TargetManager::getTargetInfo", {targetId}))
		return fail(e);
	const Json::Value &targets = repository_.targets();
	const Json::Value *target = targets.find(targetId.data(), targetId.data() + targetId.size());
	if (!target || !target->isObject())
		return fail(ERR_NOT_FOUND);
	info = infoOf(targetId, *target);
	return true;
}

// The target is looked up before the uid is judged, so even uid 0 gets ERR_NOT_FOUND for an
// unknown target. Other uids must appear as unsigned numbers in the target's "users" list; without
// a list they are refused.
bool TargetManager::checkTargetPermission(unsigned uid, const std::string &targetId, int action)
{
	if (const int e = internal::enter("TargetManager::checkTargetPermission",
					  {std::to_string(uid), targetId, std::to_string(action)}))
		return fail(e);
	const Json::Value &targets = repository_.targets();
	const Json::Value *target = targets.find(targetId.data(), targetId.data() + targetId.size());
	if (!target || !target->isObject())
		return fail(ERR_NOT_FOUND);
	if (uid == 0)
		return true;
	for (const Json::Value &u : (*target)["users"])
		if (u.isUInt() && u.asUInt() == uid)
			return true;
	return fail(ERR_NO_PERMISSION);
}

bool TargetManager::linkTarget(const std::string &targetId, const std::string &linkKey)
{
	if (const int e = internal::enter("TargetManager::linkTarget", {targetId, linkKey}))
		return fail(e);
	return set_target_member(targetId, "link_key", linkKey);
}

bool TargetManager::setTargetTaskId(const std::string &targetId, int taskId)
{
	if (const int e = internal::enter("TargetManager::setTargetTaskId", {targetId, std::to_string(taskId)}))
		return fail(e);
	return set_target_member(targetId, "task_id", taskId);
}

// Works on the stored repository and not on repository_, so changes saved by others since this
// manager was made are kept. repository_ is replaced only after the save, so a failure leaves it
// as it was.
bool TargetManager::set_target_member(const std::string &targetId, const char *member, const Json::Value &value)
{
	Repository stored;
	if (!stored.load(repository_.getId()))
		return fail(ERR_NOT_FOUND);
	if (!stored.setTargetMember(targetId, member, value))
		return fail(ERR_NOT_FOUND);
	if (!stored.save())
		return fail(ERR_NO_PERMISSION);
	repository_ = stored;
	return true;
}

int TargetManager::getError(std::string &message) const
{
	message = error_ ? "error " + std::to_string(error_) : "";
	return error_;
}

// Merges the settings into a copy of the options and hands it back at the end, so a refused value
// leaves both repository and changed untouched. Keys the kind does not list are ignored. Nothing
// is saved here; that is left to the caller.
bool TargetManager::applyJsonSettings(Repository &repository, const Json::Value &settings, bool &changed)
{
	if (const int e = internal::enter("TargetManager::applyJsonSettings", {repository.getTransferType()}))
		return fail(e);
	const Kind *kind = kind_of(repository);
	if (!kind || !settings.isObject())
		return fail(ERR_BAD_PARAM);
	OptionMap options = repository.options();
	bool differs = false;
	for (const char *key : kind->keys) {
		const Json::Value *v = settings.find(key, key + std::char_traits<char>::length(key));
		// the connection parameters of a request name a server's address and account so
		if (!v)
			for (const auto &[alias, name] : kAliases)
				if (std::string_view(name) == key)
					v = settings.find(alias, alias + std::char_traits<char>::length(alias));
		if (!v)
			continue;
		const bool port = std::string_view(key) == RepositoryNames::SZK_PORT;
		// The conditional binds weaker than ||, so the range tests belong to the port alone. 22
		// passes; 0, 65536 and the text "22" are refused.
		if (port ? !v->isInt() || v->asInt() < 1 || v->asInt() > 65535 : !v->isString())
			return fail(ERR_BAD_PARAM);
		Json::Value old;
		// An equal value does not count as a change, so sending the stored settings again leaves
		// changed false.
		if (!options.optGet(key, old) || old != *v) {
			options.optSet(key, *v);
			differs = true;
		}
	}
	// Checked after the merge: a request with only a new password passes if the host is already
	// stored, while an empty host is refused.
	if (kind->required_first && options.optString(kind->keys.front()).empty())
		return fail(ERR_BAD_PARAM);
	// the address of a remote server goes by the library's other name too
	if (options.optIsExist(RepositoryNames::SZK_REMOTE_HOST))
		options.optSet(RepositoryNames::SZK_REMOTE_ADDR, options.toJson()[RepositoryNames::SZK_REMOTE_HOST]);
	repository.options() = options;
	changed = differs;
	return true;
}

} // namespace VEXO::Backup
