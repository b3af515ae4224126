// The tasks of the older iSCSI LUN backup, as the task list shows them beside the backup
// library's, and the progress of a running LUN restore. The LUN backup programs write their
// progress, pid and restore progress files under "/tmp/iscsi/"; they are read here as they are.
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "backup/progress.hpp"
#include "task_info.h"
#include "task_schedule.h"
#include "util.h"
#include "vexocore/diag.h"
#include "vexocore/file.h"
#include "vexocore/szlist.h"
#include "vexosdk/lunbkp.h"

namespace {

constexpr const char *kRestoreProgressFile = "/tmp/iscsi/lunbkp_rtor_progress";

struct FileClose {
	void operator()(std::FILE *f) const { std::fclose(f); }
};
struct ListFree {
	void operator()(VLIBSZLIST *l) const { VLIBCSzListFree(l); }
};

template <std::size_t N> std::string field(const char (&text)[N])
{
	return std::string(text, ::strnlen(text, N));
}

// The first line of the file, at most size - 1 bytes: 1 with a line, 0 without one, -1 when
// the file does not open (each logged).
int first_line(const char *path, char *line, int size)
{
	const std::unique_ptr<std::FILE, FileClose> f(std::fopen(path, "re"));
	if (!f) {
		VLOG_ERR("Failed to open '%s'", path);
		return -1;
	}
	if (!std::fgets(line, size, f.get()))
		return 0;
	line[std::strcspn(line, "\n")] = '\0';
	return 1;
}

std::string first_word(const char *line)
{
	const char *start = line + std::strspn(line, " \t");
	return std::string(start, std::strcspn(start, " \t"));
}

// The progress of the LUN's backup run into task and progress.
void backup_progress(const std::string &name, const std::string &lun, Json::Value &task, Json::Value &progress)
{
	progress["progress"] = 0;
	progress["step"] = "none";
	const std::string progressFile = "/tmp/iscsi/lunbkp_progress." + lun;
	const std::string pidFile = "/tmp/iscsi/pid." + lun;
	if (VLIBCFileExist(progressFile.c_str()) == 1) {
		char line[128];
		int got = first_line(progressFile.c_str(), line, sizeof line);
		if (got == 0) {
			::sleep(1);
			got = first_line(progressFile.c_str(), line, sizeof line);
		}
		if (got == 1) {
			task["status"] = "syncing";
			progress["progress"] = first_word(line);
			progress["step"] = "syncing";
		} else if (got == 0) {
			VLOG_ERR("Failed to get string from '%s'", progressFile.c_str());
		}
	} else if (VLIBCFileExist(pidFile.c_str()) == 1) {
		task["status"] = "waiting";
		progress["step"] = "waiting";
	} else if (VEXO::Backup::TaskLegacyJobStatusGet(name) != 0) {
		task["status"] = "waiting";
		progress["progress"] = "";
		progress["step"] = "waiting";
	}
}

// The LUN restore running now names the task.
bool restores(const std::string &name)
{
	if (!IsLunRestoring())
		return false;
	VEXO::Backup::RestoreProgress progress;
	return RunningRestoreImport(progress) && progress.getTaskName() == name;
}

// Where the task backs up to: the folder below the destination, and the server or share.
void destination_keys(const VEXO_LUNBKP_TASK &record, Json::Value &o)
{
	const std::string path = field(record.szFullPath);
	const std::size_t slash = path.find('/');
	const std::string before = path.substr(0, slash);
	const std::string directory = slash == std::string::npos ? "" : path.substr(slash + 1);
	o["destDirectory"] = directory;
	o["bkp_dest"] = before + "/" + directory;

	const std::string ip = field(record.szBkpIP), server = field(record.szBkpServer);
	if (record.destType == VEXO_LUNBKP_DEST_NETWORK) {
		o["type"] = "netlunbkp";
		o["bkp_dest_type"] = "netlun";
		o["dest"] = ip.empty() ? server : ip;
		o["user"] = field(record.szBackupUser);
		o["ip"] = ip;
		o["password"] = ""; // the stored server password never leaves the appliance
	} else {
		o["type"] = "loclunbkp";
		o["bkp_dest_type"] = "locallun";
		o["dest"] = before;
	}
	o["deststatus"] = "unknow";
}

// The status of the last backup as the list shows it; the last result's word, empty when the
// task has not run.
std::string last_result(const VEXO_LUNBKP_TASK &record, Json::Value &o)
{
	std::string result;
	switch (record.lastBkpResult) {
	case 0:
		o["status"] = "none";
		return result;
	case 1:
		result = field(record.szBkpIP).empty() && field(record.szBkpServer).empty() ? "localerr" : "neterr";
		break;
	case 3:
		result = "cancel";
		break;
	default:
		result = "success";
		break;
	}
	o["status"] = result;
	return result;
}

// The schedule asked for in additional: the task's scheduler task, when it has one.
void schedule_keys(const VEXO_LUNBKP_TASK &record, const Json::Value &additional, Json::Value &o)
{
	o["schedule"] = Json::Value();
	const long id = record.scheduleId;
	const SchedTaskPtr schedule(id >= 0 ? VEXOSchedTaskAlloc() : nullptr);
	bool enabled = false;
	if (schedule && VEXOSchedTaskLoad(static_cast<int>(id), schedule.get()) != 0)
		VLOG_ERR("Failed to load schedule.");
	else if (schedule)
		TaskScheduleToJson(*schedule, id, JsonArrayHas(additional, "next_bkp_time"), o, enabled);
}

Json::Value lun_task(const std::string &name, const VEXO_LUNBKP_TASK &record, const Json::Value &additional)
{
	Json::Value o(Json::objectValue);
	o["data_type"] = "lun";
	o["task_id"] = name;
	o["name"] = name;
	o["incrbkp_enable"] = false;
	o["metadatabkp"] = false;
	o["vexoeabkp"] = false;
	destination_keys(record, o);
	const std::string lun = field(record.szLunName);
	o["bkpdata"] = lun;
	const std::string result = last_result(record, o);

	if (JsonArrayHas(additional, "progress")) {
		Json::Value progress(Json::objectValue);
		if (restores(name)) {
			o["status"] = "restore";
			LunRestoreProgressGet(progress);
		} else {
			backup_progress(name, lun, o, progress);
		}
		o["progress"] = progress;
	}
	if (JsonArrayHas(additional, "schedule"))
		schedule_keys(record, additional, o);
	if (JsonArrayHas(additional, "last_bkp_time")) {
		std::string time = field(record.szLastBkpTime);
		for (char &c : time)
			if (c == '/')
				c = '-';
		o["last_bkp_time"] = time;
		o["last_bkp_end_time"] = time;
	}
	if (JsonArrayHas(additional, "last_bkp_result"))
		o["last_bkp_result"] = result;
	return o;
}

} // namespace

