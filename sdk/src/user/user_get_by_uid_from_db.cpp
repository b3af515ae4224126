// Turns a uid into a user record in two steps on one open index: the uid's padded key yields a
// name, and that name, when its type is local, is looked up to fill *ppUser.
#define VEXO_LOG_NAME "user_get_by_uid.cpp"
#include <cstddef>
#include <cstring>
#include <string>

#include "user/user_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOUserGetByUIDFromDb(uint32_t uid, VEXOUSER **ppUser)
{
	VCHECK_ARG(NULL != ppUser, -1);
	return vexo::guard(-1, [&] {
		return vexo::account::with_user_index(
			[&](VEXO_USER_DB *db) {
				const std::string key = vexo::account::id_key(uid);
				void *val = nullptr;
				int cbVal = 0;
				// Stays -1 unless the second lookup runs, so an unknown uid and a non-local name
				// both fail.
				int r = -1;
				if (VLIBCBdbGet(db->pdbUid, key.data(), static_cast<int>(key.size()), &val, &cbVal) < 0) {
					VERR(0x1D00);
				} else {
					std::string name(static_cast<char *>(val), strnlen(static_cast<char *>(val), cbVal));
					// uid 21 is the FTP account whatever its line is called.
					if (uid == 21)
						name = "FTP";
					if (VEXOGetAuthType(name.c_str()) == VEXO_AUTH_LOCAL)
						r = VEXOUserDbGet(db, name.c_str(), ppUser, 1);
				}
				VLIBCBdbFree(val);
				return r;
			},
			VEXO_SRC_FILE, __LINE__);
	});
}
