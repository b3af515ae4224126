/*
 * Decides whether a share name stands for external storage, first from the class bits of the name
 * and then from what the machine supports.
 */
#include "share/share_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/info.h"
#include "vexosdk/ebox.h"

extern "C" int VEXOShareNameIsExternal(const char *name, int *classBits)
{
	return vexo::guard(0, [&] {
		if (!name)
			return 0;
		const int bits = VEXOShareNameTypeGet(name);
		if (classBits)
			*classBits = bits;
		if (bits & (0x8 | 0x10))
			return 1;
		// SAS enclosures: asked once per process.
		static const int sas = vexo::across([] { return VLIBCSupportGet("supportsas"); });
		// Names without either bit get here, so the answer depends on the machine and not on the
		// name.
		return vexo::across([] { return VEXOEBoxIsSupported(); }) == 1 || sas == 1 ? 1 : 0;
	});
}
