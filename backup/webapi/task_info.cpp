/*
 * Turns stored tasks, schedules and run records into the JSON members and status words the task
 * handlers answer with. TaskInfoToJson builds the description and, when asked, adds source and
 * schedule; progress, last times and last result are separate reads, each through a short-lived
 * Record. Folder lookups share a ShareRecords object that the caller owns and keeps for the whole
 * request, so a share is not read again for each folder. TaskStatusGet puts a data restore ahead
 * of the backup state, and callers fill in progress only when its word is "backup".
 */
#include "task_info.h"

#include <sys/stat.h>
#include <syslog.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <list>
#include <memory>

#include "backup/app.hpp"
#include "backup/progress.hpp"
#include "backup/repository.hpp"
#include "task_schedule.h"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/szhash.h"
#include "vexoos/fs.h"
#include "vexosdk/share.h"
#include "vexosdk/volume.h"

using VEXO::Backup::BackupProgress;
using VEXO::Backup::Repository;
using VEXO::Backup::RestoreProgress;
using VEXO::Backup::Task;

namespace {

// Separates a share that does not exist, which is shown as missing, from a failed read, which
// leaves the folder out.
constexpr int kErrNoSuchShare = 0x1400;

// A string hash of the backup library's records, made for one read.
class Record {
public:
	Record() : hash_(VLIBCSzHashAlloc(1024)) {}
	~Record()
	{
		if (hash_)
			VLIBCSzHashFree(hash_);
	}
	// A copy would hold the same hash, and both destructors would free it.
	Record(const Record &) = delete;
	Record &operator=(const Record &) = delete;

