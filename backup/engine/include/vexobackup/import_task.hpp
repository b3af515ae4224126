// Configuration restore tasks: a task of the task manager owned by "@administrators" with an id
// of prefix "confbkp_restore_", holding the unpacked backup in its own folder. Everything the
// web API does around a restore goes through these static operations: create the task from an
// upload or a backup folder, read its version, list the account conflicts, check the operating
// account and the shares, build the option tree, run the restore and remove the task.
//
// Task properties: "root" (the task folder), "version" (a version word of confbkp_export.h),
// "untar_folder" (the folder restored from), and the progress of restore_status.hpp.
// Operations return 0 on success and -1 on failure unless noted.
#pragma once

#include <string>

#include <json/value.h>
#include <kyrtask/task.hpp>

#include "vexocore/szhash.h"
#include "vexocore/szlist.h"

namespace VEXO::Backup {

// The lock that one restore holds from its start until it ends, so that no two run side by
// side: a configuration restore and a data restore alike, as both are the one restore that the
// "@system" task "backup" marks. It is taken without waiting, before the busy check; a forked
// child shares it, and it is released once every process holding a copy has closed it: the
// process that forks the restore closes its copy, the restore keeps its own until it ends.
class RestoreLock {
public:
	RestoreLock() = default;
	RestoreLock(const RestoreLock &) = delete;
	RestoreLock &operator=(const RestoreLock &) = delete;
	~RestoreLock() { release(); }

	// 1 when taken, 0 when another restore holds it, -1 when it cannot be had.
	int take();
	// 1 while a restore holds the lock, 0 when it is free, -1 when that cannot be told.
	static int held();
	// Keeps this process's copy open across exec, so that the program it becomes holds the
	// lock until that program ends; false when there is no copy or it cannot be kept.
	bool keep_on_exec();
	// Closes this process's copy.
	void release();

private:
	int fd_ = -1;
};

class ImportTaskMgr {
public:
	// The task exists, has a creator, is not finished, and that process is alive.
	static bool IsTaskAlive(const std::string &strId);
	// A configuration backup task ("confbkp_bkp_") is alive.
	static bool IsConfigBackingup();
	// A new handle (the caller deletes it), or NULL when the id is NULL or names no task.
	static KYR::Task *taskGet(const char *szId);

	// Creates the task and its folder, unpacks the archive (a file) or copies the legacy backup
	// folder (a folder) into it and recognises the version. The id is set once the task
	// exists: a failed create leaves the task and its folder for taskRemove.
	static int taskCreate(const std::string &strImportPath, std::string &strId);
	static int UntarQcf(const char *szQcf, const char *szTaskDir, KYR::Task *pTask);
	static int CopyTaskQcf(const char *szSrcDir, const char *szTaskDir, KYR::Task *pTask);
	// The version word; "confbkp_unknown" and -1 when the task or its version is missing.
	static int taskVersionGet(const std::string &strId, std::string &strVersion);
	// conf_version and backup_time as key="value" lines into the file.
	static int taskInfoGet(const std::string &strId, const char *szPath);
	// Removes the task's folder and the task.
	static int taskRemove(const std::string &strId);

	// out["user"] and/or out["group"]: [{"name_current", "name_after"}...] sorted by name.
	static int taskUGConflictList(const std::string &strId, const VLIBSZLIST *pSelection, int overwrite,
				      bool wantUsers, bool wantGroups, Json::Value &out);
	static int FromUGHashToJson(const VLIBSZHASH *pHash, Json::Value &array);
	// 1 when the restore would change the account strUser (renamed, or no longer an
	// administrator), 0 when not, -1 on failure.
	static int taskAccountCheck(const std::string &strId, const std::string &strUser, const VLIBSZLIST *pSelection,
				    int overwrite);
	static int taskTreeGet(const std::string &strId, bool showShares, Json::Value &out);
	// One check word per requested share onto *ppConflictList.
	static int taskShareCheck(const std::string &strId, const VLIBSZLIST *pShareList, VLIBSZLIST **ppConflictList);

	static int statusInitV1V2(const char *szId, bool restoreUsers, const VLIBSZLIST *pShares, bool allShares);
	static int statusInitV3(const char *szId, const VLIBSZLIST *pSelection, const VLIBSZLIST *pShares);
	// Restores the domain step here, then runs the configuration-restore program and waits.
	static int restoreV3(const char *szId, const char *szUser, const VLIBSZLIST *pSelection,
			     const VLIBSZLIST *pShares, const std::string &strFolder, int overwrite, bool fast);
	// Runs the restore of the task's version in this process and finishes the task; a failed
	// restore leaves an err_code.
	static int taskStart(const char *szId, const char *szUser, const VLIBSZLIST *pSelection,
			     const VLIBSZLIST *pShares, int overwrite, bool fast);
};

} // namespace VEXO::Backup
