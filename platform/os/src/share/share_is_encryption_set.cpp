/*
 * Sets or clears the encrypted flag of a record in memory; storing it is left to the caller.
 */
#include <string>

#include "journal/journal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexoos/share.h"

extern "C" int VLIBShareIsEncryptionSet(VEXOSHARE *share, int on)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VLIBShareIsEncryptionSet",
						     {vexo::os::arg(share ? share->name : nullptr), std::to_string(on)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(share, -1);
		// Only 1 sets the flag; 2 or -1 clears it just as 0 does.
		if (on == 1)
			share->status |= VEXO_SHARE_ENCRYPTED;
		else
			share->status &= ~VEXO_SHARE_ENCRYPTED;
		return 0;
	});
}
