// Turns one line of seven fields into a VEXO_SMBPASSWD, returned as a block from pack_block, with
// head as the local draft that is copied in at the end.
#define VEXO_LOG_NAME "user_unpack.cpp"
#include <cstddef>
#include "user/user_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" VEXO_SMBPASSWD *VEXOUserUnpackSmbpasswd(const char *szLine)
{
	VCHECK_ARG(NULL != szLine, nullptr);
	return vexo::guard<VEXO_SMBPASSWD *>(nullptr, [&]() -> VEXO_SMBPASSWD * {
		// The seventh field (trailing text) is not kept.
		const auto f = vexo::account::unpack_fields(szLine, 7, VEXO_SRC_FILE, __LINE__);
		if (f.empty())
			return nullptr;
		VEXO_SMBPASSWD head{};
		// The uid is the one field converted to a number; the hashes, flags and last change stay
		// text as found in the line.
		if (!vexo::account::parse_id(f[1].c_str(), &head.uid)) {
			VERR(VLIBC_ERR_MALFORMED);
			return nullptr;
		}
		auto *smb = static_cast<VEXO_SMBPASSWD *>(vexo::account::pack_block(
			sizeof head, {&f[0], &f[2], &f[3], &f[4], &f[5]},
			{&head.szName, &head.szLMHash, &head.szNTHash, &head.szFlags, &head.szLastChange}));
		if (!smb)
			return nullptr;
		*smb = head;
		return smb;
	});
}