	bool made() const { return hash_ != nullptr; }
	// Gives the address of the member itself, so if a call stores another pointer there, get() and
	// the destructor use that one.
	VLIBSZHASH **out() { return &hash_; }
	// The value of key, nullptr when absent.
	const char *get(const char *key) const { return hash_ ? VLIBCSzHashGetValue(hash_, key) : nullptr; }

private:
	VLIBSZHASH *hash_;
};

// The sizes in a progress object are the number 0 until a record supplies them as text, so both
// forms are read. A negative number or another type gives 0.
uint64_t decimal_u64(const Json::Value &v)
{
	if (v.isString())
		return std::strtoull(v.asCString(), nullptr, 10);
	return v.isUInt64() ? v.asUInt64() : 0;
}

long long decimal(const char *text)
{
	return text ? std::strtoll(text, nullptr, 10) : 0;
}

// One folder of a task's source as the task page shows it; false when it is left out.
bool folder_object(const std::string &path, ShareRecords &shares, Json::Value &out)
{
	// The search starts at 1 to pass the leading slash: "/photo/2024" gives name "photo" and rest
	// "/2024", while "/photo" has no second slash and an empty rest. The path must not be empty,
	// which source_object checks.
	const std::size_t slash = path.find('/', 1);
	const std::string name = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
	const std::string rest = slash == std::string::npos ? "" : path.substr(slash);
	out = Json::Value(Json::objectValue);
	out["folderPath"] = path;
	const VEXOSHARE *share = nullptr;
	const int found = shares.get(name, &share);
	if (found < 0)
		return false;
	if (found == 0) {
		out["missing"] = true;
		return true;
	}
	char base[4096];
	if (VEXOShareBinPathGet(share->path, base, sizeof base) != 0)
		return false;
	const std::string sharePath = std::string(base) + "/" + name;
	// Either bit marks the share as encrypted, but only both together (0x3) make the code use the
	// encrypted path, so a value of 1 or 2 still reads the normal one.
	const int bits = share->status & 0x3;
	out["encryptedShare"] = bits != 0;
	out["dataEncryped"] = bits == 0x3;
	std::string full = sharePath;
	if (bits == 0x3) {
		char encrypted[4096];
		if (VLIBShareEncryptPathGet(sharePath.c_str(), encrypted, sizeof encrypted) != 0)
			return false;
		full = encrypted;
	}
	full += rest;
	// 4095 characters and the closing null just fill a 4096 byte buffer; a longer path is left
	// out.
	if (full.size() > 4095)
		return false;
	out["fullPath"] = full;
	struct stat st;
	// Any stat failure counts as missing, not only an absent folder, and the entry is still listed
	// with its full path.
	out["missing"] = ::stat(full.c_str(), &st) != 0;
	const int type = VEXOGetFSType(full.c_str(), 0);
	out["fileSystem"] = VEXOFSIsImageFS(type) ? "image" : VEXOFSIsRemoteFS(type) ? "remote" : "internal";
	return true;
}

void source_object(const Task &task, const std::string &uiLanguage, ShareRecords &shares, Json::Value &source)
{
	std::list<std::string> folders, apps;
	task.getBackupFolderTryDec(folders);
	source["file_list"] = Json::Value(Json::arrayValue);
	source["folder_list"] = Json::Value(Json::arrayValue);
	for (const std::string &path : folders) {
		// Each path goes into file_list, but folder_list takes only those that could be described,
		// so the two can differ in length and must not be matched by index.
		source["file_list"].append(path);
		Json::Value folder;
		if (!path.empty() && folder_object(path, shares, folder))
			source["folder_list"].append(folder);
	}

	source["app_list"] = Json::Value(Json::arrayValue);
	source["app_name_list"] = Json::Value(Json::arrayValue);
	const VEXO::Backup::AppInfo info(uiLanguage);
	task.getBackupApp(apps);
	for (const std::string &id : apps) {
		VEXOPackageTool::PackageInfo package;
		source["app_list"].append(id);
		// An application that is not found is shown by its id, which keeps both lists equally long
		// and in the same order.
		source["app_name_list"].append(info.BackupAppGet(id, package) ? package.displayName : id);
	}
}

// The next five runs after now, as "YYYY-MM-DD hh:mm".
Json::Value next_runs(const VEXO_SCHED_TASK &schedule)
{
	Json::Value runs(Json::arrayValue);
	time_t from = std::time(nullptr);
	for (int i = 0; i < 5; ++i) {
		VEXO_SCHED_DATE date{};
		// Stops at the first estimate that fails, so the list may hold fewer than five runs or
		// none.
		if (VEXOSchedNextRunEstimate(&schedule, from, &date) != 1)
			break;
		char text[32];
		std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", static_cast<unsigned>(date.year),
			      static_cast<unsigned>(date.month), static_cast<unsigned>(date.day),
			      static_cast<unsigned>(date.hour), static_cast<unsigned>(date.minute));
		runs.append(text);
		struct tm tm{};
		// struct tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
		// With tm_isdst at -1, mktime works out daylight saving itself. The result is where the
		// next search starts.
		tm.tm_year = date.year - 1900;
		tm.tm_mon = date.month - 1;
		tm.tm_mday = date.day;
		tm.tm_hour = date.hour;
		tm.tm_min = date.minute;
		tm.tm_isdst = -1;
		from = std::mktime(&tm);
	}
	return runs;
}

} // namespace

ShareRecords::~ShareRecords()
{
	// Shares found absent are kept as null entries and have nothing to free. Pointers handed out
	// by get() end here too.
	for (auto &[name, share] : records_)
		if (share)
			VEXOShareFree(share);
}

int ShareRecords::get(const std::string &name, const VEXOSHARE **share)
{
	auto at = records_.find(name);
	// An absent share is remembered as null, so it is looked up once and then answers 0 again.
	// Other errors return -1 without an entry, so the next call tries again, and the caller's
	// pointer is left unset.
	if (at == records_.end()) {
		VEXOSHARE *read = nullptr;
		if (VEXOShareGet(name.c_str(), &read) != 0) {
			VEXOShareFree(read); // a record the failed read may have left
			read = nullptr;
			if (VLIBCErrGet() != kErrNoSuchShare)
				return -1;
		}
		at = records_.emplace(name, read).first;
	}
	*share = at->second;
	return at->second ? 1 : 0;
}

