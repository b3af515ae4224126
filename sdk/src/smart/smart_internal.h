// The SMART command set and its three transports: the IDE drive-command request (ATA), ATA
// PASS-THROUGH over SG_IO (SAT, for USB bridges) and the vendor command block of the SoC's
// Marvell SATA driver.
#pragma once

#include <cstdint>

namespace vexo::smart {

inline constexpr uint8_t kSmartCommand = 0xB0;
// The LBA mid and high bytes every SMART command carries.
inline constexpr uint8_t kSmartLbaMid = 0x4F;
inline constexpr uint8_t kSmartLbaHigh = 0xC2;

enum class Data { None, In512, OutCount };

// Transports that send a command type.
enum Transport : unsigned { kAta = 1, kSat = 2, kMarvell = 4, kAll = 7 };

struct Command {
	int type;
	uint8_t command;
	uint8_t feature;
	uint8_t lbaLow;
	uint8_t count; // for IDLE, the caller's first data byte
	Data data;
	unsigned transports;
};

// The row of type when the transport sends it, else null.
const Command *command_of(int type, Transport transport);

int ata_command(int fd, int type, unsigned char *data);
int sat_command(int fd, int type, unsigned char *data);
int marvell_command(int fd, int type, unsigned char *data);

} // namespace vexo::smart
