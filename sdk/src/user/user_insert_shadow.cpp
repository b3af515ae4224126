// Turns one shadow line into an index record by unpacking it, printing it again without its hash
// and storing it under the caller's key; 1 means stored, 0 a line that could not be unpacked, -1 a
// failed allocation or write.
#define VEXO_LOG_NAME "user_db_build.cpp"
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <shadow.h>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/user.h"

extern "C" int VEXOUserInsertShadow(VLIBBDB *pdbShadow, const char *szKey, int cbKey, const char *szLine, int cbLine)
{
	VCHECK_ARG(NULL != pdbShadow, -1);
	VCHECK_ARG(NULL != szKey && cbKey > 0, -1);
	VCHECK_ARG(NULL != szLine && cbLine > 0, -1);
	return vexo::guard(-1, [&] {
		std::unique_ptr<struct spwd, void (*)(void *)> sp(VEXOUserUnpackShadow(szLine), std::free);
		if (!sp) {
			VLOG_ERR("VEXOUserUnpackShadow for %s failed " VERR_FMT, szKey, VERR_ARGS);
			return 0;
		}
		// The index never holds a password hash: the field stays empty, the ageing fields keep
		// what the account file says.
		char *line = nullptr;
		// A negative sp_expire means no expiry, so that field is left empty. For bob, last changed
		// on day 19000 with ages 0 and 99999, the record is bob::19000:0:99999:7:::
		const int n = sp->sp_expire < 0
				      ? ::asprintf(&line, "%s::%lu:%ld:%d:7:::", sp->sp_namp,
						   static_cast<unsigned long>(sp->sp_lstchg), sp->sp_min, static_cast<int>(sp->sp_max))
				      : ::asprintf(&line, "%s::%lu:%ld:%d:7::%ld:", sp->sp_namp,
						   static_cast<unsigned long>(sp->sp_lstchg), sp->sp_min, static_cast<int>(sp->sp_max),
						   sp->sp_expire);
		if (n < 0) {
			VERR(VLIBC_ERR_NO_MEMORY);
			return -1;
		}
		std::unique_ptr<char, void (*)(void *)> owned(line, std::free);
		// n + 1 makes the closing NUL part of the value.
		if (VLIBCBdbSet(pdbShadow, szKey, cbKey, line, n + 1) < 0)
			return -1;
		return 1;
	});
}
