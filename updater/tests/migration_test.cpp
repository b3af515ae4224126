// The settings-migration engine with tables of its own steps, and the reader of the starting
// point; runs inside an appliance root, with the syslog lines captured at /dev/log.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "testkit/log_lines.hpp"
#include "testkit/syslog_capture.hpp"
#include "testkit/tempdir.hpp"
#include "migration.h"

namespace vexo::test::updater {
namespace {

// Inside the sandbox /tmp is the root's own.
const char kVersion[] = "/tmp/VERSION";

// The steps that ran, in order; the step of build 4 fails.
std::vector<int> g_ran;
template <int Id, int Result = 0> int step()
{
	g_ran.push_back(Id);
	return Result;
}

class Migration : public ::testing::Test {
protected:
	void SetUp() override { g_ran.clear(); }

	// The lines logged so far, line numbers replaced by N.
	std::vector<std::string> log() { return testkit::unlined(capture_.messages()); }

	testkit::SyslogCapture capture_{"/dev/log"};
};

// Rows of every kind: silent build-0 rows, rows of a build, an equal build, a lower build after
// a higher one, other events, and failing steps in both kinds of row.
const CONFIG_UPDATE_ENTRY kTable[] = {
	{0, step<1>, CONFIG_UPDATE_BEFORE_SERVICE_START},
	{0, step<2, -1>, CONFIG_UPDATE_BEFORE_NETWORK_START},
	{4950, step<3>, CONFIG_UPDATE_BEFORE_SERVICE_START},
	{4960, step<4, -5>, CONFIG_UPDATE_BEFORE_SERVICE_START},
	{4960, step<5>, CONFIG_UPDATE_BEFORE_NETWORK_START},
	{4970, step<6>, CONFIG_UPDATE_ROOT_FS_READY},
	{4955, step<7>, CONFIG_UPDATE_BEFORE_SERVICE_START},
	{0, nullptr, CONFIG_UPDATE_ALL},
	{0, step<9>, CONFIG_UPDATE_BEFORE_SERVICE_START}, // beyond the terminator: never runs
};

TEST_F(Migration, RowsOfTheBuildAndEventRunInTableOrder)
{
	const struct {
		int build;
		CONFIG_UPDATE_EVENT event;
		int result;
		std::vector<int> ran;
	} cases[] = {
		{4960, CONFIG_UPDATE_ALL, -1, {1, 2, 4, 5, 6}},
		{4950, CONFIG_UPDATE_ALL, -1, {1, 2, 3, 4, 5, 6, 7}},
		{4951, CONFIG_UPDATE_BEFORE_SERVICE_START, -1, {1, 4, 7}},
		{4961, CONFIG_UPDATE_BEFORE_SERVICE_START, 0, {1}},
		{4961, CONFIG_UPDATE_ROOT_FS_READY, 0, {6}},
		{4971, CONFIG_UPDATE_BEFORE_SPACE_ASSEMBLE, 0, {}},
		{0, CONFIG_UPDATE_BEFORE_NETWORK_START, -1, {2, 5}},
		// Builds compare unsigned: a negative starting build is above every row's build.
		{-1, CONFIG_UPDATE_ALL, -1, {1, 2}},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(::testing::Message() << c.build << " event " << c.event);
		g_ran.clear();
		EXPECT_EQ(UPDTConfigUpdateRun(c.build, c.event, kTable), c.result);
		EXPECT_EQ(g_ran, c.ran);
	}
}

// A row with a build logs before its step and after its failure; a build-0 row only logs a
// failure, with the starting build; the failures do not stop the rows after them.
TEST_F(Migration, LogsOfARun)
{
	EXPECT_EQ(UPDTConfigUpdateRun(4955, CONFIG_UPDATE_ALL, kTable), -1);
	EXPECT_EQ(g_ran, (std::vector<int>{1, 2, 4, 5, 6, 7}));
	EXPECT_EQ(log(), (std::vector<std::string>{
				 "migration.cpp:N failed to update config for version: 4955",
				 "migration.cpp:N update config for version: 4960",
				 "migration.cpp:N failed to exec 4960",
				 "migration.cpp:N update config for version: 4960",
				 "migration.cpp:N update config for version: 4970",
				 "migration.cpp:N update config for version: 4955",
			 }));
}

TEST_F(Migration, EmptyTableSucceeds)
{
	const CONFIG_UPDATE_ENTRY empty[] = {{0, nullptr, CONFIG_UPDATE_ALL}};
	EXPECT_EQ(UPDTConfigUpdateRun(1, CONFIG_UPDATE_ALL, empty), 0);
	EXPECT_TRUE(log().empty());
}

TEST_F(Migration, StartingPointFromAVersionFile)
{
	const std::string version = kVersion;
	const char *names[] = {"before_network_start", "before_space_assemble", "before_vcemd_start",
			       "before_service_start", "root_fs_ready", "all"};
	testkit::write_file(version, "majorversion=\"5\"\nbuildnumber=\"4950\"\nsmallfixnumber=\"3\"\n");
	for (int e = 1; e <= 6; e++) {
		SCOPED_TRACE(names[e - 1]);
		CONFIG_UPDATE_INFO info = {};
		ASSERT_EQ(UPDTConfigUpdateInfoGet(version.c_str(), names[e - 1], &info), 0);
		EXPECT_EQ(info.buildnumber, 4950);
		EXPECT_EQ(info.smallfixnumber, 3);
		EXPECT_EQ(info.event, e);
	}
	testkit::write_file(version, "buildnumber=5004\n");
	CONFIG_UPDATE_INFO info = {};
	ASSERT_EQ(UPDTConfigUpdateInfoGet(version.c_str(), "all", &info), 0);
	EXPECT_EQ(info.smallfixnumber, -1);
	EXPECT_EQ(log().back(),
		  "migration.cpp:N Original info before upgrade, kyrversion: 5004, smallfixnumber: -1, event: all");
}

TEST_F(Migration, StartingPointErrors)
{
	const std::string version = kVersion;
	const struct {
		const char *content; // nullptr: no file
		const char *event;
		int event_stored; // the event is stored before the file is read
		std::string message;
	} cases[] = {
		{"buildnumber=\"4950\"\n", "All", 0, "migration.cpp:N bad parameters: All"},
		{"buildnumber=\"4950\"\n", "before_network_start ", 0,
		 "migration.cpp:N bad parameters: before_network_start "},
		{"buildnumber=\"4950\"\n", "", 0, "migration.cpp:N bad parameters: "},
		{"buildnumber=\"0\"\n", "root_fs_ready", 5,
		 "migration.cpp:N bad original version number: 0, event: root_fs_ready"},
		{"buildnumber=\"x12\"\n", "all", 6, "migration.cpp:N bad original version number: x12, event: all"},
		{"buildnumber=\"\"\n", "all", 6, "migration.cpp:N bad original version number: , event: all"},
		{"majorversion=\"5\"\n", "all", 6, "migration.cpp:N failed to get buildnumber from " + version},
		{nullptr, "all", 6, "migration.cpp:N failed to get buildnumber from " + version},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.message);
		if (c.content)
			testkit::write_file(version, c.content);
		else
			::unlink(version.c_str());
		CONFIG_UPDATE_INFO info = {};
		EXPECT_EQ(UPDTConfigUpdateInfoGet(version.c_str(), c.event, &info), -1);
		EXPECT_EQ(info.event, c.event_stored);
		EXPECT_EQ(log().back(), c.message);
	}
	CONFIG_UPDATE_INFO info;
	EXPECT_EQ(UPDTConfigUpdateInfoGet(nullptr, "all", &info), -1);
	EXPECT_EQ(UPDTConfigUpdateInfoGet(version.c_str(), nullptr, &info), -1);
	EXPECT_EQ(UPDTConfigUpdateInfoGet(version.c_str(), "all", nullptr), -1);
	EXPECT_EQ(log().back(), "migration.cpp:N bad parameters");
}

} // namespace
} // namespace vexo::test::updater
