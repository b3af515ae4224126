// 50,000 key/value rows into a fresh backup database, each way inside the context's one
// transaction: formatted commands through a command list, the bound statement helper, and
// plain prepared inserts straight through SQLite. Ratios to the plain inserts are printed at
// the end of the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sqlite3.h>
#include <string>
#include <unistd.h>

#include "testkit/tempdir.hpp"
#include "util/sqlite.hpp"
#include "vexobackup/confbkp_sql.h"

namespace {

constexpr int kRows = 50000;

// A fresh database in a scratch folder, open as a context.
struct Fresh {
	testkit::TempDir dir;
	std::string db = dir / "ConfigBkp/_Vexo_ConfBkp.db";
	VEXO_CONFBKP *ctx = nullptr;
	Fresh()
	{
		if (DbCreate(db.c_str()) == 0)
			ctx = VEXOConfbkpOpen((dir / "ConfigBkp").c_str(), db.c_str());
	}
	~Fresh()
	{
		if (ctx) {
			VEXOConfbkpClose(ctx);
			std::free(ctx);
		}
	}
};

std::string key(int i)
{
	return "FTP_setting_" + std::to_string(i);
}

void BM_CommandList(benchmark::State &state)
{
	for (auto _ : state) {
		state.PauseTiming();
		Fresh f;
		state.ResumeTiming();
		SQLCMD_LIST *list = SQLCmdListAlloc();
		for (int i = 0; i < kRows; i++)
			SQLCmdListPush(list, "insert into %q values('%q','%d')", "confbkp_config_tb", key(i).c_str(), i);
		if (SQLCmdListExec(f.ctx, list) != 0)
			state.SkipWithError("command list failed");
		SQLCmdListFree(list);
	}
}
BENCHMARK(BM_CommandList)->Unit(benchmark::kMillisecond);

void BM_BoundHelper(benchmark::State &state)
{
	for (auto _ : state) {
		state.PauseTiming();
		Fresh f;
		state.ResumeTiming();
		for (int i = 0; i < kRows; i++)
			if (CONFBKP_SQL_RUN(f.ctx, "insert into confbkp_config_tb values(?,?)", key(i), i) != 0) {
				state.SkipWithError("bound insert failed");
				break;
			}
	}
}
BENCHMARK(BM_BoundHelper)->Unit(benchmark::kMillisecond);

void BM_PlainPrepared(benchmark::State &state)
{
	for (auto _ : state) {
		state.PauseTiming();
		Fresh f;
		state.ResumeTiming();
		sqlite3_stmt *stmt = nullptr;
		sqlite3_prepare_v2(f.ctx->pDb, "insert into confbkp_config_tb values(?,?)", -1, &stmt, nullptr);
		for (int i = 0; i < kRows; i++) {
			const std::string k = key(i);
			sqlite3_bind_text(stmt, 1, k.c_str(), -1, SQLITE_TRANSIENT);
			sqlite3_bind_int(stmt, 2, i);
			if (sqlite3_step(stmt) != SQLITE_DONE) {
				state.SkipWithError("plain insert failed");
				break;
			}
			sqlite3_reset(stmt);
		}
		sqlite3_finalize(stmt);
	}
}
BENCHMARK(BM_PlainPrepared)->Unit(benchmark::kMillisecond);

// The console report, then each benchmark's time per run against the plain inserts'.
class RatioReporter : public benchmark::ConsoleReporter {
public:
	void ReportRuns(const std::vector<Run> &runs) override
	{
		ConsoleReporter::ReportRuns(runs);
		for (const Run &r : runs)
			if (r.iterations > 0 && r.run_type == Run::RT_Iteration)
				per_run_[r.benchmark_name()] = r.real_accumulated_time / static_cast<double>(r.iterations);
	}
	void Finalize() override
	{
		ConsoleReporter::Finalize();
		const auto plain = per_run_.find("BM_PlainPrepared");
		if (plain == per_run_.end() || plain->second <= 0)
			return;
		for (const auto &[name, t] : per_run_)
			std::printf("%-20s %.2fx the plain prepared inserts\n", name.c_str(), t / plain->second);
	}

private:
	std::map<std::string, double> per_run_;
};

} // namespace

int main(int argc, char **argv)
{
	benchmark::Initialize(&argc, argv);
	RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	benchmark::Shutdown();
	return 0;
}
