#include <cerrno>
#include <cstdint>
#include <cstring>
#include <linux/hdreg.h>
#include <sys/ioctl.h>

#include "smart_internal.h"
#include "vexocore/diag.h"
#include "vexosdk/disk.h"

static_assert(HDIO_DRIVE_CMD == 0x031F && HDIO_GET_IDENTITY == 0x030D);

namespace vexo::smart {

namespace {

// The drive-command request: {command, LBA low or sector number, feature, count}, then the
// data; the drive's answer comes back in place, its sector count in byte 2.
struct DriveCmd {
	uint8_t header[4];
	uint8_t data[SMART_DATA_SIZE];
};
static_assert(sizeof(DriveCmd) == 516, "the drive-command request is 4 + 512 bytes");

// A packet (ATAPI) device sets bit 15 of identify word 0.
bool is_packet_device(int fd)
{
	uint16_t id[SMART_DATA_SIZE / 2];
	return ::ioctl(fd, HDIO_GET_IDENTITY, id) == 0 && (id[0] & 0x8000);
}

} // namespace

int ata_command(int fd, int type, unsigned char *data)
{
	if (type == SMART_CMD_TEST_TRANSPORT) {
		// A request without a buffer: a driver that knows the request refuses it with EINVAL.
		if (::ioctl(fd, HDIO_DRIVE_CMD, nullptr) == 0 || errno == EINVAL)
			return 0;
		VERR(VLIBC_ERR_IO);
		return -1;
	}
	const Command *c = command_of(type, kAta);
	if (!c || (c->data != Data::None && !data))
		return -1;
	// A packet device answers only IDENTIFY PACKET DEVICE.
	uint8_t command = c->command;
	if (type == SMART_CMD_IDENTIFY && is_packet_device(fd))
		command = 0xA1;
	DriveCmd req = {{command, c->lbaLow, c->feature, c->count}, {}};
	if (::ioctl(fd, HDIO_DRIVE_CMD, &req) != 0)
		return -1;
	if (c->data == Data::In512)
		std::memcpy(data, req.data, sizeof req.data);
	else if (c->data == Data::OutCount)
		data[0] = req.header[2];
	return 0;
}

} // namespace vexo::smart
