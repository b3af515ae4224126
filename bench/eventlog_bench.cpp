// The cluster event log's count and page queries on 100,000 rows from 20 hosts, each beside the
// same SELECT run straight through SQLite on the same file (open, prepare, step, close, as the
// library does per call). The database lies at its fixed path, so the program runs itself again
// inside an appliance sandbox.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>
#include <string>
#include <vector>

#include "in_sandbox.hpp"
#include "vexohacore/ha_log.h"

namespace {

constexpr int kRows = 100000;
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

bool prepare()
{
	for (int i = 0; i < kHosts; i++)
		g_host_names.push_back("node" + std::to_string(i));
	for (auto &n : g_host_names)
		g_hosts.push_back(n.data());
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
	for (int i = 0; i < kRows; i++) {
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

void BM_LogTotalCount(benchmark::State &state)
{
	const HA_LOGMESSAGE_FILTER f = filter();
	for (auto _ : state) {
		int count = 0;
		if (HAReadLogTotalCount(&f, &count) != 0 || count != kRows)
			state.SkipWithError("count failed");
		benchmark::DoNotOptimize(count);
	}
}
BENCHMARK(BM_LogTotalCount)->Unit(benchmark::kMillisecond);

void BM_SqliteCount(benchmark::State &state)
{
	const std::string sql = "SELECT COUNT(*) FROM HALogMessage WHERE " + where() + ";";
	for (auto _ : state)
		benchmark::DoNotOptimize(direct(sql));
}
BENCHMARK(BM_SqliteCount)->Unit(benchmark::kMillisecond);

void BM_LogRead(benchmark::State &state)
{
	const HA_LOGMESSAGE_FILTER f = filter();
	const int offset = static_cast<int>(state.range(0));
	for (auto _ : state) {
		HA_LOGMESSAGE *rows = nullptr;
		int count = 0;
		if (HALogMessageRead(&f, &rows, &count, offset, kPage) != 0 || count != kPage)
			state.SkipWithError("read failed");
		std::free(rows);
	}
}
BENCHMARK(BM_LogRead)->Arg(0)->Arg(kRows - kPage)->Unit(benchmark::kMillisecond);

void BM_SqliteRead(benchmark::State &state)
{
	const std::string sql = "SELECT * FROM HALogMessage WHERE " + where() + " ORDER BY Datetime DESC limit " +
				std::to_string(state.range(0)) + "," + std::to_string(kPage) + ";";
	for (auto _ : state)
		benchmark::DoNotOptimize(direct(sql));
}
BENCHMARK(BM_SqliteRead)->Arg(0)->Arg(kRows - kPage)->Unit(benchmark::kMillisecond);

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
