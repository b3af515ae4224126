#include <cstdlib>
#include <memory>

#include "share/share_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

// The change is made only once it is known to be whole: the new record is built and checked, and
// the new key found free of any other share, before the database is touched. In place, one put
// replaces the entry; a rename puts the new entry first and then deletes the old one, taking
// the new one out again when that fails, so that a failure at any step leaves the old record.
extern "C" int VEXOShareDBSet(VEXOSHAREDB *db, const char *oldName, const VEXOSHARE *share)
{
	return vexo::guard(-1, [&] {
		if (!db || !share || !share->name) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		const std::string key = vexo::share::upper_key(share->name);
		if (key.empty())
			return -1;
		const int cbKey = static_cast<int>(key.size() + 1);
		// An old name that makes no key names no entry: nothing to delete.
		const std::string oldKey = oldName ? vexo::share::upper_key(oldName) : std::string();
		const std::unique_ptr<VEXOSHARE, decltype(&VEXOShareFree)> fresh(VEXOShareAlloc(share), VEXOShareFree);
		if (!fresh)
			return -1;
		const std::unique_ptr<char, decltype(&std::free)> value(VEXOShareDBPack(fresh.get()), std::free);
		if (!value)
			return -1;
		// A share never takes the key of another: a new share's key must be free, and so must a
		// rename's, unless it is the old entry's own.
		if (oldKey != key && VEXOShareDBCheckExists(db, key.c_str(), cbKey, nullptr, 0) == 1) {
			VERR(0x1300);
			return -1;
		}
		if (VLIBCBdbSet(db->pDb, key.c_str(), cbKey, value.get(), static_cast<int>(fresh->size)) != 0)
			return -1;
		if (oldKey.empty() || oldKey == key)
			return 0;
		// The old entry may be missing already: the new one then simply stands.
		if (VLIBCBdbDelete(db->pDb, oldKey.c_str(), static_cast<int>(oldKey.size() + 1)) == 0 ||
		    VLIBCErrGet() == VLIBC_ERR_NOT_FOUND)
			return 0;
		const vexo::share::ErrorState failed;
		if (VLIBCBdbDelete(db->pDb, key.c_str(), cbKey) != 0)
			VLOG_ERR("Failed to take back the entry of [%s]" VERR_FMT, share->name, VERR_ARGS);
		failed.restore();
		return -1;
	});
}
