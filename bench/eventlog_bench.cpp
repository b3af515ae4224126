// The cluster event log's count and page queries (the first page and the last) on 25,000, 50,000
// and 100,000 rows from 20 hosts, each beside the same SELECT run straight through SQLite on the
// same file in the same iteration (open, prepare, step, close, as the library does per call),
// with the ratio to it ("vs_sqlite") and the growth of each query over the sizes. The database
// lies at its fixed path, so the program runs itself again inside an appliance sandbox.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sqlite3.h>
#include <string>
#include <vector>

#include "growth.hpp"
#include "in_sandbox.hpp"
#include "vexohacore/ha_log.h"

namespace {

constexpr int kHosts = 20;
constexpr int kPage = 50;

std::vector<std::string> g_host_names;
std::vector<char *> g_hosts;
int g_classes[] = {1, 2};

HA_LOGMESSAGE_FILTER filter()
{
	return {g_hosts.data(), kHosts, g_classes, 2};
}

// The filter text the library builds for the filter above.
std::string where()
{
	std::string h, c = "LogClass='1' OR LogClass='2'";
	for (auto &n : g_host_names)
		h += (h.empty() ? "" : " OR ") + std::string("HostName='") + n + "'";
	return "(" + h + ") AND (" + c + ")";
}

// The database at its path made anew with rows records, the hosts in turn, a second apart.
bool write_rows(int rows)
{
	std::filesystem::remove(HA_LOG_DB_PATH);
	HA_LOGMESSAGE first{};
	std::snprintf(first.HostName, sizeof first.HostName, "node0");
	if (HALogMessDBWrite(&first) != 0 || HALogMessageClearAll() != 0)
		return false;
	sqlite3 *db = nullptr;
	if (sqlite3_open(HA_LOG_DB_PATH, &db) != SQLITE_OK)
		return false;
	sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
	sqlite3_stmt *st = nullptr;
	sqlite3_prepare_v2(db,
			   "INSERT INTO HALogMessage VALUES(?, '1', ?, 'admin', 'Volume 1 degraded', "
			   "datetime('2026-01-01', '+' || ? || ' seconds'), '', '', '');",
			   -1, &st, nullptr);
	for (int i = 0; i < rows; i++) {
		sqlite3_bind_text(st, 1, g_host_names[static_cast<size_t>(i % kHosts)].c_str(), -1, SQLITE_STATIC);
		sqlite3_bind_text(st, 2, i % 2 ? "2" : "1", -1, SQLITE_STATIC);
		sqlite3_bind_int(st, 3, i);
		sqlite3_step(st);
		sqlite3_reset(st);
	}
	sqlite3_finalize(st);
	const bool ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
	sqlite3_close(db);
	return ok;
}

// The database at its path holds rows records: each size is written once and kept beside it, so
// that the benchmarks that follow one another at different sizes only copy it into place.
bool hold_rows(int rows)
{
	static int held = 0;
	if (held == rows)
		return true;
	held = 0;
	const std::string kept = "/tmp/bench/ha_log." + std::to_string(rows) + ".sqlite";
	std::error_code ec;
	if (std::filesystem::exists(kept, ec)) {
		if (!std::filesystem::copy_file(kept, HA_LOG_DB_PATH, std::filesystem::copy_options::overwrite_existing, ec))
			return false;
	} else if (!write_rows(rows) || !std::filesystem::copy_file(HA_LOG_DB_PATH, kept, ec)) {
		return false;
	}
	held = rows;
	return true;
}

bool prepare()
{
	for (int i = 0; i < kHosts; i++)
		g_host_names.push_back("node" + std::to_string(i));
	for (auto &n : g_host_names)
		g_hosts.push_back(n.data());
	std::error_code ec;
	std::filesystem::create_directories("/tmp/bench", ec);
	return std::filesystem::is_directory("/tmp/bench", ec);
}

// The same SELECT straight through SQLite; the number of rows it gave.
int direct(const std::string &sql)
{
	sqlite3 *db = nullptr;
	sqlite3_open_v2(HA_LOG_DB_PATH, &db, SQLITE_OPEN_READWRITE, nullptr);
	sqlite3_busy_timeout(db, 5000);
	sqlite3_stmt *st = nullptr;
	sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
	int rows = 0;
	while (sqlite3_step(st) == SQLITE_ROW)
		benchmark::DoNotOptimize(sqlite3_column_text(st, 0)), rows++;
	sqlite3_finalize(st);
	sqlite3_close(db);
	return rows;
}

// Runs query() (timed) and the same SELECT straight through SQLite beside it (not timed) once per
// iteration; sets vs_sqlite and records the query's time per call under name at rows.
template <typename Query>
void against_sqlite(benchmark::State &state, const std::string &name, int rows, Query query, const std::string &sql)
{
	bool failed = false;
	const bench::PairedTimes t = bench::paired_times(
		state, [&] { failed |= !query(); },
		[&] { failed |= direct(sql) <= 0; });
	if (failed) {
		state.SkipWithError((name + " failed").c_str());
		return;
	}
	state.counters["vs_sqlite"] = t.ratio();
	state.SetItemsProcessed(state.iterations() * rows);
	bench::record_growth(name, rows, t.measured);
}

void BM_LogTotalCount(benchmark::State &state)
{
	const int rows = static_cast<int>(state.range(0));
	if (!hold_rows(rows)) {
		state.SkipWithError("no event database");
		return;
	}
	const HA_LOGMESSAGE_FILTER f = filter();
	against_sqlite(
		state, "BM_LogTotalCount", rows,
		[&] {
			int count = 0;
			return HAReadLogTotalCount(&f, &count) == 0 && count == rows;
		},
		"SELECT COUNT(*) FROM HALogMessage WHERE " + where() + ";");
}
// Each pair runs about 0.4 s at each size (the peer's time beside the measured 0.2 s), so that the
// nine keep the program's run near what the six unpaired ones at one size took.
BENCHMARK(BM_LogTotalCount)->Arg(25000)->Arg(50000)->Arg(100000)->MinTime(0.2)->Unit(benchmark::kMillisecond);

// The page at offset 0 (last:0) or the last page of the rows (last:1).
void BM_LogRead(benchmark::State &state)
{
	const bool last = state.range(0) != 0;
	const int rows = static_cast<int>(state.range(1));
	if (!hold_rows(rows)) {
		state.SkipWithError("no event database");
		return;
	}
	const HA_LOGMESSAGE_FILTER f = filter();
	const int offset = last ? rows - kPage : 0;
	against_sqlite(
		state, last ? "BM_LogRead last page" : "BM_LogRead first page", rows,
		[&] {
			HA_LOGMESSAGE *records = nullptr;
			int count = 0;
			const bool ok = HALogMessageRead(&f, &records, &count, offset, kPage) == 0 && count == kPage;
			std::free(records);
			return ok;
		},
		"SELECT * FROM HALogMessage WHERE " + where() + " ORDER BY Datetime DESC limit " +
			std::to_string(offset) + "," + std::to_string(kPage) + ";");
}
BENCHMARK(BM_LogRead)
	->ArgNames({"last", "rows"})
	->Args({0, 25000})
	->Args({0, 50000})
	->Args({0, 100000})
	->Args({1, 25000})
	->Args({1, 50000})
	->Args({1, 100000})
	->MinTime(0.2)
	->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
	return bench::main_in_sandbox(
		argc, argv,
		[](testkit::Sandbox &sb) {
			sb.dir("/usr/vexo/vexoha/var/lib/ha/sync");
			sb.dir("/tmp/ha");
		},
		prepare);
}
