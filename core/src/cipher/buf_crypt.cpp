#include <cstring>

#include "crypt_internal.h"
#include "vexocore/cipher.h"
#include "vexocore/diag.h"

extern "C" int VEXOBufCrypt(const void *src, int cbSrc, void *dst, int *pcbDst)
{
	if (src == nullptr || dst == nullptr || pcbDst == nullptr || cbSrc < 0) {
		VLOG_FUNC(LOG_ERR, "wrong parameters");
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	const int cbDst = *pcbDst;
	if (cbDst < cbSrc) {
		if (cbDst > 0)
			std::memset(dst, 0, static_cast<size_t>(cbDst));
		VLOG_FUNC(LOG_ERR, "iLen is not enough!!");
		VERR(VLIBC_ERR_BUF_TOO_SMALL);
		return -1;
	}
	// The tables are derived at every call and cleared after it: nothing of the key stays in
	// memory between calls.
	vexo::rotor::Tables t;
	if (!vexo::crypt::VEXOBufCryptTableInit(t)) {
		std::memset(dst, 0, static_cast<size_t>(cbDst));
		return -1;
	}
	// Scramble first, then clear the rest, so that src may be dst.
	vexo::rotor::scramble(t, src, static_cast<size_t>(cbSrc), dst);
	explicit_bzero(&t, sizeof(t));
	std::memset(static_cast<char *>(dst) + cbSrc, 0, static_cast<size_t>(cbDst - cbSrc));
	*pcbDst = cbSrc;
	return 0;
}
