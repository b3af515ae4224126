// Turns one line of seven fields into a struct passwd, returned as a block from pack_block. The
// struct is first put together in a local head, whose string pointers pack_block sets, and then
// copied into the block.
#define VEXO_LOG_NAME "user_unpack.cpp"
#include <cstddef>
#include <pwd.h>

#include "user/user_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" struct passwd *VEXOUserUnpackPasswd(const char *szLine)
{
	VCHECK_ARG(NULL != szLine, nullptr);
	return vexo::guard<struct passwd *>(nullptr, [&]() -> struct passwd * {
		const auto f = vexo::account::unpack_fields(szLine, 7, VEXO_SRC_FILE, __LINE__);
		if (f.empty())
			return nullptr;
		uint32_t uid = 0, gid = 0;
		// Both ids are parsed before anything is allocated, so a malformed line needs no cleanup.
		if (!vexo::account::parse_id(f[2].c_str(), &uid) || !vexo::account::parse_id(f[3].c_str(), &gid)) {
			VERR(VLIBC_ERR_MALFORMED);
			return nullptr;
		}
		struct passwd head {};
		auto *pw = static_cast<struct passwd *>(vexo::account::pack_block(
			sizeof head, {&f[0], &f[1], &f[4], &f[5], &f[6]}, {&head.pw_name, &head.pw_passwd, &head.pw_gecos, &head.pw_dir, &head.pw_shell}));
		if (!pw)
			return nullptr;
		// Fields 2 and 3 are the only ones not given to pack_block as text; they must be in head
		// before it is copied.
		head.pw_uid = uid;
		head.pw_gid = gid;
		*pw = head;
		return pw;
	});
}
