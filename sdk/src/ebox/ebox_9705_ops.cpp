// The operations of a 9705 chip: its registers 16 to 30 read back, so writers change the
// register itself, sent with its command word.
#include "ebox_internal.h"
#include "vexocore/diag.h"
#include "vexocore/error.h"

namespace vexo::ebox {

namespace {

// Marks the calls to the shared op_ helpers as meant for this family; the 3xxx operations pass
// false.
constexpr bool k9705 = true;

// A bit of a register read under the semaphore: 1 or 0, fail when it cannot be read.
int read_bit(VEXO_EBOX_HANDLE *h, int reg, int bit, int skip, int fail)
{
	int rc;
	if (!op_begin(h, k9705, skip, fail, rc))
		return rc;
	int v;
	// fail serves twice, as the failure answer given to op_begin and for a register that cannot be
	// read.
	return op_read(h, reg, v) ? ((v & bit) ? 1 : 0) : fail;
}

int is_power_on(VEXO_EBOX_HANDLE *h, const int *value)
{
	int rc;
	if (!op_begin(h, k9705, 1, -1, rc))
		return rc;
	int v;
	if (value)
		v = *value;
	else if (!op_read(h, 18, v))
		return -1;
	// A set bit means on, the reverse of the 3xxx. A value passed in must be a reading of register
	// 18, as in which_fan_err and redundant_power.
	return (v & 0x20) ? 1 : 0;
}

int which_fan_err(VEXO_EBOX_HANDLE *h, const int *)
{
	int rc;
	if (!op_begin(h, k9705, 0, -1, rc))
		return rc;
	int v;
	if (!op_read(h, 18, v) || !h->ops.IsPowerOn)
		return -1;
	// One reading serves both the power test and the fan bits. A unit that is off returns 0, no
	// failure, and an error passes through.
	const int power = h->ops.IsPowerOn(h, &v);
	if (power <= 0)
		return power;
	const int fans = h->ops.FanCountGet ? h->ops.FanCountGet(h) : -1;
	if (fans <= 0)
		return fans;
	// The mask keeps the register's other bits out of the answer: with three fans it is 0x7, so a
	// reading of 0x22, powered with bit 0x2 set, returns 0x2 for the second fan.
	return v & ((1 << (fans < 8 ? fans : 8)) - 1);
}

int fan_speed_get(VEXO_EBOX_HANDLE *h)
{
	int rc;
	if (!op_begin(h, k9705, 6, 1, rc))
		return rc;
	// A unit that is off, a failed fan, a missing operation and an error in either query give the
	// same answer, 1.
	if (!h->ops.IsPowerOn || h->ops.IsPowerOn(h, nullptr) != 1 || !h->ops.WhichFanErr || h->ops.WhichFanErr(h, nullptr) != 0)
		return 1;
	int v;
	if (!op_read(h, 20, v))
		return 1;
	// Indexed by the two bits fan_control writes. Each value stands for a band of modes, so a unit
	// set to mode 2 reads back as 4 and one set to 9 as 6.
	static const int kModes[] = {6, 5, 4, 1};
	return kModes[v & 0x3];
}

int power_control(VEXO_EBOX_HANDLE *h, int on)
{
	int rc;
	if (!op_begin(h, k9705, 1, 0, rc))
		return rc;
	return op_power_pulse(h, k9705, on, 0x10, 0);
}

int led_raid_ready(VEXO_EBOX_HANDLE *h, int mode)
{
	int rc;
	if (!op_begin(h, k9705, 1, 0, rc))
		return rc;
	if (mode < 0 || mode > 2) {
		VERR(VLIBC_ERR_BAD_PARAM);
		return 0;
	}
	// The LED field lies just above the fan bits of the same register: mode 1 writes 0x4, mode 2
	// writes 0x8 and mode 0 clears both.
	return op_modify(h, k9705, 20, 0xc, mode << 2);
}

int led_disk_status(VEXO_EBOX_HANDLE *h, int disk, int mode)
{
	int rc;
	if (!op_begin(h, k9705, 1, 0, rc))
		return rc;
	if (!h->ops.DiskCountGet) {
		VERR(VEXO_EBOX_ERR_NO_OP);
		return 0;
	}
	// Register 17 also holds the buzzer bit 0x20 and the light bits 0x40 and 0x80, which a disk
	// number of 5 or more would reach.
	if (disk < 0 || disk >= h->ops.DiskCountGet(h) || (mode != 3 && mode != 4)) {
		VERR(VLIBC_ERR_BAD_PARAM);
		return 0;
	}
	return op_modify(h, k9705, 17, 1 << disk, mode == 4 ? 1 << disk : 0);
}

int led_disk_status_all(VEXO_EBOX_HANDLE *h, int mode)
{
	int rc;
	if (!op_begin(h, k9705, 1, 0, rc))
		return rc;
	if (mode != 3 && mode != 4) {
		VERR(VLIBC_ERR_BAD_PARAM);
		return 0;
	}
	// Sets or clears the bits of disks 0 to 4 and leaves the buzzer and light bits above them
	// alone.
	return op_modify(h, k9705, 17, 0x1f, mode == 4 ? 0x1f : 0);
}

int fan_control(VEXO_EBOX_HANDLE *h, int mode)
{
	int rc;
	if (!op_begin(h, k9705, 1, 0, rc))
		return rc;
	// The mode bands are those of the 3xxx, here as a two-bit number in register 20.
	int bits;
	if (mode == 1)
		bits = 3;
	else if (mode >= 2 && mode <= 4)
		bits = 2;
	else if (mode == 5)
		bits = 1;
	else if (mode >= 6 && mode <= 9)
		bits = 0;
	else {
		VERR(VLIBC_ERR_BAD_PARAM);
		return 0;
	}
	return op_modify(h, k9705, 20, 0x3, bits);
}

int redundant_power(VEXO_EBOX_HANDLE *h, int *mask)
{
	int rc;
	if (!op_begin(h, k9705, 255, -1, rc))
		return rc;
	if (!mask) {
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	*mask = 0;
	int v;
	// A unit that is off gives -1 here, not a status, and the mask is left at 0.
	if (!op_read(h, 18, v) || !h->ops.IsPowerOn || h->ops.IsPowerOn(h, &v) <= 0)
		return -1;
	if (v & 0x40)
		*mask |= 0x1;
	if (v & 0x80)
		*mask |= 0x2;
	// A reading of 0xa0 means powered with bit 0x80 set: the mask becomes 0x2 and the result 1.
	return ((*mask & 0x1) ? 1 : 0) + ((*mask & 0x2) ? 1 : 0);
}

int buzzer_mute(VEXO_EBOX_HANDLE *h)
{
	int rc;
	if (!op_begin(h, k9705, 1, 0, rc))
		return rc;
	return op_buzz(h, k9705, 17, 0x20);
}

int button_disable_set(VEXO_EBOX_HANDLE *h, int disable)
{
	int rc;
	if (!op_begin(h, k9705, 1, 0, rc))
		return rc;
	return op_button_disable(h, k9705, 20, 0x20, disable);
}

int is_button_disabled(VEXO_EBOX_HANDLE *h)
{
	// Reads the very bit button_disable_set changes, as register 20 reads back.
	return read_bit(h, 20, 0x20, 0, -1);
}

int switch_mode_get(VEXO_EBOX_HANDLE *h)
{
	// The -2 is handed to the caller without the error the 3xxx version raises for it.
	return read_bit(h, 19, 0x1, -2, -1);
}

int deep_sleep_led(VEXO_EBOX_HANDLE *h, int flag)
{
	int rc;
	if (!op_begin(h, k9705, 0, 0, rc))
		return rc;
	return op_modify(h, k9705, 17, 0x80, flag ? 0x80 : 0);
}

// The disks' lights are on while bit 0x40 is clear.
int led_disk_light(VEXO_EBOX_HANDLE *h, int flag)
{
	int rc;
	if (!op_begin(h, k9705, 0, 0, rc))
		return rc;
	return op_modify(h, k9705, 17, 0x40, flag ? 0 : 0x40);
}

} // namespace

// Modules other than the main one get just the power, disk LED and disk light operations; their
// other entries stay as the caller set them. The operations reach each other through ops, so
// fan_speed_get depends on both IsPowerOn and WhichFanErr being filled in.
void fill_9705_ops(VEXO_EBOX_OPS &ops, bool mainModule, const Model *model)
{
	ops.IsPowerOn = is_power_on;
	ops.LedDiskStatusControl = led_disk_status;
	ops.LedDiskStatusAllControl = led_disk_status_all;
	ops.LedDiskLight = led_disk_light;
	if (!mainModule)
		return;
	ops.WhichFanErr = which_fan_err;
	ops.FanSpeedGet = fan_speed_get;
	ops.PowerControl = power_control;
	ops.LedRaidReadyControl = led_raid_ready;
	ops.FanControl = fan_control;
	ops.PowerBtnDisableSet = button_disable_set;
	ops.IsPowerBtnDisabled = is_button_disabled;
	ops.SwitchModeGet = switch_mode_get;
	ops.DeepSleepLedCtl = deep_sleep_led;
	// For other models these two entries are left untouched, so a caller has to test them before
	// use.
	if (model_is(model, {"Merlinpx"})) {
		ops.RedundantPowerStatGet = redundant_power;
		ops.PsuBuzzerMute = buzzer_mute;
	}
}

} // namespace vexo::ebox
