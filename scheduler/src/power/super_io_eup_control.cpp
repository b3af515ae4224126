/*
 * Switches the EuP bits of a Super I/O register on or off through the BIOS device. The register is
 * read, changed and written back, because it is written as a whole byte and its other bits must
 * survive.
 */
#include <cstdint>
#include <sys/ioctl.h>

#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexoscheduler/power.h"
#include "vexosdk/power.h"

namespace {

// The Super I/O register the EuP bits live in, as the request's first two bytes name it.
constexpr uint8_t kBank = 4;
constexpr uint8_t kRegister = 0xFA;

} // namespace

extern "C" int VEXOSuperIOEupControl(int on)
{
	vexo::UniqueFd bios(VEXOBiosOpen());
	if (!bios) {
		VERR(VLIBC_ERR_OPEN);
		VLOG_ERR("open vexobios faild.");
		return -1;
	}
	// The first two bytes choose the register; the driver puts the value read into the third.
	uint8_t arg[3] = {kBank, kRegister, 0};
	if (::ioctl(bios.get(), VEXO_BIOS_SUPERIO_READ, arg) < 0) {
		VERR(VLIBC_ERR_READ);
		VLOG_ERR("superio read faild.");
		return -1;
	}
	// Any nonzero on sets the bits, and 0 clears them.
	const uint8_t value = on ? static_cast<uint8_t>(arg[2] | VEXO_SUPERIO_EUP_BITS)
				 : static_cast<uint8_t>(arg[2] & ~VEXO_SUPERIO_EUP_BITS);
	uint8_t write[3] = {kBank, kRegister, value};
	if (::ioctl(bios.get(), VEXO_BIOS_SUPERIO_WRITE, write) < 0) {
		VERR(VLIBC_ERR_WRITE);
		VLOG_ERR("superio write faild.");
		return -1;
	}
	return 0;
}
