#include "vexocore/checksum.h"
#include "vexocore/error.h"
#include "vexosdk/boot.h"

// The code is returned as the value; the error state is left alone.
extern "C" int VEXOBootChecksumVerify(const char *dir)
{
	if (!dir || !*dir)
		return VLIBC_ERR_FORMAT;
	return VEXODirChecksumVerify(dir, 0);
}
