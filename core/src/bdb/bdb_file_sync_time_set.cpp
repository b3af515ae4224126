#include <cstdint>
#include <cstring>
#include <sys/stat.h>

#include "bdb_internal.h"
#include "vexo/guard.hpp"

extern "C" int VLIBCBdbFileSyncTimeSet(VLIBBDB *pDb, const char *szFileName)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(NULL != pDb, -1);
		VCHECK_ARG(NULL != szFileName, -1);

		// The key: the sync-time key, "@", the path and its terminating 0.
		const size_t len = std::strlen(szFileName);
		if (len + vexo::bdb::kSyncTimeKeyLen + 2 > static_cast<size_t>(vexo::bdb::kMaxKey)) {
			VERR(VLIBC_ERR_BUF_TOO_SMALL);
			return -1;
		}
		struct stat st;
		if (::stat(szFileName, &st) != 0) {
			VERR(VLIBC_ERR_STAT);
			return -1;
		}
		char key[vexo::bdb::kMaxKey];
		std::memcpy(key, vexo::bdb::kSyncTimeKey, vexo::bdb::kSyncTimeKeyLen);
		key[vexo::bdb::kSyncTimeKeyLen] = '@';
		std::memcpy(key + vexo::bdb::kSyncTimeKeyLen + 1, szFileName, len + 1);

		// A 4-byte time, as the appliance's 32-bit time_t stores it.
		const std::int32_t mtime = static_cast<std::int32_t>(st.st_mtime);
		return VLIBCBdbSet(pDb, key, static_cast<int>(len + vexo::bdb::kSyncTimeKeyLen + 2), &mtime, sizeof(mtime));
	});
}
