// The importers' shared operations: the default applications, the conversion of an old-style
// application list into address rules, and the removal of the directory accounts' rules.
#include <cstring>
#include <string>

#include "service/app_privilege_int.hpp"
#include "util/util.hpp"
#include "vexobackup/app_privilege.hpp"
#include "vexocore/error.h"
#include "vexoos/account.h"

namespace vexo::confbkp::apppriv {

// Turns a plain list of applications into one allow or deny rule per application, and stores or
// removes such rules for accounts. A list comes in by user name, the name is resolved to this
// system's uid, the user's old rules are deleted, and the new ones are built in memory and then
// set in one call. Removal works the other way round: it starts from the stored rules, collects
// their account ids and resolves those to names. The text splitter and the id collector are
// helpers shared with the importers.
bool split(const char *text, char sep, VLIBSZLIST **list, const char *file, int line)
{
	const std::string s = text ? text : "";
	for (std::size_t at = 0; at < s.size();) {
		std::size_t end = s.find(sep, at);
		if (end == std::string::npos)
			end = s.size();
		// Empty pieces are skipped, so "a::b:" split at the colon gives just "a" and "b". Pieces
		// pushed before a failure stay in the caller's list.
		if (end > at && VLIBCSzListPush(list, s.substr(at, end - at).c_str()) < 0) {
			CONFBKP_ERR_AT(file, line, "VLIBCStrSep() failed, vexoerr=" VERR_FMT, VERR_ARGS);
			return false;
		}
		at = end + 1;
	}
	return true;
}

// A set, because an account has one rule per application and callers want each account once. A
// null list gives an empty set.
std::set<uint32_t> rule_ids(VLIBCDLIST *rules, RULE_TYPE type)
{
	std::set<uint32_t> ids;
	for (const VLIBCDLIST_NODE *n = rules ? rules->pHead : nullptr; n; n = n->next) {
		const auto *r = static_cast<const VLIBAPPPRIV_RULE *>(n->pItem);
		if (r->type == type)
			ids.insert(r->id);
	}
	return ids;
}

} // namespace vexo::confbkp::apppriv

