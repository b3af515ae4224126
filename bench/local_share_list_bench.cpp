// The local share list over 500 shares and 200 share repositories, whose search for the
// repository that uses a share must not load every repository again for each share, against the
// same list with the 200 repositories loaded once and matched in memory, in the same run. The ratio
// and the repository loads of one list (counted once from the library's journal) are counters.
// The records live at the system's fixed paths, so the program runs itself again inside an
// appliance sandbox.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <list>
#include <string>
#include <vector>

#include <json/reader.h>

#include "backup/repository.hpp"
#include "backup/target.hpp"
#include "api_call.hpp"
#include "in_sandbox.hpp"
#include "vexosdk/share.h"
#include "vexosdk/volume.h"

void LocalShareList_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);

namespace {

using VEXO::Backup::OptionMap;
using VEXO::Backup::Repository;
using VEXO::Backup::TargetManager;

constexpr int kShares = 500;
constexpr int kRepositories = 200;
const char kJournal[] = "/var/lib/backup/journal";

int g_loads = 0; // repository loads of one list

std::string share_name(int i)
{
	return "share" + std::to_string(i);
}

bool lay_records()
{
	for (const char *d : {"/var/lib", "/var/lib/backup", "/var/lib/backup/repository", "/usr/vexo", "/usr/vexo/etc",
			      "/volume1"})
		::mkdir(d, 0755);
	VEXOSHAREDB *db = VEXOShareDBOpen();
	if (!db)
		return false;
	Json::Value offered(Json::arrayValue);
	bool ok = true;
	for (int i = 0; i < kShares && ok; ++i) {
		const std::string name = share_name(i), path = "/volume1/" + name;
		::mkdir(path.c_str(), 0755);
		VEXOSHARE t{};
		t.name = const_cast<char *>(name.c_str());
		t.path = const_cast<char *>(path.c_str());
		t.comment = t.denyList = t.rwList = t.roList = const_cast<char *>("");
		t.browseable = 1;
		ok = VEXOShareDBSet(db, nullptr, &t) == 0;
		offered.append(name);
	}
	VEXOShareDBClose(db);
	Json::Value available(Json::arrayValue);
	available[0u]["match"]["transfer_type"] = "local";
	available[0u]["options"]["remote_share"] = offered;
	std::ofstream("/var/lib/backup/available.json") << available.toStyledString();
	// every other repository uses one of the first 400 shares
	for (int i = 1; i <= kRepositories; ++i)
		std::ofstream("/var/lib/backup/repository/" + std::to_string(i) + ".json")
			<< R"({"name":"repo)" << i << R"(","transfer_type":"local","target_type":"share","options":{"remote_share":")"
			<< share_name(2 * i - 1) << R"("},"targets":{}})";
	return ok;
}

std::string list_once()
{
	VEXO::APIRequestInfo info;
	info.api = "VEXO.Backup.Storage.Share.Local";
	info.version = 1;
	info.method = "list";
	return bench::answer_line(info, LocalShareList_v1);
}

// The same list with the repositories loaded once: candidates, each share's volume, and the
// repository that uses it found in memory.
Json::Value list_loaded_once()
{
	Repository probe;
	probe.setTargetType(Repository::SZV_TARGET_SHARE);
	probe.setTransferType(Repository::SZV_TRANS_LOCAL);
	Json::Value rows(Json::arrayValue);
	const auto manager = TargetManager::factory(probe);
	OptionMap options;
	Json::Value shares;
	if (!manager || !manager->getAvailableOptions(options) || !options.optGet(Repository::SZK_REMOTE_SHARE, shares))
		return rows;
	std::list<int> ids;
	Repository::listId(ids);
	std::vector<Repository> loaded;
	for (int id : ids) {
		Repository r;
		if (r.load(id) && r.getTargetType() == probe.getTargetType() &&
		    r.getTransferType() == probe.getTransferType())
			loaded.push_back(r);
	}
	for (const Json::Value &s : shares) {
		const std::string name = s.asString();
		VEXOSHARE *share = nullptr;
		if (VEXOShareGet(name.c_str(), &share) < 0 || !share)
			continue;
		char volume[4095] = "";
		VEXOMOUNTVOLINFO info{};
		const bool known = VEXOShareVolPathGet(share->path, volume, sizeof volume) == 0 &&
				   VEXOMountVolInfoGet(share->path, &info) == 0;
		VEXOShareFree(share);
		if (!known)
			continue;
		Json::Value row(Json::arrayValue);
		row.append(name);
		std::string user;
		for (const Repository &r : loaded)
			if (r.getOptions().optString(Repository::SZK_REMOTE_SHARE) == name) {
				user = r.getName();
				break;
			}
		row.append(user.empty() ? 0 : 1);
		row.append(user);
		rows.append(row);
	}
	return rows;
}

int loads_in_journal()
{
	std::ifstream journal(kJournal);
	int n = 0;
	for (std::string line; std::getline(journal, line);)
		if (line.rfind("Repository::load\t", 0) == 0)
			++n;
	return n;
}

// One list with the journal on counts its loads; then the journal is a folder, so that the
// stand-ins' own bookkeeping stays out of the timing.
bool prepare()
{
	if (!lay_records())
		return false;
	::unlink(kJournal);
	const std::string answer = list_once();
	g_loads = loads_in_journal();
	if (::unlink(kJournal) != 0 || ::mkdir(kJournal, 0755) != 0)
		return false;
	const Json::Value parsed = bench::parse_json(answer);
	return parsed["success"].asBool() &&
	       parsed["data"]["share_list"].size() == static_cast<Json::ArrayIndex>(kShares) &&
	       list_loaded_once().size() == static_cast<Json::ArrayIndex>(kShares);
}

void BM_LocalShareListAgainstLoadingOnce(benchmark::State &state)
{
	state.counters["ratio"] = bench::paired_ratio(
		state, [] { benchmark::DoNotOptimize(list_once()); },
		[] { benchmark::DoNotOptimize(list_loaded_once()); });
	state.counters["loads_per_list"] = g_loads;
}
BENCHMARK(BM_LocalShareListAgainstLoadingOnce)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
	return bench::main_in_sandbox(
		argc, argv,
		[](testkit::Sandbox &sb) {
			sb.proc_file("/proc/mounts", "/dev/md2 /volume1 ext4 rw 0 0\n");
			sb.file("/run/vexostorage/volumetab", "/dev/md2 /volume1 normal none loc-internal cnr-internal\n");
			sb.kemu("statfs /volume1 bsize=4096 blocks=100000 bavail=50000\n");
		},
		prepare);
}
