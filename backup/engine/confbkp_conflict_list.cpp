// The account conflicts of a restore, before it runs: which accounts of this system the
// restore renames, and whether the operating account would be changed.
#include <cstdlib>

#include "util/util.hpp"
#include "vexo/guard.hpp"
#include "vexobackup/confbkp_account.h"
#include "vexobackup/confbkp_import.h"
#include "vexobackup/confbkp_legacy.h"

using vexo::confbkp::Context;

// Either hash pointer may be null, which skips that kind of account. A kind whose service is not
// being restored is skipped as well, and its hash stays as the caller passed it. The result is 0
// whether or not conflicts turned up, and -1 on failure.
extern "C" int VEXOConfBkpUGConflictListV3(const char *szFolder, const VLIBSZLIST *pSelection, int overwrite,
					   VLIBSZHASH **ppUserHash, VLIBSZHASH **ppGroupHash)
{
	return vexo::guard(-1, [&] {
		Context ctx;
		if (!(ctx.p = ConfBkpAllocV3(szFolder, pSelection, overwrite))) {
			CONFBKP_ERR("ConfBkpAllocV3() failed");
			return -1;
		}
		if (ppUserHash && ConfBkpIsRstService(ctx.p, "user") == 1 &&
		    VEXOConfbkpUserConflictList(ctx.p, ppUserHash) != 0) {
			CONFBKP_ERR("VEXOConfbkpUserConflictList() failed");
			return -1;
		}
		if (ppGroupHash && ConfBkpIsRstService(ctx.p, "group") == 1 &&
		    VEXOConfbkpGroupConflictList(ctx.p, ppGroupHash) != 0) {
			CONFBKP_ERR("VEXOConfbkpGroupConflictList() failed");
			return -1;
		}
		return 0;
	});
}

// Answers 1 when the restore would change szUser, 0 when it would not and -1 on failure. A rename
// is looked for first, and the group check runs only when none was found.
extern "C" int VEXOConfBkpNeedChangeAccountV3(const char *szFolder, const VLIBSZLIST *pSelection, int overwrite,
					      const char *szUser)
{
	VCHECK_ARG(szUser != nullptr, -1);
	return vexo::guard(-1, [&] {
		VLIBSZHASH *users = VLIBCSzHashAlloc(1024);
		if (!users) {
			CONFBKP_ERR("VLIBCSzHashAlloc() failed, vexoerr=" VERR_FMT, VERR_ARGS);
			return -1;
		}
		Context ctx;
		int rc = 0;
		if (!(ctx.p = ConfBkpAllocV3(szFolder, pSelection, overwrite))) {
			CONFBKP_ERR("ConfBkpAllocV3() failed");
			rc = -1;
		} else if (ConfBkpIsRstService(ctx.p, "user") == 1) {
			if (VEXOConfbkpUserConflictList(ctx.p, &users) != 0) {
				CONFBKP_ERR("VEXOConfbkpUserConflictList() failed");
				rc = -1;
			} else if (VLIBCSzHashGetValue(users, szUser)) {
				rc = 1; // the operating account would be renamed
			}
		}
		VLIBCSzHashFree(users);
		// Testing rc first also protects ctx.p: a failed ConfBkpAllocV3() has set rc to -1, so the
		// null context is never passed on.
		if (rc == 0 && ConfBkpIsRstService(ctx.p, "group") == 1 && VEXOConfbkpGroupNotAdminV3(ctx.p, szUser) == 1)
			rc = 1;
		return rc;
	});
}

namespace {

// Walks the legacy records, calling onRecord for each known one. 0 at the end, -1 on an
// unknown record or when onRecord fails; onRecord's 1 ends the walk with 1.
template <class F>
int walk_legacy(VEXO_CONFBKP *ctx, F onRecord)
{
	long command = 0;
	while (ConfBkpGetNextFd(ctx, &command) == 0) {
		// Checked before onRecord runs, so a callback sees only commands with an index in the
		// legacy routine table.
		if (VEXOSysbkpIGetIdx(command) < 0) {
			CONFBKP_ERR("unknown command [%ld]", command);
			return -1;
		}
		const int rc = onRecord(command);
		if (rc != 0)
			return rc;
	}
	return 0;
}

} // namespace

// There is no service selection here: the bits of each record's command decide which list is made.
// A null hash pointer skips its kind, but the walk still goes to the end and still fails on an
// unknown record.
extern "C" int VEXOConfBkpUGConflictListV2(const char *szFolder, int overwrite, VLIBSZHASH **ppUserHash,
					   VLIBSZHASH **ppGroupHash)
{
	return vexo::guard(-1, [&] {
		Context ctx;
		if (!(ctx.p = ConfBkpAllocV1V2(szFolder, overwrite))) {
			CONFBKP_ERR("ConfBkpAllocV1V2() failed");
			return -1;
		}
		return walk_legacy(ctx.p, [&](long command) {
			if ((command & CONFBKP_V1_CMD_USER) && ppUserHash &&
			    VEXOConfbkpUserConflictList(ctx.p, ppUserHash) != 0) {
				CONFBKP_ERR("VEXOConfbkpUserConflictList() failed");
				return -1;
			}
			if ((command & CONFBKP_V1_CMD_GROUP) && ppGroupHash &&
			    VEXOConfbkpGroupConflictList(ctx.p, ppGroupHash) != 0) {
				CONFBKP_ERR("VEXOConfbkpGroupConflictList() failed");
				return -1;
			}
			return 0;
		});
	});
}

// Gives the same three answers as the V3 check, but takes the user conflicts once, before the
// walk, and uses the walk for the group records alone.
extern "C" int VEXOConfBkpNeedChangeAccountV2(const char *szFolder, int overwrite, const char *szUser)
{
	VCHECK_ARG(szUser != nullptr, -1);
	return vexo::guard(-1, [&] {
		Context ctx;
		if (!(ctx.p = ConfBkpAllocV1V2(szFolder, overwrite))) {
			CONFBKP_ERR("ConfBkpAllocV1V2() failed");
			return -1;
		}
		VLIBSZHASH *users = VLIBCSzHashAlloc(1024);
		if (!users)
			return -1;
		int rc = VEXOConfbkpUserConflictList(ctx.p, &users);
		if (rc != 0)
			CONFBKP_ERR("VEXOConfbkpUserConflictList() failed");
		else if (VLIBCSzHashGetValue(users, szUser))
			rc = 1;
		VLIBCSzHashFree(users);
		// Leaves with 1 for a rename or with the list's own failure code; in both cases the group
		// records no longer matter.
		if (rc != 0)
			return rc;
		return walk_legacy(ctx.p, [&](long command) {
			// The 1 ends the walk at the first group record that settles the question. An unknown
			// record after it is therefore not reached, while one before it makes the result -1.
			return (command & CONFBKP_V1_CMD_GROUP) && VEXOConfbkpGroupNotAdminV2(ctx.p, szUser) == 1 ? 1 : 0;
		});
	});
}
