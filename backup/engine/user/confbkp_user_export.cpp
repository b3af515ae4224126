/*
 * Copies the enumerated accounts into confbkp_user_tb, one row per account, joining the account
 * record with its two SMB hashes. The first failure ends the loop and gives -1, and rows inserted
 * before it are not taken back here.
 */
#include <cstring>

#include "user/account_int.hpp"
#include "util/sqlite.hpp"
#include "vexo/guard.hpp"

extern "C" int VEXOConfbkpUserExport(VEXO_CONFBKP *pConfbkp)
{
	if (!pConfbkp || !pConfbkp->pDb) {
		CONFBKP_ERR("Paremeter error!");
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	return vexo::guard(-1, [&] {
		VLIBSZLIST *list = VLIBCSzListAlloc(1024);
		if (!list) {
			CONFBKP_ERR("Out of memory!");
			return -1;
		}
		VEXOUSER *user = nullptr;
		int result = 0;
		const int n = VEXOUserEnum(&list, 1);
		if (n < 0) {
			CONFBKP_ERR("Fail to enumerate users!");
			result = -1;
		}
		// The insert names no columns, so its eleven values must follow the table's column order.
		// An expire of -1 is stored as 4294967295, which the import casts back to -1.
		for (int i = 0; result == 0 && i < n; i++) {
			const char *name = VLIBCSzListGet(list, i);
			// Fresh empty buffers in each turn keep one account's hashes out of the next row.
			char lm[33] = "", nt[33] = "";
			if (!name) {
				CONFBKP_ERR("Paremeter error!");
				result = -1;
			} else if (VEXOUserGet(name, &user) < 0) {
				CONFBKP_ERR("Fail to get user data, UserName=[%s]", name);
				result = -1;
			} else if (VLIBUserSmbPasswdGet(name, lm, sizeof lm, nt, sizeof nt) < 0) {
				CONFBKP_ERR("Fail to get smbpasswd, UserName=[%s]", name);
				result = -1;
			} else if (CONFBKP_SQL_RUN(pConfbkp, "insert into confbkp_user_tb values(?,?,?,?,?,?,?,?,?,?,?)",
						   user->name, user->uid, user->gid, user->description, user->mail,
						   user->passwd, lm, nt, static_cast<unsigned>(user->disallowChPasswd),
						   static_cast<unsigned>(user->expire), static_cast<unsigned>(user->authType)) != 0) {
				CONFBKP_ERR("Cann't insert user table: %s %s", "insert into confbkp_user_tb", name);
				result = -1;
			}
			if (result != 0)
				CONFBKP_ERR("Fail to insert user data to db!");
		}
		VEXOUserFree(user);
		VLIBCSzListFree(list);
		return result;
	});
}
