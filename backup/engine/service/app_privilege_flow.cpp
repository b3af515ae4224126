// The row "app_privilege": the export of this system's rules and the import by the storage
// form the backup holds.
#include <string>
#include <strings.h>

#include "service/app_privilege_int.hpp"
#include "util/sqlite.hpp"
#include "service/service_int.hpp"
#include "util/util.hpp"
#include "vexo/guard.hpp"
#include "vexobackup/app_privilege.hpp"
#include "vexobackup/confbkp_service.h"
#include "vexobackup/confbkp_sql.h"
#include "vexocore/error.h"
#include "vexoos/account.h"
#include "service_record.hpp"

namespace {

using namespace vexo::confbkp::apppriv;

// Copies application privileges between the system and the backup database. The export fills three
// tables in turn: every address rule, then the local users' application lists, then those of
// directory users. The rule step must run first because it collects the user ids that the
// directory step walks. The import looks at which tables the backup has and hands the work to the
// importer class for that form. Lists kept in one column are joined with a comma for addresses and
// a colon for directory users' applications.
std::string joined(const VLIBSZLIST *list, const char *sep)
{
	std::string out;
	for (int i = 0; list && i < list->nItem; i++)
		out += (i ? sep : "") + std::string(VLIBCSzListGet(list, i));
	return out;
}

// Every rule of the system as a row; the ids of the user rules into ids.
bool advanced_export(VEXO_CONFBKP *ctx, std::set<uint32_t> &ids)
{
	RuleList rules;
	if (!rules.p) {
		CONFBKP_ERR("VLIBAppPrivDListAlloc() failed, vexoerr=" VERR_FMT, VERR_ARGS);
		return false;
	}
	if (VLIBAppPrivRuleList(rules.p) != 0) {
		CONFBKP_ERR("VLIBAppPrivRuleList() failed, vexoerr=" VERR_FMT, VERR_ARGS);
		return false;
	}
	// Rules of all types are written, group rules included; the type column tells them apart,
	// since a uid and a gid can be the same number.
	for (const VLIBCDLIST_NODE *n = rules.p->pHead; n; n = n->next) {
		const auto *r = static_cast<const VLIBAPPPRIV_RULE *>(n->pItem);
		if (CONFBKP_SQL_RUN(ctx, "insert into confbkp_app_advanced_privilege_tb values(?,?,?,?,?)",
				    static_cast<int>(r->type), r->id, r->szApp, joined(r->pAllow, ","),
				    joined(r->pDeny, ",")) != 0) {
			CONFBKP_ERR("Cann't insert data: %s %s", "confbkp_app_advanced_privilege_tb", r->szApp ? r->szApp : "");
			return false;
		}
	}
	// Filled after the last row is written, so a failed export leaves the caller's set untouched.
	ids = rule_ids(rules.p, RULE_TYPE_USER);
	return true;
}

// The local users' application lists, "default" for a user without one of its own.
int local_export(VEXO_CONFBKP *ctx)
{
	SzList users;
	const int n = users.p ? VEXOUserEnum(&users.p, 1) : -1;
	if (n < 0) {
		CONFBKP_ERR("Fail to enumerate users!");
		return -1;
	}
	for (int i = 0; i < n; i++) {
		const char *name = VLIBCSzListGet(users.p, i);
		// These two accounts are left out whatever the case of their letters, so the backup has no
		// list for them.
		if (!name || ::strcasecmp(name, "admin") == 0 || ::strcasecmp(name, "guest") == 0)
			continue;
		SzList apps(vexo::across([&] { return VLIBUserPrivilegeExist(name); }) ? VLIBUserPrivilegeGet(name)
										       : VLIBCSzListAlloc(16));
		// Covers a user without a list, for whom an empty one was just allocated, and a user whose
		// stored list is empty. Either way the user gets one row, so the name still appears in the
		// table.
		if (apps.p && apps.p->nItem == 0 && VLIBCSzListPush(&apps.p, "default") < 0) {
			CONFBKP_ERR("Out of memory.");
			return -1;
		}
		bool ok = apps.p != nullptr;
		if (!ok)
			CONFBKP_ERR("Paremeter error!");
		// One row per application: a user with two applications gives two rows. The first failed
		// insert ends the loop and fails the export.
		for (int j = 0; ok && j < apps.p->nItem; j++)
			ok = CONFBKP_SQL_RUN(ctx, "insert into confbkp_app_privilege_tb values(?,?)", name,
					     VLIBCSzListGet(apps.p, j)) == 0;
		if (!ok) {
			CONFBKP_ERR("Fail to insert app privilege to db!");
			return -1;
		}
	}
	return 0;
}

// The directory users that own user rules, with their own application lists.
void directory_export(VEXO_CONFBKP *ctx, const std::set<uint32_t> &ids)
{
	for (uint32_t uid : ids) {
		User user;
		// The lookup has to succeed before the other tests may read user.p. Deleted accounts,
		// local accounts (already exported by name) and users without a list of their own are
		// skipped.
		if (VEXOUserGetByUID(uid, &user.p) < 0 || user.p->authType == AUTH_TYPE_LOCAL ||
		    !vexo::across([&] { return VLIBUserPrivilegeExist(user.p->name); }))
			continue;
		SzList apps(VLIBUserPrivilegeGet(user.p->name));
		if (!apps.p)
			continue;
		// One row per user, with the applications in a single text such as "A:B". A failed insert
		// is logged and the next user follows; unlike the local users' rows, it does not fail the
		// export.
		if (CONFBKP_SQL_RUN(ctx, "insert into confbkp_app_privilege_uid_tb values(?,?,?)", user.p->name, uid,
				    joined(apps.p, ":")) != 0) {
			CONFBKP_ERR("Cann't insert data: %s %s", "confbkp_app_privilege_uid_tb", user.p->name);
			CONFBKP_ERR("insert db failed");
		}
	}
}

// Each account kind is restored only when its service was chosen for this restore. One importer
// object serves all three steps, and the first failure skips the rest.
template <class Importer> int import_with(VEXO_CONFBKP *ctx)
{
	Importer importer(ctx);
	if (ConfBkpIsRstService(ctx, "user") && !importer.localUserImport()) {
		CONFBKP_ERR("localUserImport() failed!");
		return -1;
	}
	if (ConfBkpIsRstService(ctx, "group") && !importer.localGroupImport()) {
		CONFBKP_ERR("localGroupImport() failed!");
		return -1;
	}
	if (ConfBkpIsRstService(ctx, "workgroup_domain_ldap") && !importer.domainLdapImport()) {
		CONFBKP_ERR("domainLdapImport() failed!");
		return -1;
	}
	return 0;
}

// Used for the older backup forms: it restores local users alone and does not ask which services
// were chosen.
template <class Importer> int import_users(VEXO_CONFBKP *ctx)
{
	Importer importer(ctx);
	if (!importer.localUserImport()) {
		CONFBKP_ERR("localUserImport() failed!");
		return -1;
	}
	return 0;
}

} // namespace

