#include <cerrno>
#include <cstdint>
#include <cstring>
#include <scsi/scsi_ioctl.h>
#include <sys/ioctl.h>

#include "smart_internal.h"
#include "vexocore/diag.h"
#include "vexosdk/disk.h"

static_assert(SCSI_IOCTL_SEND_COMMAND == 1);

namespace vexo::smart {

namespace {

// The driver's command block: in and out lengths, then a 12-byte vendor command whose bytes 6
// to 9 carry {command, LBA low, feature, count}. The reply overwrites the block from byte 6 of
// the command: 512 data bytes, or the registers with the count at byte 9.
struct MarvellBlock {
	uint32_t inLength;
	uint32_t outLength;
	uint8_t command[540];
};
static_assert(sizeof(MarvellBlock) == 548, "the Marvell command block is 548 bytes");

constexpr uint32_t kLength = 540;
constexpr uint8_t kVendorOpcode = 0x0C;
constexpr uint8_t kVendorAta = 6;

} // namespace

int marvell_command(int fd, int type, unsigned char *data)
{
	const Command *c = command_of(type, kMarvell);
	if (!c || ((c->data != Data::None || type == SMART_CMD_IDLE) && !data))
		return -1;
	MarvellBlock block = {kLength, kLength, {}};
	uint8_t *cmd = block.command;
	cmd[0] = kVendorOpcode;
	cmd[4] = kVendorAta;
	cmd[6] = c->command;
	cmd[7] = c->lbaLow;
	cmd[8] = c->feature;
	cmd[9] = type == SMART_CMD_IDLE ? data[0] : c->count;
	if (::ioctl(fd, SCSI_IOCTL_SEND_COMMAND, &block) != 0) {
		if (type == SMART_CMD_TEST_TRANSPORT && errno == EINVAL)
			return 0; // the driver knows the request
		VLOG_ERR("marvell ioctl SCSI_IOCTL_SEND_COMMAND error \n");
		return -1;
	}
	if (c->data == Data::In512)
		std::memcpy(data, cmd + 6, SMART_DATA_SIZE);
	else if (c->data == Data::OutCount)
		data[0] = cmd[9];
	return 0;
}

} // namespace vexo::smart
