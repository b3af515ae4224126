/*
 * Looks up users and groups on the system and in the backup database, builds name and id lists,
 * and settles clashes between a backed-up name and a system name. The lookups share one answer, 1
 * for found, 0 for absent and -1 for an error, so a failed read is not taken for a free name.
 * resolve_clash gets a new name and records it through set_rename in the map of the side that
 * yields. The functions that replace a caller's record or array build the new one first, so a
 * failure leaves the old one in place.
 */
#include "user/account_int.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "util/sqlite.hpp"
#include "vexobackup/confbkp_sql.h"
#include "vexocore/error.h"
#include "vexosdk/log.h"
#include "vexocore/unicode.h"

namespace vexo::confbkp::account {

void event(unsigned id, int level, const char *s1, const char *s2, const char *s3, const char *s4)
{
	// An event that cannot be recorded never stops a restore.
	VEXOLogSet1(VEXO_LOG_TYPE_BACKUP, level, id, s1 ? s1 : "", s2, s3, s4);
}

// Copies the fields so that they can be changed and stored later; u is read without a check and
// must point to a filled record.
UserFields::UserFields(const VEXOUSER *u)
	: name(u->name), passwd(u->passwd), description(u->description), dir(u->dir), shell(u->shell), mail(u->mail),
	  uid(u->uid), gid(u->gid), expire(u->expire), disallow(u->disallowChPasswd), authType(u->authType)
{
}

// Puts a newly allocated user in *pp and frees the old one, so pointers into the old record are
// dead after success. On failure *pp is untouched.
bool UserFields::store(VEXOUSER **pp) const
{
	VEXOUSER *u = nullptr;
	if (VEXOUserAlloc(&u, name.c_str(), passwd.c_str(), uid, gid, description.c_str(), dir.c_str(), shell.c_str(),
			  expire, disallow, mail.c_str()) < 0)
		return false;
	// VEXOUserAlloc takes no authType, so it is set by hand; without this line the value would be
	// lost.
	u->authType = authType;
	VEXOUserFree(*pp);
	*pp = u;
	return true;
}

namespace {

// Must run right after the lookup, since it reads the library's last error and another call could
// replace it.
int found(int rc, int notFound)
{
	if (rc == 0)
		return 1;
	return VLIBCErrGet() == notFound ? 0 : -1;
}

} // namespace

int local_user_by_uid(uint32_t uid, VEXOUSER **pp)
{
	return found(VEXOUserGetLocalByUID(uid, pp), VEXO_ERR_USER_NOT_FOUND);
}

int local_user_by_name(const char *name, VEXOUSER **pp)
{
	return found(VEXOUserGetLocal(name, pp), VEXO_ERR_USER_NOT_FOUND);
}

// Groups have their own not-found code; with the user code a missing group would come out as -1
// instead of 0.
int local_group_by_gid(uint32_t gid, VEXOGROUP **pp)
{
	return found(VEXOGroupGetLocalByGID(gid, pp), VEXO_ERR_GROUP_NOT_FOUND);
}

int local_group_by_name(const char *name, VEXOGROUP **pp)
{
	return found(VEXOGroupGetLocal(name, pp), VEXO_ERR_GROUP_NOT_FOUND);
}

// The caller frees the list. No names give an empty list, so null means a failure.
VLIBSZLIST *sorted_names(const std::vector<const char *> &names)
{
	VLIBSZLIST *list = VLIBCSzListAlloc(1024);
	if (!list)
		return nullptr;
	for (const char *n : names)
		if (VLIBCSzListPush(&list, n) < 0) {
			VLIBCSzListFree(list);
			return nullptr;
		}
	VLIBCSzListSortItems(list, 16);
	return list;
}

bool store_ids(int **slot, int *count, const std::vector<int> &ids)
{
	// One element more than needed, because calloc of zero bytes may return null and would look
	// like a lack of memory.
	int *copy = static_cast<int *>(std::calloc(ids.size() + 1, sizeof(int)));
	if (!copy) {
		VERR(VLIBC_ERR_NO_MEMORY);
		return false;
	}
	if (!ids.empty())
		std::memcpy(copy, ids.data(), ids.size() * sizeof(int));
	// Array and count change together, and not before the copy is complete. The old array must be
	// null or from malloc, as it goes to free.
	std::free(*slot);
	*slot = copy;
	*count = static_cast<int>(ids.size());
	return true;
}

void ensure_index(VEXO_CONFBKP *ctx, const char *table, const char *index, const char *column)
{
	if (!ctx || !ctx->pDb)
		return;
	// The context may name another user or group table in place of the default. The index is then
	// skipped; a null name stands for the default.
	const char *current = std::strcmp(table, "confbkp_user_tb") == 0 ? ctx->szUserTable
			      : std::strcmp(table, "confbkp_group_tb") == 0 ? ctx->szGroupTable
									 : table;
	if (current && std::strcmp(current, table) != 0)
		return;
	char *sql = sqlite3_mprintf("create index if not exists %s on %s(%s);", index, table, column);
	if (!sql)
		return;
	char *err = nullptr;
	// A failure is logged and nothing more, since queries give the same rows without an index.
	if (sqlite3_exec(ctx->pDb, sql, nullptr, nullptr, &err) != SQLITE_OK)
		CONFBKP_ERR("Cann't exec cmd: %s %s", sql, err ? err : "");
	sqlite3_free(err);
	sqlite3_free(sql);
}

// Sets *id only when it returns 1. The caller passes its own file and line, so that the log points
// to the place that asked.
int id_of_name(VEXO_CONFBKP *ctx, bool isGroup, const char *name, uint32_t *id, const char *file, int line)
{
	const char *column = isGroup ? "gid" : "uid";
	const char *tableName = isGroup ? (ctx->szGroupTable ? ctx->szGroupTable : "confbkp_group_tb")
					: (ctx->szUserTable ? ctx->szUserTable : "confbkp_user_tb");
	// The name is bound as a parameter, so quotes in it cannot alter the query; SQL cannot bind
	// table and column names, so these are formatted in.
	char *sql = sqlite3_mprintf("select %s from %s where name = ?", column, tableName);
	if (!sql) {
		VERR(VLIBC_ERR_NO_MEMORY);
		return -1;
	}
	char **table = nullptr;
	int rows = 0, cols = 0;
	const int rc = sql_query(ctx->pDb, sql, {name}, &table, &rows, &cols);
	if (rc != 0)
		CONFBKP_ERR_AT(file, line, "Failed to query database, SQL command=[%s].", sql);
	sqlite3_free(sql);
	if (rc != 0)
		return -1;
	int result = -1;
	if (rows == 0) {
		result = 0;
	} else if (rows > 1) {
		// Two rows for one name leave the id ambiguous, so this is an error and neither row is
		// used.
		if (isGroup)
			CONFBKP_ERR_AT(file, line, "group db does not match. query group[%s] with resultSet.row=[%d]", name, rows);
		else
			CONFBKP_ERR_AT(file, line, "user db does not match. query user[%s] with resultSet.row=[%d]", name, rows);
	} else {
		const char *text = ConfBkpDBGetValue(table, rows, cols, 1, column);
		if (!text || !*text) {
			CONFBKP_ERR_AT(file, line, "get null uid of user [%s]", name);
		} else {
			// strtoul reports overflow through errno but does not clear it on success, so an old
			// value would fail a good number.
			errno = 0;
			char *end = nullptr;
			const unsigned long v = std::strtoul(text, &end, 10);
			// *end refuses text such as "100x". The upper limit matters where long has 64 bits:
			// 4294967296 would otherwise be cut to id 0.
			if (errno || *end || v > 0xFFFFFFFFul) {
				if (isGroup)
					CONFBKP_ERR_AT(file, line, "Fail to strtoul() with szGid=[%s]", text);
				else
					CONFBKP_ERR_AT(file, line, "Fail to strtoul() with szUid=[%s]", text);
			} else {
				*id = static_cast<uint32_t>(v);
				result = 1;
			}
		}
	}
	ConfBkpDBResultFree(table, rows, cols);
	return result;
}

// Ignores case, so "Amy" and "amy" are one name and clash.
bool same_name(const char *a, const char *b)
{
	return VLIBCUnicodeUTF8StrCaseCmp(a, b) == 0;
}

bool set_rename(VLIBSZHASH **map, const char *from, const char *to)
{
	if (VLIBCSzHashSetValue(map, from, to) < 0) {
		CONFBKP_ERR("VLIBCSzHashSetValue() failed, vexoerr=" VERR_FMT, VERR_ARGS);
		return false;
	}
	return true;
}

// With reserved set the system name has to stay and the backed-up one is renamed; otherwise the
// system account yields. For "Amy" against an unreserved "amy", systemMap gets "amy" to "amy_1" if
// that is free. The new name is not added to the taken lists here.
int resolve_clash(const Clash &c, const char *recName, const std::string &sysName, bool reserved)
{
	// The one that yields keeps its own spelling in its new name.
	char *to = VEXOConfbkpNewNameGet(reserved ? recName : sysName.c_str(), c.size, c.maxChars, c.taken1, c.taken2);
	if (!to) {
		if (!reserved)
			event(c.isGroup ? kEvGroupNoName : kEvUserNoName, 3, sysName.c_str());
		if (c.isGroup)
			CONFBKP_ERR("Fail to get a new name for group [%s] (conflict with [%s])", sysName.c_str(), recName);
		else
			CONFBKP_ERR("Fail to get a new name for user [%s] (conflict with [%s])", sysName.c_str(), recName);
		return -1;
	}
	int result = 0;
	if (reserved) {
		// A map that is absent is no failure: the new name is then dropped and the result is still
		// 0.
		if (c.restoreMap && *c.restoreMap && !set_rename(c.restoreMap, recName, to))
			result = -1;
	} else if (c.systemMap && *c.systemMap && !set_rename(c.systemMap, sysName.c_str(), to)) {
		result = -1;
	}
	std::free(to);
	return result;
}

} // namespace vexo::confbkp::account
