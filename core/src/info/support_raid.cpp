/*
 * Learns whether supportraid is on by running the get_key_value command instead of reading the
 * file in-process, with g_raid as the answer's cache slot.
 */
#include "info_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/info.h"

namespace {

vexo::info::Cached g_raid;

const char kCmd[] = "/bin/get_key_value /etc.defaults/vexoinfo.conf supportraid";

int ask_raid()
{
	return vexo::info::command_says_yes(kCmd, 7, VEXO_SRC_FILE, __LINE__);
}

} // namespace

extern "C" int VLIBCSupportRaid(void)
{
	return vexo::guard(0, [&] {
		return vexo::info::cached(g_raid, ask_raid);
	});
}
