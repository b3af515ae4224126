// Account lookups through the user index against glibc's files source, and a group index
// rebuild against one plain read of its source files. The index lives at the system's fixed
// paths, so the program runs itself again inside an appliance sandbox whose account files hold
// 50,000 users and 2,000 groups of 500 members each.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <pwd.h>
#include <random>
#include <string>
#include <vector>

#include "in_sandbox.hpp"
#include "testkit/accounts.hpp"
#include "vexosdk/group.h"
#include "vexosdk/user.h"

namespace {

constexpr int kUsers = 50000;
constexpr int kLookups = 10000;
constexpr int kGroups = 2000;
constexpr int kMembers = 500;

std::string user_name(int i)
{
	return "user" + std::to_string(i);
}

// The names looked up, the same for both sides.
const std::vector<std::string> &names()
{
	static const std::vector<std::string> v = [] {
		std::mt19937 rng(4242);
		std::vector<std::string> out;
		for (int i = 0; i < kLookups; i++)
			out.push_back(user_name(static_cast<int>(rng() % kUsers)));
		return out;
	}();
	return v;
}

void BM_UserGetThroughIndex(benchmark::State &state)
{
	VEXOUSER *u = nullptr;
	for (auto _ : state)
		for (auto &n : names())
			if (VEXOUserGet(n.c_str(), &u) != 0) {
				state.SkipWithError(("VEXOUserGet failed for " + n).c_str());
				break;
			}
	VEXOUserFree(u);
	state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_UserGetThroughIndex)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GetpwnamFromFiles(benchmark::State &state)
{
	std::vector<char> buf(4096);
	for (auto _ : state)
		for (auto &n : names()) {
			struct passwd pw, *res = nullptr;
			if (::getpwnam_r(n.c_str(), &pw, buf.data(), buf.size(), &res) != 0 || !res) {
				state.SkipWithError(("getpwnam_r failed for " + n).c_str());
				break;
			}
		}
	state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_GetpwnamFromFiles)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GroupIndexRebuild(benchmark::State &state)
{
	for (auto _ : state)
		if (VEXOGroupDbRebuild() != 0) {
			state.SkipWithError("VEXOGroupDbRebuild failed");
			break;
		}
	state.SetItemsProcessed(state.iterations() * kGroups);
}
BENCHMARK(BM_GroupIndexRebuild)->Unit(benchmark::kMillisecond)->Iterations(3);

// One read of the files the rebuild reads, line by line.
void BM_PlainReadOfGroupAndPasswd(benchmark::State &state)
{
	for (auto _ : state) {
		size_t lines = 0;
		for (const char *f : {"/etc/group", "/etc/passwd"}) {
			FILE *fp = std::fopen(f, "re");
			char line[8192];
			while (fp && std::fgets(line, sizeof line, fp))
				lines++;
			if (fp)
				std::fclose(fp);
		}
		benchmark::DoNotOptimize(lines);
	}
	state.SetItemsProcessed(state.iterations() * kGroups);
}
BENCHMARK(BM_PlainReadOfGroupAndPasswd)->Unit(benchmark::kMillisecond);

void lay_accounts(testkit::Sandbox &sb)
{
	testkit::Accounts files;
	files.passwd("root", 0, 0, "root", "/root").shadow("root", "*");
	for (int i = 0; i < kUsers; i++) {
		const std::string n = user_name(i);
		files.passwd(n, 2000 + i, 100, "", "/var/services/homes/" + n).shadow(n, "*");
	}
	std::mt19937 rng(7);
	files.group("root", 0);
	for (int g = 0; g < kGroups; g++) {
		std::string members;
		for (int m = 0; m < kMembers; m++)
			members += (m ? "," : "") + user_name(static_cast<int>(rng() % kUsers));
		files.group("group" + std::to_string(g), 100000 + g, members);
	}
	files.with(testkit::AccountFile::VexoUser).with(testkit::AccountFile::GroupDesc).lay(sb);
	// glibc reads the same file as the index, with nothing after it.
	sb.file("/etc/nsswitch.conf", "passwd: files\ngroup: files\nshadow: files\n");
}

} // namespace

int main(int argc, char **argv)
{
	return bench::main_in_sandbox(argc, argv, lay_accounts, [] {
		// The first lookup builds the index; the benchmark times lookups, not that build.
		VEXOUSER *u = nullptr;
		const bool ok = VEXOUserGet("user0", &u) == 0;
		VEXOUserFree(u);
		return ok;
	});
}
