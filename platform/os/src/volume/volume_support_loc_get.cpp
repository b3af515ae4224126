/*
 * Gives the mask of supported volume locations from a settings file, or a built-in default when
 * the file can't be read or doesn't start with a number.
 */
#include <cstdlib>
#include <string>

#include "journal/journal.h"
#include "vexo/guard.hpp"
#include "vexo/io.hpp"
#include "vexoos/volume.h"

extern "C" int VEXOVolumeSupportLocGet(void)
{
	constexpr int kDefault = VEXO_VOL_LOC_INTERNAL | VEXO_VOL_LOC_EUNIT | VEXO_VOL_LOC_USB | VEXO_VOL_LOC_SATA;
	return vexo::guard(kDefault, [&] {
		(void)vexo::os::enter("VEXOVolumeSupportLocGet", {});
		std::string text;
		if (!vexo::read_file("/var/lib/vexoos/volume_locations", text))
			return kDefault;
		char *end = nullptr;
		// Base 0 takes decimal, 0x and octal forms.
		const long mask = std::strtol(text.c_str(), &end, 0);
		return end != text.c_str() ? static_cast<int>(mask) : kDefault;
	});
}
