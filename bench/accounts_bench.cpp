// Account lookups through the user index against glibc's files source, and a group index
// rebuild against one plain read of its source files, each pair in the same iteration. The
// account files hold n users and n/25 groups of 500 members each: the lookups (10,000 names
// drawn from the users) at 12,500, 25,000 and 50,000 users, the rebuild at 500, 1,000 and 2,000
// groups (their 12,500 to 50,000 users with them); vs_getpwnam and vs_plain_read give each as a
// multiple of its peer, and the growth of each over the sizes is printed after the run. The
// index lives at the system's fixed paths, so the program runs itself again inside an appliance
// sandbox and lays the account files there for each size.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <pwd.h>
#include <random>
#include <string>
#include <vector>

#include "growth.hpp"
#include "in_sandbox.hpp"
#include "testkit/accounts.hpp"
#include "vexosdk/group.h"
#include "vexosdk/user.h"

namespace {

constexpr int kLookups = 10000;
constexpr int kUsersPerGroup = 25;
constexpr int kMembers = 500;

std::string user_name(int i)
{
	return "user" + std::to_string(i);
}

// Every index file under "/tmp": an index checks its sources by their time in seconds, so account
// files rewritten within the second of the last build would not be seen.
void drop_indexes()
{
	std::error_code ec;
	for (const auto &e : std::filesystem::directory_iterator("/tmp", ec))
		if (e.path().filename().string().rfind(".db.", 0) == 0)
			std::filesystem::remove(e.path(), ec);
}

// The account files hold users users and users/25 groups (laid anew when they hold another
// number), the user index built for them.
bool hold_accounts(int users)
{
	static int held = 0;
	if (held == users)
		return true;
	held = -1;
	testkit::Accounts files;
	files.passwd("root", 0, 0, "root", "/root").shadow("root", "*");
	for (int i = 0; i < users; i++) {
		const std::string n = user_name(i);
		files.passwd(n, 2000 + i, 100, "", "/var/services/homes/" + n).shadow(n, "*");
	}
	std::mt19937 rng(7);
	files.group("root", 0);
	for (int g = 0; g < users / kUsersPerGroup; g++) {
		std::string members;
		for (int m = 0; m < kMembers; m++)
			members += (m ? "," : "") + user_name(static_cast<int>(rng() % users));
		files.group("group" + std::to_string(g), 100000 + g, members);
	}
	files.with(testkit::AccountFile::VexoUser).with(testkit::AccountFile::GroupDesc).lay();
	drop_indexes();
	// The first lookup builds the index; the benchmarks time lookups, not that build.
	VEXOUSER *u = nullptr;
	const bool ok = VEXOUserGet("user0", &u) == 0;
	VEXOUserFree(u);
	if (ok)
		held = users;
	return ok;
}

// The names looked up among users users, the same for both sides.
std::vector<std::string> names(int users)
{
	std::mt19937 rng(4242);
	std::vector<std::string> out;
	for (int i = 0; i < kLookups; i++)
		out.push_back(user_name(static_cast<int>(rng() % users)));
	return out;
}

void BM_UserGetThroughIndex(benchmark::State &state)
{
	const int users = static_cast<int>(state.range(0));
	if (!hold_accounts(users)) {
		state.SkipWithError("no user index");
		return;
	}
	const std::vector<std::string> looked = names(users);
	std::vector<char> buf(4096);
	bool failed = false;
	const bench::PairedTimes t = bench::paired_times(
		state,
		[&] {
			VEXOUSER *u = nullptr;
			for (auto &n : looked)
				failed |= VEXOUserGet(n.c_str(), &u) != 0;
			VEXOUserFree(u);
		},
		[&] {
			for (auto &n : looked) {
				struct passwd pw, *res = nullptr;
				failed |= ::getpwnam_r(n.c_str(), &pw, buf.data(), buf.size(), &res) != 0 || !res;
			}
		});
	if (failed) {
		state.SkipWithError("a lookup failed");
		return;
	}
	state.counters["vs_getpwnam"] = t.ratio();
	state.SetItemsProcessed(state.iterations() * kLookups);
	bench::record_growth("BM_UserGetThroughIndex", users, t.measured);
}
BENCHMARK(BM_UserGetThroughIndex)
	->ArgName("users")
	->Arg(12500)
	->Arg(25000)
	->Arg(50000)
	->Unit(benchmark::kMillisecond)
	->Iterations(1);

// The peer: one read of the files the rebuild reads, line by line.
size_t plain_read()
{
	size_t lines = 0;
	for (const char *f : {"/etc/group", "/etc/passwd"}) {
		FILE *fp = std::fopen(f, "re");
		char line[8192];
		while (fp && std::fgets(line, sizeof line, fp))
			lines++;
		if (fp)
			std::fclose(fp);
	}
	return lines;
}

void BM_GroupIndexRebuild(benchmark::State &state)
{
	const int groups = static_cast<int>(state.range(0));
	if (!hold_accounts(groups * kUsersPerGroup)) {
		state.SkipWithError("no user index");
		return;
	}
	bool failed = false;
	const bench::PairedTimes t = bench::paired_times(
		state, [&] { failed |= VEXOGroupDbRebuild() != 0; },
		[] { benchmark::DoNotOptimize(plain_read()); });
	if (failed) {
		state.SkipWithError("VEXOGroupDbRebuild failed");
		return;
	}
	state.counters["vs_plain_read"] = t.ratio();
	state.SetItemsProcessed(state.iterations() * groups);
	bench::record_growth("BM_GroupIndexRebuild", groups, t.measured);
}
BENCHMARK(BM_GroupIndexRebuild)
	->ArgName("groups")
	->Arg(500)
	->Arg(1000)
	->Arg(2000)
	->Unit(benchmark::kMillisecond)
	->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
	return bench::main_in_sandbox(
		argc, argv,
		// glibc reads the same files as the index, with nothing after them.
		[](testkit::Sandbox &sb) { sb.file("/etc/nsswitch.conf", "passwd: files\ngroup: files\nshadow: files\n"); },
		[] { return true; });
}
