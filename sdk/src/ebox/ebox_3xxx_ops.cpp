// The operations of a 3xxx chip. Its output bits cannot be read back: writers change the
// output word rebuilt from the input registers (VEXOEBox3xxxAllInputInfoGet).
#include <unistd.h>

#include "ebox_internal.h"
#include "vexocore/diag.h"

namespace vexo::ebox {

namespace {

// Tells the shared op_ helpers which chip family they act for; the 9705 operations pass true.
constexpr bool k3xxx = false;

int is_power_on(VEXO_EBOX_HANDLE *h, const int *value)
{
	int rc;
	if (!op_begin(h, k3xxx, 1, -1, rc))
		return rc;
	int v;
	// A value passed in replaces the reading of register 4. which_fan_err_sampled hands in
	// register 1 or 6 and VEXOEBox3xxxAllInputInfoGet register 3 or 6, so bit 0x2 has to carry the
	// power state there as well.
	if (value)
		v = *value;
	else if (!op_read(h, 4, v))
		return -1;
	return (v & 0x2) ? 0 : 1;
}

// Fan failure on register 4: bit 0x1 with the unit powered (bit 0x2 clear), in one of three
// readings 100 ms apart.
int which_fan_err_simple(VEXO_EBOX_HANDLE *h, const int *value)
{
	int rc;
	if (!op_begin(h, k3xxx, 0, -1, rc))
		return rc;
	// A given value is tested unchanged on each pass. Without one, a failed first reading gives
	// -1, a later one 0.
	for (int i = 0; i < 3; i++) {
		int v;
		if (value)
			v = *value;
		else if (!op_read(h, 4, v))
			return i == 0 ? -1 : 0;
		if (!(v & 0x2) && (v & 0x1))
			return 1;
		if (i < 2)
			::usleep(100000);
	}
	return 0;
}

// A bit per fan: the fans' bits of the register, sampled three times 100 ms apart; a fan
// counts as failed when one sample shows it.
int which_fan_err_sampled(VEXO_EBOX_HANDLE *h, const int *)
{
	int rc;
	if (!op_begin(h, k3xxx, 0, -1, rc))
		return rc;
	const int fans = h->ops.FanCountGet ? h->ops.FanCountGet(h) : -1;
	// A count of 0 is returned as "no fan failed", a negative one as an error.
	if (fans <= 0)
		return fans;
	const bool wide = model_is(model_of(h), {"Falcon", "Falconpx", "Osprey"});
	const int reg = wide ? 6 : 1;
	int failed = 0;
	for (int sample = 0; sample < 3; sample++) {
		int v;
		if (!op_read(h, reg, v))
			return -1;
		if (!h->ops.IsPowerOn) {
			VLOG_ERR("IsPowerOn is not implemented");
			return -1;
		}
		// Anything but a powered unit ends with 0 and drops the failures gathered from earlier
		// samples.
		if (h->ops.IsPowerOn(h, &v) != 1)
			return 0;
		// The fans start at bit 2: with three fans, a reading of 0x14 becomes 0x5, the first and
		// third fan.
		v >>= 2;
		for (int i = 0; i < fans && i < 31; i++)
			if (v & (1 << i))
				failed |= 1 << i;
		::usleep(100000);
	}
	// These two models wire their first and third fans the other way round.
	if (model_is(model_of(h), {"Falcon", "Falconpx"}) && ((failed & 0x1) != 0) != ((failed & 0x4) != 0))
		failed ^= 0x5;
	return failed;
}

int fan_speed_get(VEXO_EBOX_HANDLE *h)
{
	int rc;
	if (!op_begin(h, k3xxx, 6, 1, rc))
		return rc;
	int v;
	if (!op_read(h, 4, v))
		return 1;
	// The speed bit 0x8 counts only while the unit is powered (0x2 clear) and no fan failure shows
	// (0x1 clear). Otherwise the answer is 1, as it is for a failed read.
	if (!(v & 0x2) && !(v & 0x1))
		return (v & 0x8) ? 4 : 6;
	return 1;
}

int power_control(VEXO_EBOX_HANDLE *h, int on)
{
	int rc;
	if (!op_begin(h, k3xxx, 1, 0, rc))
		return rc;
	return op_power_pulse(h, k3xxx, on, 0x40, 0);
}

int led_raid_ready(VEXO_EBOX_HANDLE *h, int mode)
{
	int rc;
	if (!op_begin(h, k3xxx, 1, 0, rc))
		return rc;
	static const int kBits[] = {0, 0x800, 0x1000};
	if (mode < 0 || mode > 2) {
		VLOG_ERR("Unsupport raid ready led control");
		return 0;
	}
	// The mask covers both LED bits, so a new mode also clears the bit of the previous one.
	return op_modify(h, k3xxx, 0, 0x1800, kBits[mode]);
}

int led_disk_status(VEXO_EBOX_HANDLE *h, int disk, int mode)
{
	int rc;
	if (!op_begin(h, k3xxx, 1, 0, rc))
		return rc;
	if (!h->ops.DiskCountGet) {
		VLOG_ERR("MaxDiskGet is not implemented");
		return 0;
	}
	// A number past the count would shift onto bits with another use: disk 5 would be 0x20, which
	// belongs to fan_control.
	if (disk < 0 || disk >= h->ops.DiskCountGet(h))
		return 0;
	if (mode != 3 && mode != 4) {
		VLOG_ERR("Unsupport disk status led control");
		return 0;
	}
	// Mode 4 sets the disk's bit and mode 3 clears it; disk 2 is bit 0x4.
	return op_modify(h, k3xxx, 0, 1 << disk, mode == 4 ? 1 << disk : 0);
}

int led_disk_status_all(VEXO_EBOX_HANDLE *h, int mode)
{
	int rc;
	if (!op_begin(h, k3xxx, 1, 0, rc))
		return rc;
	if (mode != 3 && mode != 4) {
		VLOG_ERR("Unsupport disk status led control");
		return 0;
	}
	// Covers the bits of disks 0 to 4, whatever DiskCountGet reports.
	return op_modify(h, k3xxx, 0, 0x1f, mode == 4 ? 0x1f : 0);
}

int fan_control(VEXO_EBOX_HANDLE *h, int mode)
{
	int rc;
	if (!op_begin(h, k3xxx, 1, 0, rc))
		return rc;
	// Nine modes share the four states of two bits, so modes 2, 3 and 4 write the same word.
	int bits;
	if (mode == 1)
		bits = 0x420;
	else if (mode >= 2 && mode <= 4)
		bits = 0x400;
	else if (mode == 5)
		bits = 0x20;
	else if (mode >= 6 && mode <= 9)
		bits = 0;
	else {
		VLOG_ERR("Unsupport fan control");
		return 0;
	}
	return op_modify(h, k3xxx, 0, 0x420, bits);
}

int redundant_power(VEXO_EBOX_HANDLE *h, int *mask)
{
	int rc;
	if (!op_begin(h, k3xxx, 255, -1, rc))
		return rc;
	if (!mask)
		return -1;
	*mask = 0;
	int v;
	// Only an unknown power state stops here; a unit that is off still has its status read, unlike
	// on the 9705.
	if (!h->ops.IsPowerOn || h->ops.IsPowerOn(h, nullptr) == -1 || !op_read(h, 4, v))
		return -1;
	if (v & 0x20)
		*mask |= 0x1;
	if (v & 0x40)
		*mask |= 0x2;
	// Returns the number of bits set in the mask: 0x60 in the register gives mask 0x3 and 2, 0x40
	// gives mask 0x2 and 1.
	return ((*mask & 0x1) ? 1 : 0) + ((*mask & 0x2) ? 1 : 0);
}

int buzzer_mute(VEXO_EBOX_HANDLE *h)
{
	int rc;
	if (!op_begin(h, k3xxx, 1, 0, rc))
		return rc;
	return op_buzz(h, k3xxx, 0, 0x2000);
}

int button_disable_set(VEXO_EBOX_HANDLE *h, int disable)
{
	int rc;
	if (!op_begin(h, k3xxx, 1, 0, rc))
		return rc;
	return op_button_disable(h, k3xxx, 0, 0x8000, disable);
}

int is_button_disabled(VEXO_EBOX_HANDLE *h)
{
	int rc;
	if (!op_begin(h, k3xxx, 0, -1, rc))
		return rc;
	int v;
	// This input bit is the one VEXOEBox3xxxAllInputInfoGet turns into 0x8000, the output bit
	// button_disable_set changes.
	return op_read(h, 5, v) ? ((v & 0x10) ? 1 : 0) : -1;
}

int switch_mode_get(VEXO_EBOX_HANDLE *h)
{
	int rc;
	// The -2 keeps this outcome apart from the -1 of a failure, so the error is raised for it
	// alone.
	if (!op_begin(h, k3xxx, -2, -1, rc)) {
		if (rc == -2)
			VERR(VEXO_EBOX_ERR_GPIO);
		return rc;
	}
	int v;
	return op_read(h, 5, v) ? ((v & 0x20) ? 1 : 0) : -1;
}

} // namespace

// Entries not assigned here keep what ops held before, so the caller must have cleared them: the
// operations test entries such as IsPowerOn and DiskCountGet for null before calling them.
void fill_3xxx_ops(VEXO_EBOX_OPS &ops, bool mainModule, const Model *model)
{
	ops.IsPowerOn = is_power_on;
	ops.LedDiskStatusControl = led_disk_status;
	ops.LedDiskStatusAllControl = led_disk_status_all;
	if (!mainModule)
		return;
	ops.WhichFanErr = model_is(model, {"Falcon", "Falconpx", "Osprey", "Crane", "Wren"}) ? which_fan_err_sampled : which_fan_err_simple;
	ops.FanSpeedGet = fan_speed_get;
	ops.PowerControl = power_control;
	ops.LedRaidReadyControl = led_raid_ready;
	ops.FanControl = fan_control;
	if (model_is(model, {"Falconpx"})) {
		ops.RedundantPowerStatGet = redundant_power;
		ops.PsuBuzzerMute = buzzer_mute;
	}
	if (model_is(model, {"Crane", "Plover", "Wren"})) {
		ops.PowerBtnDisableSet = button_disable_set;
		ops.IsPowerBtnDisabled = is_button_disabled;
		ops.SwitchModeGet = switch_mode_get;
	}
}

} // namespace vexo::ebox
