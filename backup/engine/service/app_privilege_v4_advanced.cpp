// Backups that keep the rules themselves, with allowed and denied addresses.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "service/app_privilege_int.hpp"
#include "util/sqlite.hpp"
#include "util/util.hpp"
#include "vexobackup/app_privilege.hpp"
#include "vexobackup/confbkp_sql.h"
#include "vexoos/account.h"

namespace VEXO::Backup {

using namespace vexo::confbkp::apppriv;

bool AppPrivilegeV4Advanced::localUserImport()
{
	int *ids = nullptr, count = 0;
	if (ConfBkpUserIdArrayGet(m_pConfbkp, &ids, &count) == 0)
		for (int i = 0; ids && i < count; i++)
			userImportById(static_cast<uint32_t>(ids[i]), AUTH_TYPE_LOCAL);
	return true;
}

bool AppPrivilegeV4Advanced::localGroupImport()
{
	int *ids = nullptr, count = 0;
	if (ConfBkpGroupIdArrayGet(m_pConfbkp, &ids, &count) == 0)
		for (int i = 0; ids && i < count; i++)
			groupImportById(static_cast<uint32_t>(ids[i]), AUTH_TYPE_LOCAL);
	RuleList backed, current;
	if (!backed.p || !current.p) {
		CONFBKP_ERR("VLIBAppPrivDListAlloc() failed, vexoerr=" VERR_FMT, VERR_ARGS);
		return false;
	}
	// A backup without default rules comes from a system that had none: nothing to restore,
	// and the defaults of this system stay.
	if (!advanceRullQuery(0, RULE_TYPE_DEFAULT, backed.p))
		return backed.p->count == 0 && !m_queryFailed;
	if (VLIBAppPrivRuleDefaultGet(current.p) != 0) {
		CONFBKP_ERR("VLIBAppPrivRuleDefaultGet() failed, vexoerr=" VERR_FMT, VERR_ARGS);
		return false;
	}
	if (VLIBAppPrivRuleDel(current.p) != 0) {
		CONFBKP_ERR("VLIBAppPrivRuleDel() failed, vexoerr=" VERR_FMT, VERR_ARGS);
		return false;
	}
	if (VLIBAppPrivRuleSet(backed.p) != 0) {
		CONFBKP_ERR("VLIBAppPrivRuleSet() failed, vexoerr=" VERR_FMT, VERR_ARGS);
		return false;
	}
	return true;
}

bool AppPrivilegeV4Advanced::domainLdapImport()
{
	domainLdapRemove(true, true);
	SzList users, groups;
	if (!users.p || !groups.p || !distinctIdQuery(RULE_TYPE_USER, &users.p) ||
	    !distinctIdQuery(RULE_TYPE_GROUP, &groups.p))
		return false;
	const int mask = AUTH_TYPE_DOMAIN | AUTH_TYPE_LDAP;
	for (int i = 0; i < users.p->nItem; i++)
		userImportById(static_cast<uint32_t>(std::strtoul(VLIBCSzListGet(users.p, i), nullptr, 10)), mask);
	for (int i = 0; i < groups.p->nItem; i++)
		groupImportById(static_cast<uint32_t>(std::strtoul(VLIBCSzListGet(groups.p, i), nullptr, 10)), mask);
	return true;
}

bool AppPrivilegeV4Advanced::distinctIdQuery(RULE_TYPE type, VLIBSZLIST **ppIds)
{
	char **t = nullptr;
	int rows = 0, cols = 0;
	if (vexo::confbkp::sql_query(m_pConfbkp->pDb,
				     "SELECT DISTINCT ID FROM confbkp_app_advanced_privilege_tb where Type = ? order by ID;",
				     {static_cast<int>(type)}, &t, &rows, &cols) != 0)
		return false;
	bool ok = true;
	for (int i = 1; ok && i <= rows; i++) {
		const char *id = ConfBkpDBGetValue(t, rows, cols, i, "ID");
		char *end = nullptr;
		errno = 0;
		if (!id) {
			CONFBKP_ERR("DB get value failed!");
			ok = false;
		} else if (std::strtoul(id, &end, 10), !*id || errno || *end) {
			CONFBKP_ERR("Fail to strtoul() with szUid=[%s]", id);
			ok = false;
		} else if (VLIBCSzListPush(ppIds, id) < 0) {
			ok = false;
		}
	}
	ConfBkpDBResultFree(t, rows, cols);
	return ok;
}

bool AppPrivilegeV4Advanced::advanceRullQuery(uint32_t id, RULE_TYPE type, VLIBCDLIST *pDList)
{
	m_queryFailed = false;
	char **t = nullptr;
	int rows = 0, cols = 0;
	const char *sql = "SELECT App,AllowIP,DenyIP FROM confbkp_app_advanced_privilege_tb where Type = ? and ID =?;";
	if (vexo::confbkp::sql_query(m_pConfbkp->pDb, sql, {static_cast<int>(type), id}, &t, &rows, &cols) != 0) {
		CONFBKP_ERR("Failed to query database, SQL command=[%s].", sql);
		m_queryFailed = true;
		return false;
	}
	bool ok = rows > 0;
	for (int i = 1; ok && i <= rows; i++) {
		const char *app = ConfBkpDBGetValue(t, rows, cols, i, "App");
		const char *allow = ConfBkpDBGetValue(t, rows, cols, i, "AllowIP");
		const char *deny = ConfBkpDBGetValue(t, rows, cols, i, "DenyIP");
		if (!app || !allow || !deny) {
			CONFBKP_ERR("DB get value failed!");
			m_queryFailed = true;
			ok = false;
			break;
		}
		VLIBAPPPRIV_RULE *rule = VLIBAppPrivRuleAlloc();
		if (!rule) {
			CONFBKP_ERR("VLIBAppPrivRuleAlloc() failed, vexoerr=" VERR_FMT, VERR_ARGS);
			m_queryFailed = true;
			ok = false;
			break;
		}
		rule->type = type;
		rule->id = id;
		ok = (rule->szApp = ::strdup(app)) != nullptr && split(allow, ',', &rule->pAllow, VEXO_SRC_FILE, __LINE__) &&
		     split(deny, ',', &rule->pDeny, VEXO_SRC_FILE, __LINE__);
		if (ok && VLIBCDListAppend(pDList, rule) != 0) {
			CONFBKP_ERR("VLIBCDListAppend() failed, vexoerr=" VERR_FMT, VERR_ARGS);
			ok = false;
		}
		m_queryFailed = !ok;
		VLIBAppPrivRuleFree(rule);
	}
	ConfBkpDBResultFree(t, rows, cols);
	return ok;
}

bool AppPrivilegeV4Advanced::userImportById(uint32_t uid, int authMask)
{
	User user;
	if (VEXOUserGetByUID(uid, &user.p) < 0 || !(user.p->authType & authMask))
		return true;
	RuleList rules;
	if (!rules.p) {
		CONFBKP_ERR("VLIBAppPrivDListAlloc() failed, vexoerr=" VERR_FMT, VERR_ARGS);
		return false;
	}
	if (VLIBAppPrivUserDel(user.p->name) != 0) {
		CONFBKP_ERR("VLIBAppPrivUserDel() failed, name=[%s],vexoerr=" VERR_FMT, user.p->name, VERR_ARGS);
		return false;
	}
	if (advanceRullQuery(uid, RULE_TYPE_USER, rules.p) && VLIBAppPrivRuleSet(rules.p) != 0) {
		CONFBKP_ERR("VLIBAppPrivRuleSet() failed, vexoerr=" VERR_FMT, VERR_ARGS);
		return false;
	}
	return true;
}

bool AppPrivilegeV4Advanced::groupImportById(uint32_t gid, int authMask)
{
	VEXOGROUP *group = nullptr;
	if (VEXOGroupGetByGID(gid, &group) < 0)
		return true;
	bool ok = true;
	if (group->authType & authMask) {
		RuleList rules;
		if (!rules.p) {
			CONFBKP_ERR("VLIBAppPrivDListAlloc() failed, vexoerr=" VERR_FMT, VERR_ARGS);
			ok = false;
		} else if (VLIBAppPrivGroupDel(group->name) != 0) {
			CONFBKP_ERR("VLIBAppPrivGroupDel() failed, name=[%s],vexoerr=" VERR_FMT, group->name, VERR_ARGS);
			ok = false;
		} else if (advanceRullQuery(gid, RULE_TYPE_GROUP, rules.p) && VLIBAppPrivRuleSet(rules.p) != 0) {
			CONFBKP_ERR("VLIBAppPrivRuleSet() failed, vexoerr=" VERR_FMT, VERR_ARGS);
			ok = false;
		}
	}
	VEXOGroupFree(group);
	return ok;
}

} // namespace VEXO::Backup
