/*
 * Holds the one table of SMART commands that the ATA, SAT and Marvell senders share, and looks
 * rows up in it. A sender asks with its own transport bit and gets the register values and data
 * direction to send.
 */
#include "smart_internal.h"

#include "vexosdk/disk.h"

namespace vexo::smart {

namespace {

// The columns follow Command: type, command, feature, LBA low, count, data direction, transports.
// Each type may have one row only, as the search stops at the first match.
const Command kCommands[] = {
	{SMART_CMD_ENABLE, kSmartCommand, 0xD8, 1, 0, Data::None, kAll},
	{SMART_CMD_READ_DATA, kSmartCommand, 0xD0, 0, 1, Data::In512, kAll},
	{SMART_CMD_READ_THRESHOLDS, kSmartCommand, 0xD1, 1, 1, Data::In512, kAll},
	{SMART_CMD_READ_SELFTEST, kSmartCommand, 0xD5, 6, 1, Data::In512, kAll},
	{SMART_CMD_CHECK_POWER_MODE, 0xE5, 0, 0, 0, Data::OutCount, kAll},
	{SMART_CMD_IDLE, 0xE3, 0, 0, 0, Data::None, kMarvell},
	{SMART_CMD_STANDBY, 0xE0, 0, 0, 0, Data::None, kAll},
	{SMART_CMD_IDENTIFY, 0xEC, 0, 0, 1, Data::In512, kAll},
	{SMART_CMD_IDENTIFY_PACKET, 0xA1, 0, 0, 1, Data::In512, kAll},
	// Only asks whether the transport answers; the Marvell block then carries the SMART code.
	{SMART_CMD_TEST_TRANSPORT, kSmartCommand, 0, 0, 0, Data::None, kAll},
	{SMART_CMD_READ_LOG_DIR, kSmartCommand, 0xD5, 0, 1, Data::In512, kAta | kSat},
};

} // namespace

const Command *command_of(int type, Transport transport)
{
	// SMART_CMD_IDLE carries kMarvell (4), so asking with kAta (1) gives 4 & 1 = 0 and null, just
	// like an unknown type.
	for (const Command &c : kCommands)
		if (c.type == type)
			return c.transports & transport ? &c : nullptr;
	return nullptr;
}

} // namespace vexo::smart
