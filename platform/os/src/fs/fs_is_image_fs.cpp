/*
 * Answers whether a type is ISO9660 or UDF; the code from the journal is dropped and cannot alter
 * the answer.
 */
#include "journal/journal.h"
#include "vexo/guard.hpp"
#include "vexoos/fs.h"
#include "vexosdk/volume.h"

extern "C" int VEXOFSIsImageFS(int fsType)
{
	return vexo::guard(0, [&] {
		(void)vexo::os::enter("VEXOFSIsImageFS", {std::to_string(fsType)});
		return fsType == VEXO_FSTYPE_ISO9660 || fsType == VEXO_FSTYPE_UDF ? 1 : 0;
	});
}
