#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <fcntl.h>

#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexocore/str.h"
#include "vexosdk/disk.h"

namespace {

// Identify data: the serial number in words 10 to 19, the firmware revision in words 23 to 26;
// byte 510 holds 0xA5 when byte 511 makes the sum of all 512 bytes 0.
constexpr size_t kSerialAt = 20, kSerialLen = 20;
constexpr size_t kFirmwareAt = 46, kFirmwareLen = 8;
constexpr uint8_t kIntegritySignature = 0xA5;

bool integrity_ok(const unsigned char *id)
{
	if (id[510] != kIntegritySignature)
		return true;
	uint8_t sum = 0;
	for (size_t i = 0; i < SMART_DATA_SIZE; i++)
		sum = static_cast<uint8_t>(sum + id[i]);
	return sum == 0;
}

// An ATA string (two characters a word, the first in the high byte) as text without the
// blanks around it, cut to the buffer.
void ata_string(const unsigned char *field, size_t len, char *out, int size)
{
	char text[kSerialLen + 1];
	for (size_t i = 0; i + 1 < len; i += 2) {
		text[i] = static_cast<char>(field[i + 1]);
		text[i + 1] = static_cast<char>(field[i]);
	}
	size_t begin = 0, end = len;
	while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
		begin++;
	while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
		end--;
	const size_t n = std::min(end - begin, static_cast<size_t>(size - 1));
	std::memcpy(out, text + begin, n);
	out[n] = '\0';
}

bool read_identity(int fd, const char *device, char *firmware, int firmwareSize, char *serial, int serialSize)
{
	SMART_COMMAND_INTERFACE send = SmartCommandInterfaceGet(device);
	unsigned char id[SMART_DATA_SIZE] = {};
	if (send(fd, SMART_CMD_IDENTIFY, id) != 0 && send(fd, SMART_CMD_IDENTIFY_PACKET, id) != 0)
		return false;
	if (!integrity_ok(id)) {
		VLOG_TEXT(LOG_ERR, "Read identify failed\n");
		return false;
	}
	ata_string(id + kSerialAt, kSerialLen, serial, serialSize);
	ata_string(id + kFirmwareAt, kFirmwareLen, firmware, firmwareSize);
	VLIBCStrTrimSpace(serial, nullptr);
	return true;
}

} // namespace

extern "C" int SmartFirmAndSerialRead(const char *device, char *firmware, int firmwareSize, char *serial, int serialSize)
{
	if (!device || !firmware || firmwareSize < 8 || !serial || serialSize < 20) {
		VLOG_FN_NOCOLON(LOG_ERR, "bad parameter");
		return -1;
	}
	vexo::UniqueFd fd(::open(device, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
	if (!fd) {
		VLOG_FN_NOCOLON(LOG_ERR, "open device %s fail", device);
		return -1;
	}
	if (!read_identity(fd.get(), device, firmware, firmwareSize, serial, serialSize)) {
		VLOG_FN_NOCOLON(LOG_ERR, "AtaSmartFirmAndSerialRead fail");
		return -1;
	}
	return 0;
}
