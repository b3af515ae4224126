/*
 * Runs get_key_value to ask for support_ubifs_volume, with g_ubifs as the cache slot.
 */
#include <cstdio>

#include "info_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/info.h"

namespace {

vexo::info::Cached g_ubifs;

int ask_ubifs()
{
	char cmd[256];
	// The path comes from kDefaultsFile; snprintf would cut an overlong command at 255 characters.
	std::snprintf(cmd, sizeof cmd, "/bin/get_key_value %s %s", vexo::info::kDefaultsFile, "support_ubifs_volume");
	return vexo::info::command_says_yes(cmd, 127, VEXO_SRC_FILE, __LINE__);
}

} // namespace

extern "C" int VLIBCSupportUbifsVolume(void)
{
	return vexo::guard(0, [&] {
		return vexo::info::cached(g_ubifs, ask_ubifs);
	});
}
