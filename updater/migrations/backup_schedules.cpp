// The older backup application's schedules moved into the task scheduler: the backup tasks'
// crontab lines as scheduler tasks pointed at their backup command, and the disk-test schedule
// as scheduler tasks.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <json-c/json.h>
#include <memory>
#include <string>
#include <unistd.h>

#include "migrations/backup_conf.h"
#include "migrations/lines.h"
#include "migrations/steps.h"
#include "shell.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexo/unique_fd.hpp"
#include "vexoschedgetter.h"
#include "vexoschedsetter.h"
#include "vexoscheduler/backend.h"
#include "vexosdk/disk.h"
#include "vexosdk/schedule.h"

using namespace updt::backup;

namespace {

constexpr char kSmartTasks[] = "/usr/vexo/etc/smarttasks.info";
constexpr char kSmartctl[] = "/usr/vexo/bin/smartctl";
constexpr char kSmartTest[] = "/usr/vexo/bin/vexo_smart_test";

struct TaskFree {
	void operator()(VEXO_SCHED_TASK *t) const { VEXOSchedTaskFree(t); }
};
using Task = std::unique_ptr<VEXO_SCHED_TASK, TaskFree>;

// Scheduler attributes by backup kind.
struct KindAttrs {
	const char *app;
	const char *action;
};
constexpr KindAttrs kKindAttrs[] = {
	{"VEXO.QRT.BackupApp.LocalBackup", "#tree:leaf_usbbkp#"},
	{"VEXO.QRT.BackupApp.NetBackup", "#netbackup:netbkp_subject#"},
	{"VEXO.QRT.BackupApp.S3Backup", "#netbackup:netbkp_s3_main_subject#"},
	{"VEXO.QRT.BackupApp.LUNBackup", "#lunbkp:local_lunbkp#"},
	{"VEXO.QRT.BackupApp.LUNBackup", "#lunbkp:net_lunbkp#"},
};

// The crontab held a backup task's command with its name in double quotes as it stands: that is
// the text its line is found by.
std::string CrontabCommand(const TaskFile &f, const char *section)
{
	return std::string(f.program) + " " + f.option + " \"" + section + "\"";
}

// The command a scheduler task runs through the shell: the name inside the double quotes stands
// for itself alone, whatever it holds.
std::string TaskCommand(const TaskFile &f, const char *section)
{
	std::string name;
	for (const char *p = section; *p; p++) {
		if (*p == '\\' || *p == '"' || *p == '$' || *p == '`')
			name += '\\';
		name += *p;
	}
	return std::string(f.program) + " " + f.option + " \"" + name + "\"";
}

// The seven-character week text of a crontab weekday mask, Sunday first.
std::string WeekOfMask(unsigned mask)
{
	std::string week(7, '0');
	for (int i = 0; i < 7; i++)
		if (mask & (1u << i))
			week[i] = '1';
	return week;
}

// Writes the task's schedule id, and for a LUN task its destination kind, into its section.
int WriteScheduleId(const char *file, const char *section, long id, int kind)
{
	const std::string value = std::to_string(id);
	if (VLIBCFileSetSectionValue(file, section, "schedule_id", value.c_str(), kQuotedFormat) != 0) {
		VLOG_ERR("VLIBCFileSetSectionValue() failed!! task=[%s], vexoerr=[0x%04X]", section, VLIBCErrGet());
		return -1;
	}
	if (kind < 3)
		return 0;
	if (VLIBCFileSetSectionValue(file, section, "dest_type", kind == 3 ? "0" : "1", kQuotedFormat) != 0) {
		VLOG_ERR("VLIBCFileSetSectionValue() failed!! task=[%s], vexoerr=[0x%04X]", section, VLIBCErrGet());
		return -1;
	}
	return 0;
}

// Moves the crontab line of one backup task into a scheduler task and writes its id (-1 when
// the task had no line) into the section. A task that cannot be moved keeps its line and gets
// no id.
int UpdateBackupCronToTask(const TaskFile &f, const char *section, int kind)
{
	const std::string lookup = CrontabCommand(f, section);
	VEXOSCHEDULE sched{};
	long id = -1;
	if (VEXOScheduleGet(lookup.c_str(), &sched) == 1) {
		Task task(VEXOSchedTaskAlloc());
		if (!task) {
			VLOG_ERR("Failed to new task. " VERR_FMT, VERR_ARGS);
			return -1;
		}
		VEXO_SCHED_TASK *t = task.get();
		const std::string command = TaskCommand(f, section);
		const std::string week = WeekOfMask(static_cast<unsigned>(sched.wday));
		VEXOSchedCTaskSetID(t, VEXO_SCHED_TASK_ID_NEW);
		VEXOSchedCTaskSetCommand(t, command.c_str());
		VEXOSchedCTaskSetEnabled(t, 1);
		VEXOSchedCTaskSetName(t, section);
		VEXOSchedCTaskSetAppName(t, "#backup:app_name#");
		VEXOSchedCTaskSetApp(t, kKindAttrs[kind].app);
		VEXOSchedCTaskSetAction(t, kKindAttrs[kind].action);
		VEXOSchedCTaskSetWeek(t, week.c_str());
		VEXOSchedCTaskSetTypeWeekly(t);
		VEXOSchedCTaskSetRunHour(t, static_cast<uint32_t>(sched.hour));
		VEXOSchedCTaskSetRunMin(t, static_cast<uint32_t>(sched.minute));
		if (sched.lastHour > 0)
			VEXOSchedCTaskSetLastWorkHour(t, static_cast<uint32_t>(sched.lastHour));
		if (sched.interval > 0)
			VEXOSchedCTaskSetRepeatHour(t, static_cast<uint32_t>(sched.interval));
		VEXOSchedCTaskSetCanRunAppSameTime(t, 1);
		VEXOSchedCTaskSetCanRunTaskSameTime(t, 1);
		VEXOSchedCTaskSetCanRunFromUI(t, 0);
		VEXOSchedCTaskSetOwner(t, 0);
		VEXOSchedCTaskSetCanEditName(t, 0);
		VEXOSchedCTaskSetCanEditOwner(t, 0);
		if (VEXOSchedTaskSave(t) != 0) {
			VLOG_ERR("Save task failed. " VERR_FMT, VERR_ARGS);
			return -1;
		}
		int newId = -1;
		if (VEXOSchedCTaskGetID(&newId, t) != 0) {
			VLOG_ERR("Get schedule id failed. " VERR_FMT, VERR_ARGS);
			return -1;
		}
		id = newId;
		VEXOScheduleRemove(lookup.c_str());
	}
	return WriteScheduleId(f.path, section, id, kind);
}

// Points the scheduler tasks that the sections of one task file name at their backup command.
int UpdateBackupSchedSetting(const TaskFile &f)
{
	List sections = TaskSections(f.path);
	Task task(static_cast<VEXO_SCHED_TASK *>(std::calloc(1, sizeof(VEXO_SCHED_TASK))));
	if (!sections) {
		VLOG_ERR("Out of memory.");
		return -1;
	}
	if (!task) {
		VLOG_ERR("Failed to malloc task");
		return -1;
	}
	for (int i = 0; i < sections->nItem; i++) {
		const char *section = VLIBCSzListGet(sections.get(), i);
		char value[64] = {};
		if (VLIBCFileGetSectionValue(f.path, section, "schedule_id", value, sizeof value) != 0)
			continue;
		char *end = nullptr;
		const long id = std::strtol(value, &end, 10);
		if (end == value || id <= 0 || id > INT32_MAX)
			continue;
		if (VEXOSchedTaskLoad(static_cast<int>(id), task.get()) != 0) {
			VLOG_ERR("Failed to load schedule.");
			return -1;
		}
		const std::string command = TaskCommand(f, section);
		VEXOSchedCTaskSetCommand(task.get(), command.c_str());
		VEXOSchedCTaskSetCanRunAppSameTime(task.get(), 1);
		VEXOSchedCTaskSetCanRunTaskSameTime(task.get(), 1);
		if (VEXOSchedTaskSave(task.get()) != 0)
			VLOG_ERR("Save task failed. " VERR_FMT, VERR_ARGS);
	}
	return 0;
}

// The task name of a test of the disks the schedule line names.
std::string SmartTaskName(const std::string &disks)
{
	VEXODISKPATHINFO info{};
	char name[VEXO_SCHED_NAME_SIZE] = {};
	const int container = VEXODiskPathParse(disks.c_str(), &info) == 0 ? info.containerType : 0;
	char unit[256] = {};
	if (container == VEXO_DISK_CONTAINER_EUNIT) {
		VEXODiskEunitNameGet(disks.c_str(), unit, sizeof unit);
		std::snprintf(name, sizeof name, "Test on %s disk %d", unit, info.diskNumber);
	} else if (container == VEXO_DISK_CONTAINER_ESATA) {
		std::snprintf(name, sizeof name, "Test on eSata");
	} else if (container == VEXO_DISK_CONTAINER_INTERNAL) {
		std::snprintf(name, sizeof name, "Test on disk %d", info.diskNumber);
	} else {
		std::snprintf(name, sizeof name, "Test on %s", disks.c_str());
	}
	return name;
}

// One line of the disk-test schedule as a scheduler task: false when the line does not read.
bool SmartTaskFromLine(const char *line, VEXO_SCHED_TASK *t)
{
	const size_t size = std::strlen(line) + 1;
	std::string disks(size, '\0'), type(size, '\0');
	unsigned mask = 0;
	int hour = 0, minute = 0;
	if (std::sscanf(line, "%s\t%s\t%x\t%d:%d", disks.data(), type.data(), &mask, &hour, &minute) != 5)
		return false;
	disks.resize(std::strlen(disks.c_str()));
	type.resize(std::strlen(type.c_str()));

	VEXOSchedCTaskSetName(t, SmartTaskName(disks).c_str());
	if (mask == VEXO_SCHEDULE_EVERY_DAY) {
		VEXOSchedCTaskSetTypeDaily(t);
	} else {
		VEXOSchedCTaskSetTypeWeekly(t);
		VEXOSchedCTaskSetWeek(t, WeekOfMask(mask).c_str());
	}
	VEXOSchedCTaskSetEnabled(t, 1);
	VEXOSchedCTaskSetOwner(t, 0);
	VEXOSchedCTaskSetRunHour(t, static_cast<uint32_t>(hour));
	VEXOSchedCTaskSetRunMin(t, static_cast<uint32_t>(minute));
	VEXOSchedCTaskSetRepeatHour(t, 0);
	VEXOSchedCTaskSetLastWorkHour(t, static_cast<uint32_t>(hour));
	VEXOSchedCTaskSetSimpleEditForm(t, 0);
	VEXOSchedCTaskSetCanEditName(t, 1);
	VEXOSchedCTaskSetCanEditOwner(t, 0);
	VEXOSchedCTaskSetCanRunAppSameTime(t, 1);
	VEXOSchedCTaskSetCanRunFromUI(t, 1);
	VEXOSchedCTaskSetListable(t, 1);
	VEXOSchedCTaskSetApp(t, "VEXO.QRT.TaskScheduler.SMART");
	VEXOSchedCTaskSetAppName(t, "#smart:smart_toolbar_smart_test#");

	json_object *args = json_object_new_object();
	if (!args)
		return false;
	json_object_object_add(args, "selected_disks", json_object_new_string(disks.c_str()));
	json_object_object_add(args, "test_range", json_object_new_string("sel"));
	json_object_object_add(args, "test_style", json_object_new_string(type.c_str()));
	VEXOSchedCTaskSetAppArgs(t, json_object_to_json_string_ext(args, JSON_C_TO_STRING_PLAIN |
								      JSON_C_TO_STRING_NOSLASHESCAPE));
	json_object_put(args);
	VEXOSchedCTaskSetAction(t, type == "quick" ? "\"#smart:smart_desc_quick_sel#\""
						   : "\"#smart:smart_desc_extend_sel#\"");
	const std::string command = std::string(kSmartTest) + " --type=" + shell_word(type) + " --disk=sel " +
				    shell_word(disks);
	VEXOSchedCTaskSetCommand(t, command.c_str());
	return true;
}

// Reads the disk-test schedule into scheduler tasks, and at its end drops the test lines from
// the crontab: 0, or -1 at the first task that cannot be made.
int SmartTasksToScheduler(std::FILE *fp)
{
	Task task(VEXOSchedTaskAlloc());
	if (!task) {
		VLOG_ERR("Failed to new task. " VERR_FMT, VERR_ARGS);
		return -1;
	}
	updt::LineBuffer line;
	while (::getline(&line.text, &line.cap, fp) >= 0) {
		if (VEXOSchedTaskLoad(VEXO_SCHED_TASK_ID_NEW, task.get()) != 0) {
			VLOG_ERR("Load default task failed. " VERR_FMT, VERR_ARGS);
			return -1;
		}
		if (!SmartTaskFromLine(line.text, task.get()))
			continue;
		if (VEXOSchedTaskSave(task.get()) != 0) {
			VLOG_ERR("Save task failed. " VERR_FMT, VERR_ARGS);
			return -1;
		}
	}
	// One line per test: removed until none is left, ending at the first removal that fails.
	VEXOSCHEDULE sched{};
	while (VEXOScheduleGet(kSmartctl, &sched) == 1)
		if (VEXOScheduleRemoveNoHup(kSmartctl) != 0)
			return -1;
	return 0;
}

} // namespace

