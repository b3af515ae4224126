// What the configuration backup benchmarks share: a fresh backup folder opened as a context.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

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

} // namespace bench
