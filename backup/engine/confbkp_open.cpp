/*
 * Opens backup contexts in two strengths: VEXOConfbkpOpen takes whatever database is there, or
 * none, while ConfBkpAllocV3 insists on a regular file that passes SQLite's quick check. Both go
 * through open_context, which allocates the context, and open_db, which leaves a transaction begun
 * on the connection. A database failure shows as a nonzero openStatus, not as a null context, so
 * callers check both. ConfBkpAllocV3 then adds the table names and the service list made by
 * ServiceListAlloc, and closes and frees the context if a step fails.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "util/sqlite.hpp"
#include "util/sysbkp.hpp"
#include "util/util.hpp"
#include "vexo/guard.hpp"
#include "vexobackup/confbkp.h"
#include "vexobackup/confbkp_sql.h"

namespace {

enum class Check {
	None,    // any existing file is opened
	Restore, // the file must be a regular file that passes the quick check
};

// "ok" as the only answer of the quick check.
bool passes_quick_check(sqlite3 *db)
{
	char **table = nullptr;
	int rows = 0, cols = 0;
	if (vexo::confbkp::sql_query(db, "PRAGMA quick_check;", {}, &table, &rows, &cols) != 0)
		return false;
	// Entry 0 is the column name and entry 1 the first value; a damaged database gives other text
	// or more rows.
	const bool ok = rows == 1 && cols == 1 && table[1] && std::strcmp(table[1], "ok") == 0;
	ConfBkpDBResultFree(table, rows, cols);
	return ok;
}

// Opens the database into the context and starts its transaction, leaving the status.
void open_db(VEXO_CONFBKP *ctx, const char *dbPath, Check check)
{
	struct stat st {};
	if (check == Check::Restore) {
		// lstat does not follow a link, so a link to a database is refused as well.
		if (::lstat(dbPath, &st) != 0 || !S_ISREG(st.st_mode)) {
			CONFBKP_ERR("Open DB failed : %s", "not a regular file");
			ctx->openStatus = -1;
			return;
		}
	} else if (::stat(dbPath, &st) != 0) {
		return; // a folder without a database: a legacy backup
	}
	// Without the CREATE flag, a file that vanished after the lstat makes the open fail instead of
	// leaving a new empty database.
	const int flags = check == Check::Restore ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
	int rc = sqlite3_open_v2(dbPath, &ctx->pDb, flags, nullptr);
	if (rc != SQLITE_OK) {
		// SQLite usually leaves a handle even after a failed open, and the message is read from
		// it. The handle is null when there was no memory for it, so the text then comes from the
		// code alone.
		CONFBKP_ERR("Open DB failed : %s", ctx->pDb ? sqlite3_errmsg(ctx->pDb) : sqlite3_errstr(rc));
		if (rc == SQLITE_NOMEM)
			VERR(VLIBC_ERR_NO_MEMORY);
		ctx->openStatus = rc;
		return;
	}
	if (check == Check::Restore && !passes_quick_check(ctx->pDb)) {
		CONFBKP_ERR("Open DB failed : %s", "the database fails its quick check");
		ctx->openStatus = -1;
		return;
	}
	// SQLite refuses to change this setting inside a transaction, so it must come before BEGIN.
	if ((rc = sqlite3_exec(ctx->pDb, "PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr)) != SQLITE_OK) {
		CONFBKP_ERR("Failed to exec PRAGMA synchronous=OFF!");
		ctx->openStatus = rc;
		return;
	}
	if ((rc = sqlite3_exec(ctx->pDb, "BEGIN TRANSACTION;", nullptr, nullptr, nullptr)) != SQLITE_OK) {
		CONFBKP_ERR("Failed to exec BEGIN TRANSACTION!");
		ctx->openStatus = rc;
	}
}

VEXO_CONFBKP *open_context(const char *dirPath, const char *dbPath, Check check)
{
	if (!dirPath) {
		CONFBKP_ERR("Parameter error");
		VERR(VLIBC_ERR_BAD_PARAM);
		return nullptr;
	}
	auto *ctx = static_cast<VEXO_CONFBKP *>(std::calloc(1, sizeof(VEXO_CONFBKP)));
	if (!ctx || !(ctx->szDirPath = ::strdup(dirPath))) {
		CONFBKP_ERR("calloc() failed, err=[%d/%m]", errno);
		VERR(VLIBC_ERR_NO_MEMORY);
		std::free(ctx);
		return nullptr;
	}
	// Zero is a valid descriptor, so the value left by calloc cannot stand for "not open".
	ctx->fdV1 = -1;
	ctx->fdV1Record = -1;
	vexo::confbkp::sysbkp::forget_record(ctx); // a context freed unclosed may have had its place
	if (dbPath)
		open_db(ctx, dbPath, check);
	return ctx;
}

void close_and_free(VEXO_CONFBKP *ctx)
{
	VEXOConfbkpClose(ctx);
	std::free(ctx);
}

} // namespace

extern "C" VEXO_CONFBKP *VEXOConfbkpOpen(const char *szDirPath, const char *szDbPath)
{
	return vexo::guard<VEXO_CONFBKP *>(nullptr, [&] { return open_context(szDirPath, szDbPath, Check::None); });
}

// Copies the selection into a new list that the caller owns. "pure" is an instruction, not a
// service: it is left out and keeps the related services from being added. A selection of "user"
// yields user, volume_quota, app_privilege and app_bandwidth, while "user" with "pure" yields user
// alone.
extern "C" VLIBSZLIST *ServiceListAlloc(const VLIBSZLIST *pSelection)
{
	VCHECK_ARG(pSelection != nullptr, nullptr);
	return vexo::guard<VLIBSZLIST *>(nullptr, [&]() -> VLIBSZLIST * {
		VLIBSZLIST *list = VLIBCSzListAlloc(1024);
		if (!list) {
			CONFBKP_ERR("VLIBCSzListAlloc() failed, vexoerr=" VERR_FMT, VERR_ARGS);
			return nullptr;
		}
		// Both flags are only collected in the loop and acted on after it, since "pure" may come
		// after an account key.
		bool pure = false, accounts = false;
		for (int i = 0; i < pSelection->nItem; i++) {
			const char *key = VLIBCSzListGet(pSelection, i);
			if (std::strcmp(key, "pure") == 0) {
				pure = true;
				continue;
			}
			accounts = accounts || std::strcmp(key, "user") == 0 || std::strcmp(key, "group") == 0 ||
				   std::strcmp(key, "workgroup_domain_ldap") == 0;
			if (VLIBCSzListPush(&list, key) < 0) {
				CONFBKP_ERR("VLIBCSzListPush() failed, vexoerr=" VERR_FMT, VERR_ARGS);
				VLIBCSzListFree(list);
				return nullptr;
			}
		}
		// The services that follow the accounts they name come with them.
		if (!pure && accounts) {
			for (const char *key : {"volume_quota", "app_privilege", "app_bandwidth"}) {
				if (VLIBCSzListFind(list, key) < 0 && VLIBCSzListPush(&list, key) < 0) {
					CONFBKP_ERR("VLIBCSzListPush() failed, vexoerr=" VERR_FMT, VERR_ARGS);
					CONFBKP_ERR("AddUserGroupRelated() failed");
					VLIBCSzListFree(list);
					return nullptr;
				}
			}
		}
		VLIBCSzListSortItems(list, 1);
		return list;
	});
}

extern "C" VEXO_CONFBKP *ConfBkpAllocV3(const char *szDirPath, const VLIBSZLIST *pSelection, int isOverwrite)
{
	return vexo::guard<VEXO_CONFBKP *>(nullptr, [&]() -> VEXO_CONFBKP * {
		if (!szDirPath) {
			CONFBKP_ERR("Parameter error");
			VERR(VLIBC_ERR_BAD_PARAM);
			return nullptr;
		}
		char dbPath[4096];
		// snprintf returns the full length it wanted, so 4096 or more means a cut path, which
		// could name another file; 4095 still fits with its closing zero.
		if (std::snprintf(dbPath, sizeof dbPath, "%s/%s", szDirPath, VEXO_CONFBKP_DB_NAME) >=
		    static_cast<int>(sizeof dbPath)) {
			CONFBKP_ERR("Parameter error");
			VERR(VLIBC_ERR_BUF_TOO_SMALL);
			return nullptr;
		}
		VEXO_CONFBKP *ctx = open_context(szDirPath, dbPath, Check::Restore);
		if (!ctx)
			return nullptr;
		if (ctx->openStatus != 0) {
			CONFBKP_ERR("VEXOConfbkpOpen Failed, ret = [%d]", ctx->openStatus);
			close_and_free(ctx);
			return nullptr;
		}
		ctx->isOverwrite = isOverwrite;
		ctx->szUserTable = ::strdup("confbkp_user_tb");
		ctx->szGroupTable = ::strdup("confbkp_group_tb");
		if (!ctx->szUserTable || !ctx->szGroupTable) {
			CONFBKP_ERR("calloc() failed, err=[%d/%m]", errno);
			VERR(VLIBC_ERR_NO_MEMORY);
			close_and_free(ctx);
			return nullptr;
		}
		// A null selection is allowed and leaves pServices null, whereas an empty one gives an
		// empty list.
		if (pSelection && !(ctx->pServices = ServiceListAlloc(pSelection))) {
			CONFBKP_ERR("ServiceListAlloc() failed");
			close_and_free(ctx);
			return nullptr;
		}
		return ctx;
	});
}
