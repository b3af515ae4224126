#include <cstdint>
#include <fcntl.h>
#include <sys/ioctl.h>

#include "vexo/unique_fd.hpp"
#include "vexosdk/ebox.h"

namespace {

const char kBiosDevice[] = "/dev/vexobios";
// The hardware control device's board-type request: a 32-bit value read back.
constexpr unsigned long kBoardTypeGet = _IOR('K', 0x29, int32_t);
static_assert(kBoardTypeGet == 0x80044B29);

// Boards of type 0 and 3 have no expansion port. Only a yes is kept: a device that could not
// be asked is asked again next time.
bool g_supported = false;

} // namespace

extern "C" int VEXOEBoxIsSupported(void)
{
	if (g_supported)
		return 1;
	vexo::UniqueFd fd(::open(kBiosDevice, O_RDWR | O_CLOEXEC));
	if (!fd)
		return 0;
	int32_t board = 0;
	if (::ioctl(fd.get(), kBoardTypeGet, &board) != 0)
		return 0;
	g_supported = board != 0 && board != 3;
	return g_supported ? 1 : 0;
}
