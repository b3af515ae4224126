/*
 * Sends a command to the microcontroller by one of two routes. Where VLIBCSupportUart2 reports the
 * second serial port, the command is translated into a short text and written there, and the
 * caller's data is not sent. Otherwise the code and data travel in a fixed-size record through an
 * ioctl on the BIOS device.
 */
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/ioctl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "vexo/guard.hpp"
#include "vexo/io.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexocore/info.h"
#include "vexosdk/power.h"

// _IOWR encodes the record's size in the request number, so a change to the structure that alters
// its size stops the build here.
static_assert(VEXO_BIOS_UART_COMMAND == _IOWR('K', 0x01, VEXO_UART_COMMAND));

namespace {

struct Bytes {
	const char *text;
	// Held apart from text because the fallback sends a single NUL, which strlen would count as 0
	// bytes.
	size_t len;
	useconds_t pause; // before sending
};

// What the microcontroller reads on the serial line for a command.
Bytes serial_bytes(int command)
{
	static const struct {
		int code;
		const char *text;
	} kTable[] = {{0x4002, "4"},   {0x4003, "5"},   {0x5100, "B"},   {0x5101, "@"},   {0x5102, "A"},
		      {0x5200, "8"},   {0x5201, ":"},   {0x5202, ";"},   {0x5203, "7"},   {0x5204, "9"},
		      {0x5205, "LA1"}, {0x5206, "LA2"}, {0x5207, "LA3"}, {0x5301, "3"},   {0x5302, "2"},
		      {0x5400, "1"},   {0x5500, "q"},   {0x5600, "p"},   {0x5700, "s"},   {0x5701, "r"},
		      {0x5800, "u"},   {0x5801, "t"}};
	// Exact codes are tried before the high-byte fallback. Two of them wait before sending: 0x5301
	// for 1.2 seconds and 0x5302 for 0.6.
	for (auto &e : kTable)
		if (e.code == command)
			return {e.text, std::strlen(e.text),
				command == 0x5301 ? 1200000u : command == 0x5302 ? 600000u : 0u};
	// Bits 8 to 15 decide for unlisted codes: 0x0803 gives 0x08 and sends "8", 0x1100 gives 0x11
	// and sends ";".
	switch ((command >> 8) & 0xFF) {
	case 0x08:
	case 0x10: return {"8", 1, 0};
	case 0x09:
	case 0x11: return {";", 1, 0};
	default: return {"", 1, 0}; // one NUL byte
	}
}

} // namespace

extern "C" int VEXOUart2Write(int command, int length, const char *data)
{
	return vexo::guard(-1, [&] {
		// A negative length sends nothing and still counts as success.
		if (length < 0)
			return 0;
		VCHECK_PARAM(length == 0 || data, -1);

		if (vexo::across(VLIBCSupportUart2)) {
			vexo::UniqueFd fd(::open(VEXO_UART2_DEVICE, O_RDWR | O_NOCTTY | O_CLOEXEC));
			if (!fd) {
				VLOG_TEXT(LOG_ERR, "open uart2 error, error=(%d)%s", errno, std::strerror(errno));
				VERR(VLIBC_ERR_OPEN);
				return -1;
			}
			VLIBCSerialSetup(fd.get());
			const Bytes b = serial_bytes(command);
			if (b.pause)
				::usleep(b.pause);
			if (!vexo::write_all(fd.get(), b.text, b.len)) {
				VLOG_TEXT(LOG_ERR, "write to uart2 error, error=(%d)%s", errno, std::strerror(errno));
				VERR(VLIBC_ERR_WRITE);
				return -1;
			}
			return 0;
		}

		VEXO_UART_COMMAND rec;
		std::memset(&rec, 0, sizeof rec);
		rec.command = command;
		// Longer data is cut to the record's room without an error, and the caller is not told.
		rec.length = std::min(length, VEXO_UART_DATA_MAX);
		// With length 0 data may be null, which memcpy must not be given.
		if (rec.length > 0)
			std::memcpy(rec.data, data, static_cast<size_t>(rec.length));
		vexo::UniqueFd fd(VEXOBiosOpen());
		if (!fd) {
			VERR(VLIBC_ERR_OPEN);
			return -1;
		}
		// The ioctl's own result is passed on, whereas the serial route gives 0 or -1.
		return ::ioctl(fd.get(), VEXO_BIOS_UART_COMMAND, &rec);
	});
}