bool RestoreProgressImport(RestoreProgress &progress)
{
	if (progress.import())
		return true;
	VLOG_ERR("Failed to import progress");
	return false;
}

bool RunningRestoreImport(RestoreProgress &progress)
{
	// The running test comes first, so with no restore under way nothing is imported and no
	// failure is logged.
	return RestoreProgress::isRestoring() && RestoreProgressImport(progress);
}

bool TaskScheduleToJson(const VEXO_SCHED_TASK &schedule, long scheduleId, bool withNextTime, Json::Value &out,
			bool &enabled)
{
	int on = 0;
	VEXOSchedCTaskIsEnabled(&on, &schedule);
	// Set before the conversion, so the caller has a valid value even when this returns false.
	enabled = on != 0;
	Json::Value value;
	if (!VEXOSchedTaskConvertToJson_Schedule(schedule, value)) {
		VLOG_ERR("schedule[%ld] to json failed", scheduleId);
		return false;
	}
	value["schedule_enable"] = enabled;
	out["schedule"] = value;
	if (withNextTime)
		out["next_bkp_time"] = enabled ? VEXOSchedTaskGetNextTriggerTime(schedule) : std::string();
	return true;
}

bool TaskInfoToJson(const Task &task, Json::Value &out, bool withSource, bool withSchedule, bool withNextTime,
		    bool withMoreNextTimes, const std::string &uiLanguage, ShareRecords &shares)
{
	out["task_id"] = task.getId();
	out["data_type"] = "data";
	out["name"] = task.getName();
	out["repo_id"] = task.getRepositoryId();
	out["target_id"] = task.getTargetId();
	out["status"] = TaskStatusGet(task.getId());
	Repository repository;
	// A repository that does not load only leaves out the three type members; the description is
	// still built.
	if (repository.load(task.getRepositoryId())) {
		out["type"] = repository.getTargetType() + ":" + repository.getTransferType();
		out["transfer_type"] = repository.getTransferType();
		out["target_type"] = repository.getTargetType();
	}
	out["task_multi_version"] = task.getMultiVersion();

	if (withSource) {
		Json::Value source(Json::objectValue);
		source_object(task, uiLanguage, shares, source);
		out["source"] = source;
	}

	// The next times live inside this block, so asking for them without the schedule adds nothing.
	// The schedule starts as null and stays so when the id is negative or the read fails.
	if (withSchedule) {
		out["schedule"] = Json::Value();
		const long id = task.getScheduleId();
		const SchedTaskPtr schedule(id >= 0 ? VEXOSchedTaskAlloc() : nullptr);
		bool enabled = false;
		if (schedule && !task.getSchedule(schedule.get()))
			VLOG_ERR("get schedule[%ld] failed", id);
		else if (schedule && TaskScheduleToJson(*schedule, id, withNextTime, out, enabled))
			out["more_next_bkp_time"] =
				withMoreNextTimes && enabled ? next_runs(*schedule) : Json::Value(Json::arrayValue);
	}
	return true;
}

