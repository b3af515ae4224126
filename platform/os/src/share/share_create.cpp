/*
 * Creates a share from a template: the record is copied, its folders are made, and only then is it
 * stored and smb.conf regenerated. ret carries a failure past the remaining steps, so the working
 * copy is freed at one place whatever happened.
 */
#include <string>

#include "journal/journal.h"
#include "share/share_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/volume.h"

extern "C" int VEXOShareCreate(const VEXOSHARE *tmpl)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOShareCreate", {vexo::os::arg(tmpl ? tmpl->name : nullptr),
									 vexo::os::arg(tmpl ? tmpl->path : nullptr)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(tmpl && tmpl->name && tmpl->path && tmpl->path[0] == '/', -1);
		if (VEXOShareNameCheck(tmpl->name) != 1) {
			VERR(VEXOOS_ERR_SHARE_NAME);
			return -1;
		}
		VEXOSHARE *rec = VEXOShareAlloc(tmpl);
		if (!rec)
			return -1;
		int ret = 0;
		VEXOSHARE *found = nullptr;
		// A share of the name fails here before its folder is made (and again when stored).
		if (vexo::across([&] { return VEXOShareGet(rec->name, &found); }) == 0) {
			VERR(VEXOOS_ERR_SHARE_EXISTS);
			ret = -1;
		}
		VEXOShareFree(found);
		char enc[4096];
		// The folder for the encrypted data comes first and is closed to others (0700), while the
		// share's own folder below asks for 0777.
		if (ret == 0 && (rec->status & VEXO_SHARE_ENCRYPTED) &&
		    (VLIBShareEncryptPathGet(rec->path, enc, sizeof enc) != 0 ||
		     VEXOFSMkdirP(enc, nullptr, 0, static_cast<uid_t>(-1), static_cast<gid_t>(-1), 0700) != 0))
			ret = -1;
		if (ret == 0 && VEXOFSMkdirP(rec->path, nullptr, 0, static_cast<uid_t>(-1), static_cast<gid_t>(-1), 0777) != 0) {
			VERR(VEXOOS_ERR_SHARE_FOLDER);
			ret = -1;
		}
		// The null old name makes this an insert, and the null previous record means that a failed
		// regeneration of smb.conf deletes the new entry again.
		if (ret == 0)
			ret = vexo::os::share::store(nullptr, rec, nullptr);
		VEXOShareFree(rec);
		return ret;
	});
}
