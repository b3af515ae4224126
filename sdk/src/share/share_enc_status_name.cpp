/*
 * Writes a word for the low four bits of a share's status into the caller's buffer.
 */
#include <cstdio>

#include "share/share_internal.h"
#include "vexocore/diag.h"

extern "C" int VEXOShareEncStatusName(const VEXOSHARE *share, char *buf, int size)
{
	if (!share || !buf || size <= 0) {
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	const int s = share->status;
	const char *word = "other";
	// 0x10 is normal, 0x3 encrypt, 0x2 decrypt, and 0x1 or 0x4 other.
	if ((s & 0xF) == 0)
		word = "normal";
	else if ((s & 0x3) == 0x3)
		word = "encrypt";
	else if ((s & 0x3) == 0x2)
		word = "decrypt";
	if (std::snprintf(buf, static_cast<size_t>(size), "%s", word) >= size) {
		VERR(VLIBC_ERR_BUF_TOO_SMALL);
		return -1;
	}
	return 0;
}
