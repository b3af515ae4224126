/*
 * Serialises a share into one malloc'd block of thirteen NUL-ended texts, which the caller frees.
 * vexo::share::unpack reads them back by position, so the two must change together.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "share/share_internal.h"
#include "vexocore/diag.h"

extern "C" char *VEXOShareDBPack(const VEXOSHARE *share)
{
	if (!share || !share->name) {
		VERR(VLIBC_ERR_BAD_PARAM);
		return nullptr;
	}
	// The block is sized by this alone, so packed_size must count exactly what put writes; a null
	// text takes one byte, its NUL.
	const std::size_t cb = vexo::share::packed_size(vexo::share::texts(share), share->version, share->browseable,
							share->ftpFlags, share->status, share->keyLength);
	char *value = static_cast<char *>(std::malloc(cb));
	if (!value) {
		VLOG_ERR("errno=%d/%m, malloc failed.\n", errno);
		VERR(VLIBC_ERR_NO_MEMORY);
		return nullptr;
	}
	char *at = value;
	auto put = [&](const char *s) {
		std::size_t n = std::strlen(s ? s : "") + 1;
		std::memcpy(at, s ? s : "", n);
		at += n;
	};
	const char *const *t = vexo::share::texts(share);
	put(t[0]);
	put("v1");
	for (int i = 1; i < vexo::share::kTextCount; i++)
		put(t[i]);
	char num[32];
	for (int v : {share->version, share->browseable, share->ftpFlags, share->status}) {
		std::snprintf(num, sizeof num, "%d", v);
		put(num);
	}
	// The total goes in before keyLength: unpack takes them from fields 11 and 12.
	std::snprintf(num, sizeof num, "%zu", cb);
	put(num);
	std::snprintf(num, sizeof num, "%d", share->keyLength);
	put(num);
	return value;
}