int LunTaskListAppend(Json::Value &taskList, const Json::Value &additional)
{
	VLIBSZLIST *list = nullptr;
	const int count = VEXOiSCSIConfSectionEnum(VEXO_LUNBKP_TASK_CONF, &list);
	const std::unique_ptr<VLIBSZLIST, ListFree> names(list);
	if (count <= 0 || !names)
		return count;
	for (int i = 0; i < names->nItem; ++i) {
		const char *name = VLIBCSzListGet(names.get(), i);
		auto record = std::make_unique<VEXO_LUNBKP_TASK>();
		if (!name || lunbkp_taskconfig_get(name, record.get()) <= 0)
			continue;
		taskList.append(lun_task(name, *record, additional));
	}
	return count;
}

bool LunRestoreProgressGet(Json::Value &progress)
{
	progress["progress"] = 0;
	progress["step"] = "lun";
	if (VLIBCFileExist(kRestoreProgressFile) != 1)
		return true;
	char line[1024];
	const int got = first_line(kRestoreProgressFile, line, sizeof line);
	if (got == 0)
		VLOG_ERR("Failed to get string from '%s'", kRestoreProgressFile);
	if (got != 1)
		return false;
	char word[128] = "";
	unsigned long long processed = 0, total = 0;
	std::sscanf(line, "%127[^ ] %llu %llu", word, &processed, &total);
	progress["progress"] = word;
	progress["processed_size"] = std::to_string(processed * 512);
	progress["total_size"] = std::to_string(total * 512);
	return true;
}
