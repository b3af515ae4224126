/*
 * Answers questions about an open backup context for C callers: plain getters hand out its fields,
 * and the rest look into its service list, rename maps and database. A null context gets a fixed
 * answer such as 0, null or -1, so callers can ask without testing it first. Lists, arrays and
 * path strings come straight from the context's fields, so they stay the context's and are not the
 * caller's to free.
 */
#include <cstring>

#include "util/sqlite.hpp"
#include "util/util.hpp"
#include "vexo/guard.hpp"
#include "vexobackup/confbkp.h"
#include "vexobackup/confbkp_sql.h"

extern "C" int ConfBkpIsOverwrite(const VEXO_CONFBKP *pConfbkp)
{
	return pConfbkp ? pConfbkp->isOverwrite : 0;
}

extern "C" int ConfBkpHasDb(const VEXO_CONFBKP *pConfbkp)
{
	return pConfbkp && pConfbkp->pDb ? 1 : 0;
}

extern "C" const char *ConfBkpDirPathGet(const VEXO_CONFBKP *pConfbkp)
{
	return pConfbkp ? pConfbkp->szDirPath : nullptr;
}

extern "C" const char *ConfBkpOpUserGet(const VEXO_CONFBKP *pConfbkp)
{
	return pConfbkp ? pConfbkp->szOpUser : nullptr;
}

extern "C" VLIBSZLIST *ConfBkpUserNameListGet(const VEXO_CONFBKP *pConfbkp)
{
	return pConfbkp ? pConfbkp->pUserNames : nullptr;
}

extern "C" VLIBSZLIST *ConfBkpGroupNameListGet(const VEXO_CONFBKP *pConfbkp)
{
	return pConfbkp ? pConfbkp->pGroupNames : nullptr;
}

// The descriptor is that of the record file which ConfBkpGetNextFd refills, not of the raw backup
// file. 0 would be a valid descriptor, so a null context gives -1.
extern "C" int ConfBkpV1fdGet(const VEXO_CONFBKP *pConfbkp)
{
	return pConfbkp ? pConfbkp->fdV1Record : -1;
}

extern "C" int ConfBkpV1VersionGet(const VEXO_CONFBKP *pConfbkp)
{
	return pConfbkp ? pConfbkp->v1Version : 0;
}

// Success says only that the arguments were good: a context without ids still returns 0, with
// whatever pointer and count it holds.
extern "C" int ConfBkpUserIdArrayGet(const VEXO_CONFBKP *pConfbkp, int **ppIds, int *pCount)
{
	VCHECK_ARG(pConfbkp != nullptr && ppIds != nullptr && pCount != nullptr, -1);
	*ppIds = pConfbkp->pUserIds;
	*pCount = pConfbkp->userCount;
	return 0;
}

extern "C" int ConfBkpGroupIdArrayGet(const VEXO_CONFBKP *pConfbkp, int **ppIds, int *pCount)
{
	VCHECK_ARG(pConfbkp != nullptr && ppIds != nullptr && pCount != nullptr, -1);
	*ppIds = pConfbkp->pGroupIds;
	*pCount = pConfbkp->groupCount;
	return 0;
}

extern "C" int ConfBkpUserOldAppPrivListGet(const VEXO_CONFBKP *pConfbkp, VLIBSZLIST **ppNames, int **ppPriv)
{
	VCHECK_ARG(pConfbkp != nullptr && ppNames != nullptr && ppPriv != nullptr, -1);
	// Names and privileges are useful only as a pair, so if either is absent the call fails and
	// leaves both outputs untouched.
	if (!pConfbkp->pUserNames || !pConfbkp->pUserOldAppPriv)
		return -1;
	*ppNames = pConfbkp->pUserNames;
	*ppPriv = pConfbkp->pUserOldAppPriv;
	return 0;
}

namespace {

// Gives back the caller's own pointer when there is no map, no pair or no entry for the name; a
// null name comes back null.
const char *renamed(const VLIBSZHASH *map, const char *name)
{
	if (!map || !name || VLIBCSzHashPairCount(map) <= 0)
		return name;
	const char *to = VLIBCSzHashGetValue(map, name);
	return to ? to : name;
}

} // namespace

extern "C" const char *ConfBkpRestoreUserRenameGet(const VEXO_CONFBKP *pConfbkp, const char *szName)
{
	return renamed(pConfbkp ? pConfbkp->pUserRename : nullptr, szName);
}

extern "C" const char *ConfBkpRestoreGroupRenameGet(const VEXO_CONFBKP *pConfbkp, const char *szName)
{
	return renamed(pConfbkp ? pConfbkp->pGroupRename : nullptr, szName);
}

// A context opened without a selection has no list and answers 0 for every service.
extern "C" int ConfBkpIsRstService(const VEXO_CONFBKP *pConfbkp, const char *szService)
{
	if (!pConfbkp || !pConfbkp->pServices || !szService)
		return 0;
	return VLIBCSzListFind(pConfbkp->pServices, szService) >= 0 ? 1 : 0;
}

extern "C" int ConfBkpDBHasTable(const VEXO_CONFBKP *pConfbkp, const char *szTable)
{
	if (!pConfbkp || !pConfbkp->pDb || !szTable)
		return 0;
	return vexo::guard(0, [&] {
		// The comparison is exact, although SQLite itself ignores case in table names: asking for
		// "FTP" does not find "ftp".
		static const char kSql[] = "SELECT name FROM sqlite_master WHERE type='table' AND name=?";
		char **table = nullptr;
		int rows = 0, cols = 0;
		if (vexo::confbkp::sql_query(pConfbkp->pDb, kSql, {szTable}, &table, &rows, &cols) != 0) {
			CONFBKP_ERR("Failed to query database, SQL command=[%s].", kSql);
			return 0;
		}
		ConfBkpDBResultFree(table, rows, cols);
		return rows == 1 ? 1 : 0;
	});
}

// Returns how many rows have a key that starts with the prefix, so 0 means none and -1 a failure.
// A prefix of "ftp" becomes the pattern "ftp%", which matches "ftp_port" but not "sftp".
extern "C" int VEXOConfbkpServIsBkpCheck(const VEXO_CONFBKP *pConfbkp, const char *szTable, const char *szPrefix)
{
	if (!pConfbkp || !pConfbkp->pDb || !szTable || !szPrefix) {
		CONFBKP_ERR("Paremeter error!");
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	return vexo::guard(-1, [&] {
		// The table name is quoted into the text; the prefix is a value. "_" and "%" in a
		// prefix keep their LIKE meaning, as the key prefixes of the services expect.
		char *sql = sqlite3_mprintf("SELECT * FROM '%q' WHERE key LIKE ? || '%%';", szTable);
		if (!sql) {
			VERR(VLIBC_ERR_NO_MEMORY);
			return -1;
		}
		char **table = nullptr;
		int rows = 0, cols = 0;
		const int rc = vexo::confbkp::sql_query(pConfbkp->pDb, sql, {szPrefix}, &table, &rows, &cols);
		if (rc != 0)
			CONFBKP_ERR("Failed to query database, SQL command=[%s].", sql);
		sqlite3_free(sql);
		if (rc != 0)
			return -1;
		ConfBkpDBResultFree(table, rows, cols);
		return rows;
	});
}
