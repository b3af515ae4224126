// User quotas by volume: the limit of every local user on every mounted internal volume, and
// its restore on the writable internal volume of the same number.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "util/sqlite.hpp"
#include "service/service_int.hpp"
#include "util/util.hpp"
#include "vexo/guard.hpp"
#include "vexobackup/confbkp_service.h"
#include "vexobackup/confbkp_sql.h"
#include "vexocore/error.h"
#include "vexoos/account.h"
#include "vexoos/quota.h"
#include "vexoos/volume.h"
#include "service_record.hpp"

namespace {

// Owns the list of mounted volumes: it is enumerated on construction and freed on leaving the
// scope, so the early returns of the export and import need no cleanup for it. The pointer may be
// null, which the import takes as no volumes.
struct Volumes {
	VEXOMOUNTVOLINFO *p = VEXOMountVolAllEnum(nullptr, VEXOVolumeSupportLocGet(), 0);
	~Volumes() { VEXOMountVolInfoFree(p); }
};

// The number after "/volumeX" or "/volume" at the start of a mount point; -1 for neither.
int volume_number(const char *mountPoint)
{
	const char *digits = nullptr;
	// The longer prefix has to be tested first, because "/volumeX3" also begins with "/volume" and
	// would then be parsed from "X3", giving 0. In this order "/volumeX3" gives 3 and "/volume12"
	// gives 12.
	if (std::strncmp(mountPoint, "/volumeX", 8) == 0)
		digits = mountPoint + 8;
	else if (std::strncmp(mountPoint, "/volume", 7) == 0)
		digits = mountPoint + 7;
	return digits ? std::atoi(digits) : -1;
}

// Accepts a decimal number only if it fills the whole text: "12" passes, while null, "" and "12a"
// are refused. On refusal *out is not written.
bool parse_int(const char *text, int *out)
{
	if (!text || !*text)
		return false;
	char *end = nullptr;
	// strtol sets errno on overflow but doesn't clear it on success, so a value left by an earlier
	// call would make a good number look bad.
	errno = 0;
	const long v = std::strtol(text, &end, 10);
	if (errno || *end)
		return false;
	*out = static_cast<int>(v);
	return true;
}

} // namespace

extern "C" int VEXOConfbkpQuotaExport(VEXO_CONFBKP *pConfbkp)
{
	CONFBKP_NEED_DB(pConfbkp, "Paremeter error!");
	return vexo::guard(-1, [&] {
		// A system without quotas has nothing to save, which counts as success so that this
		// service doesn't fail the backup.
		if (!vexo::across([] { return VEXOSupportQUOTA(); })) {
			CONFBKP_ERR("no support quota");
			return 0;
		}
		VLIBSZLIST *users = VLIBCSzListAlloc(1024);
		// A failed allocation is turned into -1, so it shares the error branch with a failed
		// enumeration.
		const int n = users ? VEXOUserEnum(&users, 1) : -1;
		if (n < 0) {
			CONFBKP_ERR("Fail to enumerate users!" VERR_FMT, VERR_ARGS);
			VLIBCSzListFree(users);
			return -1;
		}
		Volumes volumes;
		if (VEXOMountVolInfoCount(volumes.p, 0) < 0) {
			CONFBKP_ERR("Failed to Enum volume! errno=0x%04X", VLIBCErrGet());
			VLIBCSzListFree(users);
			return -1;
		}
		for (int i = 0; i < n; i++) {
			const char *name = VLIBCSzListGet(users, i);
			for (const VEXOMOUNTVOLINFO *v = volumes.p; v; v = v->next) {
				// Location 1 is also what the import asks for when it looks for a volume, so rows
				// for other locations could not be restored.
				if (!v->mounted || v->location != 1)
					continue;
				VEXOQUOTA q;
				// A failed read is logged and replaced by zeros, so the user still gets a row for
				// this volume, with limit 0. Without the memset, q would be used uninitialised.
				if (VEXOQuotaGet(name, v->device, &q, v->location) < 0) {
					CONFBKP_ERR("fail to get user quota,user=[%s],vexoerr=[0x%04X]", name, VLIBCErrGet());
					std::memset(&q, 0, sizeof q);
				}
				const int number = volume_number(v->mountPoint);
				bool failed = false;
				// The row's limit is stored as a whole number: a negative one becomes 0 and a
				// fraction is dropped, so 1024.7 is saved as 1024.
				if (number < 0) {
					CONFBKP_ERR("Unknown volume path %s", v->mountPoint);
					failed = true;
				} else if (CONFBKP_SQL_RUN(pConfbkp, "insert into confbkp_user_quota_tb values(?,?,?)", name,
							   static_cast<unsigned>(number),
							   static_cast<unsigned>(q.limit > 0 ? q.limit : 0)) != 0) {
					CONFBKP_ERR("Cann't insert data: %s %s", "confbkp_user_quota_tb", name);
					failed = true;
				}
				// A failed row ends only this user's volumes. The outer loop goes on with the next
				// user, and the export still returns 0.
				if (failed) {
					CONFBKP_ERR("fail to write user data quota! vexoerr=0x%04X", VLIBCErrGet());
					break;
				}
			}
		}
		VLIBCSzListFree(users);
		return 0;
	});
}

