#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "user/account_int.hpp"
#include "util/sqlite.hpp"
#include "vexo/guard.hpp"
#include "vexobackup/confbkp_sql.h"

namespace {

bool to_unsigned(const char *text, unsigned *out)
{
	if (!text || !*text)
		return false;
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

} // namespace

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
		if (vexo::confbkp::sql_query(pConfbkp->pDb, kSql, {szName}, &table, &rows, &cols) != 0) {
			CONFBKP_ERR("Failed to query database, SQL command=[%s].", kSql);
			return -1;
		}
		ConfBkpUserInfo info{};
		auto fail = [&](int r) {
			VEXOConfbkpUserDestory(&info);
			ConfBkpDBResultFree(table, rows, cols);
			return r;
		};
		if (rows != 1) {
			CONFBKP_ERR("query user [%s] resultSet.row should be 1, not [%d]", szName, rows);
			return fail(-1);
		}
		auto text = [&](const char *col, char **out) {
			const char *v = ConfBkpDBGetValue(table, rows, cols, 1, col);
			if (!v)
				return false;
			if (!(*out = ::strdup(v)))
				throw std::bad_alloc();
			return true;
		};
		const char *v = nullptr;
		if (!text("name", &info.name) || !*info.name) {
			CONFBKP_ERR("Got a bad user name!");
			return fail(-1);
		}
		if (!to_unsigned(ConfBkpDBGetValue(table, rows, cols, 1, "uid"), &info.uid)) {
			CONFBKP_ERR("Got a bad uid!");
			return fail(-1);
		}
		if (!to_unsigned(ConfBkpDBGetValue(table, rows, cols, 1, "gid"), &info.gid)) {
			CONFBKP_ERR("Got a bad gid!");
			return fail(-1);
		}
		if (!text("description", &info.description)) {
			CONFBKP_ERR("Got a bad user description!");
			return fail(-1);
		}
		if (!text("mail", &info.mail)) {
			CONFBKP_ERR("Got a bad user mail!");
			return fail(-1);
		}
		if (!text("passwd", &info.passwd)) {
			CONFBKP_ERR("Got a bad user passwd!");
			return fail(-1);
		}
		if (!(v = ConfBkpDBGetValue(table, rows, cols, 1, "LMPW"))) {
			CONFBKP_ERR("Got a bad user LMPW!");
			return fail(-1);
		}
		// The LAN Manager hash of a backup is never restored: the store's marker stands in.
		if (!(info.LMPW = ::strdup("XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX")))
			throw std::bad_alloc();
		if (!text("NTPW", &info.NTPW)) {
			CONFBKP_ERR("Got a bad user NTPW!");
			return fail(-1);
		}
		if (!to_int(ConfBkpDBGetValue(table, rows, cols, 1, "disallowChPasswd"), &info.disallowChPasswd)) {
			CONFBKP_ERR("Got a bad user disallowChPasswd!");
			return fail(-1);
		}
		if (!to_unsigned(ConfBkpDBGetValue(table, rows, cols, 1, "expire"), &info.expire)) {
			CONFBKP_ERR("Got a bad user expire!");
			return fail(-1);
		}
		if (!to_int(ConfBkpDBGetValue(table, rows, cols, 1, "authType"), &info.authType)) {
			CONFBKP_ERR("Got a bad user authType!");
			return fail(-1);
		}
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
		if (rc != 1)
			return -1;
		*pUid = uid;
		return 0;
	});
}
