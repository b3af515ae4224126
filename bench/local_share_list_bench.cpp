// The local share list over 125, 250 and 500 shares with 50, 100 and 200 share repositories (two
// in five shares used by one), whose search for the repository that uses a share must not load
// every repository again for each share, against the same list with the repositories loaded once
// and matched in memory, in the same iteration. The ratio, the repository loads of one list
// (counted once at each size from the library's journal) and the growth of the list over the
// sizes are printed. The records live at the system's fixed paths, so the program runs itself
// again inside an appliance sandbox.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <list>
#include <string>
#include <vector>

#include <json/reader.h>

#include "backup/repository.hpp"
#include "backup/target.hpp"
#include "api_call.hpp"
#include "growth.hpp"
#include "in_sandbox.hpp"
#include "vexosdk/share.h"
#include "vexosdk/volume.h"

void LocalShareList_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);

namespace {

using VEXO::Backup::OptionMap;
using VEXO::Backup::Repository;
using VEXO::Backup::TargetManager;

const char kJournal[] = "/var/lib/backup/journal";
const char kRepositoryDir[] = "/var/lib/backup/repository";

std::string share_name(int i)
{
	return "share" + std::to_string(i);
}

// shares shares offered for local backup and repositories share repositories, the i-th of which
// uses share 2i - 1; the records of another size are replaced.
bool lay_records(int shares, int repositories)
{
	for (const char *d : {"/var/lib", "/var/lib/backup", "/usr/vexo", "/usr/vexo/etc", "/volume1"})
		::mkdir(d, 0755);
	std::error_code ec;
	std::filesystem::remove_all(kRepositoryDir, ec);
	::unlink(VEXO_SHARE_DB_PATH);
	if (::mkdir(kRepositoryDir, 0755) != 0)
		return false;
	VEXOSHAREDB *db = VEXOShareDBOpen();
	if (!db)
		return false;
	Json::Value offered(Json::arrayValue);
	bool ok = true;
	for (int i = 0; i < shares && ok; ++i) {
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
	for (int i = 1; i <= repositories; ++i)
		std::ofstream(std::string(kRepositoryDir) + "/" + std::to_string(i) + ".json")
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

// The records of the size laid, and one list with the journal on, whose loads it counts; then
// the journal is a folder, so that the stand-ins' own bookkeeping stays out of the timing. The
// loads, or -1 when either list is not whole.
int lay_and_count(int shares, int repositories)
{
	std::error_code ec;
	std::filesystem::remove_all(kJournal, ec);
	if (!lay_records(shares, repositories))
		return -1;
	const std::string answer = list_once();
	const int loads = loads_in_journal();
	if (::unlink(kJournal) != 0 || ::mkdir(kJournal, 0755) != 0)
		return -1;
	const Json::Value parsed = bench::parse_json(answer);
	const bool whole = parsed["success"].asBool() &&
			   parsed["data"]["share_list"].size() == static_cast<Json::ArrayIndex>(shares) &&
			   list_loaded_once().size() == static_cast<Json::ArrayIndex>(shares);
	return whole ? loads : -1;
}

void BM_LocalShareListAgainstLoadingOnce(benchmark::State &state)
{
	const int shares = static_cast<int>(state.range(0)), repositories = static_cast<int>(state.range(1));
	const int loads = lay_and_count(shares, repositories);
	if (loads < 0) {
		state.SkipWithError("the list is not whole");
		return;
	}
	const bench::PairedTimes t = bench::paired_times(
		state, [] { benchmark::DoNotOptimize(list_once()); },
		[] { benchmark::DoNotOptimize(list_loaded_once()); });
	state.counters["ratio"] = t.ratio();
	state.counters["loads_per_list"] = loads;
	bench::record_growth("BM_LocalShareListAgainstLoadingOnce", shares, t.measured);
}
// 0.25 s of lists at each size, so that with the peer beside them the three sizes take about
// what the one size took.
BENCHMARK(BM_LocalShareListAgainstLoadingOnce)
	->ArgNames({"shares", "repositories"})
	->Args({125, 50})
	->Args({250, 100})
	->Args({500, 200})
	->MinTime(0.25)
	->Unit(benchmark::kMillisecond);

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
		[] { return true; });
}
