// Turns one line of nine fields into a struct spwd, returned as a block from pack_block. The
// numbers are checked first, with empty fields replaced by defaults, and only name and password
// are packed as text.
#define VEXO_LOG_NAME "user_unpack.cpp"
#include <cstddef>
#include <cerrno>
#include <cstdlib>
#include <shadow.h>

#include "user/user_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

namespace {

// A number field; an empty one reads as dflt.
bool number(const std::string &text, long dflt, long *out)
{
	if (text.empty()) {
		*out = dflt;
		return true;
	}
	// strtol reports overflow through errno alone, so it is cleared first. The end test refuses
	// trailing text: "12x" fails, "-1" passes.
	errno = 0;
	char *end = nullptr;
	*out = std::strtol(text.c_str(), &end, 10);
	return errno == 0 && *end == '\0';
}

} // namespace

extern "C" struct spwd *VEXOUserUnpackShadow(const char *szLine)
{
	VCHECK_ARG(NULL != szLine, nullptr);
	return vexo::guard<struct spwd *>(nullptr, [&]() -> struct spwd * {
		const auto f = vexo::account::unpack_fields(szLine, 9, VEXO_SRC_FILE, __LINE__);
		if (f.empty())
			return nullptr;
		struct spwd head {};
		// For "u:x:19000:0:99999:7:::" the seventh and eighth fields are empty, so sp_inact
		// becomes 0 and sp_expire -1.
		if (!number(f[2], 1, &head.sp_lstchg) || !number(f[3], 0, &head.sp_min) ||
		    !number(f[4], 99999, &head.sp_max) || !number(f[5], 0, &head.sp_warn) ||
		    !number(f[6], 0, &head.sp_inact) || !number(f[7], -1, &head.sp_expire)) {
			VERR(VLIBC_ERR_MALFORMED);
			return nullptr;
		}
		// The ninth field's text is not read: sp_flag is 0 whatever the line holds.
		head.sp_flag = 0;
		auto *sp = static_cast<struct spwd *>(
			vexo::account::pack_block(sizeof head, {&f[0], &f[1]}, {&head.sp_namp, &head.sp_pwdp}));
		if (!sp)
			return nullptr;
		*sp = head;
		return sp;
	});
}
