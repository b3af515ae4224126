// A legacy raw backup restored in full, its pauses skipped, at 1,250, 2,500 and 5,000 users with a
// share for every ten (125, 250 and 500 shares): the user record's import by name and a query of
// every share (each query rescans the share record), against one linear read of the same
// records in the same iteration. Each size restores once into a fresh root, since a restore
// changes the accounts it imports into. The table's time is the restore's less the pauses
// between the import's batches (which only move the process's clock on); the ratio, the pauses
// and the growth of the restore over the users are printed.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "confbkp_bench.hpp"
#include "in_sandbox.hpp"
#include "legacy_writer.hpp"
#include "paired.hpp"
#include "testkit/accounts.hpp"
#include "testkit/kemu.hpp"
#include "testkit/tempdir.hpp"
#include "vexobackup/confbkp_legacy.h"

namespace {

namespace raw = vexo::test::backup::raw;

const char kDir[] = "/tmp/bench/legacy";
const char kTrace[] = "/.testkit/kemu.trace";

std::string share_name(int i)
{
	return "share" + std::to_string(i);
}

void lay_root()
{
	testkit::Accounts()
		.user({.name = "admin", .uid = 1024, .hash = "$6$a$a"})
		.group("users", 100, "admin")
		.group("administrators", 101, "admin")
		.all_local()
		.lay();
	testkit::write_file("/var/lib/vexoos/accounts", "max_users=100000\n");
}

// The backup of users users and shares shares, in place of the one of another size.
void lay_backup(int users, int shares)
{
	std::vector<raw::User> records;
	for (int i = 0; i < users; i++)
		records.push_back({.name = "user" + std::to_string(i), .hash = "$6$s$user" + std::to_string(i)});
	std::string share_record = raw::items({shares});
	for (int i = 0; i < shares; i++)
		share_record += raw::items({share_name(i), "/volume1/" + share_name(i), std::string("c"),
					    std::string("user1,user2"), std::string("@users"), std::string(""), 1, 1, 7, 0});
	std::filesystem::create_directories(kDir);
	testkit::write_file(std::string(kDir) + "/" CONFBKP_V1_FILE_NAME,
			    raw::head() + raw::users(7, records) + raw::record(0x20, 8, share_record));
}

// The restore: users by name, then every one of the shares queried by name.
bool restore(int shares)
{
	VEXO_CONFBKP *ctx = ConfBkpAllocV1V2(kDir, 1);
	if (!ctx)
		return false;
	bool ok = true;
	long command = 0;
	while (ok && ConfBkpGetNextFd(ctx, &command) == 0) {
		if (command == CONFBKP_V1_CMD_USER) {
			ok = VEXOSysbkpUserImport(ctx) == 0;
		} else if (command == CONFBKP_V1_CMD_SHARE) {
			for (int i = 0; ok && i < shares; i++) {
				ConfBkpShareInfo info{};
				ok = VEXOConfbkpShareQuery(ctx, share_name(i).c_str(), &info) == 0;
				VEXOConfbkpShareDestory(&info);
			}
		}
	}
	VEXOConfbkpClose(ctx);
	std::free(ctx);
	return ok;
}

// One pass over the same records, every item read once.
bool linear_read()
{
	VEXO_CONFBKP *ctx = ConfBkpAllocV1V2(kDir, 1);
	if (!ctx)
		return false;
	bool ok = true;
	long command = 0, n = 0, v = 0;
	while (ok && ConfBkpGetNextFd(ctx, &command) == 0) {
		const int fd = ConfBkpV1fdGet(ctx);
		ok = VEXOSysbkpIReadLong(fd, &n) == 0;
		for (long i = 0; ok && i < n; i++) {
			if (command == CONFBKP_V1_CMD_SHARE) {
				ConfBkpShareInfo info{};
				ok = VEXOSysbkpIReadShare(fd, ConfBkpV1VersionGet(ctx), &info) == 0;
				VEXOConfbkpShareDestory(&info);
				continue;
			}
			for (int k = 0; ok && k < 9; k++) {
				if (k == 5 || k == 6 || k == 8) {
					ok = VEXOSysbkpIReadLong(fd, &v) == 0;
				} else {
					char *t = nullptr;
					ok = VEXOSysbkpIReadString(fd, &t) == 0;
					std::free(t);
				}
			}
		}
	}
	VEXOConfbkpClose(ctx);
	std::free(ctx);
	return ok;
}

struct Pauses {
	int count = 0;
	double seconds = 0;
};

// The pauses traced since the trace was last removed ("sleep usleep <microseconds>" lines).
Pauses traced_pauses()
{
	Pauses p;
	if (!testkit::exists(kTrace))
		return p;
	std::istringstream trace(testkit::read_file(kTrace));
	for (std::string line; std::getline(trace, line);) {
		if (line.rfind("sleep usleep ", 0) != 0)
			continue;
		p.count++;
		p.seconds += std::strtod(line.c_str() + 13, nullptr) / 1e6;
	}
	return p;
}

void BM_LegacyRestoreAgainstLinearRead(benchmark::State &state)
{
	const int users = static_cast<int>(state.range(0)), shares = static_cast<int>(state.range(1));
	lay_backup(users, shares);
	lay_root();
	testkit::kemu_configure("sleep virtual\ntrace sleep\n");
	std::filesystem::remove(kTrace);
	bool ok = true;
	Pauses pauses;
	// The pauses still move the clock on: each restore's are taken off its time.
	const bench::PairedTimes t = bench::paired_times(
		state,
		[&] {
			const double elapsed = bench::seconds_of([&] { ok = restore(shares) && ok; });
			const Pauses p = traced_pauses();
			std::filesystem::remove(kTrace);
			pauses.count += p.count;
			pauses.seconds += p.seconds;
			state.SetIterationTime(elapsed - p.seconds);
		},
		[&] { ok = linear_read() && ok; });
	testkit::kemu_configure("");
	if (!ok) {
		state.SkipWithError("the restore or the linear read failed");
		return;
	}
	const double n = static_cast<double>(state.iterations());
	const double restored = t.measured - pauses.seconds / n;
	state.counters["restore_vs_linear"] = t.beside > 0 ? restored / t.beside : 0;
	state.counters["pauses"] = pauses.count / n;
	bench::record_growth("BM_LegacyRestoreAgainstLinearRead", users, restored);
}
// One restore at each size: the largest takes most of the run.
BENCHMARK(BM_LegacyRestoreAgainstLinearRead)
	->ArgNames({"users", "shares"})
	->Args({1250, 125})
	->Args({2500, 250})
	->Args({5000, 500})
	->Iterations(1)
	->UseManualTime()
	->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
	return bench::confbkp_main(argc, argv);
}
