/*
 * Builds a VEXOUSER from the indexes: the passwd line first, then the shadow data, then the mail
 * from the misc index. Domain and LDAP names need only the passwd line. The new user gets a block
 * of its own and replaces the caller's only on success, so *ppUser must be null or a user that can
 * be freed.
 */
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <pwd.h>
#include <shadow.h>
#include <string>

#include "user/user_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/str.h"

namespace {

// Holds a value fetched from an index and frees it on every way out of the scope.
struct BdbBuf {
	void *p = nullptr;
	int cb = 0;
	~BdbBuf() { VLIBCBdbFree(p); }
	const char *str() const { return static_cast<const char *>(p); }
};

} // namespace

extern "C" int VEXOUserDbGet(VEXO_USER_DB *pDb, const char *szUpperName, VEXOUSER **ppUser, int bSystemShadow)
{
	VCHECK_ARG(NULL != pDb && NULL != szUpperName && NULL != ppUser, -1);
	return vexo::guard(-1, [&] {
		const int cbKey = static_cast<int>(std::strlen(szUpperName)) + 1;
		BdbBuf line;
		if (VLIBCBdbGet(pDb->pdbName, szUpperName, cbKey, &line.p, &line.cb) < 0) {
			VERR(0x1D00);
			return -1;
		}
		std::unique_ptr<struct passwd, void (*)(void *)> pw(VEXOUserUnpackPasswd(line.str()), std::free);
		if (!pw)
			return -1;
		VEXOUSER *user = nullptr;
		// On failure frees the new block and leaves the caller's alone; on success frees the
		// caller's old block and hands over the new one.
		auto done = [&](int r) {
			if (r < 0) {
				VEXOUserFree(user);
				return -1;
			}
			VEXOUserFree(*ppUser);
			*ppUser = user;
			return 0;
		};
		// These users get an empty password and mail, no expiry (-1), and their description
		// without colon decoding.
		if (VEXOGetAuthType(pw->pw_name) != VEXO_AUTH_LOCAL)
			return done(VEXOUserAlloc(&user, pw->pw_name, "", pw->pw_uid, pw->pw_gid, pw->pw_gecos, pw->pw_dir,
						  pw->pw_shell, -1, 0, ""));

		std::string description(std::strlen(pw->pw_gecos) + 1, '\0');
		const int cchDesc = VLIBCStrDecodeColon(pw->pw_gecos, description.data(), static_cast<int>(description.size()));
		if (cchDesc < 0)
			return -1;
		// The string was sized for the encoded text, so it is cut to the decoded length.
		description.resize(static_cast<size_t>(cchDesc));

		std::string passwd;
		// These stand when no shadow data is found: no expiry, and 0 below 99999, which leaves
		// password changes allowed.
		long expire = -1, min = 0, max = 99999;
		char *spBuf = nullptr;
		struct spwd *sys = bSystemShadow ? VEXOUserShadowGet(pw->pw_name, nullptr, &spBuf) : nullptr;
		std::unique_ptr<char, void (*)(void *)> spBufOwned(spBuf, std::free);
		std::unique_ptr<struct spwd, void (*)(void *)> sysOwned(sys, std::free);
		// Only this branch sets the password. The index branch, also used when the system lookup
		// finds nothing, reads just the expiry and the two ages, so the password stays empty.
		if (sys) {
			passwd = sys->sp_pwdp ? sys->sp_pwdp : "";
			expire = sys->sp_expire;
			min = sys->sp_min;
			max = sys->sp_max;
		} else {
			BdbBuf shadowLine;
			if (VLIBCBdbGet(pDb->pdbShadow, szUpperName, cbKey, &shadowLine.p, &shadowLine.cb) == 0) {
				std::unique_ptr<struct spwd, void (*)(void *)> sp(VEXOUserUnpackShadow(shadowLine.str()),
										  std::free);
				if (sp) {
					expire = sp->sp_expire;
					min = sp->sp_min;
					max = sp->sp_max;
				}
			}
		}

		std::string mail;
		BdbBuf misc;
		// A user without a misc record simply has no mail, but a record without exactly 3 fields
		// fails the call.
		if (VLIBCBdbGet(pDb->pdbMisc, szUpperName, cbKey, &misc.p, &misc.cb) == 0) {
			const auto fields = vexo::account::split_fields(misc.str());
			if (fields.size() != 3) {
				VERR(VLIBC_ERR_MALFORMED);
				VLOG_ERR("VLIBCStrSep for %s failed " VERR_FMT, szUpperName, VERR_ARGS);
				return -1;
			}
			mail = fields[2];
		}
		// A minimum age that reaches the maximum means the password may not be changed: 0 and
		// 99999 give 0, 99999 and 99999 give 1.
		return done(VEXOUserAlloc(&user, pw->pw_name, passwd.c_str(), pw->pw_uid, pw->pw_gid, description.c_str(),
					  pw->pw_dir, pw->pw_shell, static_cast<int>(expire), min >= max ? 1 : 0,
					  mail.c_str()));
	});
}