namespace VEXO::Backup {

using namespace vexo::confbkp::apppriv;

AppPrivilege::~AppPrivilege()
{
	VLIBCSzListFree(m_pDefaultApps);
}

// Loads the list on first use and keeps it. The flag is set on success alone, so a failed load is
// tried again at the next call. The object owns the result and frees it in its destructor; callers
// must not.
const VLIBSZLIST *AppPrivilege::defaulAppGet()
{
	if (!m_defaultLoaded) {
		m_pDefaultApps = VLIBUserPrivilegeGetDefault();
		if (!m_pDefaultApps)
			CONFBKP_ERR("VLIBUserPrivilegeGetDefault() failed, vexoerr=" VERR_FMT, VERR_ARGS);
		else
			m_defaultLoaded = true;
	}
	return m_pDefaultApps;
}

// With pApps holding A and defaults A, B and C, the result is allow A, deny B, deny C. A null
// pApps denies every default application.
void AppPrivilege::addAdvanceRuleByOldList(uint32_t uid, const VLIBSZLIST *pApps, VLIBCDLIST *pDList)
{
	if (!pDList) {
		CONFBKP_ERR("Invaild Argument (%s)=[%d]", "__null != pDList", 0);
		VERR(VLIBC_ERR_BAD_PARAM);
		return;
	}
	// One rule per application: allowed from everywhere, or denied from everywhere.
	auto add = [&](const char *app, bool allow) {
		VLIBAPPPRIV_RULE *rule = VLIBAppPrivRuleAlloc();
		if (!rule) {
			CONFBKP_ERR("VLIBAppPrivRuleAlloc() failed, vexoerr=" VERR_FMT, VERR_ARGS);
			return false;
		}
		rule->type = RULE_TYPE_USER;
		rule->id = uid;
		bool ok = true;
		if (!(rule->szApp = ::strdup(app))) {
			CONFBKP_ERR("Copy (%s) failed.", app);
			ok = false;
		} else if (VLIBCSzListPush(allow ? &rule->pAllow : &rule->pDeny, "0.0.0.0") < 0) {
			CONFBKP_ERR("VLIBCSzListPush() failed, vexoerr=" VERR_FMT, VERR_ARGS);
			ok = false;
		} else if (VLIBCDListAppend(pDList, rule) != 0) {
			CONFBKP_ERR("VLIBCDListAppend() failed, vexoerr=" VERR_FMT, VERR_ARGS);
			ok = false;
		}
		VLIBAppPrivRuleFree(rule);
		return ok;
	};
	for (int i = 0; pApps && i < pApps->nItem; i++)
		if (!add(VLIBCSzListGet(pApps, i), true))
			return;
	const VLIBSZLIST *defaults = defaulAppGet();
	for (int i = 0; defaults && i < defaults->nItem; i++) {
		const char *app = VLIBCSzListGet(defaults, i);
		// An application in pApps already has its allow rule from the first loop, so a deny rule
		// here would contradict it.
		if ((!pApps || VLIBCSzListFind(pApps, app) < 0) && !add(app, false))
			return;
	}
}

// Leaves rules the uid already has in place; userPrivilegeSetByName deletes them before calling
// this.
bool AppPrivilege::userPrivilegeAddByUid(uint32_t uid, const VLIBSZLIST *pApps)
{
	RuleList rules;
	if (!rules.p) {
		CONFBKP_ERR("VLIBAppPrivDListAlloc() failed, vexoerr=" VERR_FMT, VERR_ARGS);
		return false;
	}
	addAdvanceRuleByOldList(uid, pApps, rules.p);
	if (VLIBAppPrivRuleSet(rules.p) != 0) {
		CONFBKP_ERR("VLIBAppPrivRuleSet() failed, vexoerr=" VERR_FMT, VERR_ARGS);
		return false;
	}
	return true;
}

bool AppPrivilege::userPrivilegeSetByName(const char *szName, const VLIBSZLIST *pApps)
{
	User user;
	if (!szName || VEXOUserGet(szName, &user.p) < 0) {
		CONFBKP_ERR("user[%s] does not exist, skip restore its application privilege", szName ? szName : "");
		return false;
	}
	// The old rules go first so that they do not mix with the restored ones. If the deletion
	// fails, nothing is added.
	if (VLIBAppPrivUserDel(szName) != 0) {
		CONFBKP_ERR("VLIBAppPrivUserDel() failed, name=[%s],vexoerr=" VERR_FMT, szName, VERR_ARGS);
		return false;
	}
	// Uses the uid the name has on this system now, which may differ from the one it had when the
	// backup was made.
	return userPrivilegeAddByUid(user.p->uid, pApps);
}

bool AppPrivilege::domainLdapRemove(bool users, bool groups)
{
	RuleList rules;
	if (!rules.p || VLIBAppPrivRuleList(rules.p) != 0) {
		CONFBKP_ERR("VLIBAppPrivRuleList() failed, vexoerr=" VERR_FMT, VERR_ARGS);
		return false;
	}
	if (users)
		for (uint32_t uid : rule_ids(rules.p, RULE_TYPE_USER)) {
			User user;
			// The rules carry ids but deletion goes by name, so an id that no longer resolves is
			// passed over and its rules stay. Local accounts are kept as well.
			if (VEXOUserGetByUID(uid, &user.p) < 0 || user.p->authType == AUTH_TYPE_LOCAL)
				continue;
			if (VLIBAppPrivUserDel(user.p->name) != 0) {
				CONFBKP_ERR("VLIBAppPrivUserDel() failed, name=[%s],vexoerr=" VERR_FMT, user.p->name, VERR_ARGS);
				return false;
			}
		}
	if (groups)
		for (uint32_t gid : rule_ids(rules.p, RULE_TYPE_GROUP)) {
			VEXOGROUP *group = nullptr;
			if (VEXOGroupGetByGID(gid, &group) < 0)
				continue;
			const bool local = group->authType == AUTH_TYPE_LOCAL;
			const bool ok = local || VLIBAppPrivGroupDel(group->name) == 0;
			if (!ok)
				CONFBKP_ERR("VLIBAppPrivGroupDel() failed, name=[%s],vexoerr=" VERR_FMT, group->name, VERR_ARGS);
			// The name is needed for the deletion and for the log, so the group is released after
			// both and before the early return.
			VEXOGroupFree(group);
			if (!ok)
				return false;
		}
	return true;
}

} // namespace VEXO::Backup