int UpdateBackupCrontab()
{
	return vexo::guard(-1, [&] {
		for (const TaskFile &f : kTaskFiles) {
			List sections = TaskSections(f.path);
			if (!sections)
				return -1;
			for (int i = 0; i < sections->nItem; i++) {
				const char *section = VLIBCSzListGet(sections.get(), i);
				int kind = f.kind;
				if (kind == 3) {
					VEXO_LUNBKP_TASK record{};
					if (VEXOiSCSILunBkpTaskConfigGet(section, &record) <= 0) {
						VLOG_ERR("Failed to get task config, task = %s", section);
						continue;
					}
					if (record.szBkpServer[0] || record.szBkpIP[0])
						kind = 4;
				}
				UpdateBackupCronToTask(f, section, kind);
			}
		}
		return 0;
	});
}

int UpdateBackupSched()
{
	return vexo::guard(-1, [&] {
		static const char *const kFailed[] = {
			"UpdateBackupSchedSetting() failed, local backup.",
			"UpdateBackupSchedSetting() failed, network backup.",
			"UpdateBackupSchedSetting() failed, s3 backup",
			"UpdateBackupSchedSetting() failed, lun backup",
		};
		for (int i = 0; i < 4; i++)
			if (UpdateBackupSchedSetting(kTaskFiles[i]) != 0)
				VLOG_ERR("%s", kFailed[i]);
		return 0;
	});
}

int UpdateSmartTasks()
{
	return vexo::guard(-1, [&] {
		int result = 0;
		{
			vexo::UniqueFile fp(std::fopen(kSmartTasks, "re"));
			if (!fp) {
				::unlink(kSmartTasks);
				return 0;
			}
			result = SmartTasksToScheduler(fp.get());
		}
		if (::unlink(kSmartTasks) != 0 && errno != ENOENT)
			result = -1;
		if (result != 0) {
			VLOG_ERR("Failed to move smarttasks.info to task scheduler");
			return -1;
		}
		return 0;
	});
}
