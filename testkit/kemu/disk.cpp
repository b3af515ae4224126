// Disk identity requests on disk files ("disk <path> [identify=<file>] [smart=<file>] [packet]
// [power=<n>] [size=<bytes>]"): the fixture file at path (a file the test lays at "/dev/sda")
// stands for a disk. With size= it answers the block-device size requests (BLKGETSIZE64 in
// bytes, BLKGETSIZE in 512-byte sectors). It answers ATA commands sent three ways:
//   - HDIO_GET_IDENTITY: the 512 bytes of the identify file (ENOMSG without one);
//   - HDIO_DRIVE_CMD with the header {command, sector, feature, count} and the data behind it;
//     the answer comes back in place, the returned count in byte 2. Without a buffer the
//     request fails with EINVAL, as the kernel's SATA layer answers it;
//   - SG_IO with a 16-byte ATA PASS-THROUGH command (0x85): command byte 14, feature 4, count
//     6, LBA low 8; data in to the caller's buffer; with CK_COND (byte 2 bit 0x20) the returned
//     registers come back as descriptor sense data (count at sense byte 13) under CHECK
//     CONDITION; a refused command is CHECK CONDITION with ABORTED COMMAND sense;
//   - SCSI_IOCTL_SEND_COMMAND with the Marvell SATA driver's block {in length, out length,
//     12-byte vendor command with {command, LBA low, feature, count} at bytes 6 to 9}; the reply
//     overwrites the block from byte 6 of the command (512 data bytes, or the count at byte 9).
// Commands: IDENTIFY DEVICE (0xEC; refused by a packet device) and IDENTIFY PACKET DEVICE
// (0xA1; only a packet device) answer the identify file; SMART (0xB0) reads (features 0xD0,
// 0xD1, 0xD5) answer the smart file, its other features succeed without data; CHECK POWER MODE
// (0xE5) returns power= (default 0xff) as the count; IDLE, STANDBY and the other power commands
// (0xE0 to 0xE3) succeed; anything else, or a read without its file, is refused (EIO).
// Every request is traced (op ioctl): "<path> HDIO_GET_IDENTITY", "<path> HDIO_DRIVE_CMD
// <4 header bytes in hex>", "<path> SG_IO <16 command bytes> dir=<in|none> len=<n> sense=<n>
// timeout=<ms>", "<path> SCSI_IOCTL_SEND_COMMAND <in length> <out length> <12 command bytes>".
// Rules of op ioctl match "<path>:<REQUEST>" ("fail ioctl 1 EIO path=/dev/sda:SG_IO").
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/hdreg.h>
#include <scsi/scsi_ioctl.h>
#include <scsi/sg.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "kemu.h"

using kemu::Op;
using kemu::real;

