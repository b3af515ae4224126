// What the configuration backup benchmarks share: their start inside an appliance root and a
// fresh backup folder opened as a context.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "in_sandbox.hpp"
#include "vexobackup/confbkp.h"
#include "vexobackup/confbkp_sql.h"

namespace bench {

// The context of a new backup folder at dir (what it held before is removed).
inline VEXO_CONFBKP *fresh_backup(const char *dir)
{
	std::filesystem::remove_all(dir);
	const std::string db = std::string(dir) + "/_Vexo_ConfBkp.db";
	DbCreate(db.c_str());
	return VEXOConfbkpOpen(dir, db.c_str());
}

inline void close_backup(VEXO_CONFBKP *ctx)
{
	VEXOConfbkpClose(ctx);
	std::free(ctx);
}

// The main of a benchmark that runs in an empty appliance root with the folders of the backup
// work and of the stand-ins' state.
inline int confbkp_main(int argc, char **argv)
{
	return main_in_sandbox(
		argc, argv, [](testkit::Sandbox &) {},
		[] {
			std::filesystem::create_directories("/tmp/bench");
			std::filesystem::create_directories("/var/lib/vexoos");
			return true;
		});
}

} // namespace bench
