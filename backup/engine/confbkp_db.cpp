/*
 * Creates the database file of a new backup with all its tables empty. The parent folder is made
 * first, then the schema runs inside one transaction, which is committed before the connection is
 * closed. No connection is handed back: export_rows() calls this first and then opens the file
 * again through VEXOConfbkpOpen() to fill it.
 */
#include <cstring>
#include <string>

#include "util/util.hpp"
#include "vexo/guard.hpp"
#include "vexobackup/confbkp_sql.h"

namespace {

// The schema of a backup database, created in one call. No table has a primary key; only the
// advanced application privileges keep one row per (Type, ID, App).
constexpr const char kSchema[] =
	"PRAGMA synchronous=OFF;"
	"BEGIN TRANSACTION;"
	"create table conf_info_tb(key TEXT, value TEXT);"
	"create table confbkp_user_tb(name TEXT, uid INTEGER, gid INTEGER, description TEXT, mail TEXT, passwd TEXT, "
	"LMPW TEXT, NTPW TEXT, disallowChPasswd INTEGER, expire INTEGER, authType INTEGER);"
	"create table confbkp_group_tb(name TEXT, gid INTEGER, description TEXT);"
	"create table confbkp_group_member_list_tb(group_name TEXT, member_name TEXT);"
	"create table confbkp_group_bandwidth_table(user_name TEXT, protocol_type INTEGER, state INTEGER, "
	"upload_rate INTEGER, download_rate INTEGER, upload_rate2 INTEGER, download_rate2 INTEGER, "
	"schedule_plan TEXT);"
	"create table confbkp_storage_report_table(profile TEXT, json_config TEXT);"
	"create table confbkp_scheduler_table(id TEXT, json_config TEXT);"
	"create table confbkp_share_tb(share_name TEXT, description TEXT, path TEXT, notHideShare INTEGER, "
	"ShareStatus INTEGER, FTPPrivilege INTEGER, fType INTEGER, EncKeyLen INTEGER, acl_archive INTEGER, acl TEXT, "
	"acl_size INTEGER);"
	"create table confbkp_share_privilege_id_tb(share_name TEXT, user_or_group TEXT, id INTEGER, name TEXT, "
	"privilege TEXT);"
	"create table confbkp_share_nfs_rule_tb(share_path TEXT, host TEXT, privilege INTEGER, root_squash INTEGER, "
	"sync INTEGER, insecure INTEGER, sys INTEGER, krb5 INTEGER, krb5i INTEGER, krb5p INTEGER);"
	"create table confbkp_app_advanced_privilege_tb(Type INTEGER, ID INTEGER, App varchar(50), AllowIP TEXT, "
	"DenyIP TEXT, constraint app_advanced_privilege_unique unique(Type, ID, App));"
	"create table confbkp_app_privilege_tb(user_name TEXT, app_name TEXT);"
	"create table confbkp_app_privilege_uid_tb(user_name TEXT, uid INTEGER, app_name TEXT);"
	"create table confbkp_user_quota_tb(user_name TEXT, volume INTEGER, quota INTEGER);"
	"create table confbkp_user_bandwidth_table(user_name TEXT, protocol_type INTEGER, state INTEGER, "
	"upload_rate INTEGER, download_rate INTEGER, upload_rate2 INTEGER, download_rate2 INTEGER, "
	"schedule_plan TEXT);"
	"create table confbkp_vhost_tb(folder TEXT, host TEXT, protocal INTEGER, port INTEGER);"
	"create table confbkp_nfs_idmap_tb(key TEXT, value TEXT);"
	"create table confbkp_config_tb(key TEXT, value TEXT);";

} // namespace

extern "C" int DbCreate(const char *szDbPath)
{
	if (!szDbPath) {
		CONFBKP_ERR("Parameter error");
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	return vexo::guard(-1, [&] {
		const char *slash = std::strrchr(szDbPath, '/');
		// The folder part without its slash: "conf.db" gives ".", "/conf.db" gives "/" and
		// "/tmp/a/conf.db" gives "/tmp/a".
		const std::string parent = !slash ? "." : slash == szDbPath ? "/" : std::string(szDbPath, slash);
		if (ConfBkpCreateDir700(parent.c_str()) != 0) {
			CONFBKP_ERR("ConfBkpCreateDir700() failed");
			return -1;
		}
		sqlite3 *db = nullptr;
		// The flags also open a file that already exists, but the schema uses plain "create
		// table", so a file that already has these tables ends in -1.
		int rc = sqlite3_open_v2(szDbPath, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
		// Kept apart from rc, which is reused for the close: a close that fails is logged but does
		// not undo a successful creation.
		int ret = 0;
		if (rc != SQLITE_OK) {
			CONFBKP_ERR("Open database fail. dbpath = [%s]", szDbPath);
			ret = -1;
		} else if ((rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr)) != SQLITE_OK) {
			CONFBKP_ERR("Cann't exec BEGIN TRANSACTION, sqlRet = [%d]", rc);
			// The transaction may still be open here. Closing the connection without END rolls it
			// back, so a half-made schema is not kept.
			ret = -1;
		} else if ((rc = sqlite3_exec(db, "END TRANSACTION;", nullptr, nullptr, nullptr)) != SQLITE_OK) {
			CONFBKP_ERR("Cann't END TRANSACTION, sqlRet = [%d]", rc);
			ret = -1;
		}
		// Must be tested before the close below overwrites rc.
		if (rc == SQLITE_NOMEM)
			VERR(VLIBC_ERR_NO_MEMORY);
		// Needed after a failed open too, since SQLite normally returns a handle even then. If it
		// could not allocate one, db is null and the close does nothing.
		if ((rc = sqlite3_close(db)) != SQLITE_OK) {
			CONFBKP_ERR("Failed to close sqlite3, sqlRet = [%d]", rc);
			sqlite3_close_v2(db);
		}
		return ret;
	});
}
