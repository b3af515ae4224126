// The target manager's targets themselves: a proposed folder for a new one, making and removing
// one, its used size, its owner and its properties. Targets are the "targets" members of the
// repository's record; their holders live in its "target_privileged_users" option.
#include <pwd.h>

#include <string>

#include "backup/target.hpp"
#include "backup_internal.hpp"
#include "vexoos/privilege.hpp"

namespace VEXO::Backup {

namespace {

const char *const kTargetPrivileged = "target_privileged_users";

// The type check comes first because asString would also turn a number into text; such a member
// counts as empty here.
std::string text_of(const Json::Value &t, const char *key)
{
	return t[key].isString() ? t[key].asString() : std::string();
}

bool flag_of(const Json::Value &t, const char *key)
{
	return t[key].isBool() && t[key].asBool();
}

// getpwuid returns storage that the next lookup may overwrite, so the name is copied at once. An
// unknown uid gives an empty string.
std::string account_name(unsigned uid)
{
	const passwd *pw = ::getpwuid(uid);
	return pw ? pw->pw_name : "";
}

} // namespace

TargetProperty::~TargetProperty() = default;

// The pointer leads into repository_ and dies when that is replaced, as storeTargets does. The
// methods that change targets therefore use it only as a test and edit a copy.
const Json::Value *TargetManager::targetRecord(const std::string &targetId)
{
	const Json::Value &targets = repository_.targets();
	const Json::Value *target = targets.find(targetId.data(), targetId.data() + targetId.size());
	if (!target || !target->isObject()) {
		fail(ERR_NOT_FOUND);
		return nullptr;
	}
	return target;
}

// Expects the complete set of targets: one left out of it is removed from the record. The other
// members come from the file as it is now, so they survive. The final load brings repository_ in
// line with what was stored.
bool TargetManager::storeTargets(const Json::Value &targets)
{
	const std::string path = internal::record_path(internal::kRepositories, repository_.getId());
	std::optional<Json::Value> record = internal::read_record(path);
	if (!record)
		return fail(ERR_NOT_FOUND);
	(*record)["targets"] = targets;
	if (!internal::store_record(internal::kRepositories, repository_.getId(), *record))
		return fail(ERR_NO_PERMISSION);
	Repository stored;
	if (!stored.load(repository_.getId()))
		return fail(ERR_NOT_FOUND);
	repository_ = stored;
	return true;
}

bool TargetManager::getCandidateDir(std::string &dir)
{
	if (const int e = internal::enter("TargetManager::getCandidateDir", {std::to_string(repository_.getId())}))
		return fail(e);
	const std::string candidate = repository_.getOptions().optString("candidate_dir");
	if (candidate.empty())
		return fail(ERR_NOT_FOUND);
	dir = candidate;
	return true;
}

// Returns the id actually used, which can differ from name, or an empty string on failure. An id
// below 1 is refused because the target is written into the repository's stored record.
std::string TargetManager::createTarget(const std::string &name, const std::string &linkKey, unsigned creatorUid)
{
	if (const int e = internal::enter("TargetManager::createTarget", {name, linkKey, std::to_string(creatorUid)})) {
		fail(e);
		return "";
	}
	if (name.empty() || repository_.getId() < 1) {
		fail(ERR_BAD_PARAM);
		return "";
	}
	Json::Value targets = repository_.targets();
	std::string id = name;
	// If "home" and "home_1" are taken, the new target becomes "home_2"; existing targets are
	// never overwritten.
	for (int n = 1; targets.isMember(id); ++n)
		id = name + "_" + std::to_string(n);
	Json::Value &t = targets[id] = Json::Value(Json::objectValue);
	t["link_key"] = linkKey;
	t["owner_uid"] = creatorUid;
	// Empty for a uid without an account; the target is still made, with its owner_uid.
	t["owner"] = account_name(creatorUid);
	if (!storeTargets(targets))
		return "";
	return id;
}

bool TargetManager::removeTarget(const std::string &targetId)
{
	if (const int e = internal::enter("TargetManager::removeTarget", {targetId}))
		return fail(e);
	if (!targetRecord(targetId))
		return false;
	// This copy is edited while repository_ stays unchanged until storeTargets. That call rereads
	// the record after the holders were saved, so it keeps their removal and changes only the
	// targets.
	Json::Value targets = repository_.targets();
	targets.removeMember(targetId);
	Json::Value holders;
	if (repository_.getOptions().optGet(kTargetPrivileged, holders) && holders.isObject() &&
	    holders.isMember(targetId)) {
		// The holders go with the target, in the same stored record.
		Repository stored;
		if (!stored.load(repository_.getId()))
			return fail(ERR_NOT_FOUND);
		holders.removeMember(targetId);
		stored.setOption(kTargetPrivileged, holders);
		if (!stored.save())
			return fail(ERR_NO_PERMISSION);
	}
	return storeTargets(targets);
}

int64_t TargetManager::getTargetUsedSize(const std::string &targetId)
{
	if (const int e = internal::enter("TargetManager::getTargetUsedSize", {targetId})) {
		fail(e);
		return -1;
	}
	const Json::Value *t = targetRecord(targetId);
	if (!t)
		return -1;
	// A known target without a recorded size also gives -1, but error_ is not set for it.
	return (*t)["used_size"].isInt64() ? (*t)["used_size"].asInt64() : -1;
}

// Scope 0 asks for the repository's creator, any other value for the owner of targetId. A uid
// whose account is gone still succeeds, with an empty name.
bool TargetManager::getOwner(int scope, const std::string &targetId, unsigned &uid, std::string &name)
{
	if (const int e = internal::enter("TargetManager::getOwner", {std::to_string(scope), targetId}))
		return fail(e);
	Json::Value owner;
	if (scope == 0) {
		if (!repository_.getOptions().optGet("creator_uid", owner) || !owner.isUInt())
			return fail(ERR_NOT_FOUND);
	} else {
		const Json::Value *t = targetRecord(targetId);
		if (!t)
			return false;
		owner = (*t)["owner_uid"];
		if (!owner.isUInt())
			return fail(ERR_NOT_FOUND);
	}
	uid = owner.asUInt();
	name = account_name(uid);
	return true;
}

bool TargetManager::setOwner(int scope, const std::string &targetId, unsigned uid)
{
	if (const int e = internal::enter("TargetManager::setOwner", {std::to_string(scope), targetId, std::to_string(uid)}))
		return fail(e);
	if (scope != 1)
		return fail(ERR_BAD_PARAM);
	// Judges the acting user, so it has to come before BeRoot; the lookups in between make sure
	// that nothing is written for an unknown target or account.
	if (!internal::may_manage(repository_, ProcessPrivilege::ActingUid()))
		return fail(ERR_NO_PERMISSION);
	if (!targetRecord(targetId))
		return false;
	const std::string name = account_name(uid);
	if (name.empty())
		return fail(ERR_NOT_FOUND);
	Json::Value targets = repository_.targets();
	targets[targetId]["owner_uid"] = uid;
	targets[targetId]["owner"] = name;
	// The library stores its records as root, once the change is judged allowed.
	ProcessPrivilege privilege;
	// privilege lives until the function returns, so it still exists while storeTargets writes.
	if (!privilege.BeRoot())
		return fail(ERR_NO_PERMISSION);
	return storeTargets(targets);
}

bool TargetManager::getTargetProperty(const std::string &targetId, TargetProperty &out)
{
	if (const int e = internal::enter("TargetManager::getTargetProperty", {targetId}))
		return fail(e);
	const Json::Value *found = targetRecord(targetId);
	if (!found)
		return false;
	const Json::Value &t = *found;
	// Starts from a blank property, so nothing of what the caller passed in is left over.
	out = TargetProperty();
	out.taskName = text_of(t, "task_name");
	out.hostName = text_of(t, "host");
	out.sourceIp = text_of(t, "source_ip");
	out.ownerName = text_of(t, "owner");
	out.backupFolder = text_of(t, "bkp_folder");
	out.backupApp = text_of(t, "bkp_app");
	out.enableThumbnail = flag_of(t, "enable_thum");
	// An unknown size is 0 here, whereas getTargetUsedSize answers -1.
	out.usedSize = t["used_size"].isInt64() ? t["used_size"].asInt64() : 0;
	out.supportChangeOwner = flag_of(t, "support_change_owner");
	out.supportEditWhiteList = flag_of(t, "support_edit_white_list");
	// A missing owner gives 0, which is also root's uid; getOwner tells the two apart by failing.
	out.ownerUid = t["owner_uid"].isUInt() ? t["owner_uid"].asUInt() : 0;
	return true;
}

} // namespace VEXO::Backup
