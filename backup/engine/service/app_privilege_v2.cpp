// Backups that keep application names per user name: the legacy user database's table, read
// by the operations that the newer name tables reuse.
#include <string>

#include "service/app_privilege_int.hpp"
#include "util/sqlite.hpp"
#include "util/util.hpp"
#include "vexobackup/app_privilege.hpp"
#include "vexobackup/confbkp_sql.h"

namespace VEXO::Backup {

bool AppPrivilegeV2::localUserImport()
{
	const VLIBSZLIST *names = ConfBkpUserNameListGet(m_pConfbkp);
	for (int i = 0; names && i < names->nItem; i++) {
		const char *name = VLIBCSzListGet(names, i);
		userImportByName(name, ConfBkpRestoreUserRenameGet(m_pConfbkp, name));
	}
	return true;
}

VLIBSZLIST *AppPrivilegeV2::userQueryByName(const char *szName)
{
	return userQueryByTableByName(szName, "user_app_privilege_tb", "username", "appname");
}

VLIBSZLIST *AppPrivilegeV2::userQueryByTableByName(const char *szName, const char *szTable,
						   const char *szNameColumn, const char *szAppColumn)
{
	if (!szName || !szTable || !szNameColumn || !szAppColumn || !m_pConfbkp || !m_pConfbkp->pDb) {
		CONFBKP_ERR("Invaild Argument (%s)=[%d]", "__null != szName", 0);
		return nullptr;
	}
	// The table and column names are this engine's own.
	char *err = nullptr;
	char *index = SQLCmdAlloc("create index if not exists app_privilege_index on %s(%s);", szTable, szNameColumn);
	const int rc = index ? SQLCmdExec(m_pConfbkp, index, &err) : -1;
	if (rc != 0)
		CONFBKP_ERR("create app privilege fail, err = %d", rc);
	sqlite3_free(err);
	SQLCmdFree(index);
	vexo::confbkp::apppriv::SzList apps;
	if (!apps.p)
		return nullptr;
	const std::string sql = std::string("SELECT * FROM '") + szTable + "' where " + szNameColumn + " =?;";
	char **t = nullptr;
	int rows = 0, cols = 0;
	if (vexo::confbkp::sql_query(m_pConfbkp->pDb, sql.c_str(), {szName}, &t, &rows, &cols) != 0) {
		CONFBKP_ERR("Failed to query database, SQL command=[%s].", sql.c_str());
		VLIBSZLIST *empty = apps.p;
		apps.p = nullptr;
		return empty;
	}
	for (int i = 1; i <= rows; i++) {
		const char *app = ConfBkpDBGetValue(t, rows, cols, i, szAppColumn);
		if (!app || !*app) {
			CONFBKP_ERR("DB get value failed!");
			break;
		}
		if (std::string(app) == "default") {
			VLIBSZLIST *defaults = VLIBUserPrivilegeGetDefault();
			if (defaults) {
				VLIBCSzListFree(apps.p);
				apps.p = defaults;
			}
			break;
		}
		if (VLIBCSzListPush(&apps.p, app) < 0) {
			CONFBKP_ERR("Push app privilege %s into list failed.", app);
			break;
		}
	}
	ConfBkpDBResultFree(t, rows, cols);
	VLIBSZLIST *out = apps.p;
	apps.p = nullptr;
	return out;
}

void AppPrivilegeV2::userImportByName(const char *szQueryName, const char *szTargetName)
{
	vexo::confbkp::apppriv::SzList apps(userQueryByName(szQueryName));
	if (apps.p)
		userPrivilegeSetByName(szTargetName, apps.p);
}

} // namespace VEXO::Backup
