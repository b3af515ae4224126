// A whole configuration export whose one service writes 250, 500 and 1,000 JSON rows of 80 KB,
// against the two parts it is made of, in the same iteration: the same rows as plain prepared
// SQLite inserts into a fresh backup database, and tar -czf of that database's folder. The
// counters give the export's time as a multiple of each part's and of both, and the archive's
// size; the export's growth over the sizes is printed after the run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>

#include "export_int.hpp"
#include "growth.hpp"
#include "in_sandbox.hpp"
#include "testkit/run.hpp"
#include "testkit/tempdir.hpp"
#include "util/sqlite.hpp"
#include "vexobackup/confbkp_sql.h"

namespace {

constexpr size_t kRowBytes = 80 * 1024;

const std::string &row_json(int i)
{
	static std::string text;
	text = "{\"rows\":[";
	for (int j = 0; text.size() < kRowBytes - 64; j++)
		text += (j ? "," : "") + std::string("{\"name\":\"user") + std::to_string(i) + "_" + std::to_string(j) +
			"\",\"uid\":" + std::to_string(1000 + j) + ",\"mail\":\"u" + std::to_string(j * 7919 % 100003) +
			"@example.com\"}";
	text += "]}";
	return text;
}

// The rows that the service writes in this run's export.
int g_rows = 0;

int json_rows(VEXO_CONFBKP *ctx)
{
	for (int i = 0; i < g_rows; i++)
		if (CONFBKP_SQL_RUN(ctx, "insert into confbkp_config_tb values(?,?)", "row_" + std::to_string(i),
				    row_json(i)) != 0)
			return -1;
	return 0;
}

const CONFBKP_ROUTINE kTable[] = {
	{"rows", "bench:rows", json_rows, nullptr, 0},
	{nullptr, nullptr, nullptr, nullptr, 0},
};

double seconds_since(std::chrono::steady_clock::time_point t0)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The same rows as plain prepared inserts in one transaction into a fresh backup database in a
// folder of its own (made before the clock runs); whether every insert went in.
bool plain_inserts(const std::string &db, int rows)
{
	sqlite3 *h = nullptr;
	bool ok = sqlite3_open(db.c_str(), &h) == SQLITE_OK &&
		  sqlite3_exec(h, "PRAGMA synchronous=OFF; BEGIN;", nullptr, nullptr, nullptr) == SQLITE_OK;
	sqlite3_stmt *stmt = nullptr;
	ok = ok && sqlite3_prepare_v2(h, "insert into confbkp_config_tb values(?,?)", -1, &stmt, nullptr) == SQLITE_OK;
	for (int i = 0; ok && i < rows; i++) {
		const std::string k = "row_" + std::to_string(i);
		sqlite3_bind_text(stmt, 1, k.c_str(), -1, SQLITE_TRANSIENT);
		sqlite3_bind_text(stmt, 2, row_json(i).c_str(), -1, SQLITE_TRANSIENT);
		ok = sqlite3_step(stmt) == SQLITE_DONE;
		sqlite3_reset(stmt);
	}
	sqlite3_finalize(stmt);
	ok = ok && sqlite3_exec(h, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
	sqlite3_close(h);
	return ok;
}

void BM_ExportAgainstItsParts(benchmark::State &state)
{
	g_rows = static_cast<int>(state.range(0));
	double t_export = 0, t_sqlite = 0, t_tar = 0;
	off_t archive = 0;
	for (auto _ : state) {
		const auto t0 = std::chrono::steady_clock::now();
		const int exported = vexo::confbkp::export_with(kTable, "/tmp/bench/out.qcf");
		t_export += seconds_since(t0);
		state.PauseTiming();
		if (exported != 0) {
			state.SkipWithError("export failed");
			return;
		}
		struct stat st {};
		::stat("/tmp/bench/out.qcf", &st);
		archive = st.st_size;

		std::filesystem::remove_all("/tmp/bench/plain");
		const std::string db = "/tmp/bench/plain/ConfigBkp/_Vexo_ConfBkp.db";
		std::filesystem::create_directories("/tmp/bench/plain");
		DbCreate(db.c_str());
		const auto t1 = std::chrono::steady_clock::now();
		const bool inserted = plain_inserts(db, g_rows);
		t_sqlite += seconds_since(t1);

		const auto t2 = std::chrono::steady_clock::now();
		const int tar = testkit::run_program(
					{"/bin/tar", "-C", "/tmp/bench/plain", "-czf", "/tmp/bench/plain.tgz", "ConfigBkp"})
					.status;
		t_tar += seconds_since(t2);
		if (!inserted || tar != 0) {
			state.SkipWithError("the plain inserts or tar failed");
			return;
		}
		state.ResumeTiming();
	}
	state.counters["export_vs_sqlite"] = t_sqlite > 0 ? t_export / t_sqlite : 0;
	state.counters["export_vs_tar"] = t_tar > 0 ? t_export / t_tar : 0;
	state.counters["export_vs_both"] = t_sqlite + t_tar > 0 ? t_export / (t_sqlite + t_tar) : 0;
	state.counters["archive_bytes"] = static_cast<double>(archive);
	bench::record_growth("BM_ExportAgainstItsParts", g_rows, t_export / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ExportAgainstItsParts)
	->ArgName("rows")
	->Arg(250)
	->Arg(500)
	->Arg(1000)
	->Unit(benchmark::kMillisecond)
	->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
	return bench::main_in_sandbox(
		argc, argv, [](testkit::Sandbox &) {},
		[] {
			std::filesystem::create_directories("/etc.defaults");
			std::filesystem::create_directories("/tmp/bench");
			testkit::write_file("/etc.defaults/VERSION",
					    "majorversion=\"4\"\nminorversion=\"3\"\nbuildnumber=\"1\"\n");
			testkit::write_file("/etc/vexoinfo.conf", "unique=\"bench\"\n");
			return true;
		});
}
