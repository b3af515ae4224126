// The repository's accounts without the privilege, type "all", limit 50, over 25,000, 50,000
// and 100,000 local users with a tenth as many groups, each at three offsets: the first page, the
// page across the users' end (users - 10) and one among the groups (users + groups / 2), against
// the account enumeration called directly for the same page (users, then groups past the users)
// in the same iteration. The ratio is a counter; the growth of the list over the sizes is
// printed after the run for each of the three offsets. The accounts live at the system's fixed
// paths, so the program runs itself again inside an appliance sandbox.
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
constexpr int kLimit = 50;
const char kJournal[] = "/var/lib/backup/journal";

int groups_of(int users)
{
	return users / 10;
}

// users local users and a tenth as many groups in the account files.
void lay_accounts(int users)
{
	testkit::Accounts files;
	files.passwd("root", 0, 0, "", "/root").group("users", 100);
	for (int i = 0; i < users; ++i)
		files.passwd("user" + std::to_string(i), 2000 + i, 100, "", "/", "/bin/false");
	for (int i = 0; i < groups_of(users); ++i)
		files.group("group" + std::to_string(i), 200000 + i);
	files.lay();
}

bool lay_repository()
{
	for (const char *d : {"/var/lib", "/var/lib/backup", "/var/lib/backup/repository"})
		::mkdir(d, 0755);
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

// The account files hold users local users (laid anew when they hold another number), and the
// list answers over them.
bool hold_accounts(int users)
{
	static int held = 0;
	if (held == users)
		return true;
	lay_accounts(users);
	held = list_once(0)["success"].asBool() ? users : 0;
	return held == users;
}

// The journal is a folder, so that the stand-ins' own bookkeeping stays out of the timing.
bool prepare()
{
	return lay_repository() && ::mkdir(kJournal, 0755) == 0;
}

// The growth label of a page by where it lies.
std::string page_label(int offset, int users)
{
	const char *where = offset == 0 ? "0" : offset < users ? "users-10" : "users+groups/2";
	return std::string("BM_NonPrivilegedPageAgainstEnumeration/offset:") + where;
}

// The arguments are the page's offset and the number of users.
void BM_NonPrivilegedPageAgainstEnumeration(benchmark::State &state)
{
	const int offset = static_cast<int>(state.range(0));
	const int users = static_cast<int>(state.range(1));
	if (!hold_accounts(users)) {
		state.SkipWithError("the list fails over the laid accounts");
		return;
	}
	const bench::PairedTimes t = bench::paired_times(
		state, [&] { benchmark::DoNotOptimize(list_once(offset)); },
		[&] { benchmark::DoNotOptimize(direct_page(offset)); });
	state.counters["ratio"] = t.ratio();
	bench::record_growth(page_label(offset, users), users, t.measured);
}
BENCHMARK(BM_NonPrivilegedPageAgainstEnumeration)
	->ArgNames({"offset", "users"})
	->Apply([](benchmark::internal::Benchmark *b) {
		for (int users : {kUsers / 4, kUsers / 2, kUsers})
			for (int offset : {0, users - 10, users + groups_of(users) / 2})
				b->Args({offset, users});
	})
	->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
	return bench::main_in_sandbox(argc, argv, [](testkit::Sandbox &) {}, prepare);
}
