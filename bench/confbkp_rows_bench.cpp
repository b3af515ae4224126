// Key/value rows into a fresh backup database, each way inside the context's one transaction:
// formatted commands through a command list and the bound statement helper, each beside plain
// prepared inserts of the same rows straight through SQLite into another fresh database in the
// same iteration, at 12,500, 25,000 and 50,000 rows. vs_plain_prepared gives each as a multiple
// of the plain inserts; the growth of each over the sizes is printed after the run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <sqlite3.h>
#include <string>

#include "growth.hpp"
#include "in_sandbox.hpp"
#include "testkit/tempdir.hpp"
#include "util/sqlite.hpp"
#include "vexobackup/confbkp_sql.h"

namespace {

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
	// Ends the context's transaction and closes it: whether the commit went through.
	bool close()
	{
		const bool ok = ctx && VEXOConfbkpClose(ctx) == 0;
		std::free(ctx);
		ctx = nullptr;
		return ok;
	}
	~Fresh() { close(); }
};

std::string key(int i)
{
	return "FTP_setting_" + std::to_string(i);
}

// The peer: the rows as plain prepared inserts in the context's transaction. Whether all went in.
bool plain_prepared(VEXO_CONFBKP *ctx, int rows)
{
	sqlite3_stmt *stmt = nullptr;
	bool ok = sqlite3_prepare_v2(ctx->pDb, "insert into confbkp_config_tb values(?,?)", -1, &stmt, nullptr) ==
		  SQLITE_OK;
	for (int i = 0; ok && i < rows; i++) {
		const std::string k = key(i);
		sqlite3_bind_text(stmt, 1, k.c_str(), -1, SQLITE_TRANSIENT);
		sqlite3_bind_int(stmt, 2, i);
		ok = sqlite3_step(stmt) == SQLITE_DONE;
		sqlite3_reset(stmt);
	}
	sqlite3_finalize(stmt);
	return ok;
}

// Runs insert(ctx, rows) into a fresh database (timed) and the plain inserts into another
// (paused) per iteration, each with the commit and close of its context; the databases are made
// and removed outside the clock. Sets the ratio and records the measured time per iteration
// under name.
template <typename Insert> void against_plain(benchmark::State &state, const char *name, Insert insert)
{
	const int rows = static_cast<int>(state.range(0));
	bool failed = false;
	double a = 0, b = 0;
	for (auto _ : state) {
		state.PauseTiming();
		{
			Fresh f;
			failed |= !f.ctx;
			state.ResumeTiming();
			if (f.ctx)
				a += bench::seconds_of([&] { failed |= !insert(f.ctx, rows) || !f.close(); });
			state.PauseTiming();
		}
		{
			Fresh f;
			failed |= !f.ctx;
			if (f.ctx)
				b += bench::seconds_of([&] { failed |= !plain_prepared(f.ctx, rows) || !f.close(); });
		}
		state.ResumeTiming();
	}
	if (failed) {
		state.SkipWithError("an insert failed");
		return;
	}
	state.counters["vs_plain_prepared"] = b > 0 ? a / b : 0;
	state.SetItemsProcessed(state.iterations() * rows);
	bench::record_growth(name, rows, a / static_cast<double>(state.iterations()));
}

void BM_CommandList(benchmark::State &state)
{
	against_plain(state, "BM_CommandList", [](VEXO_CONFBKP *ctx, int rows) {
		SQLCMD_LIST *list = SQLCmdListAlloc();
		for (int i = 0; i < rows; i++)
			SQLCmdListPush(list, "insert into %q values('%q','%d')", "confbkp_config_tb", key(i).c_str(), i);
		const bool ok = SQLCmdListExec(ctx, list) == 0;
		SQLCmdListFree(list);
		return ok;
	});
}
BENCHMARK(BM_CommandList)->ArgName("rows")->Arg(12500)->Arg(25000)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_BoundHelper(benchmark::State &state)
{
	against_plain(state, "BM_BoundHelper", [](VEXO_CONFBKP *ctx, int rows) {
		for (int i = 0; i < rows; i++)
			if (CONFBKP_SQL_RUN(ctx, "insert into confbkp_config_tb values(?,?)", key(i), i) != 0)
				return false;
		return true;
	});
}
BENCHMARK(BM_BoundHelper)->ArgName("rows")->Arg(12500)->Arg(25000)->Arg(50000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	bench::print_growth();
	return 0;
}
