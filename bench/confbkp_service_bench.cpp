// The account settings of a configuration backup at 1,250, 2,500 and 5,000 users, each user with
// four bandwidth rules and three application rules, beside the plain work they are made of, in
// the same iteration: the bandwidth and application privilege exports against prepared SQLite
// inserts of the same rows; their imports into a system with the same accounts and no rules
// against writing the same rules straight through the bandwidth and application privilege
// stand-ins. The counters give each as a multiple of its plain work; a benchmark's time is that
// of its two rows alone, and their growth over the sizes is printed after the run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sqlite3.h>
#include <string>
#include <vector>

#include "confbkp_bench.hpp"
#include "growth.hpp"
#include "in_sandbox.hpp"
#include "testkit/accounts.hpp"
#include "testkit/tempdir.hpp"
#include "vexobackup/confbkp.h"
#include "vexobackup/confbkp_service.h"
#include "vexobackup/confbkp_sql.h"
#include "vexocore/szhash.h"
#include "vexoos/apppriv.h"
#include "vexoos/bandwidth.h"

namespace {

using bench::close_backup;
using bench::fresh_backup;

constexpr int kProtocols[] = {VEXO_BANDWIDTH_FOLIARIUM, VEXO_BANDWIDTH_WEBDAV, VEXO_BANDWIDTH_FTP,
			      VEXO_BANDWIDTH_RSYNC};
struct AppRule {
	const char *app, *allow, *deny;
};
constexpr AppRule kApps[] = {{"VEXO.Audio", "0.0.0.0", ""},
			     {"VEXO.Download", "10.0.0.1,10.0.0.2", ""},
			     {"VEXO.Lumarium", "", "0.0.0.0"}};
const char kPlan[] = "AAAAAABBBBBBBBBBBBAAAAAA";
constexpr char kBandwidthRules[] = "/var/lib/vexoos/bandwidth_rules";
constexpr char kAppRules[] = "/var/lib/vexoos/app_privilege";

double seconds_since(std::chrono::steady_clock::time_point t0)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::string user_name(int i)
{
	return "user" + std::to_string(i);
}

uint32_t uid_of(int i)
{
	return static_cast<uint32_t>(2000 + i);
}

// The rates of a user's rule of a protocol.
uint64_t rate(int i, int protocol)
{
	return static_cast<uint64_t>(i) * 16 + static_cast<uint64_t>(protocol);
}

// An appliance with the administrator and users [0, users), all in "users".
void lay_accounts(int users)
{
	testkit::Accounts files;
	files.passwd("admin", 1024, 100, "", "/var/services/homes/admin");
	std::string members;
	for (int i = 0; i < users; i++) {
		const std::string n = user_name(i);
		files.passwd(n, uid_of(i), 100, "d", "/var/services/homes/" + n);
		members += (members.empty() ? "" : ",") + n;
	}
	files.group("users", 100, members).group("administrators", 101, "admin").all_local().lay();
	bench::drop_account_indexes();
}

// The stand-ins' rule tables of that appliance, as they would stand after the rules were set.
void lay_rules(int users)
{
	std::string bandwidth, apps;
	for (int i = 0; i < users; i++) {
		const std::string uid = std::to_string(uid_of(i));
		for (int p : kProtocols) {
			const std::string r = std::to_string(rate(i, p));
			bandwidth += "1\t" + uid + "\t" + std::to_string(p) + "\t1\t" + r + "\t" + r + "\t" + r + "\t" + r +
				     "\t" + kPlan + "\n";
		}
		for (const AppRule &a : kApps)
			apps += "0\t" + uid + "\t" + a.app + "\t" + a.allow + "\t" + a.deny + "\n";
	}
	testkit::write_file(kBandwidthRules, bandwidth);
	testkit::write_file(kAppRules, apps);
}

void clear_rules()
{
	std::filesystem::remove(kBandwidthRules);
	std::filesystem::remove(kAppRules);
	std::filesystem::remove("/var/lib/vexoos/journal");
}

// The same rows as the two exports write, through prepared inserts in the context's
// transaction; the seconds of the bandwidth rows and of the privilege rows.
void plain_inserts(VEXO_CONFBKP *ctx, int users, double *bandwidth, double *apps)
{
	sqlite3_stmt *b = nullptr, *a = nullptr, *d = nullptr;
	sqlite3_prepare_v2(ctx->pDb, "insert into confbkp_user_bandwidth_table values(?,?,?,?,?,?,?,?)", -1, &b,
			   nullptr);
	sqlite3_prepare_v2(ctx->pDb, "insert into confbkp_app_advanced_privilege_tb values(?,?,?,?,?)", -1, &a, nullptr);
	sqlite3_prepare_v2(ctx->pDb, "insert into confbkp_app_privilege_tb values(?,?)", -1, &d, nullptr);
	const auto t0 = std::chrono::steady_clock::now();
	for (int i = 0; i < users; i++) {
		const std::string n = user_name(i);
		for (int p : kProtocols) {
			const auto r = static_cast<sqlite3_int64>(rate(i, p));
			sqlite3_bind_text(b, 1, n.c_str(), -1, SQLITE_TRANSIENT);
			sqlite3_bind_int64(b, 2, p);
			sqlite3_bind_int64(b, 3, 1);
			for (int c = 4; c <= 7; c++)
				sqlite3_bind_int64(b, c, r);
			sqlite3_bind_text(b, 8, kPlan, -1, SQLITE_STATIC);
			sqlite3_step(b);
			sqlite3_reset(b);
		}
	}
	*bandwidth = seconds_since(t0);
	const auto t1 = std::chrono::steady_clock::now();
	for (int i = 0; i < users; i++) {
		for (const AppRule &r : kApps) {
			sqlite3_bind_int64(a, 1, RULE_TYPE_USER);
			sqlite3_bind_int64(a, 2, uid_of(i));
			sqlite3_bind_text(a, 3, r.app, -1, SQLITE_STATIC);
			sqlite3_bind_text(a, 4, r.allow, -1, SQLITE_STATIC);
			sqlite3_bind_text(a, 5, r.deny, -1, SQLITE_STATIC);
			sqlite3_step(a);
			sqlite3_reset(a);
		}
	}
	for (int i = 0; i < users; i++) { // no user has an own application list
		const std::string n = user_name(i);
		sqlite3_bind_text(d, 1, n.c_str(), -1, SQLITE_TRANSIENT);
		sqlite3_bind_text(d, 2, "default", -1, SQLITE_STATIC);
		sqlite3_step(d);
		sqlite3_reset(d);
	}
	*apps = seconds_since(t1);
	for (sqlite3_stmt *s : {b, a, d})
		sqlite3_finalize(s);
}

// The seconds of the two rows and of their plain work, summed over the iterations.
struct Times {
	double bandwidth = 0, apps = 0, plain_bandwidth = 0, plain_apps = 0;
};

// The counters: each row and both together as a multiple of their plain work, and the
// milliseconds of both rows in one iteration; the growth of both rows under name.
void report(benchmark::State &state, const Times &t, const std::string &what, const char *name)
{
	const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
	state.counters["bandwidth_vs_plain"] = ratio(t.bandwidth, t.plain_bandwidth);
	state.counters["app_privilege_vs_plain"] = ratio(t.apps, t.plain_apps);
	state.counters[what + "_vs_plain"] = ratio(t.bandwidth + t.apps, t.plain_bandwidth + t.plain_apps);
	state.counters[what + "_ms"] = (t.bandwidth + t.apps) * 1000 / static_cast<double>(state.iterations());
	bench::record_growth(name, static_cast<int>(state.range(0)),
			     (t.bandwidth + t.apps) / static_cast<double>(state.iterations()));
}

// The backup of an appliance with every rule: the two exports into a fresh backup folder,
// timed into t when given; null when they fail.
VEXO_CONFBKP *exported(const char *dir, int users, Times *t)
{
	clear_rules();
	lay_rules(users);
	VEXO_CONFBKP *ctx = fresh_backup(dir);
	const auto t0 = std::chrono::steady_clock::now();
	const int bw = VEXOConfbkpBandwidthExport(ctx);
	const double t_bw = seconds_since(t0);
	const auto t1 = std::chrono::steady_clock::now();
	const int app = VEXO::Backup::VEXOConfbkpAppPrivilegeExport(ctx);
	if (t) {
		t->bandwidth += t_bw;
		t->apps += seconds_since(t1);
	}
	if (bw != 0 || app != 0) {
		close_backup(ctx);
		return nullptr;
	}
	return ctx;
}

void BM_ExportAgainstPlainInserts(benchmark::State &state)
{
	const int users = static_cast<int>(state.range(0));
	Times t;
	lay_accounts(users);
	for (auto _ : state) {
		const double before = t.bandwidth + t.apps;
		VEXO_CONFBKP *ctx = exported("/tmp/bench/export", users, &t);
		state.SetIterationTime(t.bandwidth + t.apps - before);
		if (!ctx) {
			state.SkipWithError("export failed");
			return;
		}
		close_backup(ctx);
		ctx = fresh_backup("/tmp/bench/plain");
		double b = 0, a = 0;
		plain_inserts(ctx, users, &b, &a);
		t.plain_bandwidth += b;
		t.plain_apps += a;
		close_backup(ctx);
	}
	report(state, t, "export", "BM_ExportAgainstPlainInserts");
}
BENCHMARK(BM_ExportAgainstPlainInserts)
	->ArgName("users")
	->Apply(bench::user_sizes)
	->UseManualTime();

// The restore of those users as the account restore leaves the context: every backed-up user
// restored under its own name and uid, only "user" selected.
void restoring(VEXO_CONFBKP *ctx, int users)
{
	ctx->pUserNames = VLIBCSzListAlloc(512);
	ctx->pUserIds = static_cast<int *>(std::calloc(static_cast<std::size_t>(users) + 1, sizeof(int)));
	for (int i = 0; i < users; i++) {
		ctx->pUserIds[ctx->userCount++] = static_cast<int>(uid_of(i));
		VLIBCSzListPush(&ctx->pUserNames, user_name(i).c_str());
	}
	ctx->pUserRename = VLIBCSzHashAlloc(512);
	ctx->pServices = VLIBCSzListAlloc(64);
	VLIBCSzListPush(&ctx->pServices, "user");
	VLIBCSzListSortItems(ctx->pServices, 0);
}

// The same rules written straight through the stand-ins: four rule records and one list of
// three application rules per user; the seconds of each.
void plain_sets(int users, double *bandwidth, double *apps)
{
	std::vector<VEXOBANDWIDTHCONF> records;
	for (int i = 0; i < users; i++)
		for (int p : kProtocols) {
			VEXOBANDWIDTHCONF c{};
			c.id = uid_of(i);
			c.kind = VEXO_BANDWIDTH_USER;
			c.protocol = p;
			c.state = 1;
			c.uploadRate = c.downloadRate = c.uploadRate2 = c.downloadRate2 = rate(i, p);
			std::strcpy(c.schedulePlan, kPlan);
			records.push_back(c);
		}
	std::vector<VLIBCDLIST *> lists;
	for (int i = 0; i < users; i++) {
		VLIBCDLIST *list = VLIBAppPrivDListAlloc();
		for (const AppRule &a : kApps) {
			VLIBAPPPRIV_RULE *r = VLIBAppPrivRuleAlloc();
			r->type = RULE_TYPE_USER;
			r->id = uid_of(i);
			r->szApp = ::strdup(a.app);
			for (const char *text : {a.allow, a.deny}) {
				std::string s = text;
				for (std::size_t at = 0; !s.empty() && at != std::string::npos;) {
					const std::size_t end = s.find(',', at);
					VLIBCSzListPush(text == a.allow ? &r->pAllow : &r->pDeny,
							s.substr(at, end == std::string::npos ? end : end - at).c_str());
					at = end == std::string::npos ? end : end + 1;
				}
			}
			VLIBCDListAppend(list, r);
			VLIBAppPrivRuleFree(r);
		}
		lists.push_back(list);
	}
	const auto t0 = std::chrono::steady_clock::now();
	for (const VEXOBANDWIDTHCONF &c : records)
		VEXOBandwidthConfSetByID(&c);
	*bandwidth = seconds_since(t0);
	const auto t1 = std::chrono::steady_clock::now();
	for (VLIBCDLIST *list : lists)
		VLIBAppPrivRuleSet(list);
	*apps = seconds_since(t1);
	for (VLIBCDLIST *list : lists)
		VLIBCDListFree(list);
}

void BM_ImportAgainstStandIns(benchmark::State &state)
{
	const int users = static_cast<int>(state.range(0));
	Times t;
	lay_accounts(users);
	for (auto _ : state) {
		VEXO_CONFBKP *ctx = exported("/tmp/bench/import", users, nullptr);
		if (!ctx) {
			state.SkipWithError("export failed");
			return;
		}
		restoring(ctx, users);
		clear_rules();
		const double before = t.bandwidth + t.apps;
		const auto t0 = std::chrono::steady_clock::now();
		const int bw = VEXOConfbkpBandwidthImport(ctx);
		t.bandwidth += seconds_since(t0);
		const auto t1 = std::chrono::steady_clock::now();
		const int app = VEXO::Backup::VEXOConfbkpAppPrivilegeImport(ctx);
		t.apps += seconds_since(t1);
		state.SetIterationTime(t.bandwidth + t.apps - before);
		close_backup(ctx);
		VEXOBANDWIDTHCONF check{};
		VEXOBandwidthConfGetByID(VEXO_BANDWIDTH_USER, uid_of(users - 1), VEXO_BANDWIDTH_RSYNC, &check);
		if (bw != 0 || app != 0 || check.uploadRate != rate(users - 1, VEXO_BANDWIDTH_RSYNC)) {
			state.SkipWithError("import failed");
			return;
		}
		clear_rules();
		double b = 0, a = 0;
		plain_sets(users, &b, &a);
		t.plain_bandwidth += b;
		t.plain_apps += a;
	}
	report(state, t, "import", "BM_ImportAgainstStandIns");
}
BENCHMARK(BM_ImportAgainstStandIns)
	->ArgName("users")
	->Apply(bench::user_sizes)
	->UseManualTime();

} // namespace

int main(int argc, char **argv)
{
	return bench::confbkp_main(argc, argv);
}
