// The real migration tables walked by the engine with every step replaced by one that records
// its row: which rows a run from a build for an event runs, in both tables. Runs inside an
// appliance root, where the engine's syslog lines go.
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "migration_rows.hpp"
#include "migrations/tables.h"

namespace vexo::test::updater {
namespace {

const char *const kEventNames[] = {"", "before_network_start", "before_space_assemble", "before_vcemd_start",
				   "before_service_start", "root_fs_ready", "all"};

std::vector<std::string> g_ran;

template <int Row, bool Boot> int Recorder()
{
	g_ran.push_back((Boot ? "b" : "") + std::to_string(Row));
	return 0;
}

template <bool Boot, int... Rows> constexpr auto Recorders(std::integer_sequence<int, Rows...>)
{
	return std::array<CONFIG_UPDATE_STEP, sizeof...(Rows)>{Recorder<Rows + 1, Boot>...};
}

// A copy of a table whose n-th row's step records "n" ("b<n>" in the boot-event table).
template <bool Boot> std::vector<CONFIG_UPDATE_ENTRY> Recording(const CONFIG_UPDATE_ENTRY *table)
{
	static constexpr auto steps = Recorders<Boot>(std::make_integer_sequence<int, 128>());
	std::vector<CONFIG_UPDATE_ENTRY> copy;
	for (size_t i = 0; table[i].step; i++) {
		if (i >= steps.size())
			throw std::runtime_error("more rows than recorders");
		copy.push_back({table[i].buildnumber, steps[i], table[i].event});
	}
	copy.push_back({0, nullptr, CONFIG_UPDATE_ALL});
	return copy;
}

// The rows of the listed tables that a run from build for event must run, in order.
std::vector<std::string> Expected(int build, CONFIG_UPDATE_EVENT event, bool withBoot)
{
	std::vector<std::string> rows;
	auto pick = [&](const std::vector<MigrationRow> &list, const char *prefix) {
		for (auto &r : list)
			if ((event == CONFIG_UPDATE_ALL || r.event == event) && (r.build == 0 || r.build >= build))
				rows.push_back(prefix + std::to_string(r.row));
	};
	pick(main_rows(), "");
	if (withBoot)
		pick(boot_event_rows(), "b");
	return rows;
}

std::vector<std::string> Range(int from, int to)
{
	std::vector<std::string> rows;
	for (int r = from; r <= to; r++)
		rows.push_back(std::to_string(r));
	return rows;
}

TEST(MigrationTablesRun, RowsOfTheStartingBuildAndEvent)
{
	const auto main = Recording<false>(kConfigUpdateTable);
	const auto boot = Recording<true>(kBootEventTable);

	// A normal upgrade from an old build runs the whole main table once, in its order.
	g_ran.clear();
	EXPECT_EQ(UPDTConfigUpdateRun(2100, CONFIG_UPDATE_ALL, main.data()), 0);
	EXPECT_EQ(g_ran, Range(1, 102));

	// From 4960: the build-0 rows first, then the rows from 86 on; 18 (3199) and the rest not.
	g_ran.clear();
	EXPECT_EQ(UPDTConfigUpdateRun(4960, CONFIG_UPDATE_ALL, main.data()), 0);
	std::vector<std::string> want = Range(1, 4);
	for (auto &r : Range(86, 102))
		want.push_back(r);
	EXPECT_EQ(g_ran, want);

	// The boot events' mode: the main table, then the boot-event table, both for the one event.
	const struct {
		int build;
		CONFIG_UPDATE_EVENT event;
		std::vector<std::string> ran; // empty: as the lists give it
	} cases[] = {
		{2100, CONFIG_UPDATE_BEFORE_NETWORK_START, {}},
		{2100, CONFIG_UPDATE_BEFORE_SPACE_ASSEMBLE, {"b1", "b3"}},
		{2100, CONFIG_UPDATE_BEFORE_VCEMD_START, {}},
		{2100, CONFIG_UPDATE_BEFORE_SERVICE_START, {}},
		{2100, CONFIG_UPDATE_ROOT_FS_READY, {"72", "89", "92", "95", "97", "98", "101"}},
		{4950, CONFIG_UPDATE_BEFORE_NETWORK_START, {"84", "85", "90", "b2", "b4", "b7"}},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(::testing::Message() << c.build << " " << kEventNames[c.event]);
		g_ran.clear();
		EXPECT_EQ(UPDTConfigUpdateRun(c.build, c.event, main.data()), 0);
		EXPECT_EQ(UPDTConfigUpdateRun(c.build, c.event, boot.data()), 0);
		EXPECT_EQ(g_ran, c.ran.empty() ? Expected(c.build, c.event, true) : c.ran);
	}
	// The lists agree with the counts by event; no row waits for the volume manager.
	EXPECT_TRUE(Expected(2100, CONFIG_UPDATE_BEFORE_VCEMD_START, true).empty());
	EXPECT_EQ(Expected(2100, CONFIG_UPDATE_BEFORE_SERVICE_START, true).size(), 86u + 3u);
	EXPECT_EQ(Expected(2100, CONFIG_UPDATE_BEFORE_NETWORK_START, true).size(), 9u + 3u);
}

} // namespace
} // namespace vexo::test::updater
