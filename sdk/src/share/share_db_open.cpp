/*
 * Allocates a share database handle and opens the database behind it, for writing when the process
 * is or can become root, otherwise read-only.
 */
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "share/share_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" VEXOSHAREDB *VEXOShareDBOpen(void)
{
	return vexo::guard<VEXOSHAREDB *>(nullptr, [&]() -> VEXOSHAREDB * {
		// Zeroed memory is the cursor's starting state: no key or value buffer, and walking false.
		auto *db = static_cast<VEXOSHAREDB *>(std::calloc(1, sizeof(VEXOSHAREDB)));
		if (!db) {
			VERR(VLIBC_ERR_NO_MEMORY);
			return nullptr;
		}
		const uid_t euid = geteuid();
		const bool root = euid == 0 || seteuid(0) == 0;
		db->pDb = VLIBCBdbOpen(VEXO_SHARE_DB_PATH, root ? O_RDWR | O_CREAT : O_RDONLY, 0);
		if (euid != 0 && root && seteuid(euid) != 0)
			VLOG_ERR("failed to set euid back to %u", static_cast<unsigned>(euid));
		if (!db->pDb) {
			VLOG_ERR("VLIBCBdbOpen [%s] failed." VERR_FMT, VEXO_SHARE_DB_PATH, VERR_ARGS);
			std::free(db);
			return nullptr;
		}
		return db;
	});
}
