/*
 * Builds a chip handle from a host folder. Three values from the info node, the chip id, EMID and
 * Unique code, choose the operation table; the node paths and the semaphore id complete the
 * handle.
 */
#include <cstring>

#include "ebox_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOEBoxHandleGet(const char *hostDir, VEXO_EBOX_HANDLE *handle, int hostNumber)
{
	return vexo::guard(0, [&] {
		using namespace vexo::ebox;
		if (!hostDir || !handle || !VEXOEBoxIsHostDir(hostDir))
			return 0;
		// Wipes the chain pointer too, so a handle that already owns a chain must not be passed.
		std::memset(handle, 0, sizeof *handle);
		const std::string info = info_node(hostDir);
		char chipId[VEXO_EBOX_ID_SIZE], emid[VEXO_EBOX_ID_SIZE], code[VEXO_EBOX_ID_SIZE];
		if (!info_read(info.c_str(), "deviceid", chipId, sizeof chipId) || !info_read(info.c_str(), "EMID", emid, sizeof emid) ||
		    !info_read(info.c_str(), "Unique", code, sizeof code))
			return 0;
		const Family family = family_of(chipId);
		if (family == Family::None)
			return 0;
		// EMID "0" marks the main module.
		fill_chip_ops(handle->ops, family, std::strcmp(emid, "0") == 0, model_of_code(code));
		if (!set_paths(handle, hostDir, hostNumber))
			return 0;
		// Failing to get the semaphore is not fatal: sem_change asks again while the id is
		// negative.
		handle->semid = -1;
		if (!VEXOEBox3xxxSemGet(handle, &handle->semid))
			VLOG_ERR("init public member Semid fail\n");
		return 1;
	});
}