int TaskProgressFill(int taskId, Json::Value &progress)
{
	Record record;
	if (!record.made()) {
		VLOG_ERR("Out of memory");
		return -1;
	}
	Json::Value p(Json::objectValue);
	for (const char *key : {"progress", "avg_speed", "total_size", "processed_size", "transmitted_size"})
		p[key] = 0;
	p["step"] = "prebackup";
	VEXO::Backup::VBKPTaskBackupProgressGet(taskId, record.out());

	const time_t now = std::time(nullptr);
	const long long end = decimal(record.get("end_time"));
	// The final figures stay visible for a moment: a run that ended at 1000 is still shown at
	// 1005, and from 1006 on the defaults with step "prebackup" replace it.
	if (end > 0 && now - end >= 6) {
		progress = p; // a run that ended shows nothing more
		return 0;
	}
	if (const char *modified = record.get("modified_size"))
		p["total_size"] = modified;
	const char *processed_text = record.get("processed_size");
	p["processed_size"] = processed_text ? processed_text : "0";
	if (const char *transmitted = record.get("transmitted_size"))
		p["transmitted_size"] = transmitted;
	// Until something counts as processed, the transmitted amount stands in for it, so speed and
	// percentage can already move.
	if (decimal_u64(p["processed_size"]) == 0)
		p["processed_size"] = p["transmitted_size"];
	if (const char *stage = record.get("stage"))
		p["step"] = stage;
	const long long start = decimal(record.get("start_time"));

	const uint64_t processed = decimal_u64(p["processed_size"]);
	uint64_t total = decimal_u64(p["total_size"]);
	// Keeps the percentage from passing 100: 200 processed of 100 raises the total to 202, and
	// 20000 / 202 gives 99. Small values gain nothing from the cast: 50 becomes 50.5, is cut to 50
	// and shows 100.
	if (processed > total) {
		total = static_cast<uint64_t>(static_cast<double>(processed) * 1.01);
		p["total_size"] = Json::UInt64(total);
	}
	// Guards the division against a start in this very second or in the future; the speed then
	// stays 0.
	if (now - start > 0)
		p["avg_speed"] = std::to_string(processed / static_cast<uint64_t>(now - start));
	if (total != 0)
		p["progress"] = Json::UInt64(processed * 100 / total);
	progress = p;
	return 0;
}

int TaskLastTimeGet(int taskId, Json::Value &out)
{
	out["start_time"] = "";
	out["end_time"] = "";
	Record record;
	if (!record.made()) {
		VLOG_ERR("Out of memory");
		return -1;
	}
	VEXO::Backup::VBKPTaskLastBackupResultGet(taskId, record.out());
	for (const char *key : {"start_time", "end_time"}) {
		const time_t t = static_cast<time_t>(decimal(record.get(key)));
		struct tm tm{};
		char text[512];
		// A missing or zero time keeps its empty text. The function still returns 1, so callers
		// cannot take that to mean a backup has run.
		if (t != 0 && ::localtime_r(&t, &tm) && std::strftime(text, sizeof text, "%F %H:%M", &tm) > 0)
			out[key] = text;
	}
	return 1;
}

std::string TaskLastResultGet(int taskId)
{
	Record record;
	if (!record.made()) {
		VLOG_ERR("Out of memory");
		return "none";
	}
	VEXO::Backup::VBKPTaskLastBackupResultGet(taskId, record.out());
	const char *result = record.get("result");
	// A task without a stored result and a failed allocation both read as "none"; only the latter
	// is logged.
	return result ? result : "none";
}

std::string TaskStatusGet(int taskId)
{
	if (IsDataRestoring()) {
		// The restore can end between the two checks, or its record may not import. The -1 then
		// matches no real task, and the backup state below decides.
		int restoring = -1;
		RestoreProgress progress;
		if (RunningRestoreImport(progress))
			restoring = progress.getTaskId();
		if (restoring == taskId)
			return "restore";
	}
	switch (VEXO::Backup::BackupTaskStatusGet(taskId)) {
	case 2:
		return "backup";
	case 3:
		return "canceling";
	case 1:
		return "waiting";
	default:
		return "none";
	}
}

bool IsTaskBusy(int taskId, std::string &status)
{
	status = TaskStatusGet(taskId);
	// Waiting and canceling count as busy too, not only a running backup or restore, and status
	// tells the caller which it was.
	return status != "none";
}

bool IsLunRestoring()
{
	RestoreProgress progress;
	return RunningRestoreImport(progress) && progress.getIsLun();
}

bool IsDataRestoring()
{
	// A LUN restore is excluded, so TaskStatusGet does not give a data task the word "restore"
	// because of one.
	return RestoreProgress::isBuiltInRestoring() && !IsLunRestoring();
}

bool TaskCompareById(const Task &a, const Task &b)
{
	// The comparison is strict, as std::list::sort requires: two equal ids must both compare
	// false.
	return a.getId() > b.getId();
}

bool TaskCompareByName(const Task &a, const Task &b)
{
	// std::string compares byte for byte as unsigned characters, then by length
	return a.getName().compare(b.getName()) > 0;
}
