#include "ebox_internal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>

#include "vexo/sysv_sem.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"
#include "vexocore/str.h"

namespace vexo::ebox {

bool info_read(const char *path, const char *key, char *buf, int size)
{
	return VLIBCFileGetKeyValue(path, key, buf, size, 0) > 0;
}

int read_key(VEXO_EBOX_HANDLE *h, const char *key, char *buf, int size, int minSize)
{
	if (!h || !buf || size < minSize)
		return 0;
	return info_read(h->szInfoPath, key, buf, size) ? 1 : 0;
}

bool for_each_host(const std::function<void(const char *name)> &fn)
{
	dirent **entries = nullptr;
	int n = ::scandir(VEXO_EBOX_SCSI_HOST_DIR, &entries, nullptr, ::alphasort);
	if (n < 0)
		return false;
	for (int i = 0; i < n; i++) {
		if (std::strncmp(entries[i]->d_name, "host", 4) == 0)
			fn(entries[i]->d_name);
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
	return a >= 0 && a < static_cast<int>(sizeof h->szGpioPath) && b >= 0 && b < static_cast<int>(sizeof h->szInfoPath);
}

bool push_devices(VLIBSZLIST **list, const char *devices)
{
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
	if (std::strstr(chipId, "3726") || std::strstr(chipId, "3826"))
		return Family::F3xxx;
	if (std::strstr(chipId, "9705"))
		return Family::F9705;
	return Family::None;
}

namespace {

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

const Model *model_of_code(const char *code)
{
	for (const Model &m : kModels)
		if (std::strcmp(m.code, code) == 0)
			return &m;
	return nullptr;
}

const Model *model_of(VEXO_EBOX_HANDLE *h)
{
	char code[VEXO_EBOX_ID_SIZE];
	if (!h || !info_read(h->szInfoPath, "Unique", code, sizeof code))
		return nullptr;
	return model_of_code(code);
}

const char *chip_model_get(VEXO_EBOX_HANDLE *h)
{
	const Model *m = model_of(h);
	return m ? m->name : "Unknown";
}

void fill_chip_ops(VEXO_EBOX_OPS &ops, bool mainModule, const Model *model)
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
	if (mainModule)
		ops.FanCountGet = VEXOEBoxFanCountGet;
	ops.Wait = VEXOEBox3xxxWait;
	ops.Signal = VEXOEBox3xxxSignal;
}

void fill_unit_ops(VEXO_EBOX_OPS &ops)
{
	ops.ModelGet = VEXOEBoxUnitModelGet;
	ops.VendorIdGet = VEXOEBoxVendorIdGet;
	ops.DeviceIdGet = VEXOEBoxDeviceIdGet;
	ops.DeviceListExist = VEXOEBoxDeviceListExist;
}

} // namespace vexo::ebox
