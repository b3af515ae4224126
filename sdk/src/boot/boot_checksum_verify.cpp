#include "vexocore/checksum.h"
#include "vexocore/error.h"
#include "vexosdk/boot.h"

// MERGE: drop this line once the core library defines VEXODirChecksumVerify; it is weak only so
// that the library links before then.
#pragma weak VEXODirChecksumVerify

// The code is returned as the value; the error state is left alone.
extern "C" int VEXOBootChecksumVerify(const char *dir)
{
	if (!dir || !*dir)
		return VLIBC_ERR_FORMAT;
	return VEXODirChecksumVerify(dir, 0);
}