namespace VEXO::Backup {

int VEXOConfbkpAppPrivilegeExport(_tag_vexo_confbkp *pConfbkp)
{
	CONFBKP_NEED_DB(pConfbkp, "Paremeter error!");
	return vexo::guard(-1, [&] {
		std::set<uint32_t> ids;
		if (!advanced_export(pConfbkp, ids)) {
			CONFBKP_ERR("advanced_app_privilege_export() failed");
			return -1;
		}
		if (local_export(pConfbkp) != 0)
			return -1;
		directory_export(pConfbkp, ids);
		return 0;
	});
}

int VEXOConfbkpAppPrivilegeImport(_tag_vexo_confbkp *pConfbkp)
{
	CONFBKP_NEED_DB(pConfbkp, "Paremeter error!");
	return vexo::guard(-1, [&] {
		// The order of the tests matters. The export here writes to both tables, so testing the
		// uid table first would send such a backup to the basic importer. A backup with neither
		// table is taken as the V3 form.
		if (ConfBkpDBHasTable(pConfbkp, "confbkp_app_advanced_privilege_tb"))
			return import_with<AppPrivilegeV4Advanced>(pConfbkp);
		if (ConfBkpDBHasTable(pConfbkp, "confbkp_app_privilege_uid_tb"))
			return import_with<AppPrivilegeV4Basic>(pConfbkp);
		return import_with<AppPrivilegeV3>(pConfbkp);
	});
}

int VEXOConfbkpAppPrivilegeImportV1V2(_tag_vexo_confbkp *pConfbkp)
{
	// Checks the context alone and not for a database, because a context without one is valid here
	// and selects the V1 importer.
	if (!pConfbkp) {
		CONFBKP_ERR("Paremeter error!");
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	return vexo::guard(-1, [&] {
		return ConfBkpHasDb(pConfbkp) ? import_users<AppPrivilegeV2>(pConfbkp)
					      : import_users<AppPrivilegeV1>(pConfbkp);
	});
}

} // namespace VEXO::Backup

namespace {

// Ties the export and the database import to the service key. VEXOConfbkpAppPrivilegeImportV1V2 is
// not named in this record.
constexpr vexo::confbkp::ConfbkpService kAppPrivilege = {
	.key = "app_privilege",
	.text = "tree:leaf_appprivilege",
	.rank = 40,
	.exportFn = VEXO::Backup::VEXOConfbkpAppPrivilegeExport,
	.importFn = VEXO::Backup::VEXOConfbkpAppPrivilegeImport,
	.logEvent = 0x12100128,
	.importRank = 40,
};
CONFBKP_SERVICE(kAppPrivilege);

} // namespace