extern "C" void VEXOConfbkpQuotaDestroy(CONFBKP_QUOTA *pQuota)
{
	if (!pQuota)
		return;
	std::free(pQuota->szUserName);
	for (CONFBKP_QUOTA_ENTRY *e = pQuota->pEntries; e;) {
		// The link is read before the entry that holds it is freed.
		CONFBKP_QUOTA_ENTRY *next = e->next;
		std::free(e);
		e = next;
	}
	pQuota->szUserName = nullptr;
	pQuota->pEntries = nullptr;
}

// Collects one user's rows into a linked list in the order the database returns them. A user
// without rows is a success with an empty list. On success the caller must release the record with
// VEXOConfbkpQuotaDestroy.
extern "C" int VEXOConfbkpQuotaQuery(VEXO_CONFBKP *pConfbkp, const char *szUserName, CONFBKP_QUOTA *pQuota)
{
	if (!pConfbkp || !pConfbkp->pDb || !szUserName || !pQuota) {
		CONFBKP_ERR("Paremeter error!");
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	return vexo::guard(-1, [&] {
		// Old contents are overwritten, not freed, so a record that is used again must be
		// destroyed first.
		std::memset(pQuota, 0, sizeof *pQuota);
		char *err = nullptr;
		// The import runs this query once per user, and the index spares a table scan each time.
		// Failing to create it is only logged, since the select works without it.
		const int rc = SQLCmdExec(pConfbkp,
					  "create index if not exists user_quota_index on confbkp_user_quota_tb(user_name);", &err);
		if (rc != 0)
			CONFBKP_ERR("create user quota Privilege fail, err = %d", rc);
		sqlite3_free(err);
		char **t = nullptr;
		int rows = 0, cols = 0;
		const char *sql = "SELECT * FROM 'confbkp_user_quota_tb' where user_name = ?;";
		if (vexo::confbkp::sql_query(pConfbkp->pDb, sql, {szUserName}, &t, &rows, &cols) != 0) {
			CONFBKP_ERR("Failed to query database, SQL command=[%s].", sql);
			return -1;
		}
		int result = 0;
		pQuota->szUserName = ::strdup(szUserName);
		// tail points at the link to fill next, first the list head and then the last entry's
		// next, so appending needs no walk and keeps the row order.
		CONFBKP_QUOTA_ENTRY **tail = &pQuota->pEntries;
		if (!pQuota->szUserName) {
			CONFBKP_ERR("Fail to malloc");
			result = -1;
		}
		// The first bad row stops the loop and fails the whole query. A failed strdup skips the
		// loop, yet still reaches the release of the result table below.
		for (int i = 1; result == 0 && i <= rows; i++) {
			int volume = 0, quota = 0;
			if (!parse_int(ConfBkpDBGetValue(t, rows, cols, i, "volume"), &volume)) {
				CONFBKP_ERR("Got a bad volume!");
				result = -1;
			} else if (!parse_int(ConfBkpDBGetValue(t, rows, cols, i, "quota"), &quota)) {
				CONFBKP_ERR("Got a bad quota!");
				result = -1;
			} else if (auto *e = static_cast<CONFBKP_QUOTA_ENTRY *>(std::calloc(1, sizeof(CONFBKP_QUOTA_ENTRY)))) {
				e->volume = volume;
				e->quota = quota;
				*tail = e;
				tail = &e->next;
			} else {
				CONFBKP_ERR("Fail to malloc");
				result = -1;
			}
		}
		ConfBkpDBResultFree(t, rows, cols);
		if (result != 0)
			VEXOConfbkpQuotaDestroy(pQuota);
		return result;
	});
}

extern "C" int VEXOConfbkpQuotaImportV3(VEXO_CONFBKP *pConfbkp, const VLIBSZLIST *pUserNames)
{
	if (!pConfbkp || !pConfbkp->pDb || !pUserNames) {
		CONFBKP_ERR("Paremeter error!");
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	return vexo::guard(-1, [&] {
		if (!vexo::across([] { return VEXOSupportQUOTA(); })) {
			CONFBKP_ERR("Not support Quota");
			return 0;
		}
		Volumes volumes;
		if (!volumes.p) {
			CONFBKP_ERR("No volume exist, skip restore user quota");
			return 0;
		}
		for (int i = 0; i < pUserNames->nItem; i++) {
			const char *name = VLIBCSzListGet(pUserNames, i);
			// The admin account is skipped in any letter case, as are null names.
			if (!name || ::strcasecmp(name, "admin") == 0)
				continue;
			CONFBKP_QUOTA quota{};
			// A query error ends the import, and limits already set for earlier users remain.
			if (vexo::across([&] { return VEXOConfbkpQuotaQuery(pConfbkp, name, &quota); }) != 0) {
				CONFBKP_ERR("Fail to VEXOConfbkpQuotaQuery");
				return -1;
			}
			// The rows are looked up under the name in the backup, but the limit is set for the
			// name the user has after the restore.
			const char *restored = ConfBkpRestoreUserRenameGet(pConfbkp, name);
			for (const CONFBKP_QUOTA_ENTRY *e = quota.pEntries; e; e = e->next) {
				const VEXOMOUNTVOLINFO *found = nullptr;
				// The first internal, writable volume with the saved number is taken. If there is
				// none, only this entry is skipped.
				for (const VEXOMOUNTVOLINFO *v = volumes.p; v && !found; v = v->next)
					if (v->volumeNumber == e->volume && v->writable && v->location == 1)
						found = v;
				if (!found) {
					CONFBKP_ERR("volume doesn't exist, skip restore volume %d quota", e->volume);
					continue;
				}
				VEXOQUOTA q;
				std::memset(&q, 0, sizeof q);
				// The way through unsigned restores limits above the int range. With a 64-bit
				// long, a saved 3000000000 is narrowed to -1294967296 by parse_int, and the cast
				// turns it back into 3000000000.
				q.limit = static_cast<float>(static_cast<unsigned>(e->quota));
				if (VEXOQuotaSet(restored, found->device, &q, 1) < 0)
					CONFBKP_ERR("Fail to VEXOQuotaGet for user :%s in volume %d", restored, e->volume);
			}
			VEXOConfbkpQuotaDestroy(&quota);
		}
		return 0;
	});
}

extern "C" int VEXOConfbkpQuotaImport(VEXO_CONFBKP *pConfbkp)
{
	if (!pConfbkp) {
		CONFBKP_ERR("Paremeter error!");
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	return vexo::guard(-1, [&] {
		const VLIBSZLIST *users = ConfBkpUserNameListGet(pConfbkp);
		// No user list means there are no users to restore quotas for, which counts as success.
		if (!users)
			return 0;
		if (vexo::across([&] { return VEXOConfbkpQuotaImportV3(pConfbkp, users); }) != 0) {
			CONFBKP_ERR("VEXOConfbkpQuotaImportV3() failed!");
			return -1;
		}
		return 0;
	});
}

namespace {

constexpr vexo::confbkp::ConfbkpService kQuota = {
	.key = "volume_quota",
	.text = "confbackup:user_quota_desc",
	.rank = 50,
	.exportFn = VEXOConfbkpQuotaExport,
	.importFn = VEXOConfbkpQuotaImport,
	.logEvent = 0x12100129,
	.importRank = 30,
};
CONFBKP_SERVICE(kQuota);

} // namespace
