#include <sys/statfs.h>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/findex.h"
#include "vexosdk/volume.h"

namespace {

// An index database needs room to start: more than 10 MiB - 1 bytes.
constexpr unsigned long long kIndexRoom = 0x9FFFFF;

} // namespace

extern "C" int VEXOFindexIsSpaceEnough(const char *sharePath)
{
	return vexo::guard(-1, [&] {
		if (!sharePath) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		// The index database lies in the volume's "@eaDir", so the volume's room counts.
		VOLUME_PATH_INFO_EX vol{};
		if (VolumePathParseEx(sharePath, &vol) != 0) {
			VERR(0x8300);
			return -1;
		}
		struct statfs st {};
		if (statfs(vol.szVolumePath, &st) != 0) {
			VLOG_ERR("statfs(%s) fail %m", vol.szVolumePath);
			VERR(VLIBC_ERR_STAT);
			return -1;
		}
		const unsigned long long avail =
			static_cast<unsigned long long>(st.f_bavail) * static_cast<unsigned long long>(st.f_bsize);
		return avail > kIndexRoom ? 1 : 0;
	});
}
