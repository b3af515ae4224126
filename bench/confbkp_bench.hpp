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

// Removes the account indexes under "/tmp" after the account files were written straight: an
// index checks its sources by their time in seconds, so files rewritten within the second of
// the index's build would not be seen.
inline void drop_account_indexes()
{
	for (const char *f : {"/tmp/.db.user.name.5010", "/tmp/.db.user.uid.5010", "/tmp/.db.user.misc.5010",
			      "/tmp/.db.user.shadow.5010", "/tmp/.db.user.smb.5010", "/tmp/.db.group.name.5010",
			      "/tmp/.db.group.id.5010", "/tmp/.db.group.desc.5010"})
		std::filesystem::remove(f);
}

// Makes the stand-ins' call journals folders, so that their own bookkeeping (a line appended for
// each call of the appliance's libraries, which these libraries themselves do not keep) stays
// out of the timing.
inline bool quiet_stand_in_journals()
{
	for (const char *journal : {"/var/lib/vexoos/journal", "/var/lib/backup/journal"}) {
		std::error_code ec;
		if (!std::filesystem::is_directory(journal, ec))
			std::filesystem::remove(journal, ec);
		std::filesystem::create_directories(journal, ec);
		if (!std::filesystem::is_directory(journal, ec))
			return false;
	}
	return true;
}

// The sizes of the account benchmarks, 1,250, 2,500 and 5,000 users, each run once (a run lays
// its own appliance).
inline void user_sizes(benchmark::internal::Benchmark *b)
{
	b->Arg(1250)->Arg(2500)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(1);
}

// The main of a benchmark that runs in an empty appliance root with the folders of the backup
// work and of the stand-ins' state.
inline int confbkp_main(int argc, char **argv)
{
	return main_in_sandbox(
		argc, argv, [](testkit::Sandbox &) {},
		[] {
			std::filesystem::create_directories("/tmp/bench");
			return quiet_stand_in_journals();
		});
}

} // namespace bench
