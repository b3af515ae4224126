// The importers of application privileges, one class per form in which a backup keeps them:
// an old privilege word per user (legacy raw file), the legacy user database's table, the
// application names per user name, the same with directory accounts by uid, and rules with
// allowed and denied addresses. The importing function makes one object for one call, runs
// its virtual operations and destroys it; each operation returns true for success.
#pragma once

#include <cstdint>

#include "vexobackup/confbkp.h"
#include "vexocore/szlist.h"
#include "vexoos/apppriv.h"

namespace VEXO::Backup {

class AppPrivilege {
public:
	explicit AppPrivilege(_tag_vexo_confbkp *pConfbkp) : m_pConfbkp(pConfbkp) {}
	// Not virtual: objects are destroyed through their own type.
	~AppPrivilege();
	AppPrivilege(const AppPrivilege &) = delete;
	AppPrivilege &operator=(const AppPrivilege &) = delete;

	virtual bool localUserImport() = 0;
	virtual bool localGroupImport() { return true; }
	virtual bool domainLdapImport() { return true; }

	// The applications every user gets by default, read once per object (empty when they
	// cannot be read).
	const VLIBSZLIST *defaulAppGet();
	// Appends the user rules that let uid use exactly the listed applications from everywhere
	// and deny it every other default application; stops at the first failure.
	void addAdvanceRuleByOldList(uint32_t uid, const VLIBSZLIST *pApps, VLIBCDLIST *pDList);
	bool userPrivilegeAddByUid(uint32_t uid, const VLIBSZLIST *pApps);
	bool userPrivilegeSetByName(const char *szName, const VLIBSZLIST *pApps);
	// Removes every rule of the directory (not local) users and groups that own rules.
	bool domainLdapRemove(bool users, bool groups);

protected:
	_tag_vexo_confbkp *m_pConfbkp;
	VLIBSZLIST *m_pDefaultApps = nullptr;
	bool m_defaultLoaded = false;
};

class AppPrivilegeV1 : public AppPrivilege {
public:
	using AppPrivilege::AppPrivilege;
	bool localUserImport() override;
};

class AppPrivilegeV2 : public AppPrivilege {
public:
	using AppPrivilege::AppPrivilege;
	bool localUserImport() override;
	// The backed-up applications of a user: a new list (NULL when none could be read).
	virtual VLIBSZLIST *userQueryByName(const char *szName);

	VLIBSZLIST *userQueryByTableByName(const char *szName, const char *szTable, const char *szNameColumn,
					   const char *szAppColumn);
	void userImportByName(const char *szQueryName, const char *szTargetName);
	void userImportByName(const char *szName) { userImportByName(szName, szName); }
};

class AppPrivilegeV3 : public AppPrivilegeV2 {
public:
	using AppPrivilegeV2::AppPrivilegeV2;
	bool domainLdapImport() override;
	VLIBSZLIST *userQueryByName(const char *szName) override;
};

class AppPrivilegeV4Basic : public AppPrivilegeV3 {
public:
	using AppPrivilegeV3::AppPrivilegeV3;
	bool domainLdapImport() override;
};

class AppPrivilegeV4Advanced : public AppPrivilege {
public:
	using AppPrivilege::AppPrivilege;
	bool localUserImport() override;
	bool localGroupImport() override;
	bool domainLdapImport() override;

	// The distinct ids of the backup's rules of a type, ascending, pushed as decimal texts.
	bool distinctIdQuery(RULE_TYPE type, VLIBSZLIST **ppIds);
	// Appends the backup's rules of the id and type; false when there is none or on failure.
	bool advanceRullQuery(uint32_t id, RULE_TYPE type, VLIBCDLIST *pDList);
	bool userImportById(uint32_t uid, int authMask);
	bool groupImportById(uint32_t gid, int authMask);

private:
	// Set when the last rule query failed rather than found no rule.
	bool m_queryFailed = false;
};

} // namespace VEXO::Backup
