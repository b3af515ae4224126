// A legacy raw backup of 5,000 users and 500 shares restored in full, its pauses skipped: the
// user record's import by name and a query of every share (each query rescans the share
// record), against one linear read of the same records, in the same run. The counters give the
// ratios.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "confbkp_bench.hpp"
#include "in_sandbox.hpp"
#include "legacy_writer.hpp"
#include "testkit/accounts.hpp"
#include "testkit/kemu.hpp"
#include "testkit/tempdir.hpp"
#include "vexobackup/confbkp_legacy.h"

namespace {

namespace raw = vexo::test::backup::raw;

constexpr int kUsers = 5000;
constexpr int kShares = 500;
const char kDir[] = "/tmp/bench/legacy";

double seconds_since(std::chrono::steady_clock::time_point t0)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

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

void lay_backup()
{
	std::vector<raw::User> users;
	for (int i = 0; i < kUsers; i++)
		users.push_back({.name = "user" + std::to_string(i), .hash = "$6$s$user" + std::to_string(i)});
	std::string shares = raw::items({kShares});
	for (int i = 0; i < kShares; i++)
		shares += raw::items({share_name(i), "/volume1/" + share_name(i), std::string("c"), std::string("user1,user2"),
				      std::string("@users"), std::string(""), 1, 1, 7, 0});
	std::filesystem::create_directories(kDir);
	testkit::write_file(std::string(kDir) + "/" CONFBKP_V1_FILE_NAME,
			    raw::head() + raw::users(7, users) + raw::record(0x20, 8, shares));
}

// The restore: users by name, then every share queried by name.
bool restore()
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
			for (int i = 0; ok && i < kShares; i++) {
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

void BM_LegacyRestoreAgainstLinearRead(benchmark::State &state)
{
	double t_restore = 0, t_linear = 0;
	int pauses = 0;
	lay_backup();
	for (auto _ : state) {
		lay_root();
		testkit::kemu_configure("sleep virtual\ntrace sleep\n");
		std::filesystem::remove("/.testkit/kemu.trace");
		const auto t0 = std::chrono::steady_clock::now();
		if (!restore()) {
			state.SkipWithError("restore failed");
			return;
		}
		const double elapsed = seconds_since(t0);
		const std::string trace =
			testkit::exists("/.testkit/kemu.trace") ? testkit::read_file("/.testkit/kemu.trace") : "";
		pauses = 0;
		for (std::size_t at = trace.find("usleep"); at != std::string::npos; at = trace.find("usleep", at + 1))
			pauses++;
		t_restore += elapsed - 1.5 * pauses; // the skipped pauses still move the clock on
		testkit::kemu_configure("");

		const auto t1 = std::chrono::steady_clock::now();
		if (!linear_read()) {
			state.SkipWithError("linear read failed");
			return;
		}
		t_linear += seconds_since(t1);
	}
	state.counters["restore_vs_linear"] = t_linear > 0 ? t_restore / t_linear : 0;
	state.counters["pauses"] = pauses;
}
BENCHMARK(BM_LegacyRestoreAgainstLinearRead)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
	return bench::confbkp_main(argc, argv);
}
