// Whole migration runs: an appliance of an old release upgraded by the real updater, its
// migrations run by the normal upgrade, through the driver and by the boot events' mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "migration_rows.hpp"
#include "old_release.hpp"

namespace vexo::test::updater {
namespace {

// The smaller appliance of the growth test: its shares, five users for each and a hundred log
// records for each.
constexpr int kGrowthShares = 75;

const char *const kEventNames[] = {"", "before_network_start", "before_space_assemble", "before_vcemd_start",
				   "before_service_start", "root_fs_ready", "all"};

// ---- the old release, upgraded ----

const std::string kRunLine = "migration.cpp:N update config for version: ";

// The builds of the rows that announced themselves, in the order of the log.
std::vector<int> BuildsLogged(const std::vector<std::string> &log)
{
	std::vector<int> builds;
	for (auto &line : log)
		if (line.starts_with(kRunLine))
			builds.push_back(std::stoi(line.substr(kRunLine.size())));
	return builds;
}

// The builds of the main table's rows that a run from build announces, for one event or all.
std::vector<int> BuildsOf(int build, CONFIG_UPDATE_EVENT event = CONFIG_UPDATE_ALL)
{
	std::vector<int> builds;
	for (auto &r : main_rows())
		if (r.build != 0 && r.build >= build && (event == CONFIG_UPDATE_ALL || r.event == event))
			builds.push_back(r.build);
	return builds;
}

bool Logged(const std::vector<std::string> &log, const std::string &line)
{
	return std::find(log.begin(), log.end(), line) != log.end();
}

// The share names of the share database in the root, sorted.
std::vector<std::string> StoredShares(OldRelease &a)
{
	std::vector<std::string> names;
	for (auto &[name, path] : share_records(a.sb.host(VEXO_SHARE_DB_PATH)))
		names.push_back(name);
	std::sort(names.begin(), names.end());
	return names;
}

TEST(OldReleaseUpgrade, EveryRowFromItsBuildRunsOnceAndSucceeds)
{
	OldRelease a;
	const testkit::RunResult r = a.run({});
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(a.sb.read("/tmp/update.progress").substr(0, 4), "R:0:");
	const auto log = a.syslog();
	EXPECT_EQ(BuildsLogged(log), BuildsOf(4344));
	EXPECT_EQ(BuildsOf(4344).size(), 64u);
	EXPECT_FALSE(Logged(log, "migration.cpp:N faile to do config update"));
	for (auto &line : log)
		EXPECT_FALSE(line.starts_with("migration.cpp:N failed to")) << line;

	// A few of the settings in their new forms. The share database is rebuilt from smb.conf: the
	// stale share gone, the old database kept aside.
	std::vector<std::string> shares = a.shares();
	std::sort(shares.begin(), shares.end());
	EXPECT_EQ(StoredShares(a), shares);
	EXPECT_EQ(share_records(a.sb.host(VEXO_SHARE_DB_PATH ".bak")).size(), shares.size() + 1);
	EXPECT_TRUE(a.sb.exists("/usr/vexo/etc/vexobackup.conf"));
	EXPECT_TRUE(a.sb.exists("/usr/vexo/etc/wifi/wifi_ap_02:11:32:aa:bb:cc"));
	EXPECT_FALSE(a.sb.exists("/usr/vexo/etc/wireless_ap.conf"));
	EXPECT_TRUE(a.sb.exists("/etc/php/conf.d/user-settings.ini"));
	EXPECT_NE(a.sb.read("/usr/vexo/etc/vexosmtp.conf").find("eventsmtp=\"smtp.example.com\""), std::string::npos);
	EXPECT_NE(a.sb.read("/etc/vexosyslog/server.conf").find("arch_count_enable=\"0\""), std::string::npos);
}

TEST(OldReleaseUpgrade, AFailedStepIsLoggedAndTheUpgradeCompletes)
{
	OldRelease a;
	std::string info = a.sb.read("/etc/vexoinfo.conf");
	info.erase(info.find("eventsmtp="), info.find('\n', info.find("eventsmtp=")) + 1 - info.find("eventsmtp="));
	a.sb.file("/etc/vexoinfo.conf", info);
	const testkit::RunResult r = a.run({});
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(a.sb.read("/tmp/update.progress").substr(0, 4), "R:0:");
	const auto log = a.syslog();
	EXPECT_EQ(BuildsLogged(log), BuildsOf(4344));
	EXPECT_TRUE(Logged(log, "migration.cpp:N failed to exec 4431"));
	EXPECT_TRUE(Logged(log, "migration.cpp:N faile to do config update"));
	EXPECT_TRUE(Logged(log, "updater.cpp:N Congratulation!! The update has been completed!!"));
}

// The whole main table from a build older than every row, through the driver: every step finds
// what it works on.
TEST(OldReleaseUpgrade, AllFromAnOldBuildRunsEveryRowOnce)
{
	OldRelease a;
	a.lay();
	const testkit::RunResult r = a.sb.run({MIGRATION_DRIVER, "2100", "6", "main"});
	EXPECT_EQ(r.status, 0) << r.err;
	const auto log = a.syslog();
	EXPECT_EQ(BuildsLogged(log), BuildsOf(2100));
	for (auto &line : log)
		EXPECT_FALSE(line.starts_with("migration.cpp:N failed to")) << line;
	EXPECT_EQ(BuildsOf(2100).size(), 98u);
}

// CPU seconds (user and system) of this process's waited-for children so far.
double children_cpu_seconds()
{
	struct rusage ru {};
	::getrusage(RUSAGE_CHILDREN, &ru);
	auto seconds = [](const timeval &t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
	return seconds(ru.ru_utime) + seconds(ru.ru_stime);
}

// The same run over the appliance at two sizes: twice the shares, users and log records may take
// at most three times as long (a walk of every share or user for each one takes four). Each
// size's best of three runs, counted in the CPU time of the sandboxed driver, so that a busy
// machine slows neither side alone.
TEST(OldReleaseUpgrade, AllFromAnOldBuildGrowsLinearlyWithTheAppliance)
{
	auto best = [](int shares) {
		double best = 0;
		for (int k = 0; k < 3; k++) {
			OldRelease a({.shares = shares, .users = 5 * shares, .records = 100 * shares});
			a.lay();
			const double start = children_cpu_seconds();
			const testkit::RunResult r = a.sb.run({MIGRATION_DRIVER, "2100", "6", "main"});
			const double s = children_cpu_seconds() - start;
			EXPECT_EQ(r.status, 0) << r.err;
			best = k ? std::min(best, s) : s;
		}
		return best;
	};
	const double small = best(kGrowthShares), large = best(2 * kGrowthShares);
	ASSERT_GT(small, 0);
	EXPECT_LE(large, 3 * small) << "best of " << kGrowthShares << " shares " << small << " s, of "
				    << 2 * kGrowthShares << " shares " << large << " s";
}

TEST(OldReleaseUpgrade, BootEventModeRunsTheRowsOfItsEvent)
{
	for (int e = CONFIG_UPDATE_BEFORE_NETWORK_START; e <= CONFIG_UPDATE_ROOT_FS_READY; e++) {
		const auto event = static_cast<CONFIG_UPDATE_EVENT>(e);
		SCOPED_TRACE(kEventNames[e]);
		OldRelease a;
		a.sb.file("/tmp/VERSION.old", "majorversion=\"4\"\nbuildnumber=\"2100\"\n");
		const testkit::RunResult r = a.run({"-c", kEventNames[e], "-p", "/tmp/VERSION.old"});
		EXPECT_EQ(r.status, 0) << r.err;
		const auto log = a.syslog();
		for (auto &line : log)
			EXPECT_FALSE(line.starts_with("migration.cpp:N failed to")) << line;
		EXPECT_EQ(BuildsLogged(log), BuildsOf(2100, event));
		EXPECT_TRUE(Logged(log, std::string("migration.cpp:N Original info before upgrade, kyrversion: 2100, "
						     "smallfixnumber: -1, event: ") +
						 kEventNames[e]));
		// Nothing of the normal upgrade.
		EXPECT_FALSE(Logged(log, "updater.cpp:N ==== Start flash update ===="));
	}
}

} // namespace
} // namespace vexo::test::updater
