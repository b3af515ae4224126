// The shared request helpers for the pages of accounts with or without a privilege.
#include "util.h"

#include <syslog.h>

#include <set>
#include <vector>

#include "param.h"
#include "vexocore/diag.h"
#include "vexoos/account.h"
#include "vexoos/account_info.hpp"
#include "vexoos/privilege.hpp"
#include "vexosdk/user.h"

using VEXO::Backup::UserInfo;

void Jason2ListParam(const VEXO::APIRequest *request, USER_LIST_PARAM &param)
{
	// The masks are bits, one for each account source: local 1, domain 2, LDAP 8, and "all" is
	// their sum 11. An unknown type keeps mask 0, which matches no account kind in
	// GetPrivilegedUserList.
	static const struct {
		const char *type;
		int32_t mask;
		bool group;
	} kTypes[] = {{"all", 11, false},	   {"ldap_user", 8, false},  {"ldap_group", 8, true},
		      {"domain_user", 2, false},   {"domain_group", 2, true}, {"local_user", 1, false},
		      {"local_group", 1, true}};
	const std::string type = ParamString(request, "type", "");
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

constexpr int32_t kAllKinds = 11;

// For "all" the group flag is false in the table, so the mask has to be tested as well or the
// groups would drop out.
bool takes_part(const UserInfo &u, const USER_LIST_PARAM &param)
{
	return u.isGroup == param.isGroup || param.type == kAllKinds;
}

// The "@" before a group's name tells it from a user of the same name; the id goes out as text
// under "uid" for both.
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

// Pages through the given holders of the privilege and looks up each one's description and source
// by id. With five entries, offset 2 and limit 2, positions 0 and 1 are passed over, 2 and 3 are
// written, and 4 is only counted.
int GetPrivilegedUserList(const std::list<UserInfo> &list, const USER_LIST_PARAM &param, Json::Value &result)
{
	result["user"] = Json::Value(Json::arrayValue);
	int64_t total = 0, written = 0;
	for (const UserInfo &u : list) {
		if (!takes_part(u, param))
			continue;
		// The position is taken before the page test, and the loop runs on after the page is full,
		// so that the total does not stop at the page's end.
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
		// takes_part only tells users from groups; this test tells the sources apart, so
		// "domain_user" (mask 2) drops a local user of kind 1.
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

// The offset must not be negative, which both callers ensure. Offset 3000000000 gives {0, 0}, and
// limit 3000000000 gives -1, so neither cast can overflow.
Page page32(int64_t offset, int64_t limit)
{
	if (offset > INT_MAX)
		return {0, 0};
	return {static_cast<int>(offset), limit < 0 || limit > INT_MAX ? -1 : static_cast<int>(limit)};
}

// What the enumeration callbacks receive through their void pointer: the ids that hold the
// privilege, borrowed from the caller and to outlive the enumeration, and the accounts gathered in
// the order they are reported.
struct Collect {
	const std::set<uint32_t> *holders;
	std::vector<USER_LIST_INFO> found;
};

// Called once for each reported user; copies the strings because the entry is used after the
// enumeration has ended.
int collect_user(const VLIB_ACCOUNT_INFO *info, void *arg)
{
	auto *c = static_cast<Collect *>(arg);
	USER_LIST_INFO u;
	u.name = info->szName;
	u.id = info->id;
	u.description = info->szDesc ? info->szDesc : "";
	// The id has to be resolved by name before the lookup in holders below, or the placeholder id
	// would be compared with real ones.
	if (info->id == VLIB_ACCOUNT_ID_UNRESOLVED) {
		ProcessPrivilege privilege;
		if (!privilege.BeRoot())
			VLOG_ERR("be root failed");
		VEXOUSER *user = nullptr;
		if (VEXOUserGet(info->szName, &user) < 0 || !user) {
			VLOG_ERR("VEXOUserGet for %s failed", info->szName);
			// The user is left out, but the return value is the same as on success, so the
			// enumeration is not told of it.
			return 0;
		}
		u.id = user->uid;
		u.description = user->description ? user->description : "";
		VEXOUserFree(user);
	}
	// Enabled means that the account does not hold the privilege yet.
	u.enabled = !c->holders->count(u.id);
	c->found.push_back(u);
	return 0;
}

// Works like collect_user, but takes the description from a lookup by gid, which therefore follows
// the resolving of the id. If that lookup fails, the group is still listed, with an empty
// description.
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
	GroupInfoFromGid facts;
	if (facts.GidSet(g.id))
		g.description = facts.Description();
	g.enabled = !c->holders->count(g.id);
	c->found.push_back(g);
	return 0;
}

} // namespace

// Lists the system's accounts that match the filter, holders included, and marks each with
// "enable" instead of leaving the holders out. Users and groups come from two enumerations that
// are paged as one sequence, users first.
bool GetNonPrivilegedUserList(const std::list<UserInfo> &list, const USER_LIST_PARAM &param, Json::Value &result)
{
	// Uids and gids are separate number ranges, so user 1000 holding the privilege must not mark
	// group 1000.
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
		const int n = VLIBUserInfoEnumBySubstr(param.type, 0, p.offset, p.limit, param.substr.c_str(), 1,
						       collect_user, &users);
		if (n < 0) {
			VLOG_ERR("VLIBUserInfoEnum failed offset:%d limit:%d auth_tyep:%d", p.offset, p.limit, param.type);
			return false;
		}
		// The enumeration's result is used as the count of all matching users, not of those on the
		// page; the paging of the groups below depends on that.
		user_total = n;
	}
	if ((all || param.isGroup) && param.offset >= 0) {
		bool full = false;
		int64_t offset = param.offset, limit = param.limit < 0 ? -1 : param.limit;
		// With 30 users, offset 20 and limit 25, the users fill 10 places and the groups start at
		// 0 with limit 15. With offset 50 the users fill none and the groups start at 20. A limit
		// of -1 stays unlimited.
		if (all) {
			// users come first: the groups continue the joined sequence
			full = limit >= 0 && user_total - param.offset >= limit;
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
	// The answer is written only after both enumerations, so a failed one leaves result untouched.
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
