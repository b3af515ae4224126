/*
 * Looks up one account of a backup by its name in the backup's SQLite database and hands back
 * either the full record or just the uid. The full lookup accepts exactly one matching row and
 * reads it column by column into a local record, which reaches the caller only after the last
 * field has been read. From then on the caller owns the record's strings and releases them with
 * the function that frees all six. A failed lookup leaves the caller's output as it was.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "user/account_int.hpp"
#include "util/sqlite.hpp"
#include "vexo/guard.hpp"
#include "vexobackup/confbkp_sql.h"

namespace {

// False, with *out untouched, for null, empty text, trailing characters as in "12a", or a number
// strtoull cannot hold.
bool to_unsigned(const char *text, unsigned *out)
{
	if (!text || !*text)
		return false;
	// strtoull reports overflow through errno and does not clear it on success, so an old error
	// would reject a good number.
	errno = 0;
	char *end = nullptr;
	const unsigned long long v = std::strtoull(text, &end, 10);
	if (errno || *end)
		return false;
	*out = static_cast<unsigned>(v); // a stored -1 reads as 4294967295
	if (text[0] == '-')
		*out = static_cast<unsigned>(std::strtol(text, nullptr, 10));
	return true;
}

bool to_int(const char *text, int *out)
{
	if (!text || !*text)
		return false;
	errno = 0;
	char *end = nullptr;
	const long v = std::strtol(text, &end, 10);
	if (errno || *end)
		return false;
	*out = static_cast<int>(v);
	return true;
}

// The first row of a query's result read into a record's fields; each step logs its own message
// when its column is missing or does not read.
struct Row {
	char **table;
	int rows, cols;

	// Row 0 of the table holds the column names, so the first record is row 1. Null means a
	// missing column or an SQL NULL.
	const char *value(const char *col) const { return ConfBkpDBGetValue(table, rows, cols, 1, col); }
	static bool check(bool ok, const char *bad)
	{
		if (!ok)
			CONFBKP_ERR("%s", bad);
		return ok;
	}
	// Stores a heap copy that the record then owns, so it outlives the result table. An empty text
	// passes; only a missing or NULL column is bad.
	bool text(const char *col, char **out, const char *bad) const
	{
		const char *v = value(col);
		if (v && !(*out = ::strdup(v)))
			throw std::bad_alloc();
		return check(v != nullptr, bad);
	}
	bool number(const char *col, unsigned *out, const char *bad) const
	{
		return check(to_unsigned(value(col), out), bad);
	}
	bool number(const char *col, int *out, const char *bad) const { return check(to_int(value(col), out), bad); }
};

// The record's fields from the row: false at the first bad one.
bool read_user(const Row &row, ConfBkpUserInfo &info)
{
	// The chain stops at the first failure and leaves the strings copied so far in info for the
	// caller to free. LMPW must be present even though its value is not used.
	if (!row.text("name", &info.name, "Got a bad user name!") ||
	    !Row::check(*info.name != '\0', "Got a bad user name!") || !row.number("uid", &info.uid, "Got a bad uid!") ||
	    !row.number("gid", &info.gid, "Got a bad gid!") ||
	    !row.text("description", &info.description, "Got a bad user description!") ||
	    !row.text("mail", &info.mail, "Got a bad user mail!") ||
	    !row.text("passwd", &info.passwd, "Got a bad user passwd!") ||
	    !Row::check(row.value("LMPW") != nullptr, "Got a bad user LMPW!"))
		return false;
	// The LAN Manager hash of a backup is never restored: the store's marker stands in.
	if (!(info.LMPW = ::strdup("XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX")))
		throw std::bad_alloc();
	return row.text("NTPW", &info.NTPW, "Got a bad user NTPW!") &&
	       row.number("disallowChPasswd", &info.disallowChPasswd, "Got a bad user disallowChPasswd!") &&
	       row.number("expire", &info.expire, "Got a bad user expire!") &&
	       row.number("authType", &info.authType, "Got a bad user authType!");
}

} // namespace

// Frees the six strings but not the struct, and nulls each pointer so that a second call does no
// harm.
extern "C" int VEXOConfbkpUserDestory(ConfBkpUserInfo *pInfo)
{
	if (!pInfo)
		return -1;
	for (char **s : {&pInfo->name, &pInfo->description, &pInfo->mail, &pInfo->passwd, &pInfo->LMPW, &pInfo->NTPW}) {
		std::free(*s);
		*s = nullptr;
	}
	return 0;
}

extern "C" int VEXOConfbkpUserQuery(VEXO_CONFBKP *pConfbkp, const char *szName, ConfBkpUserInfo *pInfo)
{
	if (!pConfbkp || !pConfbkp->pDb || !szName || !pInfo) {
		CONFBKP_ERR("Paremeter error!");
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	return vexo::guard(-1, [&] {
		char **table = nullptr;
		int rows = 0, cols = 0;
		static const char kSql[] = "SELECT * FROM 'confbkp_user_tb' where name = ?;";
		// A failed query has not set table, so there is nothing to free on this path.
		if (vexo::confbkp::sql_query(pConfbkp->pDb, kSql, {szName}, &table, &rows, &cols) != 0) {
			CONFBKP_ERR("Failed to query database, SQL command=[%s].", kSql);
			return -1;
		}
		// Zeroed so that fail can release a half-read record: the pointers not yet filled are
		// null.
		ConfBkpUserInfo info{};
		auto fail = [&](int r) {
			VEXOConfbkpUserDestory(&info);
			ConfBkpDBResultFree(table, rows, cols);
			return r;
		};
		// 0 rows is an unknown name and 2 or more an ambiguous one; both are refused.
		if (rows != 1) {
			CONFBKP_ERR("query user [%s] resultSet.row should be 1, not [%d]", szName, rows);
			return fail(-1);
		}
		if (!read_user(Row{table, rows, cols}, info))
			return fail(-1);
		// The table can go first because the record holds its own copies. The assignment after it
		// hands those over, so info must not be released any more.
		ConfBkpDBResultFree(table, rows, cols);
		*pInfo = info;
		return 0;
	});
}

extern "C" int ConfBkpGetUidByName(VEXO_CONFBKP *pConfbkp, const char *szName, unsigned *pUid)
{
	if (!pConfbkp || !pConfbkp->pDb || !szName || !pUid) {
		CONFBKP_ERR("Paremeter error!");
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	return vexo::guard(-1, [&] {
		uint32_t uid = 0;
		const int rc = vexo::confbkp::account::id_of_name(pConfbkp, false, szName, &uid, VEXO_SRC_FILE, __LINE__);
		if (rc == 0)
			CONFBKP_ERR("User db error, cmd=[select uid where name], resultSet.row=[%d]", 0);
		// Only 1 counts as found; *pUid is written in that case alone.
		if (rc != 1)
			return -1;
		*pUid = uid;
		return 0;
	});
}
