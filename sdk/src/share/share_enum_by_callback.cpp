/*
 * Walks the share database under the shared lock, lets a callback judge each record and pushes the
 * accepted names onto *names; the result is the number pushed, or -1.
 */
#include "share/share_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOShareEnumByCallback(VLIBSZLIST **names, VEXO_SHARE_ENUM_CALLBACK callback, void *userData)
{
	return vexo::guard(-1, [&] {
		if (!names || !*names || !callback) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		vexo::share::Reading reading;
		VEXOSHAREDB *db = reading.db();
		if (!db)
			return -1;
		VEXOSHARE *share = nullptr;
		int count = 0;
		while (count >= 0 && VEXOShareDBCursorGet(db, &share) == 0) {
			int answer;
			{
				vexo::CallerCode caller; // the caller's code: its own guards start afresh
				answer = callback(share, userData);
			}
			// 0 keeps the name, 2 ends the walk with the count so far, 3 fails it, and another
			// answer skips the record.
			if (answer == 0) {
				if (VLIBCSzListPush(names, share->name) < 0)
					count = -1;
				else
					count++;
			} else if (answer == 2) {
				break;
			} else if (answer == 3) {
				count = -1;
			}
		}
		// One pointer serves the whole walk and is freed here, so a callback must not keep it.
		VEXOShareFree(share);
		return reading.finish(count);
	});
}