namespace {

constexpr size_t kSector = 512;

struct Disk {
	std::string identify, smart; // fixture files
	bool packet = false;
	uint8_t power = 0xff;
	bool sized = false;
	uint64_t size = 0; // bytes
};

// Never destroyed, and made on first use: calls may come before constructors and during exit.
kemu::FileFacts<Disk> &g_disks()
{
	static auto *disks = new kemu::FileFacts<Disk>;
	return *disks;
}

void reset()
{
	g_disks().reset();
}

void line(kemu::Line &l)
{
	Disk d;
	const std::string path = l.arg("path");
	if (auto v = l.option("identify"))
		d.identify = *v;
	if (auto v = l.option("smart"))
		d.smart = *v;
	d.packet = l.flag("packet");
	l.option("power", d.power);
	if (auto v = l.option("size"))
		d.sized = l.number(*v, d.size, "size");
	if (l.done())
		g_disks().add(path, std::move(d));
}

// The first sector of a fixture file (zero-padded), false when it cannot be read.
bool sector_of(const std::string &path, uint8_t *out)
{
	if (path.empty())
		return false;
	static auto open_fn = real<int (*)(const char *, int, ...)>("open");
	static auto pread_fn = real<ssize_t (*)(int, void *, size_t, off_t)>("pread");
	int fd = open_fn(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	std::memset(out, 0, kSector);
	const bool ok = pread_fn(fd, out, kSector, 0) >= 0;
	::close(fd);
	return ok;
}

std::string hex(const uint8_t *p, size_t n)
{
	std::string s;
	for (size_t i = 0; i < n; i++) {
		char b[3];
		std::snprintf(b, sizeof b, "%02x", p[i]);
		s += b;
	}
	return s;
}

// What the disk answers an ATA command: 0 (data filled when the command reads a sector, count
// set to the returned count), or the errno of a refusal.
int answer(const Disk &d, uint8_t command, uint8_t feature, uint8_t *data, uint8_t &count, bool &hasData)
{
	hasData = false;
	switch (command) {
	case 0xEC:
	case 0xA1:
		if ((command == 0xA1) != d.packet || !sector_of(d.identify, data))
			return EIO;
		hasData = true;
		return 0;
	case 0xB0:
		if (feature == 0xD0 || feature == 0xD1 || feature == 0xD5) {
			if (!sector_of(d.smart, data))
				return EIO;
			hasData = true;
		}
		return 0;
	case 0xE5:
		count = d.power;
		return 0;
	case 0xE0:
	case 0xE1:
	case 0xE2:
	case 0xE3:
		return 0;
	default:
		return EIO;
	}
}

int drive_cmd(const Disk &d, void *arg, std::string &detail)
{
	if (!arg)
		return EINVAL;
	uint8_t *h = static_cast<uint8_t *>(arg);
	detail.append(" ").append(hex(h, 4));
	uint8_t data[kSector], count = h[3];
	bool hasData;
	if (int err = answer(d, h[0], h[2], data, count, hasData))
		return err;
	if (hasData)
		std::memcpy(h + 4, data, kSector);
	h[0] = 0x50; // status: ready, no error
	h[1] = 0;
	h[2] = count;
	return 0;
}

// Descriptor-format sense with the ATA status return descriptor.
void ata_sense(sg_io_hdr_t &io, uint8_t key, uint8_t asc, uint8_t ascq, uint8_t error, uint8_t count, uint8_t status)
{
	uint8_t s[22] = {0x72, key, asc, ascq, 0, 0, 0, 14, 0x09, 0x0c, 0, error, 0, count, 0, 0, 0, 0, 0, 0, 0, status};
	const size_t n = std::min<size_t>(sizeof s, io.mx_sb_len);
	if (io.sbp)
		std::memcpy(io.sbp, s, n);
	io.sb_len_wr = static_cast<unsigned char>(n);
	io.status = 0x02; // CHECK CONDITION
	io.masked_status = 0x01;
	io.driver_status = 0x08; // sense data present
}

int sg_io(const Disk &d, void *arg, std::string &detail)
{
	auto &io = *static_cast<sg_io_hdr_t *>(arg);
	if (io.interface_id != 'S' || io.cmd_len != 16 || !io.cmdp)
		return EINVAL;
	const uint8_t *cdb = io.cmdp;
	const bool in = io.dxfer_direction == SG_DXFER_FROM_DEV;
	char more[96];
	std::snprintf(more, sizeof more, " dir=%s len=%u sense=%u timeout=%u", in ? "in" : "none", io.dxfer_len,
		      static_cast<unsigned>(io.mx_sb_len), io.timeout);
	detail.append(" ").append(hex(cdb, 16)).append(more);
	if (cdb[0] != 0x85)
		return EINVAL;
	io.status = io.masked_status = io.host_status = io.driver_status = 0;
	io.sb_len_wr = 0;
	uint8_t data[kSector], count = cdb[6];
	bool hasData;
	if (answer(d, cdb[14], cdb[4], data, count, hasData) != 0) {
		ata_sense(io, 0x0b, 0, 0, 0x04, 0, 0x51); // ABORTED COMMAND, ATA error ABRT
		return 0;
	}
	if (hasData && in && io.dxferp && io.dxfer_len >= kSector)
		std::memcpy(io.dxferp, data, kSector);
	if (cdb[2] & 0x20)
		ata_sense(io, 0x01, 0, 0x1d, 0, count, 0x50); // ATA PASS-THROUGH INFORMATION AVAILABLE
	return 0;
}

int marvell(const Disk &d, void *arg, std::string &detail)
{
	uint8_t *block = static_cast<uint8_t *>(arg);
	uint32_t inLen, outLen;
	std::memcpy(&inLen, block, 4);
	std::memcpy(&outLen, block + 4, 4);
	uint8_t *cmd = block + 8;
	detail.append(" ").append(std::to_string(inLen)).append(" ").append(std::to_string(outLen)).append(" ").append(hex(cmd, 12));
	if (cmd[0] != 0x0c || cmd[4] != 6 || inLen < 6 + kSector + 4 || outLen < 6 + kSector + 4)
		return EINVAL;
	uint8_t data[kSector], count = cmd[9];
	bool hasData;
	if (int err = answer(d, cmd[6], cmd[8], data, count, hasData))
		return err;
	if (hasData)
		std::memcpy(cmd + 6, data, kSector);
	else
		cmd[9] = count;
	return 0;
}

bool on_ioctl(const std::string &path, int, unsigned long req, void *arg, int &result)
{
	Disk d;
	if (!g_disks().get(path, d))
		return false;
	const char *name = req == HDIO_GET_IDENTITY ? "HDIO_GET_IDENTITY"
			   : req == HDIO_DRIVE_CMD  ? "HDIO_DRIVE_CMD"
			   : req == SG_IO	    ? "SG_IO"
			   : req == SCSI_IOCTL_SEND_COMMAND ? "SCSI_IOCTL_SEND_COMMAND"
			   : req == BLKGETSIZE64 && d.sized ? "BLKGETSIZE64"
			   : req == BLKGETSIZE && d.sized   ? "BLKGETSIZE"
							    : nullptr;
	if (!name)
		return false;
	std::string detail = path + " " + name;
	int err = kemu::inject(Op::Ioctl, path + ":" + name);
	if (!err) {
		if (req == HDIO_GET_IDENTITY)
			err = arg && sector_of(d.identify, static_cast<uint8_t *>(arg)) ? 0 : ENOMSG;
		else if (req == HDIO_DRIVE_CMD)
			err = drive_cmd(d, arg, detail);
		else if (!arg && (req == BLKGETSIZE64 || req == BLKGETSIZE))
			err = EFAULT;
		else if (req == BLKGETSIZE64)
			*static_cast<uint64_t *>(arg) = d.size;
		else if (req == BLKGETSIZE)
			*static_cast<unsigned long *>(arg) = static_cast<unsigned long>(d.size / kSector);
		else if (!arg)
			err = EFAULT;
		else
			err = req == SG_IO ? sg_io(d, arg, detail) : marvell(d, arg, detail);
	}
	return kemu::answered(detail, err, result);
}

constexpr kemu::Emulation kDisk = {
	.word = "disk",
	.usage = "<path> [identify=<file>] [smart=<file>] [packet] [power=<n>] [size=<bytes>]",
	.reset = reset,
	.line = line,
	.device = true,
	.ioctl = on_ioctl,
};
KEMU_REGISTER(kDisk);

} // namespace
