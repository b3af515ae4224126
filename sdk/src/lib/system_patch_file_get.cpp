#include <algorithm>
#include <cstring>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/boot.h"

namespace {

const char kPatchFiles[VEXO_PATCH_FILE_COUNT][VEXO_PATCH_FILE_NAME_SIZE] = {"zImage", "rd.bin", "updater", "VERSION"};
static_assert(sizeof kPatchFiles == VEXO_PATCH_FILE_LIST_SIZE);

} // namespace

// Does not set the error state, as none of the boot functions do.
extern "C" int VEXOSystemPatchFileGet(char *names, unsigned size, int *count)
{
	return vexo::guard(-1, [&] {
		if (!names || !count || size == 0) {
			VLOG_ERR("parameter cannot be NULL");
			return -1;
		}
		std::memcpy(names, kPatchFiles, std::min<size_t>(size, sizeof kPatchFiles));
		*count = VEXO_PATCH_FILE_COUNT;
		return 0;
	});
}
