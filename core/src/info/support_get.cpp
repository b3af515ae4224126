#include <cstring>

#include "info_internal.h"
#include "vexocore/file.h"
#include "vexocore/info.h"

extern "C" int VLIBCSupportGet(const char *szKey)
{
	// Five bytes hold "yes" with room to spare; a longer value does not fit and reads as 0.
	char value[5] = "";
	return VLIBCFileGetKeyValue(vexo::info::kDefaultsFile, szKey, value, sizeof value, 0) > 0 &&
			       std::strcmp(value, "yes") == 0
		       ? 1
		       : 0;
}
