/*
 * Compares two share records field by field, texts first and then the numbers. A text that is null
 * on either side, even on both, counts as a difference.
 */
#include <cstring>

#include "share/share_internal.h"

extern "C" int VEXOShareRecordEqual(const VEXOSHARE *a, const VEXOSHARE *b)
{
	if (!a || !b)
		return 0;
	const char *const *ta = vexo::share::texts(a);
	const char *const *tb = vexo::share::texts(b);
	for (int i = 0; i < vexo::share::kTextCount; i++)
		if (!ta[i] || !tb[i] || std::strcmp(ta[i], tb[i]) != 0)
			return 0;
	return a->browseable == b->browseable && a->ftpFlags == b->ftpFlags && a->status == b->status &&
	       a->keyLength == b->keyLength;
}
