#include <cstdint>
#include <cstring>
#include <scsi/sg.h>
#include <sys/ioctl.h>

#include "smart_internal.h"
#include "vexocore/diag.h"
#include "vexosdk/disk.h"

namespace vexo::smart {

namespace {

constexpr uint8_t kAtaPassThrough16 = 0x85;
constexpr uint8_t kProtocolNonData = 3 << 1;
constexpr uint8_t kProtocolPioIn = 4 << 1;
constexpr uint8_t kTDirIn = 0x08, kBytBlok = 0x04, kTLengthCount = 0x02, kCkCond = 0x20;
constexpr uint8_t kCheckCondition = 0x02; // SCSI status
constexpr unsigned kTimeoutMs = 20000;

// The ATA count the device returned, from the sense data of a CK_COND command: the ATA status
// return descriptor of descriptor-format sense, or the information field of fixed format.
bool returned_count(const uint8_t *sense, unsigned len, uint8_t &count)
{
	const uint8_t code = sense[0] & 0x7F;
	if (code == 0x72 && len >= 22 && sense[8] == 0x09) {
		count = sense[13];
		return true;
	}
	if ((code == 0x70 || code == 0x71) && len >= 7) {
		count = sense[6];
		return true;
	}
	return false;
}

} // namespace

int sat_command(int fd, int type, unsigned char *data)
{
	if (type == SMART_CMD_TEST_TRANSPORT)
		return 0;
	const Command *c = command_of(type, kSat);
	if (!c) {
		VLOG_ERR("unknown command:%d \n", type);
		return -1;
	}
	if (c->data != Data::None && !data)
		return -1;
	const bool in = c->data == Data::In512;
	const bool check = c->data == Data::OutCount;
	uint8_t cdb[16] = {};
	cdb[0] = kAtaPassThrough16;
	cdb[1] = in ? kProtocolPioIn : kProtocolNonData;
	cdb[2] = static_cast<uint8_t>(kTDirIn | kBytBlok | (in ? kTLengthCount : 0) | (check ? kCkCond : 0));
	cdb[4] = c->feature;
	cdb[6] = in ? 1 : 0;
	cdb[8] = c->lbaLow;
	if (c->command == kSmartCommand) {
		cdb[10] = kSmartLbaMid;
		cdb[12] = kSmartLbaHigh;
	}
	cdb[14] = c->command;

	uint8_t sense[32] = {};
	sg_io_hdr_t io = {};
	io.interface_id = 'S';
	io.cmd_len = sizeof cdb;
	io.mx_sb_len = sizeof sense;
	io.dxfer_direction = in ? SG_DXFER_FROM_DEV : SG_DXFER_NONE;
	io.dxfer_len = in ? SMART_DATA_SIZE : 0;
	io.dxferp = in ? data : nullptr;
	io.cmdp = cdb;
	io.sbp = sense;
	io.timeout = kTimeoutMs;
	// A command the device refused comes back with CHECK CONDITION; with CK_COND that status
	// only carries the returned registers.
	uint8_t count = 0;
	const bool ok = ::ioctl(fd, SG_IO, &io) == 0 && io.host_status == 0 &&
			(check ? io.status == kCheckCondition && returned_count(sense, io.sb_len_wr, count) : io.status == 0);
	if (!ok) {
		VLOG_ERR("sat ioctl HDIO_DRIVE_CMD error \n");
		return -1;
	}
	if (check)
		data[0] = count;
	return 0;
}

} // namespace vexo::smart
