/*
 * Builds a new list with the valid names from a list of users, "@" groups and domain names. With
 * the password and group databases locked, each name is upper-cased, checked against those already
 * seen and then looked up; survivors keep their order. The caller owns the result. A failure at
 * any step gives null, not a partial list, whereas an unknown name is simply left out.
 */
#include <cstring>

#include "share/share_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/lock.h"
#include "vexocore/szhash.h"
#include "vexocore/unicode.h"
#include "vexosdk/group.h"
#include "vexosdk/user.h"
#include "vexosdk/wins.h"

extern "C" VLIBSZLIST *VEXOShareValidUGListBuild(const VLIBSZLIST *names)
{
	// The return type is spelled out because the lambda returns both nullptr and a list pointer,
	// from which no single type can be deduced.
	return vexo::guard<VLIBSZLIST *>(nullptr, [&]() -> VLIBSZLIST * {
		const VLIBSZLIST *pslNames = names;
		VCHECK_ARG(((void *)0) != pslNames, nullptr);
		char domain[256];
		int isDomain = 0, isWinbind = 0;
		// Names with a backslash count only when the domain query succeeds and both flags are set.
		const bool domainNames = WINIQuery1(domain, sizeof domain, &isDomain, &isWinbind) == 0 && isDomain && isWinbind;
		VLIBSZLIST *out = VLIBCSzListAlloc(1024);
		VLIBSZHASH *seen = VLIBCSzHashAlloc(1024);
		VEXO_USER_DB *users = nullptr;
		VEXO_GROUP_DB *groups = nullptr;
		bool locked = false, ok = false;
		if (!out || !seen) {
			VERR(VLIBC_ERR_NO_MEMORY);
			VLOG_ERR("Failed to allocate list or hash " VERR_FMT, VERR_ARGS);
		} else if (VLIBCFileLock(VLIBC_LOCK_PW | VLIBC_LOCK_GR | VLIBC_LOCK_SH_NB, 5) != 0) {
			vexo::share::fail_as(VLIBC_ERR_LOCK, VEXO_SRC_FILE, __LINE__);
		} else if (locked = true, !(groups = VEXOGroupDbOpen()) || !(users = VEXOUserDbOpen())) {
			vexo::share::fail_as(VLIBC_ERR_OPEN, VEXO_SRC_FILE, __LINE__);
		} else {
			ok = true;
			for (int i = 0; ok && i < pslNames->nItem; i++) {
				const char *name = VLIBCSzListGet(pslNames, i);
				// Empty entries and "nobody" in any case are left out without an error.
				if (!name || !*name || strcasecmp(name, "nobody") == 0)
					continue;
				char upper[512];
				const int n = VLIBCUnicodeUTF8StrUpper(name, upper, sizeof upper);
				// A result of 512 or more would not fit with its terminator. It fails the whole
				// build, since a cut key could match another name.
				if (n < 0 || n >= static_cast<int>(sizeof upper)) {
					VLOG_ERR("VLIBCUnicodeUTF8StrUpper failed " VERR_FMT, VERR_ARGS);
					ok = false;
					break;
				}
				// "Bob" and "BOB" share the key "BOB", while the group "@bob" has its own key
				// "@BOB". The key is stored before the lookup, so a repeated unknown name is not
				// looked up twice.
				if (VLIBCSzHashGetValue(seen, upper))
					continue;
				if (VLIBCSzHashSetValue(&seen, upper, "1") < 0) {
					VLOG_ERR("VLIBCSzHashSetValue(%s) failed " VERR_FMT, upper, VERR_ARGS);
					ok = false;
					break;
				}
				char stored[512];
				const char *keep = nullptr;
				if (std::strchr(name, '\\')) {
					// Domain names are kept as written, without a lookup in the local databases.
					keep = domainNames ? name : nullptr;
				} else if (name[0] == '@') {
					// The lookup works without the "@": "@staff" is searched as "STAFF", and the
					// answer is written from byte 1 so that byte 0 is free for the "@".
					if (VEXOGroupDbCheckExist(groups, upper + 1, stored + 1, sizeof stored - 1) == 1) {
						stored[0] = '@';
						keep = stored;
					}
				} else if (VEXOUserDbCheckExist(users, upper, stored, sizeof stored) == 1) {
					keep = stored;
				}
				if (keep && VLIBCSzListPush(&out, keep) < 0) {
					VLOG_ERR("VLIBCSzListPush failed " VERR_FMT, VERR_ARGS);
					ok = false;
				}
			}
		}
		// Reached after failures too, when either handle may still be null.
		VEXOUserDbClose(users);
		VEXOGroupDbClose(groups);
		VLIBCSzHashFree(seen);
		// Unlocks only what was really locked; a failed unlock discards the list as well.
		if (locked && VLIBCFileUnlock(VLIBC_LOCK_PW | VLIBC_LOCK_GR) != 0) {
			VERR(VLIBC_ERR_UNLOCK);
			ok = false;
		}
		if (!ok) {
			VLIBCSzListFree(out);
			return nullptr;
		}
		return out;
	});
}
