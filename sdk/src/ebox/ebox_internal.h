// What the expansion-unit functions share: the info node reader, the host folder scan, the
// chip families and the model table, and the filling of operation tables.
#pragma once

#include <functional>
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

// The model name of a chip, "Unknown" for an unknown model (slot 7 of a chip handle).
const char *chip_model_get(VEXO_EBOX_HANDLE *h);

// Fills a chip handle's table for its module and model; model may be null (an unknown code),
// which leaves a second module's table empty.
void fill_chip_ops(VEXO_EBOX_OPS &ops, bool mainModule, const Model *model);
// The fixed table of a unit handle.
void fill_unit_ops(VEXO_EBOX_OPS &ops);

} // namespace vexo::ebox
