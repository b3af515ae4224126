#include <cstdint>
#include <sys/ioctl.h>

#include "vexo/guard.hpp"
#include "vexo/unique_fd.hpp"
#include "vexosdk/ebox.h"
#include "vexosdk/power.h"

namespace {

static_assert(VEXO_BIOS_BOARD_TYPE_GET == _IOR('K', 0x29, int32_t));

// Boards of type 0 and 3 have no expansion port. Only a yes is kept: a device that could not
// be asked is asked again next time.
bool g_supported = false;

} // namespace

extern "C" int VEXOEBoxIsSupported(void)
{
	return vexo::guard(0, [&] {
		if (g_supported)
			return 1;
		vexo::UniqueFd fd(VEXOBiosOpen());
		if (!fd)
			return 0;
		int32_t board = 0;
		if (::ioctl(fd.get(), VEXO_BIOS_BOARD_TYPE_GET, &board) != 0)
			return 0;
		g_supported = board != 0 && board != 3;
		return g_supported ? 1 : 0;
	});
}
