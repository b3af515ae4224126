/*
 * Prepares a unit handle: checks the chip family, fills operations and paths, looks up the
 * semaphore and allocates the first chip of the chain.
 */
#include <cstdlib>
#include <cstring>

#include "ebox_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOEBoxUnitHandleGet(const char *hostDir, VEXO_EBOX_UNIT_HANDLE *handle, int hostNumber)
{
	return vexo::guard(0, [&] {
		using namespace vexo::ebox;
		if (!hostDir || !handle)
			return 0;
		std::memset(handle, 0, sizeof *handle);
		char chipId[VEXO_EBOX_ID_SIZE];
		if (!info_read(info_node(hostDir).c_str(), "deviceid", chipId, sizeof chipId) || family_of(chipId) == Family::None)
			return 0;
		fill_unit_ops(handle->ops);
		if (!set_paths(handle, hostDir, hostNumber))
			return 0;
		handle->semid = -1;
		// A failed lookup is only logged, so the call can still succeed.
		if (!VEXOEBox3xxxSemGet(handle, &handle->semid))
			VLOG_ERR("init public member Semid fail\n");
		// The chip starts zeroed, so its operations are null at this point.
		handle->chain = static_cast<VEXO_EBOX_HANDLE *>(std::calloc(1, sizeof(VEXO_EBOX_HANDLE)));
		return handle->chain ? 1 : 0;
	});
}
