// The whole configuration archive, each side beside the plain work it is made of, in the same
// run, at 1,250, 2,500 and 5,000 users with a share for every ten (each with a list of 20 names
// and one NFS rule): the export against prepared SQLite inserts of the same rows and tar -czf of
// their folder; then the restore of that size's archive into a fresh root, its pauses skipped,
// against creating the same accounts and shares straight through the platform's functions. The
// counters give both ratios and the smb.conf regenerations per restored share; the growth of
// each side over the sizes is printed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <filesystem>
#include <sqlite3.h>
#include <string>
#include <sys/mount.h>
#include <vector>

#include "confbkp_bench.hpp"
#include "growth.hpp"
#include "in_sandbox.hpp"
#include "testkit/accounts.hpp"
#include "testkit/kemu.hpp"
#include "testkit/run.hpp"
#include "testkit/tempdir.hpp"
#include "vexobackup/confbkp_export.h"
#include "vexobackup/confbkp_import.h"
#include "vexobackup/confbkp_sql.h"
#include "vexobackup/restore_status.hpp"
#include "vexoos/account.h"
#include "vexoos/nfs.h"
#include "vexoos/share.h"

namespace {

namespace fs = std::filesystem;

// A share lists 20 names and there is one share for ten users, so the lists hold twice as many
// names as there are users and each user appears in two of them.
constexpr int kListed = 20;
// The appliance of a benchmark's size: its users, and a share for every ten of them (shares()).
int g_users = 5000;

// Has to run before anything else in a benchmark: lay_root(), shares(), share_list() and the
// archive's name all depend on g_users, which otherwise keeps the size of the benchmark run
// before.
void size_for(const benchmark::State &state)
{
	g_users = static_cast<int>(state.range(0));
}

int shares()
{
	return g_users / 10;
}

// The name carries the size because the export benchmark leaves its archive here for the import
// benchmark of the same size to restore.
std::string archive_of(int users)
{
	return "/tmp/bench/a" + std::to_string(users) + ".qcf";
}

const char kHash[] = "0123456789ABCDEF0123456789ABCDEF";

double now()
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The seconds of the pauses a trace of the kernel emulation holds, and their number: the
// emulation skips them but moves the clock on by as much.
double paused(const std::string &trace, int *count)
{
	double total = 0;
	*count = 0;
	std::size_t at = 0;
	while (at < trace.size()) {
		std::size_t end = trace.find('\n', at);
		// A last line without a newline runs to the end of the text; at then lands past the size
		// and the loop ends.
		end = end == std::string::npos ? trace.size() : end;
		const std::string line = trace.substr(at, end - at);
		at = end + 1;
		// The trace also holds the renames asked for by the import benchmark, and these are passed
		// over here.
		if (line.rfind("sleep ", 0) != 0)
			continue;
		(*count)++;
		const std::string rest = line.substr(6);
		// The units differ by call: usleep is given in microseconds, so "sleep usleep 1500000"
		// adds 1.5, while the other forms are added as seconds. For clock_nanosleep the number is
		// the last word of the line. std::stod throws where no number stands, so an unexpected
		// form stops the run instead of counting as zero.
		if (rest.rfind("usleep ", 0) == 0)
			total += std::stod(rest.substr(7)) / 1e6;
		else if (rest.rfind("nanosleep ", 0) == 0)
			total += std::stod(rest.substr(10));
		else if (rest.rfind("clock_nanosleep ", 0) == 0)
			total += std::stod(rest.substr(rest.rfind(' ') + 1));
		else
			total += std::stod(rest);
	}
	return total;
}

std::string user_name(int i)
{
	return "user" + std::to_string(i);
}
std::string share_name(int i)
{
	return "share" + std::to_string(i);
}
std::string share_list(int i)
{
	std::string out;
	for (int k = 0; k < kListed; k++) {
		if (k)
			out += ',';
		// Consecutive shares take consecutive runs of 20 users, wrapping at the end. With 1,250
		// users share 62 starts at 62 * 20 = 1240, lists user1240 to user1249 and goes on with
		// user0 to user9.
		out += user_name((i * kListed + k) % g_users);
	}
	return out;
}

// A fresh root: the administrator (and the users when withUsers), an empty volume, share
// database, exports and smb.conf (its global section as a workgroup member).
void lay_root(bool withUsers)
{
	testkit::Accounts files;
	files.user({.name = "admin", .uid = 1024, .hash = "$6$a$a", .lm = kHash, .nt = kHash});
	std::string members = "admin";
	for (int i = 0; withUsers && i < g_users; i++) {
		const std::string n = user_name(i);
		files.user({.name = n, .uid = 2000u + i, .gecos = "d", .hash = "$6$s$" + n, .lm = kHash, .nt = kHash});
		members += "," + n;
	}
	files.group("users", 100, members).group("administrators", 101, "admin").all_local().lay();
	// Dropped after the new files are laid, so that no index built from the previous root's
	// accounts answers for this one.
	bench::drop_account_indexes();
	::umount("/volume1");
	::mount("tmpfs", "/volume1", "tmpfs", 0, "size=64m");
	// A missing file is no error to fs::remove, so the first root of a run needs no special case.
	fs::remove("/usr/vexo/etc/vexoshare.db");
	fs::remove("/etc/exports");
	testkit::write_file("/usr/vexo/etc/smb.conf", "[global]\n\tworkgroup = WORKGROUP\n\tsecurity = user\n");
}

// The record borrows the characters of name, path and list, so the caller's strings must outlive
// it and stay unchanged while it is used; a temporary passed here would leave it dangling. The
// casts are there because the fields are not const.
VEXOSHARE share_record(const std::string &name, const std::string &path, const std::string &list)
{
	static char empty[] = "";
	VEXOSHARE s{};
	s.name = const_cast<char *>(name.c_str());
	s.path = const_cast<char *>(path.c_str());
	s.comment = s.rwList = s.denyList = empty;
	s.roList = const_cast<char *>(list.c_str());
	s.version = 2;
	s.browseable = 1;
	s.keyLength = 32;
	return s;
}

// Gives path a single NFS rule. Both structures live on this function's stack and are zeroed
// first, so the fields not named here are 0.
int rule_of(const std::string &path)
{
	NFS_OPTION_EXTEND rule{};
	std::snprintf(rule.szHost, sizeof rule.szHost, "10.0.0.0/8");
	rule.privilege = rule.sync = rule.sys = 1;
	NFS_RULE_EXT block{};
	block.pOptions = &rule;
	return VEXONFSRuleExtSetAll(path.c_str(), &block);
}

// The shares of the appliance through the platform's functions; false on a failure.
bool make_shares()
{
	for (int i = 0; i < shares(); i++) {
		// Named variables rather than temporaries, since the record made from them points into
		// them during VEXOShareCreate. The first failure ends the loop and leaves the shares made
		// so far in place.
		const std::string name = share_name(i), path = "/volume1/" + name, list = share_list(i);
		const VEXOSHARE s = share_record(name, path, list);
		if (VEXOShareCreate(&s) != 0 || rule_of(path) != 0)
			return false;
	}
	return true;
}

void BM_ExportAgainstPlainInserts(benchmark::State &state)
{
	size_for(state);
	const std::string archive = archive_of(g_users);
	double t_export = 0, t_plain = 0;
	// The root is laid once, outside the loop: the export reads the same accounts and shares in
	// each iteration, and only the archive is removed between them.
	lay_root(true);
	if (!make_shares()) {
		state.SkipWithError("shares not made");
		return;
	}
	for (auto _ : state) {
		fs::remove(archive);
		const double t0 = now();
		if (VEXO::Backup::VEXOConfBkpExport(archive.c_str()) != 0) {
			state.SkipWithError("export failed");
			return;
		}
		t_export += (now() - t0);

		fs::remove_all("/tmp/bench/plain");
		fs::create_directories("/tmp/bench/plain");
		const std::string dir = "/tmp/bench/plain/ConfigBkp", db = dir + "/" VEXO_CONFBKP_DB_NAME;
		// The database is created before the clock starts, so the plain side is timed from opening
		// it to the end of tar.
		DbCreate(db.c_str());
		const double t1 = now();
		sqlite3 *h = nullptr;
		sqlite3_open(db.c_str(), &h);
		// One transaction around all the rows; without it SQLite would commit each insert
		// separately, and the plain side would mostly measure commits.
		sqlite3_exec(h, "begin", nullptr, nullptr, nullptr);
		sqlite3_stmt *u = nullptr, *m = nullptr, *s = nullptr, *p = nullptr, *n = nullptr;
		// What is the same in all rows is written into the statement, and only the varying values
		// are bound. At 1,250 users this makes 1,250 user rows, 1,250 member rows, 125 shares,
		// 2,500 privileges and 125 NFS rules.
		sqlite3_prepare_v2(h, "insert into confbkp_user_tb values(?,?,'100','d','',?,?,?,'0','4294967295','1')", -1, &u,
				   nullptr);
		sqlite3_prepare_v2(h, "insert into confbkp_group_member_list_tb values('users',?)", -1, &m, nullptr);
		sqlite3_prepare_v2(h, "insert into confbkp_share_tb values(?,'',?,1,0,0,2,32,0,'',0)", -1, &s, nullptr);
		sqlite3_prepare_v2(h, "insert into confbkp_share_privilege_id_tb values(?,'user',?,?,'RO')", -1, &p, nullptr);
		sqlite3_prepare_v2(h, "insert into confbkp_share_nfs_rule_tb values(?,'10.0.0.0/8',1,0,1,0,1,0,0,0)", -1, &n,
				   nullptr);
		for (int i = 0; i < g_users; i++) {
			const std::string name = user_name(i), pw = "$6$s$" + name;
			// SQLITE_TRANSIENT has SQLite copy the text, as the strings last for one pass of the
			// loop; kHash lives as long as the program and can be bound as SQLITE_STATIC. Each
			// statement is reset after its step, because it cannot be bound again before that.
			sqlite3_bind_text(u, 1, name.c_str(), -1, SQLITE_TRANSIENT);
			sqlite3_bind_int64(u, 2, 2000 + i);
			sqlite3_bind_text(u, 3, pw.c_str(), -1, SQLITE_TRANSIENT);
			sqlite3_bind_text(u, 4, kHash, -1, SQLITE_STATIC);
			sqlite3_bind_text(u, 5, kHash, -1, SQLITE_STATIC);
			sqlite3_step(u);
			sqlite3_reset(u);
			sqlite3_bind_text(m, 1, name.c_str(), -1, SQLITE_TRANSIENT);
			sqlite3_step(m);
			sqlite3_reset(m);
		}
		for (int i = 0; i < shares(); i++) {
			const std::string name = share_name(i), path = "/volume1/" + name;
			sqlite3_bind_text(s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
			sqlite3_bind_text(s, 2, path.c_str(), -1, SQLITE_TRANSIENT);
			sqlite3_step(s);
			sqlite3_reset(s);
			for (int k = 0; k < kListed; k++) {
				// The same formula as in share_list(), so the privilege rows name the users that
				// the exported shares list. Change both together.
				const int who = (i * kListed + k) % g_users;
				const std::string listed = user_name(who);
				sqlite3_bind_text(p, 1, name.c_str(), -1, SQLITE_TRANSIENT);
				sqlite3_bind_int64(p, 2, 2000 + who);
				sqlite3_bind_text(p, 3, listed.c_str(), -1, SQLITE_TRANSIENT);
				sqlite3_step(p);
				sqlite3_reset(p);
			}
			sqlite3_bind_text(n, 1, path.c_str(), -1, SQLITE_TRANSIENT);
			sqlite3_step(n);
			sqlite3_reset(n);
		}
		// Statements are finalized before the close, since sqlite3_close refuses a connection that
		// still has some. The commit and the close come before tar, which then packs the finished
		// database.
		for (sqlite3_stmt *st : {u, m, s, p, n})
			sqlite3_finalize(st);
		sqlite3_exec(h, "commit", nullptr, nullptr, nullptr);
		sqlite3_close(h);
		testkit::run_program({"tar", "-czf", "/tmp/bench/plain.qcf", "-C", "/tmp/bench/plain", "ConfigBkp"});
		t_plain += (now() - t1);
	}
	state.counters["export_vs_plain"] = t_plain > 0 ? t_export / t_plain : 0;
	bench::record_growth("export", g_users, t_export);
}
BENCHMARK(BM_ExportAgainstPlainInserts)->Apply(bench::user_sizes);

int count_of(const std::string &text, const std::string &what)
{
	int n = 0;
	// The search resumes one character after each match, so overlapping matches would count too.
	for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
		n++;
	return n;
}

void BM_ImportAgainstPlainCreation(benchmark::State &state)
{
	size_for(state);
	const std::string archive = archive_of(g_users);
	// Benchmarks run in the order they are registered, so the export comes first. A filter that
	// leaves it out leads here.
	if (!testkit::exists(archive)) {
		state.SkipWithError("no archive of this size: the export of the same size makes it");
		return;
	}
	double t_import = 0, t_plain = 0;
	int pauses = 0, regenerations = 0;
	for (auto _ : state) {
		lay_root(false);
		fs::remove_all("/tmp/bench/rst");
		fs::create_directories("/tmp/bench/rst");
		testkit::run_program({"tar", "-xzf", archive, "-C", "/tmp/bench/rst"});
		const char *id = "confbkp_restore_bench";
		VLIBSZLIST *services = VLIBCSzListAlloc(512);
		for (const char *k : {"group", "pure", "share", "user"})
			VLIBCSzListPush(&services, k);
		// The task's status is set up under the same id that the import is given below, and before
		// the import starts.
		VEXO::Backup::RestoreStatus(id).init(3);
		// The sleep trace feeds paused() and the rename trace feeds the count of smb.conf
		// regenerations. The old trace is removed before the clock starts, so that both see this
		// import alone.
		testkit::kemu_configure("sleep virtual\ntrace sleep\ntrace rename\n");
		fs::remove("/.testkit/kemu.trace");
		const double t0 = now();
		const int rc = VEXO::Backup::VEXOConfBkpImportV3("/tmp/bench/rst/ConfigBkp", services, nullptr, 0, "admin", 1, id);
		const double elapsed = (now() - t0);
		VLIBCSzListFree(services);
		const std::string trace = testkit::exists("/.testkit/kemu.trace") ? testkit::read_file("/.testkit/kemu.trace") : "";
		// The emulation is reset before the result is checked, so a failed import does not leave
		// it on for the next benchmark, and the plain side below runs without it.
		testkit::kemu_configure("");
		if (rc != 0) {
			const std::string task = "/var/lib/kyrtask/@administrators/" + std::string(id) + ".json";
			std::fprintf(stderr, "%s\n", testkit::exists(task) ? testkit::read_file(task).c_str() : "no task");
			state.SkipWithError("import failed");
			return;
		}
		const double pausedSeconds = paused(trace, &pauses);
		// The leading space and the closing newline match the path only as the whole last word of
		// a line, so a longer name that merely contains it is not counted.
		regenerations = count_of(trace, " /usr/vexo/etc/smb.conf\n");
		t_import += elapsed - pausedSeconds;

		// The plain side starts from the same empty root, without the accounts and shares just
		// restored.
		lay_root(false);
		std::vector<VEXOUSER *> users;
		// The records are allocated before the clock starts, which leaves their writing and the
		// making of the shares as the timed work.
		for (int i = 0; i < g_users; i++) {
			VEXOUSER *u = nullptr;
			VEXOUserAlloc(&u, user_name(i).c_str(), "", 2000 + i, 100, "d", "", "", -1, 0, "");
			users.push_back(u);
		}
		std::vector<const char *> olds(g_users, nullptr);
		const double t1 = now();
		// Batches of 20, the last one shorter: 1,250 users take 62 full batches and one of 10. The
		// accounts come before the shares, whose lists name them.
		for (int at = 0; at < g_users; at += 20)
			VEXOUserSet(olds.data() + at, users.data() + at, std::min(20, g_users - at), nullptr);
		if (!make_shares()) {
			state.SkipWithError("shares not made");
			return;
		}
		t_plain += (now() - t1);
		for (VEXOUSER *u : users)
			VEXOUserFree(u);
	}
	state.counters["import_vs_plain"] = t_plain > 0 ? t_import / t_plain : 0;
	state.counters["pauses"] = pauses;
	// The cast keeps the fraction: 300 regenerations for 125 shares give 2.4, not 2. Like the
	// pauses, the count is that of the last iteration, not a sum.
	state.counters["smbconf_per_share"] = static_cast<double>(regenerations) / shares();
	bench::record_growth("restore", g_users, t_import);
}
BENCHMARK(BM_ImportAgainstPlainCreation)->Apply(bench::user_sizes);

} // namespace

int main(int argc, char **argv)
{
	return bench::main_in_sandbox(
		argc, argv, [](testkit::Sandbox &) {},
		[] {
			for (const char *d : {"/tmp/bench", "/var/lib/vexoos", "/usr/vexo/etc/private", "/volume1",
					      "/run/vexostorage", "/etc.defaults", "/tmp/lock"})
				fs::create_directories(d);
			testkit::write_file("/run/vexostorage/volumetab", "tmpfs /volume1 normal none loc-internal cnr-internal\n");
			// The limits have to stay above the largest size: 5,000 users bring 500 shares, under
			// the 1,000 allowed here, and the account limit below is 100,000. Larger sizes may
			// need both raised.
			testkit::write_file("/etc.defaults/vexoinfo.conf", "maxshares=\"1000\"\nmaxgroups=\"512\"\n");
			testkit::write_file("/etc.defaults/VERSION", "majorversion=\"4\"\nminorversion=\"3\"\nbuildnumber=\"1\"\n");
			testkit::write_file("/etc/vexoinfo.conf", "unique=\"box\"\n");
			testkit::write_file("/var/lib/vexoos/accounts", "max_users=100000\n");
			// What the domain row of the export reads: the name servers of the network settings.
			testkit::write_file("/etc/resolv.conf", "nameserver 10.0.0.53\n");
			return bench::quiet_stand_in_journals();
		});
}
