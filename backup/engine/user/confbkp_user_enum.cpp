/*
 * Selects the name column of the user or group table and pushes the names, in the order the query
 * returns them, onto a list the caller has allocated. The exported call checks its arguments and
 * runs the shared enum_names under the exception guard. A missing name or a failed push stops the
 * walk with -1, and names pushed before that stay in the list.
 */
#include <cstring>

#include "user/account_int.hpp"
#include "util/sqlite.hpp"
#include "vexo/guard.hpp"
#include "vexobackup/confbkp_sql.h"

// The names of the context's user (or group) table, pushed onto *ppList.
namespace vexo::confbkp::account {

int enum_names(VEXO_CONFBKP *ctx, bool isGroup, VLIBSZLIST **ppList, const char *file, int line)
{
	const char *tableName = isGroup ? (ctx->szGroupTable ? ctx->szGroupTable : "confbkp_group_tb")
					: (ctx->szUserTable ? ctx->szUserTable : "confbkp_user_tb");
	// A table name cannot be a bound parameter in SQLite, so it is formatted into the statement.
	// The text stays allocated until after the query's error message, which prints it.
	char *sql = sqlite3_mprintf("select name from %s", tableName);
	if (!sql) {
		VERR(VLIBC_ERR_NO_MEMORY);
		return -1;
	}
	char **table = nullptr;
	int rows = 0, cols = 0;
	const int rc = sql_query(ctx->pDb, sql, {}, &table, &rows, &cols);
	if (rc != 0)
		CONFBKP_ERR_AT(file, line, "Failed to query database, SQL command=[%s].", sql);
	sqlite3_free(sql);
	if (rc != 0)
		return -1;
	int result = 0;
	// Row 0 holds the column headings, so two accounts are read as rows 1 and 2.
	for (int i = 1; i <= rows; i++) {
		const char *name = ConfBkpDBGetValue(table, rows, cols, i, "name");
		if (!name || !*name) {
			if (isGroup)
				CONFBKP_ERR_AT(file, line, "Got a bad group name in row = %d.", i);
			else
				CONFBKP_ERR_AT(file, line, "Fail to get name, i=[%d]", i);
			result = -1;
			break;
		}
		if (VLIBCSzListPush(ppList, name) < 0) {
			CONFBKP_ERR_AT(file, line, "VLIBCSzListPush error. vexoerr=0x%04X", VLIBCErrGet());
			result = -1;
			break;
		}
	}
	ConfBkpDBResultFree(table, rows, cols);
	return result;
}

} // namespace vexo::confbkp::account

extern "C" int VEXOConfbkpUserEnum(VEXO_CONFBKP *pConfbkp, VLIBSZLIST **ppList)
{
	if (!pConfbkp || !pConfbkp->pDb || !ppList || !*ppList) {
		CONFBKP_ERR("Paremeter error!");
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	return vexo::guard(-1, [&] {
		return vexo::confbkp::account::enum_names(pConfbkp, false, ppList, VEXO_SRC_FILE, __LINE__);
	});
}
