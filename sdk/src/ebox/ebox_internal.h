// What the expansion-unit functions share: the info node reader, the host folder scan, the
// chip families and the model table, and the filling of operation tables.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>

#include "vexosdk/ebox.h"

namespace vexo::ebox {

// Reads key of the key=value file at path into buf (size bytes): true when it is present and
// fits.
bool info_read(const char *path, const char *key, char *buf, int size);
// The info readers of a handle: key of its info node into buf, which must hold minSize bytes.
// 1 when present and fitting, else 0.
int read_key(VEXO_EBOX_HANDLE *h, const char *key, char *buf, int size, int minSize);

// Calls fn with the name of every "host*" entry of "/sys/class/scsi_host/", in sorted order.
// False when the folder cannot be read.
bool for_each_host(const std::function<void(const char *name)> &fn);

// A host folder's info node and GPIO node.
std::string info_node(const char *hostDir);
std::string gpio_node(const char *hostDir);

// Stores the host number and both node paths of hostDir in the handle. False when the folder's
// path is too long for them.
bool set_paths(VEXO_EBOX_HANDLE *h, const char *hostDir, int hostNumber);

// Pushes the items of a comma-separated device list onto *list (a new list of 512 bytes when
// *list is null). False on failure, *list then as it was (a new one freed).
bool push_devices(VLIBSZLIST **list, const char *devices);

// One operation on the host's GPIO semaphore (-1 takes, +1 releases; undone at exit),
// obtaining the semaphore first when the handle has none. 1 when done; else 0, the failure
// logged at the caller's file and line.
int sem_change(VEXO_EBOX_HANDLE *h, short delta, const char *file, int line);

// Chip families by chip id.
enum class Family { None, F3xxx, F9705 };
Family family_of(const char *chipId);

// A row of the model table, by the "Unique" code.
struct Model {
	const char *code;
	const char *name;
	Family family;
	int disks; // behind one chip
	int fans;
	bool second; // the unit has a second module
};
// The model of the host's "Unique" code, or null for an unknown code or an unreadable node.
const Model *model_of(VEXO_EBOX_HANDLE *h);
const Model *model_of_code(const char *code);

// True when model is one of codes.
bool model_is(const Model *model, std::initializer_list<const char *> codes);

// The model name of a chip, "Unknown" for an unknown model (slot 7 of a chip handle).
const char *chip_model_get(VEXO_EBOX_HANDLE *h);

// ---- GPIO registers ----

// Command words of a register code (slot 0): code x 128 on 3xxx; (n - 16) << 10 for registers
// 16 to 30 on 9705, kNoRegister for any other.
constexpr int kNoRegister = 255;
int cmd_3xxx(VEXO_EBOX_HANDLE *h, int code);
int cmd_9705(VEXO_EBOX_HANDLE *h, int code);
// Register reads and writes of each family (slots 2 and 3), in files of their own names.
int read_gpio_3xxx(VEXO_EBOX_HANDLE *h, int code, int *value);
int write_gpio_3xxx(VEXO_EBOX_HANDLE *h, int value);
int read_gpio_9705(VEXO_EBOX_HANDLE *h, int code, int *value);
int write_gpio_9705(VEXO_EBOX_HANDLE *h, int value);
// Reads the "gpio" value of a GPIO node (hexadecimal) into *value.
bool gpio_value(const char *node, int *value);

// Runs access (a register read or write) on h, under the host's semaphore when locked; failures
// log "Wait fail", failText or "Signal fail" at the caller's file and line. 1 when access
// succeeded.
int gpio_access(VEXO_EBOX_HANDLE *h, bool locked, const std::function<bool()> &access, const char *failText,
		const char *file, int line);

// ---- chip operations ----

// The steps every chip operation starts with: a null handle gives fail (9705 also sets
// 0x0D00); a failing error-handling test gives fail (9705: 0x2A00); a unit in error handling
// gives skip. True when the operation goes on; else rc holds its result.
bool op_begin(VEXO_EBOX_HANDLE *h, bool f9705, int skip, int fail, int &rc);
// A 9705 register's command word into cmd: false without slot 0 (0x2D00) or for no register
// (0x2A00).
bool op_cmd(VEXO_EBOX_HANDLE *h, int reg, int &cmd);
// Runs body under the host's semaphore (slots 21 and 22): false when it cannot be taken (3xxx
// logs "Wait fail", 9705 sets 0x2A00) or body fails; a failed release is only reported.
// (A template: chip operations are reached through C function pointers and must not allocate.)
void op_lock_failed(bool f9705, const char *what);
template <typename Body> bool op_locked(VEXO_EBOX_HANDLE *h, bool f9705, Body body)
{
	if (!(h->ops.Wait && h->ops.Wait(h))) {
		op_lock_failed(f9705, "Wait fail");
		return false;
	}
	const bool ok = body();
	if (!(h->ops.Signal && h->ops.Signal(h)))
		op_lock_failed(f9705, "Signal fail");
	return ok;
}
// Sets code as the error, unless a failed allocation already set its own.
void op_error(int code);
// The word a writer changes, read without locking: the rebuilt output word on 3xxx, register
// reg on 9705 (its value bits).
bool op_current(VEXO_EBOX_HANDLE *h, bool f9705, int reg, int &word);
// Writes a new word without locking: the output word on 3xxx; on 9705 cmd with the value bits.
bool op_put(VEXO_EBOX_HANDLE *h, bool f9705, int cmd, int word);
// A register read under the semaphore.
bool op_read(VEXO_EBOX_HANDLE *h, int reg, int &value);
// The read-modify-write cycle of a writer: bits mask of the current word become bits. 1 when
// written, else 0 (9705: cmd is computed first).
int op_modify(VEXO_EBOX_HANDLE *h, bool f9705, int reg, int mask, int bits);
// The power control both families share: 0 without writing when the state cannot be read or
// already matches; else word on, a pause of 5 ms (on) or 7 s (off), word off.
int op_power_pulse(VEXO_EBOX_HANDLE *h, bool f9705, int on, int pulseOn, int pulseOff);
// The buzzer mute: the bit cleared, set and cleared again, 10 microseconds apart.
int op_buzz(VEXO_EBOX_HANDLE *h, bool f9705, int reg, int bit);
// The power-button disable both families share: unchanged when already in the requested state.
int op_button_disable(VEXO_EBOX_HANDLE *h, bool f9705, int reg, int bit, int disable);

// Fills the operation slots of a family's chip (slots 4 to 12, 15, 23 to 29) by module and model.
void fill_3xxx_ops(VEXO_EBOX_OPS &ops, bool mainModule, const Model *model);
void fill_9705_ops(VEXO_EBOX_OPS &ops, bool mainModule, const Model *model);

// The unit handle's first chip, or null.
inline VEXO_EBOX_HANDLE *first_chip(VEXO_EBOX_UNIT_HANDLE *h)
{
	return h ? h->chain : nullptr;
}

// Fills a chip handle's table for its module and model; model may be null (an unknown code),
// which leaves a second module's table empty.
void fill_chip_ops(VEXO_EBOX_OPS &ops, Family family, bool mainModule, const Model *model);
// The fixed table of a unit handle.
void fill_unit_ops(VEXO_EBOX_OPS &ops);

} // namespace vexo::ebox
