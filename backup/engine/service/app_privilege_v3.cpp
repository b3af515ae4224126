// Current-format backups without the newer tables: application names per user name, the
// directory accounts among them told by the form of their names.
#include "service/app_privilege_int.hpp"
#include "util/sqlite.hpp"
#include "util/util.hpp"
#include "vexobackup/app_privilege.hpp"
#include "vexobackup/confbkp_domain.h"
#include "vexobackup/confbkp_sql.h"

namespace VEXO::Backup {

VLIBSZLIST *AppPrivilegeV3::userQueryByName(const char *szName)
{
	return userQueryByTableByName(szName, "confbkp_app_privilege_tb", "user_name", "app_name");
}

bool AppPrivilegeV3::domainLdapImport()
{
	domainLdapRemove(true, true);
	// Domain accounts hold a backslash, directory accounts an "@".
	const char *patterns[2] = {ConfBkpIsRstDomain(m_pConfbkp) ? "%\\%" : nullptr,
				   ConfBkpIsRstLdap(m_pConfbkp) ? "%@%" : nullptr};
	for (const char *pattern : patterns) {
		if (!pattern)
			continue;
		char **t = nullptr;
		int rows = 0, cols = 0;
		if (vexo::confbkp::sql_query(m_pConfbkp->pDb,
					     "select distinct user_name from 'confbkp_app_privilege_tb' where app_name != ? "
					     "and user_name like ?",
					     {"default", pattern}, &t, &rows, &cols) != 0) {
			CONFBKP_ERR("Failed to app_privilege_not_default_enum!");
			return false;
		}
		for (int i = 1; i <= rows; i++)
			if (const char *name = ConfBkpDBGetValue(t, rows, cols, i, "user_name"))
				userImportByName(name);
		ConfBkpDBResultFree(t, rows, cols);
	}
	return true;
}

} // namespace VEXO::Backup
