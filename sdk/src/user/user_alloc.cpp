/*
 * Packs an account into one block: the VEXOUSER head, then its strings, with the head's pointers
 * aimed into that same block. A block passed in through ppUser is reused or grown, and its size
 * field says how long it is.
 */
#include <cstddef>
#include <cstring>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/str.h"
#include "vexosdk/user.h"

// The head is thirteen 32-bit words on the 32-bit target.
static_assert(sizeof(void *) != 4 || sizeof(VEXOUSER) == 52, "VEXOUSER head layout");

namespace {

// Whether p points into the block, going by the block's own size field.
bool inside(const VEXOUSER *block, const char *p)
{
	if (!block || !p)
		return false;
	const char *begin = reinterpret_cast<const char *>(block);
	return p >= begin && p < begin + block->size;
}

} // namespace

extern "C" int VEXOUserAlloc(VEXOUSER **ppUser, const char *szName, const char *szPasswd, uint32_t uid, uint32_t gid,
			     const char *szDescription, const char *szDir, const char *szShell, int expire,
			     int disallowChPasswd, const char *szMail)
{
	VCHECK_ARG(NULL != ppUser, -1);
	VCHECK_ARG(NULL != szName && '\0' != szName[0], -1);
	const char *strings[] = {szName, szPasswd, szDescription, szDir, szShell, szMail};
	// A string inside the block to be reused could be moved or overwritten before it is copied, so
	// it is refused.
	for (const char *s : strings)
		VCHECK_ARG(!inside(*ppUser, s), -1);
	return vexo::guard(-1, [&] {
		size_t need = sizeof(VEXOUSER);
		for (const char *s : strings)
			if (s)
				need += std::strlen(s) + 1;
		int cbAlloc = *ppUser ? (*ppUser)->size : 0;
		void *block = *ppUser;
		if (VLIBCCheckAndRealloc(&block, &cbAlloc, need) < 0) {
			*ppUser = nullptr;
			VLOG_ERR("VLIBCCheckAndRealloc failed. vexoerr=0x%04X", VLIBCErrGet());
			return -1;
		}
		// The size field has to cover at least the bytes used below, since the next reuse and
		// inside() rely on it.
		if (static_cast<size_t>(cbAlloc) < need)
			cbAlloc = static_cast<int>(need);
		auto *user = static_cast<VEXOUSER *>(block);
		*ppUser = user;
		user->size = cbAlloc;
		// Null strings share this last byte as their empty string, so no field is ever null. With
		// only the name "bob", need is the head plus 4, and in a block of just that size last is
		// bob's own terminator.
		char *last = static_cast<char *>(block) + cbAlloc - 1;
		char *p = reinterpret_cast<char *>(user + 1);
		char **fields[] = {&user->name, &user->passwd, &user->description, &user->dir, &user->shell, &user->mail};
		for (size_t i = 0; i < 6; i++) {
			if (!strings[i]) {
				*fields[i] = last;
				continue;
			}
			const size_t n = std::strlen(strings[i]) + 1;
			std::memcpy(p, strings[i], n);
			*fields[i] = p;
			p += n;
		}
		*last = '\0';
		user->uid = uid;
		user->gid = gid;
		user->expire = expire;
		user->disallowChPasswd = disallowChPasswd;
		user->authType = VEXOGetAuthType(user->name);
		user->reserved = 0;
		return 0;
	});
}
