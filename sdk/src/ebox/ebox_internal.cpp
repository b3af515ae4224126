/*
 * Supplies the node access, model lookup and register steps behind the expansion-unit functions.
 * Values from the info node choose a chip family and a model row, and these decide which functions
 * fill a handle's operation table. A register change goes through that table: the 9705 command
 * word is computed first, then op_locked holds the semaphore while op_current reads and op_put
 * writes. Those two ask for unlocked access, because the semaphore is already held.
 */
#include "ebox_internal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <unistd.h>

#include "vexo/sysv_sem.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexocore/str.h"

namespace vexo::ebox {

bool info_read(const char *path, const char *key, char *buf, int size)
{
	// A missing key and an unreadable file are not told apart: both are false.
	return VLIBCFileGetKeyValue(path, key, buf, size, 0) > 0;
}

int read_key(VEXO_EBOX_HANDLE *h, const char *key, char *buf, int size, int minSize)
{
	// A short buffer is refused before the node is read, even if the value would have fitted.
	if (!h || !buf || size < minSize)
		return 0;
	return info_read(h->szInfoPath, key, buf, size) ? 1 : 0;
}

bool for_each_host(const std::function<void(const char *name)> &fn)
{
	dirent **entries = nullptr;
	// The sort is by text, so "host10" comes before "host2"; units are later listed in this order.
	int n = ::scandir(VEXO_EBOX_SCSI_HOST_DIR, &entries, nullptr, ::alphasort);
	if (n < 0)
		return false;
	for (int i = 0; i < n; i++) {
		if (std::strncmp(entries[i]->d_name, "host", 4) == 0)
			fn(entries[i]->d_name);
		// scandir allocates each entry as well as the array, so a name is valid only during its
		// callback.
		std::free(entries[i]);
	}
	std::free(entries);
	return true;
}

std::string info_node(const char *hostDir)
{
	return std::string(hostDir) + VEXO_EBOX_INFO_NODE;
}

std::string gpio_node(const char *hostDir)
{
	return std::string(hostDir) + VEXO_EBOX_GPIO_NODE;
}

bool set_paths(VEXO_EBOX_HANDLE *h, const char *hostDir, int hostNumber)
{
	h->hostNumber = hostNumber;
	int a = std::snprintf(h->szGpioPath, sizeof h->szGpioPath, "%s%s", hostDir, VEXO_EBOX_GPIO_NODE);
	int b = std::snprintf(h->szInfoPath, sizeof h->szInfoPath, "%s%s", hostDir, VEXO_EBOX_INFO_NODE);
	// A length equal to the buffer size already fails, because the terminating null needs a byte
	// too.
	return a >= 0 && a < static_cast<int>(sizeof h->szGpioPath) && b >= 0 && b < static_cast<int>(sizeof h->szInfoPath);
}

bool push_devices(VLIBSZLIST **list, const char *devices)
{
	// Remembers who made the list: on failure only one created here may be freed, as the caller
	// still owns its own.
	const bool fresh = *list == nullptr;
	if (fresh && !(*list = VLIBCSzListAlloc(512)))
		return false;
	if (VLIBCStrSep(devices, ",", list) < 0) {
		if (fresh) {
			VLIBCSzListFree(*list);
			*list = nullptr;
		}
		return false;
	}
	return true;
}

int sem_change(VEXO_EBOX_HANDLE *h, short delta, const char *file, int line)
{
	// The id is kept in the handle, so later calls reuse it.
	if (h->semid < 0 && !VEXOEBox3xxxSemGet(h, &h->semid)) {
		VLOG_AS(LOG_ERR, file, line, "VEXOEBox3xxxSemGet fail\n");
		return 0;
	}
	if (!vexo::sem_step(h->semid, delta)) {
		VLOG_AS(LOG_ERR, file, line, "semop fail semid %d errno %d\n", h->semid, errno);
		return 0;
	}
	return 1;
}

Family family_of(const char *chipId)
{
	// The number may stand anywhere in the id text. The 3xxx numbers are tested first.
	if (std::strstr(chipId, "3726") || std::strstr(chipId, "3826"))
		return Family::F3xxx;
	if (std::strstr(chipId, "9705"))
		return Family::F9705;
	return Family::None;
}

namespace {

// Columns follow Model: code, name, family, disks per chip, fans, second module. Codes are
// compared whole, so "Falcon" does not cover "Falconpx" and each needs its row. VEXOEBoxHandleGet
// takes the family from the chip id, not from this table.
const Model kModels[] = {
	{"Heron", "Vexolith-Heron", Family::F3xxx, 5, 1, false},
	{"Egret", "Vexolith-Egret", Family::F3xxx, 5, 1, false},
	{"Crane", "Vexolith-Crane", Family::F3xxx, 5, 2, false},
	{"Plover", "Vexolith-Plover", Family::F3xxx, 2, 1, false},
	{"Osprey", "Vexolith-Osprey", Family::F3xxx, 3, 4, true},
	{"Kestrel", "Vexolith-Kestrel", Family::F9705, 3, 2, true},
	{"Lark", "Vexolith-Lark", Family::F3xxx, 4, 1, false},
	{"Pipit", "Vexolith-Pipit", Family::F3xxx, 4, 1, false},
	{"Gannet", "Vexolith-Gannet", Family::F9705, 4, 3, false},
	{"Wren", "Vexolith-Wren", Family::F3xxx, 4, 3, false},
	{"Falcon", "Vexolith-Falcon", Family::F3xxx, 3, 4, true},
	{"Falconpx", "Vexolith-Falconpx", Family::F3xxx, 3, 4, true},
	{"Merlin", "Vexolith-Merlin", Family::F9705, 3, 4, true},
	{"Merlinpx", "Vexolith-Merlinpx", Family::F9705, 3, 4, true},
};

} // namespace

// The result points into the static table and must not be freed.
const Model *model_of_code(const char *code)
{
	for (const Model &m : kModels)
		if (std::strcmp(m.code, code) == 0)
			return &m;
	return nullptr;
}

// Reads the node on every call; the model is not kept in the handle.
const Model *model_of(VEXO_EBOX_HANDLE *h)
{
	char code[VEXO_EBOX_ID_SIZE];
	if (!h || !info_read(h->szInfoPath, "Unique", code, sizeof code))
		return nullptr;
	return model_of_code(code);
}

bool model_is(const Model *model, std::initializer_list<const char *> codes)
{
	// An unknown model matches no code, so callers need no null test of their own.
	if (!model)
		return false;
	for (const char *c : codes)
		if (std::strcmp(model->code, c) == 0)
			return true;
	return false;
}

const char *chip_model_get(VEXO_EBOX_HANDLE *h)
{
	const Model *m = model_of(h);
	return m ? m->name : "Unknown";
}

int cmd_3xxx(VEXO_EBOX_HANDLE *, int code)
{
	// Code 3 gives 384 (0x180). A multiple of 128 cannot equal kNoRegister (255), so op_cmd never
	// refuses a word from here.
	return code * 128;
}

int cmd_9705(VEXO_EBOX_HANDLE *, int code)
{
	// Register 20 gives 4 << 10 = 0x1000 and 30 gives 0x3800. The low ten bits stay clear for the
	// eight value bits and the strobes 0x100 and 0x200.
	return code >= 16 && code <= 30 ? (code - 16) << 10 : kNoRegister;
}

bool gpio_value(const char *node, int *value)
{
	char text[VEXO_EBOX_ID_SIZE];
	if (!info_read(node, "gpio", text, sizeof text))
		return false;
	char *end = nullptr;
	// strtol sets errno on overflow but does not clear it, so an old error would otherwise look
	// like a new one.
	errno = 0;
	const long v = std::strtol(text, &end, 16);
	// The whole text must be a number that fits a positive int: "1f" and "0x1f" both give 31, "1g"
	// fails. *value is written only on success.
	if (end == text || *end != '\0' || errno != 0 || v < 0 || v > 0x7fffffffL)
		return false;
	*value = static_cast<int>(v);
	return true;
}

int gpio_access(VEXO_EBOX_HANDLE *h, bool locked, const std::function<bool()> &access, const char *failText,
		const char *file, int line)
{
	if (locked && !(h->ops.Wait && h->ops.Wait(h))) {
		VLOG_AS(LOG_ERR, file, line, "Wait fail");
		return 0;
	}
	// A failed access must not return at once, since the semaphore still has to be released below.
	int rc = 1;
	if (!access()) {
		VLOG_AS(LOG_ERR, file, line, "%s", failText);
		rc = 0;
	}
	// A failed release is logged but does not change the result of the access.
	if (locked && !(h->ops.Signal && h->ops.Signal(h)))
		VLOG_AS(LOG_ERR, file, line, "Signal fail");
	return rc;
}

bool op_begin(VEXO_EBOX_HANDLE *h, bool f9705, int skip, int fail, int &rc)
{
	// Set first, so each early return gives fail unless it stores skip instead.
	rc = fail;
	if (!h) {
		if (f9705)
			VERR(VLIBC_ERR_BAD_PARAM);
		return false;
	}
	// A handle without this slot goes on as if no error handling were under way.
	if (h->ops.ErrorProcessGet) {
		int inProgress = 0;
		if (!h->ops.ErrorProcessGet(h, &inProgress)) {
			if (f9705)
				op_error(VEXO_EBOX_ERR_GPIO);
			return false;
		}
		if (inProgress) {
			rc = skip;
			return false;
		}
	}
	return true;
}

bool op_cmd(VEXO_EBOX_HANDLE *h, int reg, int &cmd)
{
	if (!h->ops.GpioCmdGet) {
		VERR(VEXO_EBOX_ERR_NO_OP);
		return false;
	}
	// On failure cmd may hold kNoRegister, so it must be used only after true.
	cmd = h->ops.GpioCmdGet(h, reg);
	if (cmd == kNoRegister) {
		VERR(VEXO_EBOX_ERR_GPIO);
		return false;
	}
	return true;
}

void op_lock_failed(bool f9705, const char *what)
{
	if (f9705)
		op_error(VEXO_EBOX_ERR_GPIO);
	else
		VLOG_ERR("%s", what);
}

void op_error(int code)
{
	if (VLIBCErrGet() != VLIBC_ERR_NO_MEMORY)
		VERR(code);
}

bool op_current(VEXO_EBOX_HANDLE *h, bool f9705, int reg, int &word)
{
	if (!f9705)
		return VEXOEBox3xxxAllInputInfoGet(h, &word) == 1;
	// Unlocked, as the caller already holds the semaphore through op_locked.
	if (!VEXOEBoxGpioInfoGet(reg, h, &word, 0))
		return false;
	// Keeps the eight value bits, so 0x1234 becomes 0x34; higher bits would mix with the register
	// and strobe bits.
	word &= 0xff;
	return true;
}

bool op_put(VEXO_EBOX_HANDLE *h, bool f9705, int cmd, int word)
{
	// With cmd 0x1000 and word 0x05 a 9705 gets 0x1005, to which its write function adds the
	// strobes. A 3xxx gets the whole word and cmd is ignored.
	return VEXOEBoxGpioInfoSet(0, h, f9705 ? cmd | (word & 0xff) : word, 0) == 1;
}

bool op_read(VEXO_EBOX_HANDLE *h, int reg, int &value)
{
	// Takes the semaphore itself, so it must not be called from an op_locked body, which already
	// holds it.
	return VEXOEBoxGpioInfoGet(reg, h, &value, 1) == 1;
}

int op_modify(VEXO_EBOX_HANDLE *h, bool f9705, int reg, int mask, int bits)
{
	int cmd = 0;
	if (f9705 && !op_cmd(h, reg, cmd))
		return 0;
	// Read and write share one hold of the semaphore, so another holder's change cannot fall
	// between them and be lost. Word 0x5a with mask 0x0f and bits 0x03 becomes 0x53. bits must lie
	// within mask, because they are ORed in unmasked.
	return op_locked(h, f9705, [&] {
		int word;
		return op_current(h, f9705, reg, word) && op_put(h, f9705, cmd, (word & ~mask) | bits);
	}) ? 1 : 0;
}

int op_power_pulse(VEXO_EBOX_HANDLE *h, bool f9705, int on, int pulseOn, int pulseOff)
{
	if (!h->ops.IsPowerOn) {
		if (f9705)
			VERR(VEXO_EBOX_ERR_NO_OP);
		else
			VLOG_ERR("IsPowerOn is not implemented");
		return 0;
	}
	const int state = h->ops.IsPowerOn(h, nullptr);
	// A negative state means it could not be read. A matching state also gives 0, so 0 does not
	// always mean that a write failed.
	if (state < 0 || state == (on ? 1 : 0))
		return 0;
	int cmd = 0;
	if (f9705 && !op_cmd(h, 20, cmd))
		return 0;
	// The semaphore is held through the pause, so a power-off keeps other users of this host's
	// GPIO waiting for the full 7 seconds.
	return op_locked(h, f9705, [&] {
		if (!op_put(h, f9705, cmd, pulseOn))
			return false;
		// The unit takes a short press to power on and a long one to power off.
		if (on)
			::usleep(5000);
		else
			::sleep(7);
		return op_put(h, f9705, cmd, pulseOff);
	}) ? 1 : 0;
}

int op_buzz(VEXO_EBOX_HANDLE *h, bool f9705, int reg, int bit)
{
	int cmd = 0;
	if (f9705 && !op_cmd(h, reg, cmd))
		return 0;
	// All three writes come from one read: word 0x05 with bit 0x04 goes out as 0x01, 0x05, 0x01.
	// The bit ends cleared even if it was set at the start.
	return op_locked(h, f9705, [&] {
		int word;
		if (!op_current(h, f9705, reg, word) || !op_put(h, f9705, cmd, word & ~bit))
			return false;
		::usleep(10);
		if (!op_put(h, f9705, cmd, word | bit))
			return false;
		::usleep(10);
		return op_put(h, f9705, cmd, word & ~bit);
	}) ? 1 : 0;
}

int op_button_disable(VEXO_EBOX_HANDLE *h, bool f9705, int reg, int bit, int disable)
{
	if (!h->ops.IsPowerBtnDisabled) {
		VERR(VEXO_EBOX_ERR_NO_OP);
		return 0;
	}
	const int state = h->ops.IsPowerBtnDisabled(h);
	if (state < 0)
		return 0;
	const int want = disable ? 1 : 0;
	// Already being in the wanted state is success here, unlike in op_power_pulse.
	if (state == want)
		return 1;
	// A set bit means the button is disabled.
	return op_modify(h, f9705, reg, bit, want ? bit : 0);
}

// Sets only the slots that apply and clears none, so the table must be zeroed beforehand, as
// VEXOEBoxHandleGet does. Callers test a slot for null before using it.
void fill_chip_ops(VEXO_EBOX_OPS &ops, Family family, bool mainModule, const Model *model)
{
	if (!mainModule && !(model && model->second))
		return; // a second module of a model that has none offers nothing
	ops.ModelGet = chip_model_get;
	ops.VendorIdGet = VEXOEBoxVendorIdGet;
	ops.DeviceIdGet = VEXOEBoxDeviceIdGet;
	ops.DiskPathGet = VEXOEBoxDeviceListGet;
	ops.ErrorProcessGet = VEXOEBoxHostInfoErrorProcessGet;
	ops.DeviceListExist = VEXOEBoxDeviceListExist;
	ops.DiskCountGet = VEXOEBoxDiskCountGet;
	// A second module leaves this slot null, so the fans are reported through the main module
	// alone.
	if (mainModule)
		ops.FanCountGet = VEXOEBoxFanCountGet;
	// Both families use the same semaphore functions, despite the 3xxx in their names.
	ops.Wait = VEXOEBox3xxxWait;
	ops.Signal = VEXOEBox3xxxSignal;
	if (family == Family::F9705) {
		ops.GpioCmdGet = cmd_9705;
		ops.GpioRead = read_gpio_9705;
		ops.GpioWrite = write_gpio_9705;
		// model may still be null here, for a main module with an unknown code, so both family
		// functions must accept that.
		fill_9705_ops(ops, mainModule, model);
	} else {
		ops.GpioCmdGet = cmd_3xxx;
		ops.GpioRead = read_gpio_3xxx;
		ops.GpioWrite = write_gpio_3xxx;
		fill_3xxx_ops(ops, mainModule, model);
	}
}

// The table is the same for every unit, whatever its family or model. The vendor id, device id and
// device list test use the same functions as a chip; the other slots have unit versions.
void fill_unit_ops(VEXO_EBOX_OPS &ops)
{
	ops.GpioCmdGet = VEXOEBoxUnitGpioCmdGet;
	ops.GpioRead = VEXOEBoxUnitGpioRead;
	ops.GpioWrite = VEXOEBoxUnitGpioWrite;
	ops.IsPowerOn = VEXOEBoxUnitIsPowerOn;
	ops.WhichFanErr = VEXOEBoxUnitWhichFanErr;
	ops.FanSpeedGet = VEXOEBoxUnitFanSpeedGet;
	ops.ModelGet = VEXOEBoxUnitModelGet;
	ops.PowerControl = VEXOEBoxUnitPowerControl;
	ops.LedRaidReadyControl = VEXOEBoxUnitLedRaidReadyControl;
	ops.LedDiskStatusControl = VEXOEBoxUnitLedDiskStatusControl;
	ops.LedDiskStatusAllControl = VEXOEBoxUnitLedDiskStatusAllControl;
	ops.FanControl = VEXOEBoxUnitFanControl;
	ops.VendorIdGet = VEXOEBoxVendorIdGet;
	ops.DeviceIdGet = VEXOEBoxDeviceIdGet;
	ops.RedundantPowerStatGet = VEXOEBoxUnitRedundantPowerStatGet;
	ops.DiskPathGet = VEXOEBoxUnitDiskPathGet;
	ops.ErrorProcessGet = VEXOEBoxUnitErrorProcessGet;
	ops.DeviceListExist = VEXOEBoxDeviceListExist;
	ops.DiskCountGet = VEXOEBoxUnitDiskCountGet;
	ops.FanCountGet = VEXOEBoxUnitFanCountGet;
	ops.Wait = VEXOEBoxUnitWait;
	ops.Signal = VEXOEBoxUnitSignal;
	ops.PsuBuzzerMute = VEXOEBoxUnitPsuBuzzerMute;
	ops.PowerBtnDisableSet = VEXOEBoxUnitPowerBtnDisableSet;
	ops.IsPowerBtnDisabled = VEXOEBoxUnitIsPowerBtnDisabled;
	ops.IsSupportPowerBtnDisable = VEXOEBoxUnitIsSupportPowerBtnDisable;
	ops.SwitchModeGet = VEXOEBoxUnitSwitchModeGet;
	ops.DeepSleepLedCtl = VEXOEBoxUnitDeepSleepLedCtl;
	ops.LedDiskLight = VEXOEBoxUnitLedDiskLight;
}

} // namespace vexo::ebox
