/*
 * Tells whether one volume or share can be used now, as 1 or 0. Failures give 0 as well, so the
 * return value alone does not separate a failed lookup from an unready resource.
 */
#include <string>

#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/share.h"
#include "vexosdk/volume.h"

namespace {

// The share status bits that take a share out of service.
constexpr int kShareUnavailable = 0x1 | 0x8;

} // namespace

extern "C" int VLIBServiceResourceCheck(int kind, const char *szItem)
{
	return vexo::guard(0, [&] {
		VCHECK_ARG(nullptr != szItem, 0);
		switch (kind) {
		case VEXO_SERVICE_RESOURCE_VOLUME: {
			// The leading slash is optional: volume1 becomes /volume1, while /volume1 is kept.
			const std::string path = szItem[0] == '/' ? std::string(szItem) : "/" + std::string(szItem);
			VEXOMOUNTVOLINFO info{};
			if (vexo::across([&] { return VEXOMountVolInfoGet(path.c_str(), &info); }) != 0)
				return 0;
			if (info.mounted != 1) {
				VERR(VEXO_SERVICE_ERR_NOT_MOUNTED);
				return 0;
			}
			return 1;
		}
		case VEXO_SERVICE_RESOURCE_SHARE: {
			VEXOSHARE *share = nullptr;
			const bool read = vexo::across([&] { return VEXOShareGet(szItem, &share); }) == 0 && share;
			// Either bit of the mask blocks the share: a status of 0x9 gives 0, 0x4 gives 1.
			const bool ready = read && !(share->status & kShareUnavailable);
			VEXOShareFree(share);
			return ready ? 1 : 0;
		}
		case VEXO_SERVICE_RESOURCE_CUSTOM:
			return 0; // a pause reason is never ready
		default:
			VERR(VLIBC_ERR_BAD_PARAM);
			return 0;
		}
	});
}
