// What the task handlers, the task data handlers and the repository and target handlers say
// about one backup task: its description, the progress of its running backup, its last run, its
// status word and whether it is busy; whether a restore runs; and the tasks of the older LUN
// backup that the task list shows beside the backup library's.
#pragma once

#include <map>
#include <string>

#include <json/value.h>

#include "backup/progress.hpp"
#include "backup/task.hpp"
#include "vexosdk/share.h"

// The share records one answer reads, each read from the share database once however many
// folders of the share its tasks back up.
class ShareRecords {
public:
	ShareRecords() = default;
	ShareRecords(const ShareRecords &) = delete;
	ShareRecords &operator=(const ShareRecords &) = delete;
	~ShareRecords();
	// The record of the share named name, kept here: 1 with *share set, 0 when there is no such
	// share, -1 with the error state of the failed read (not kept: the next call reads again).
	int get(const std::string &name, const VEXOSHARE **share);

private:
	std::map<std::string, VEXOSHARE *> records_; // nullptr: no such share
};

// The task's description into out: id, kind, name, destination, status word, the repository's
// types when it loads, and on request its source, its schedule, the next run and the five
// next runs; the source's shares are read through shares. Always true.
bool TaskInfoToJson(const VEXO::Backup::Task &task, Json::Value &out, bool withSource, bool withSchedule,
		    bool withNextTime, bool withMoreNextTimes, const std::string &uiLanguage, ShareRecords &shares);
// The progress of the task's backup run into progress (replaced): 0, or -1 with progress as it
// was when the record cannot be read.
int TaskProgressFill(int taskId, Json::Value &progress);
// "start_time" and "end_time" of the last backup, as local "YYYY-MM-DD hh:mm" or "": 1, or -1.
int TaskLastTimeGet(int taskId, Json::Value &out);
// The last backup's result word, "none" when there is none.
std::string TaskLastResultGet(int taskId);
// "restore", "backup", "canceling", "waiting" or "none".
std::string TaskStatusGet(int taskId);
// status gets the status word; true unless it is "none".
bool IsTaskBusy(int taskId, std::string &status);
// Reads the restore progress as it is now; false, logged, when it cannot be read.
bool RestoreProgressImport(VEXO::Backup::RestoreProgress &progress);
// The same only while a restore runs (no read, and false, otherwise).
bool RunningRestoreImport(VEXO::Backup::RestoreProgress &progress);
// A restore of a LUN backup runs; a restore by the backup library itself (not of a LUN) runs.
bool IsLunRestoring();
bool IsDataRestoring();
// True when a goes before b: the larger id, or the larger name byte for byte.
bool TaskCompareById(const VEXO::Backup::Task &a, const VEXO::Backup::Task &b);
bool TaskCompareByName(const VEXO::Backup::Task &a, const VEXO::Backup::Task &b);

// Appends an object per readable LUN backup task to taskList ("additional" chooses the extra
// members: "progress", "schedule", "next_bkp_time", "last_bkp_time", "last_bkp_result"). The
// number of tasks in the LUN task file (0 without one), or negative when it cannot be listed.
int LunTaskListAppend(Json::Value &taskList, const Json::Value &additional);
// The running LUN restore's progress into progress: true when there is no progress file or
// its line was read, false when it gives none.
bool LunRestoreProgressGet(Json::Value &progress);
