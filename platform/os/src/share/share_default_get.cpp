/*
 * Builds a share record from a name and a path with defaults for the rest, and hands it to the
 * caller without storing it. The values are gathered in a template on the stack that borrows its
 * strings, and VEXOShareAlloc makes the record from it.
 */
#include "journal/journal.h"
#include "share/share_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/info.h"

extern "C" int VEXOShareDefaultGet(const VEXOSHARE_DEFAULT *pDefault, VEXOSHARE **ppShare)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOShareDefaultGet",
						     {vexo::os::arg(pDefault ? pDefault->szName : nullptr),
						      vexo::os::arg(pDefault ? pDefault->szPath : nullptr)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(pDefault && pDefault->szName && pDefault->szPath && ppShare, -1);
		char empty[] = "";
		VEXOSHARE t{};
		t.name = const_cast<char *>(pDefault->szName);
		t.path = const_cast<char *>(pDefault->szPath);
		t.comment = t.denyList = t.rwList = t.roList = empty;
		t.version = 2;
		t.browseable = 1;
		t.keyLength = 32;
		// Where the appliance supports its access control lists, a new share uses them.
		if (VLIBCSupportGet("support_vexoacl") == 1)
			t.status = VEXO_SHARE_EDIT_ACL;
		VEXOSHARE *rec = VEXOShareAlloc(&t);
		if (!rec)
			return -1;
		// The caller's earlier record is released only once the new one exists, so a failure
		// leaves it in place. *ppShare must hold a record or null on entry.
		VEXOShareFree(*ppShare);
		*ppShare = rec;
		return 0;
	});
}
