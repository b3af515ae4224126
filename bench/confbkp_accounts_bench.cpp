// The accounts of a configuration backup, each beside the plain work it is made of, in the same
// run: the export of 1,250, 2,500 and 5,000 users and 500 groups (one of them with all the users
// as members), once over the account files as laid (its first lookup builds the account indexes)
// and once more over the built indexes, against prepared SQLite inserts of the same rows, and
// against those inserts with the system calls that each account's lookup must make, with the
// growth of both exports over the sizes; the import of 1,250, 2,500 and 5,000 users (a tenth of them clashing with local names)
// into a fresh root, its pauses skipped, against writing the same accounts straight through the
// account service in batches of 20 in the same iteration, its time the import's alone and its
// growth over the sizes. The counters give the ratios and the pauses the import asked for.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sqlite3.h>
#include <string>
#include <vector>

#include "confbkp_bench.hpp"
#include "growth.hpp"
#include "in_sandbox.hpp"
#include "testkit/accounts.hpp"
#include "testkit/kemu.hpp"
#include "testkit/tempdir.hpp"
#include "vexobackup/confbkp_account.h"
#include "vexobackup/confbkp_sql.h"

namespace {

using bench::close_backup;
using bench::fresh_backup;

constexpr int kGroups = 500;
const char kHash[] = "0123456789ABCDEF0123456789ABCDEF";

double seconds_since(std::chrono::steady_clock::time_point t0)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::string user_name(int i)
{
	return "user" + std::to_string(i);
}

// The account files of a root: the administrator, the users of [first, last) and extra lines.
void lay_root(int first, int last, const std::string &extraPasswd = "")
{
	testkit::Accounts files;
	files.user({.name = "admin", .uid = 1024, .hash = "$6$a$a", .lm = kHash, .nt = kHash});
	files.raw(testkit::AccountFile::Passwd, extraPasswd);
	std::string members;
	for (int i = first; i < last; i++) {
		const std::string n = user_name(i);
		files.user({.name = n, .uid = 2000u + i, .gecos = "d", .hash = "$6$s$" + n, .mail = n + "@example.com",
			    .lm = kHash, .nt = kHash});
		members += (members.empty() ? "" : ",") + n;
	}
	files.group("users", 100, members).group("administrators", 101, "admin");
	for (int g = 0; g < kGroups - 2; g++)
		files.group("g" + std::to_string(g), 200 + g, g == 0 ? members : "");
	files.all_local().lay();
	bench::drop_account_indexes();
}

// The system calls that the lookup of one local account must make whatever else it does, done
// plainly: the account lock taken shared (its folder checked, the lock file opened, locked and
// unlocked, closed), the four index files checked for health and the three account files they
// are built from checked for change. The lookup's opens of the index files and its reads are
// left out.
void user_lookup_calls()
{
	struct stat st {};
	::lstat("/tmp/lock", &st);
	const int fd = ::open("/tmp/lock/lock_pw", O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
	::flock(fd, LOCK_SH | LOCK_NB);
	for (const char *index : {"/tmp/.db.user.name.5010", "/tmp/.db.user.uid.5010", "/tmp/.db.user.misc.5010",
				  "/tmp/.db.user.shadow.5010"})
		::lstat(index, &st);
	for (const char *source : {"/etc/passwd", "/etc/vexouser.conf", "/etc/shadow"})
		::stat(source, &st);
	::flock(fd, LOCK_UN);
	::close(fd);
}

void BM_ExportAgainstPlainInserts(benchmark::State &state)
{
	const int users = static_cast<int>(state.range(0));
	double t_export = 0, t_users = 0, t_plain = 0, t_calls = 0, t_indexed = 0;
	lay_root(0, users);
	for (auto _ : state) {
		VEXO_CONFBKP *ctx = fresh_backup("/tmp/bench/export");
		const auto t0 = std::chrono::steady_clock::now();
		const bool exported = VEXOConfbkpUserExport(ctx) == 0;
		t_users += seconds_since(t0);
		if (!exported || VEXOConfbkpGroupExport(ctx) != 0) {
			state.SkipWithError("export failed");
			close_backup(ctx);
			return;
		}
		t_export += seconds_since(t0);
		close_backup(ctx);

		// Again, now that the first export's lookups have built the account indexes.
		ctx = fresh_backup("/tmp/bench/indexed");
		const auto t3 = std::chrono::steady_clock::now();
		if (VEXOConfbkpUserExport(ctx) != 0 || VEXOConfbkpGroupExport(ctx) != 0) {
			state.SkipWithError("the second export failed");
			close_backup(ctx);
			return;
		}
		t_indexed += seconds_since(t3);
		close_backup(ctx);

		ctx = fresh_backup("/tmp/bench/plain");
		const auto t1 = std::chrono::steady_clock::now();
		sqlite3_stmt *u = nullptr, *g = nullptr, *m = nullptr;
		sqlite3_prepare_v2(ctx->pDb, "insert into confbkp_user_tb values(?,?,?,?,?,?,?,?,?,?,?)", -1, &u, nullptr);
		sqlite3_prepare_v2(ctx->pDb, "insert into confbkp_group_tb values(?,?,?)", -1, &g, nullptr);
		sqlite3_prepare_v2(ctx->pDb, "insert into confbkp_group_member_list_tb values(?,?)", -1, &m, nullptr);
		for (int i = 0; i < users; i++) {
			const std::string n = user_name(i), mail = n + "@example.com", pw = "$6$s$" + n;
			sqlite3_bind_text(u, 1, n.c_str(), -1, SQLITE_TRANSIENT);
			sqlite3_bind_int64(u, 2, 2000 + i);
			sqlite3_bind_int64(u, 3, 100);
			sqlite3_bind_text(u, 4, "d", -1, SQLITE_STATIC);
			sqlite3_bind_text(u, 5, mail.c_str(), -1, SQLITE_TRANSIENT);
			sqlite3_bind_text(u, 6, pw.c_str(), -1, SQLITE_TRANSIENT);
			sqlite3_bind_text(u, 7, kHash, -1, SQLITE_STATIC);
			sqlite3_bind_text(u, 8, kHash, -1, SQLITE_STATIC);
			sqlite3_bind_int64(u, 9, 0);
			sqlite3_bind_int64(u, 10, 4294967295LL);
			sqlite3_bind_int64(u, 11, 1);
			sqlite3_step(u);
			sqlite3_reset(u);
		}
		for (int i = 0; i < kGroups; i++) {
			const std::string n = "g" + std::to_string(i);
			sqlite3_bind_text(g, 1, n.c_str(), -1, SQLITE_TRANSIENT);
			sqlite3_bind_int64(g, 2, 200 + i);
			sqlite3_bind_text(g, 3, "", -1, SQLITE_STATIC);
			sqlite3_step(g);
			sqlite3_reset(g);
		}
		for (int k = 0; k < 2; k++) // "users" and one other group hold every account
			for (int i = 0; i < users; i++) {
				const std::string n = user_name(i);
				sqlite3_bind_text(m, 1, k ? "g0" : "users", -1, SQLITE_STATIC);
				sqlite3_bind_text(m, 2, n.c_str(), -1, SQLITE_TRANSIENT);
				sqlite3_step(m);
				sqlite3_reset(m);
			}
		for (sqlite3_stmt *s : {u, g, m})
			sqlite3_finalize(s);
		t_plain += seconds_since(t1);
		close_backup(ctx);

		const auto t2 = std::chrono::steady_clock::now();
		for (int i = 0; i < users; i++)
			user_lookup_calls();
		t_calls += seconds_since(t2);
	}
	state.counters["export_vs_plain"] = t_plain > 0 ? t_export / t_plain : 0;
	state.counters["indexed_vs_plain"] = t_plain > 0 ? t_indexed / t_plain : 0;
	state.counters["vs_plain_and_calls"] = t_plain + t_calls > 0 ? t_export / (t_plain + t_calls) : 0;
	// The system calls alone, a user's time in microseconds.
	state.counters["calls_us_per_user"] = 1e6 * t_calls / static_cast<double>(state.iterations()) / users;
	// The accounts' part of the export, a user's time in microseconds.
	state.counters["us_per_user"] = 1e6 * t_users / static_cast<double>(state.iterations()) / users;
	bench::record_growth("export", users, t_export / static_cast<double>(state.iterations()));
	bench::record_growth("export over built indexes", users, t_indexed / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ExportAgainstPlainInserts)->Apply(bench::user_sizes);

void BM_ImportAgainstBatchedWrites(benchmark::State &state)
{
	const int users = static_cast<int>(state.range(0));
	double t_import = 0, t_plain = 0;
	int pauses = 0;
	for (auto _ : state) {
		// The backup: the export of a root with every user.
		lay_root(0, users);
		VEXO_CONFBKP *ctx = fresh_backup("/tmp/bench/import");
		VEXOConfbkpUserExport(ctx);
		// The fresh root: a tenth as many local accounts carrying backed-up names under other uids.
		std::string clashing;
		for (int i = 0; i < users / 10; i++)
			clashing += "USER" + std::to_string(i * 10) + ":x:" + std::to_string(9000 + i) +
				    ":100::/var/services/homes/x:/bin/sh\n";
		lay_root(0, 0, clashing);
		testkit::write_file("/var/lib/vexoos/accounts", "max_users=100000\n");
		testkit::kemu_configure("sleep virtual\ntrace sleep\n");
		std::filesystem::remove("/.testkit/kemu.trace");
		ctx->isOverwrite = 1;
		const auto t0 = std::chrono::steady_clock::now();
		if (VEXOConfbkpUserImport(ctx) != 0) {
			state.SkipWithError("import failed");
			close_backup(ctx);
			return;
		}
		const double elapsed = seconds_since(t0);
		close_backup(ctx);
		const std::string trace = testkit::exists("/.testkit/kemu.trace") ? testkit::read_file("/.testkit/kemu.trace") : "";
		pauses = 0;
		for (std::size_t at = trace.find("usleep"); at != std::string::npos; at = trace.find("usleep", at + 1))
			pauses++;
		const double import = elapsed - 1.5 * pauses; // the skipped pauses still move the clock on
		state.SetIterationTime(import);
		t_import += import;

		lay_root(0, 0);
		std::vector<VEXOUSER *> accounts;
		for (int i = 0; i < users; i++) {
			VEXOUSER *u = nullptr;
			VEXOUserAlloc(&u, user_name(i).c_str(), "", 2000 + i, 100, "d", "", "", -1, 0, "m");
			accounts.push_back(u);
		}
		std::vector<const char *> olds(accounts.size(), nullptr);
		const auto t1 = std::chrono::steady_clock::now();
		for (int at = 0; at < users; at += 20)
			VEXOUserSet(olds.data() + at, accounts.data() + at, std::min(20, users - at), nullptr);
		t_plain += seconds_since(t1);
		for (VEXOUSER *u : accounts)
			VEXOUserFree(u);
		testkit::kemu_configure("");
	}
	state.counters["import_vs_batched"] = t_plain > 0 ? t_import / t_plain : 0;
	state.counters["pauses"] = pauses;
	bench::record_growth("import", users, t_import / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ImportAgainstBatchedWrites)
	->Apply(bench::user_sizes)
	->UseManualTime();

} // namespace

int main(int argc, char **argv)
{
	return bench::confbkp_main(argc, argv);
}
