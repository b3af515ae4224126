// The backup task list with every "additional" word over 125, 250 and 500 tasks of 10 folders
// on two volumes, each task with a schedule and one in five of them running, against a plain
// pass in the same iteration that reads the same task records and their repository records
// with jsoncpp into one JSON array. The ratio, the repository loads and the folders of one
// list are counters; the growth of the list over the sizes is printed after the run. The records
// live at the system's fixed paths, so the program runs itself again inside an appliance
// sandbox.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include <json/reader.h>

#include "api_call.hpp"
#include "in_sandbox.hpp"
#include "vexocore/file.h"
#include "vexocore/proc.h"
#include "vexoschedsetter.h"
#include "vexoscheduler/backend.h"
#include "vexoscheduler/parm.h"
#include "vexosdk/share.h"

void TaskList_v1(VEXO::APIRequest *request, VEXO::APIResponse *response);

namespace {

constexpr int kFolders = 10;
constexpr int kShares = 20;
const char kJournal[] = "/var/lib/backup/journal";
const char kWorkCopy[] = "/tmp/scheduled_tasks";
const char kTaskFile[] = "/usr/vexo/etc/scheduled_tasks";

void write(const std::string &path, const std::string &text)
{
	std::ofstream(path) << text;
}

// The shares the tasks back up and their two repositories.
bool lay_shares()
{
	for (const char *d : {"/usr/vexo", "/usr/vexo/etc", "/volume1", "/volume2", "/var/lib", "/var/lib/backup",
			      "/var/lib/backup/repository"})
		::mkdir(d, 0755);
	write("/etc/crontab", "");
	VEXOSHAREDB *db = VEXOShareDBOpen();
	if (!db)
		return false;
	bool ok = true;
	for (int i = 0; i < kShares && ok; ++i) {
		const std::string name = "share" + std::to_string(i);
		const std::string path = "/volume" + std::to_string(1 + i % 2) + "/" + name;
		::mkdir(path.c_str(), 0755);
		VEXOSHARE t{};
		t.name = const_cast<char *>(name.c_str());
		t.path = const_cast<char *>(path.c_str());
		t.comment = t.denyList = t.rwList = t.roList = const_cast<char *>("");
		t.browseable = 1;
		ok = VEXOShareDBSet(db, nullptr, &t) == 0;
	}
	VEXOShareDBClose(db);
	for (int r = 1; r <= 2 && ok; ++r)
		write("/var/lib/backup/repository/" + std::to_string(r) + ".json",
		      "{\"name\":\"repo" + std::to_string(r) +
			      "\",\"transfer_type\":\"local\",\"target_type\":\"single\",\"options\":{},\"targets\":{\"t\":{}}}");
	return ok;
}

// tasks tasks, the first fifth of them running, in place of those laid before.
bool lay_tasks(int tasks)
{
	const int running = tasks / 5;
	std::error_code ec;
	for (const char *d : {"/var/lib/backup/task", "/var/lib/backup/job", "/var/lib/backup/progress"}) {
		std::filesystem::remove_all(d, ec);
		::mkdir(d, 0755);
	}
	bool ok = true;
	const std::string now = std::to_string(std::time(nullptr));
	// The schedules are laid straight into both task files as the crontab backend writes them
	// (task id = schedule id): saving them one by one is not what is measured here.
	std::FILE *file = std::fopen(kWorkCopy, "w");
	VEXO_SCHED_TASK *s = VEXOSchedTaskAlloc();
	VLIBSZHASH *pairs = VLIBCSzHashAlloc(1024);
	ok = file && s && pairs;
	for (int id = 1; id <= tasks && ok; ++id) {
		VEXOSchedCTaskSetID(s, id);
		VEXOSchedCTaskSetName(s, "backup");
		VEXOSchedCTaskSetCommand(s, "/bin/true");
		s->type = 1;
		s->state = 1;
		s->runHour = static_cast<uint32_t>(id % 24);
		ok = VEXOSchedTaskToHash(&pairs, s) == 0 &&
		     VLIBCSzHashFileWrite(file, std::to_string(id).c_str(), pairs, nullptr) == 0;
		const int schedule = id;
		std::string folders;
		for (int f = 0; f < kFolders; ++f)
			folders += (f ? ",\"/share" : "\"/share") + std::to_string((id + f) % kShares) + "/sub" +
				   std::to_string(f) + "\"";
		write("/var/lib/backup/task/" + std::to_string(id) + ".json",
		      "{\"name\":\"task" + std::to_string(id) + "\",\"repo_id\":" + std::to_string(1 + id % 2) +
			      ",\"target_id\":\"t\",\"options\":{},\"folders\":[" + folders + "],\"schedule_id\":" +
			      std::to_string(schedule) + "}");
		if (id <= running) {
			write("/var/lib/backup/job/" + std::to_string(id) + ".json", "{\"status\":2}");
			write("/var/lib/backup/progress/" + std::to_string(id) + ".json",
			      "{\"start_time\":\"" + now + "\",\"modified_size\":\"1000\",\"processed_size\":\"400\"}");
		}
	}
	VLIBCSzHashFree(pairs);
	VEXOSchedTaskFree(s);
	if (file && std::fclose(file) != 0)
		ok = false;
	return ok && VLIBCExec("/bin/cp", "-f", kWorkCopy, kTaskFile, nullptr) == 0;
}

Json::Value list_once()
{
	VEXO::APIRequestInfo info;
	info.api = "VEXO.Backup.Task";
	info.version = 1;
	info.method = "list";
	Json::Value words(Json::arrayValue);
	for (const char *w : {"detail", "schedule", "next_bkp_time", "more_next_bkp_time", "progress", "last_bkp_time",
			      "last_bkp_result", "restore_task"})
		words.append(w);
	info.params["additional"] = words;
	return bench::parse_json(bench::answer_line(info, TaskList_v1));
}

Json::Value read_json(const std::string &path)
{
	std::ifstream in(path);
	Json::Value v;
	Json::CharReaderBuilder b;
	std::string errors;
	Json::parseFromStream(b, in, &v, &errors);
	return v;
}

Json::Value plain_pass(int tasks)
{
	Json::Value out(Json::arrayValue);
	for (int id = 1; id <= tasks; ++id) {
		Json::Value task = read_json("/var/lib/backup/task/" + std::to_string(id) + ".json");
		task["repository"] = read_json("/var/lib/backup/repository/" + std::to_string(task["repo_id"].asInt()) + ".json");
		out.append(task);
	}
	return out;
}

struct Counts {
	int repository_loads = 0, folders = 0;
};

// The tasks of the size laid, and one list with the journal on, whose repository loads and
// folders it counts; the journal is then a folder, so that the stand-in's own bookkeeping
// stays out of the timing. False when the list is not whole.
bool lay_and_count(int tasks, Counts &counts)
{
	if (!lay_tasks(tasks))
		return false;
	std::error_code ec;
	std::filesystem::remove_all(kJournal, ec);
	const Json::Value answer = list_once();
	if (!answer["success"].asBool() || answer["data"]["task_list"].size() != static_cast<Json::ArrayIndex>(tasks))
		return false;
	std::ifstream in(kJournal);
	for (std::string line; std::getline(in, line);)
		counts.repository_loads += line.rfind("Repository::load\t", 0) == 0;
	for (const Json::Value &t : answer["data"]["task_list"])
		counts.folders += static_cast<int>(t["source"]["folder_list"].size());
	return ::unlink(kJournal) == 0 && ::mkdir(kJournal, 0755) == 0;
}

void BM_TaskListAgainstPlainPass(benchmark::State &state)
{
	const int tasks = static_cast<int>(state.range(0));
	Counts counts;
	if (!lay_and_count(tasks, counts)) {
		state.SkipWithError("the list is not whole");
		return;
	}
	state.counters["ratio"] = bench::paired_growth(
		state, "BM_TaskListAgainstPlainPass", tasks, [] { benchmark::DoNotOptimize(list_once()); },
		[&] { benchmark::DoNotOptimize(plain_pass(tasks)); });
	state.counters["repo_loads"] = counts.repository_loads;
	state.counters["folders"] = counts.folders;
	state.SetItemsProcessed(state.iterations() * tasks);
}
BENCHMARK(BM_TaskListAgainstPlainPass)->ArgName("tasks")->Arg(125)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
	return bench::main_in_sandbox(argc, argv, [](testkit::Sandbox &sb) { sb.env("TZ", "UTC"); }, lay_shares);
}
