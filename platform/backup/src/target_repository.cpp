// The target manager's repository side: its targets, the destination's repositories, the
// creator and the holders of the privilege.
#include <grp.h>
#include <pwd.h>

#include <string>

#include "backup/target.hpp"
#include "backup_internal.hpp"
#include "vexoos/privilege.hpp"

namespace VEXO::Backup {

namespace {

const char *const kPrivileged = "privileged_users";
const char *const kTargetPrivileged = "target_privileged_users";

std::string account_name(unsigned uid)
{
	const passwd *pw = ::getpwuid(uid);
	return pw ? pw->pw_name : "";
}

// Takes the result of a group lookup directly, so a group that does not exist arrives as null and
// has no members. A uid without an account is in no group either.
bool in_group(unsigned uid, const group *gr)
{
	if (!gr)
		return false;
	const passwd *pw = ::getpwuid(uid);
	if (!pw)
		return false;
	// The member list of a group usually leaves out users who have it as their primary group, so
	// that case is tested on its own.
	if (pw->pw_gid == gr->gr_gid)
		return true;
	for (char **m = gr->gr_mem; m && *m; ++m)
		if (pw->pw_name == std::string(*m))
			return true;
	return false;
}

bool is_admin(unsigned uid)
{
	return in_group(uid, ::getgrnam("administrators"));
}

// Scope 0 reads one list for the whole repository; other scopes read an object that maps target
// ids to lists. A missing or wrongly typed option gives an empty array, so callers can loop over
// the result or append to it directly.
Json::Value holders(const Repository &repository, int scope, const std::string &targetId)
{
	Json::Value all;
	if (scope == 0) {
		repository.getOptions().optGet(kPrivileged, all);
		return all.isArray() ? all : Json::Value(Json::arrayValue);
	}
	repository.getOptions().optGet(kTargetPrivileged, all);
	const Json::Value *one = all.isObject() ? all.find(targetId.data(), targetId.data() + targetId.size()) : nullptr;
	return one && one->isArray() ? *one : Json::Value(Json::arrayValue);
}

// Groups are looked up at the time of the check, so someone who joins a listed group gains the
// right without a change to the record.
bool holds(const Json::Value &list, unsigned uid)
{
	for (const Json::Value &h : list) {
		const unsigned id = h["id"].isUInt() ? h["id"].asUInt() : 0;
		if (h["group"].asBool() ? in_group(uid, ::getgrgid(id)) : id == uid)
			return true;
	}
	return false;
}

} // namespace

TargetInfo::~TargetInfo() = default;

TargetInfo TargetManager::infoOf(const std::string &id, const Json::Value &t)
{
	const auto text = [&](const char *k) { return t[k].isString() ? t[k].asString() : std::string(); };
	const auto flag = [&](const char *k) { return t[k].isBool() && t[k].asBool(); };
	TargetInfo info;
	info.id_ = id;
	// Keeps a missing key apart from an empty one, since link_key_ is empty in both cases.
	info.has_link_key_ = t["link_key"].isString();
	info.link_key_ = text("link_key");
	info.owner_name_ = text("owner");
	info.task_name_ = text("task_name");
	info.host_name_ = text("host");
	info.support_remove_ = flag("support_remove");
	info.support_multi_version_ = flag("support_multi_version");
	info.support_relink_ = flag("support_relink");
	info.support_edit_ = flag("support_edit");
	info.enable_edit_ = flag("enable_edit");
	info.support_property_ = flag("support_property");
	return info;
}

std::string TargetManager::getVolumePath()
{
	if (internal::enter("TargetManager::getVolumePath", {std::to_string(repository_.getId())}))
		return "";
	// An absent option and a refused call both give an empty string, and neither sets error_.
	return repository_.getOptions().optString("volume_path");
}

bool TargetManager::init()
{
	if (const int e = internal::enter("TargetManager::init", {std::to_string(repository_.getId())}))
		return fail(e);
	return true;
}

bool TargetManager::listTarget(std::list<TargetInfo> &out)
{
	if (const int e = internal::enter("TargetManager::listTarget", {std::to_string(repository_.getId())}))
		return fail(e);
	out.clear();
	const Json::Value &targets = repository_.targets();
	// Entries that are not objects are skipped, in line with targetRecord, which treats them as
	// not found.
	for (auto it = targets.begin(); it != targets.end(); ++it)
		if (it->isObject())
			out.push_back(infoOf(it.name(), *it));
	return true;
}

// Flattens the options into the same object as the fixed members. They are copied last, so an
// option with the name of a fixed member replaces it.
bool TargetManager::getRepositoryInfo(const Repository &repository, Json::Value &out)
{
	if (const int e = internal::enter("TargetManager::getRepositoryInfo", {std::to_string(repository.getId())}))
		return fail(e);
	out = Json::Value(Json::objectValue);
	out["repo_id"] = repository.getId();
	out["name"] = repository.getName();
	out["transfer_type"] = repository.getTransferType();
	out["target_type"] = repository.getTargetType();
	const Json::Value &options = repository.getOptions().toJson();
	// Options that isSecret recognises and both lists of holders are kept out of the answer.
	for (auto it = options.begin(); it != options.end(); ++it)
		if (!OptionMap::isSecret(it.name()) && it.name() != kPrivileged && it.name() != kTargetPrivileged)
			out[it.name()] = *it;
	return true;
}

namespace {

// The first setting of a kind names its destination.
std::string destination(const Repository &r)
{
	// The key is part of the result, so a host and a bucket with the same text do not compare
	// equal. The order decides when several are set: host before bucket before share. Two
	// repositories with none of them both give an empty string and count as the same place.
	for (const char *k : {RepositoryNames::SZK_REMOTE_HOST, RepositoryNames::SZK_BUCKET, RepositoryNames::SZK_SHARE})
		if (r.getOptions().optIsExist(k))
			return std::string(k) + "=" + r.getOptions().optString(k);
	return "";
}

} // namespace

// Compares kind and place, not ids, so two separate records of one destination are the same. A
// plain difference returns false without setting error_; only a refused call sets it.
bool TargetManager::isSameRepository(const Repository &other)
{
	if (const int e = internal::enter("TargetManager::isSameRepository", {std::to_string(other.getId())}))
		return fail(e);
	return other.getTransferType() == repository_.getTransferType() &&
	       other.getTargetType() == repository_.getTargetType() && destination(other) == destination(repository_);
}

// Wider than isSameRepository: the target type is not compared, so repositories that differ only
// in it are listed together. out is cleared only after the full list was read, so a failure leaves
// it alone.
bool TargetManager::listRepository(std::list<Repository> &out)
{
	if (const int e = internal::enter("TargetManager::listRepository", {destination(repository_)}))
		return fail(e);
	std::list<Repository> all;
	if (!Repository::list(all))
		return fail(ERR_NOT_FOUND);
	out.clear();
	for (const Repository &r : all)
		if (r.getTransferType() == repository_.getTransferType() && destination(r) == destination(repository_))
			out.push_back(r);
	return true;
}

// Gathers the targets of every repository that listRepository finds. Two repositories can each
// have a target with the same id, and infoOf does not note the repository, so an id may appear
// twice. Unlike there, out is already empty when the inner listing fails.
bool TargetManager::browseTarget(std::list<TargetInfo> &out)
{
	if (const int e = internal::enter("TargetManager::browseTarget", {destination(repository_)}))
		return fail(e);
	out.clear();
	std::list<Repository> found;
	if (!listRepository(found))
		return false;
	for (const Repository &r : found)
		for (auto it = r.targets().begin(); it != r.targets().end(); ++it)
			if (it->isObject())
				out.push_back(infoOf(it.name(), *it));
	return true;
}

int64_t TargetManager::getRepositoryUsedSize()
{
	if (const int e = internal::enter("TargetManager::getRepositoryUsedSize", {std::to_string(repository_.getId())})) {
		fail(e);
		return -1;
	}
	Json::Value v;
	// Returns -1 both for a refused call and for a size that is not recorded; only the first sets
	// error_.
	return repository_.getOptions().optGet("used_size", v) && v.isInt64() ? v.asInt64() : -1;
}

bool TargetManager::getCreator(std::string &creator, std::string &host)
{
	if (const int e = internal::enter("TargetManager::getCreator", {std::to_string(repository_.getId())}))
		return fail(e);
	Json::Value uid;
	if (!repository_.getOptions().optGet("creator_uid", uid) || !uid.isUInt())
		return fail(ERR_NOT_FOUND);
	// The name is empty when the creator's account no longer exists, yet the call succeeds.
	creator = account_name(uid.asUInt());
	host = repository_.getOptions().optString("creator_host");
	return true;
}

namespace {

bool is_creator(const Repository &r, unsigned uid)
{
	Json::Value v;
	// Without a recorded creator the answer is false for every uid, 0 included.
	return r.getOptions().optGet("creator_uid", v) && v.isUInt() && v.asUInt() == uid;
}

} // namespace

// Decides who may change owners and holders; setOwner and changePrivileged both ask it.
// Administrators pass here without being listed, which checkPermission grants them for action 4
// only. The empty target id is not used at scope 0.
bool internal::may_manage(const Repository &repository, unsigned uid)
{
	return uid == 0 || is_creator(repository, uid) || is_admin(uid) || holds(holders(repository, 0, ""), uid);
}

bool TargetManager::checkPermission(unsigned uid, int action)
{
	if (const int e = internal::enter("TargetManager::checkPermission", {std::to_string(uid), std::to_string(action)}))
		return fail(e);
	// The range is tested before the uid, so action 5 is ERR_BAD_PARAM even for root.
	if (action < 0 || action > 4)
		return fail(ERR_BAD_PARAM);
	// Root, the creator and the listed holders pass for actions 0 to 4. An administrator who is
	// none of these passes for 4 and gets ERR_NO_PERMISSION for 0 to 3.
	if (uid == 0 || is_creator(repository_, uid) || (action == 4 && is_admin(uid)) ||
	    holds(holders(repository_, 0, ""), uid))
		return true;
	return fail(ERR_NO_PERMISSION);
}

bool TargetManager::listPrivilegedUser(int scope, const std::string &targetId, int flags, int right,
				       std::list<UserInfo> &out)
{
	if (const int e = internal::enter("TargetManager::listPrivilegedUser",
					  {std::to_string(scope), targetId, std::to_string(flags), std::to_string(right)}))
		return fail(e);
	out.clear();
	for (const Json::Value &h : holders(repository_, scope, targetId)) {
		UserInfo u;
		u.isGroup = h["group"].asBool();
		u.id = h["id"].isUInt() ? h["id"].asUInt() : 0;
		// The name is the one stored when the holder was added; it is not looked up again, so a
		// later rename does not show.
		u.name = h["name"].isString() ? h["name"].asString() : "";
		out.push_back(u);
	}
	return true;
}

bool TargetManager::addPrivilegedUser(int scope, const std::string &targetId, const std::list<UserInfo> &users)
{
	return changePrivileged("TargetManager::addPrivilegedUser", scope, targetId, users, true);
}

bool TargetManager::removePrivilegedUser(int scope, const std::string &targetId, const std::list<UserInfo> &users)
{
	return changePrivileged("TargetManager::removePrivilegedUser", scope, targetId, users, false);
}

// Adding and removing share one path: take the matching entries out, then append a new one when
// adding. Adding a holder twice thus leaves one entry, moved to the end with its name looked up
// anew. Removing someone who is not listed changes nothing but still saves.
bool TargetManager::changePrivileged(const char *call, int scope, const std::string &targetId,
				     const std::list<UserInfo> &users, bool add)
{
	std::string listed;
	// Builds a text such as "user:1000,group:100" to pass to internal::enter.
	for (const UserInfo &u : users)
		listed += std::string(listed.empty() ? "" : ",") + (u.isGroup ? "group:" : "user:") + std::to_string(u.id);
	if (const int e = internal::enter(call, {std::to_string(scope), targetId, listed}))
		return fail(e);
	// Must run before BeRoot, because it judges the user on whose behalf the process acts.
	if (!internal::may_manage(repository_, ProcessPrivilege::ActingUid()))
		return fail(ERR_NO_PERMISSION);
	Json::Value list = holders(repository_, scope, targetId);
	for (const UserInfo &u : users) {
		Json::Value kept(Json::arrayValue);
		// Both the kind and the number must match, since user 100 and group 100 are different
		// holders.
		for (const Json::Value &h : list)
			if (!(h["group"].asBool() == u.isGroup && h["id"].isUInt() && h["id"].asUInt() == u.id))
				kept.append(h);
		list = kept;
		if (add) {
			Json::Value h(Json::objectValue);
			h["group"] = u.isGroup;
			h["id"] = u.id;
			h["name"] = u.isGroup ? (::getgrgid(u.id) ? ::getgrgid(u.id)->gr_name : "") : account_name(u.id);
			list.append(h);
		}
	}
	// Only the edited list comes from repository_; the other options are taken from the stored
	// record, so changes saved since this manager was made are not undone.
	Repository changed;
	if (!changed.load(repository_.getId()))
		return fail(ERR_NOT_FOUND);
	if (scope == 0) {
		changed.setOption(kPrivileged, list);
	} else {
		Json::Value all;
		changed.getOptions().optGet(kTargetPrivileged, all);
		// The first holder of any target finds no object yet, so one is made before the list is
		// stored under the target's id.
		if (!all.isObject())
			all = Json::Value(Json::objectValue);
		// Replaces this target's list only; those of other targets stay.
		all[targetId] = list;
		changed.setOption(kTargetPrivileged, all);
	}
	// The library stores its records as root, once the change is judged allowed.
	ProcessPrivilege privilege;
	// The && keeps the save from being tried when the switch to root fails; both failures give the
	// same code.
	if (!privilege.BeRoot() || !changed.save())
		return fail(ERR_NO_PERMISSION);
	// Reached only after a successful save, so repository_ does not show a change that was not
	// stored.
	repository_ = changed;
	return true;
}

} // namespace VEXO::Backup
