// The repository's accounts without the privilege over 100,000 local users and 10,000 groups,
// type "all", limit 50, at offsets 0, 99,990 and 105,000, against the account enumeration called
// directly for the same pages (users, then groups past the users) in the same run. The ratio is
// a counter. The accounts live at the system's fixed paths, so the program runs itself again
// inside an appliance sandbox.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <fstream>
#include <string>

#include <json/reader.h>

#include "api_call.hpp"
#include "in_sandbox.hpp"
#include "testkit/accounts.hpp"
#include "vexoos/account.h"

void RepositoryPrivilegedUserList_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);

namespace {

constexpr int kUsers = 100000;
constexpr int kGroups = 10000;
constexpr int kLimit = 50;
const char kJournal[] = "/var/lib/backup/journal";

bool lay_records()
{
	for (const char *d : {"/var/lib", "/var/lib/backup", "/var/lib/backup/repository"})
		::mkdir(d, 0755);
	testkit::Accounts files;
	files.passwd("root", 0, 0, "", "/root").group("users", 100);
	for (int i = 0; i < kUsers; ++i)
		files.passwd("user" + std::to_string(i), 2000 + i, 100, "", "/", "/bin/false");
	for (int i = 0; i < kGroups; ++i)
		files.group("group" + std::to_string(i), 200000 + i);
	files.lay();
	std::ofstream("/var/lib/backup/repository/1.json")
		<< R"({"name":"r","transfer_type":"local","target_type":"share","options":{"share":"s",)"
		<< R"("privileged_users":[{"group":false,"id":2005,"name":"user5"},{"group":true,"id":200003,"name":"group3"}]},)"
		<< R"("targets":{}})";
	return static_cast<bool>(std::ifstream("/var/lib/backup/repository/1.json"));
}

Json::Value list_once(int offset)
{
	VEXO::APIRequestInfo info;
	info.api = "VEXO.Backup.Repository.PrivilegedUser";
	info.version = 1;
	info.method = "list";
	info.params["repo_id"] = 1;
	info.params["privileged_user"] = false;
	info.params["type"] = "all";
	info.params["offset"] = offset;
	info.params["limit"] = kLimit;
	return bench::parse_json(bench::answer_line(info, RepositoryPrivilegedUserList_v1));
}

int count_one(const VLIB_ACCOUNT_INFO *, void *arg)
{
	++*static_cast<int *>(arg);
	return 0;
}

// The same page straight from the enumeration: users from offset, then groups.
int direct_page(int offset)
{
	int got = 0;
	const int users = VLIBUserInfoEnumBySubstr(11, 0, offset, kLimit, "", 1, count_one, &got);
	if (users < 0)
		return -1;
	if (got < kLimit) {
		const int from = offset > users ? offset - users : 0;
		VLIBGroupInfoEnumBySubstr(11, 0, from, kLimit - got, "", 1, count_one, &got);
	}
	return got;
}

// The journal is a folder, so that the stand-ins' own bookkeeping stays out of the timing.
bool prepare()
{
	if (!lay_records() || ::mkdir(kJournal, 0755) != 0)
		return false;
	return list_once(0)["success"].asBool();
}

void BM_NonPrivilegedPageAgainstEnumeration(benchmark::State &state)
{
	const int offset = static_cast<int>(state.range(0));
	state.counters["ratio"] = bench::paired_ratio(
		state, [&] { benchmark::DoNotOptimize(list_once(offset)); },
		[&] { benchmark::DoNotOptimize(direct_page(offset)); });
}
BENCHMARK(BM_NonPrivilegedPageAgainstEnumeration)->Arg(0)->Arg(99990)->Arg(105000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
	return bench::main_in_sandbox(argc, argv, [](testkit::Sandbox &) {}, prepare);
}
