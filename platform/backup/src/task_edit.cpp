// Changing a task's content and creating tasks.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "backup/task.hpp"
#include "backup_internal.hpp"
#include "vexoos/volume.h"
#include "vexoscheduler/backend.h"
#include "vexosdk/share.h"

namespace VEXO::Backup {

namespace {

// "/<share>" or "/<share>/<rest>" of an existing share, without empty, "." or ".." components
// and without NUL.
bool folder_of_share(const std::string &folder)
{
	// The length test refuses "" and "/". A NUL has to be refused because c_str() below would end
	// the share name there.
	if (folder.size() < 2 || folder[0] != '/' || folder.find('\0') != std::string::npos)
		return false;
	// The bound includes folder.size() so that a trailing slash is noticed: in "/docs/" (size 6)
	// the second round starts at 6, finds an empty part and refuses the folder. For "/docs" the
	// next start is 6, past size 5, and the loop ends.
	for (size_t from = 1; from <= folder.size();) {
		const size_t to = std::min(folder.find('/', from), folder.size());
		const std::string part = folder.substr(from, to - from);
		if (part.empty() || part == "." || part == "..")
			return false;
		from = to + 1;
	}
	// For "/photo/2014" the second slash is at 6, so 5 characters from 1 give "photo". Without a
	// second slash the count is huge and substr takes the rest.
	const std::string share = folder.substr(1, folder.find('/', 1) - 1);
	VEXOSHARE *record = nullptr;
	const bool found = VEXOShareGet(share.c_str(), &record) == 0;
	VEXOShareFree(record);
	return found;
}

} // namespace

bool Task::setOption(const std::string &key, bool value)
{
	return !internal::enter("Task::setOption", {key, value ? "true" : "false"}) && options_.optSet(key, value);
}

bool Task::setOption(const std::string &key, int value)
{
	return !internal::enter("Task::setOption", {key, std::to_string(value)}) && options_.optSet(key, value);
}

// The arguments of enter end up in the journal of calls, so a secret value is replaced by "*"
// there, while options_ receives the real one.
bool Task::setOption(const std::string &key, const std::string &value, bool secret)
{
	// secrets are known by their key (OptionMap::isSecret); a key that is not one stays plain
	return !internal::enter("Task::setOption", {key, OptionMap::isSecret(key) ? "*" : value, secret ? "1" : "0"}) &&
	       options_.optSet(key, value);
}

bool Task::getBackupFolder(std::list<std::string> &out) const
{
	internal::enter("Task::getBackupFolder", {std::to_string(id_)});
	out = folders_;
	return true;
}

bool Task::setBackupFolderDec(const std::list<std::string> &folders)
{
	if (internal::enter("Task::setBackupFolderDec", {std::to_string(folders.size())}))
		return false;
	// All folders are checked before any is taken over, so one bad entry leaves the old list
	// whole. An empty list passes and clears the folders.
	for (const std::string &f : folders)
		if (!folder_of_share(f))
			return false;
	folders_ = folders;
	return true;
}

bool Task::setBackupApp(const std::list<std::string> &apps)
{
	if (internal::enter("Task::setBackupApp", {std::to_string(apps.size())}))
		return false;
	apps_ = apps;
	return true;
}

// Writes the state and possibly the id and command into the caller's structure. Only schedule_id_
// in memory is changed on this side, so the task still needs save() to keep the link.
bool Task::setSchedule(bool enable, VEXO_SCHED_TASK *task)
{
	if (internal::enter("Task::setSchedule", {enable ? "true" : "false"}) || !task)
		return false;
	task->state = enable ? VEXO_SCHED_STATE_ENABLED : VEXO_SCHED_STATE_DISABLED;
	// Taking over the stored id makes the save below address the existing scheduler task instead
	// of a new one. If the stored one cannot be loaded, the id stays "new" and a fresh scheduler
	// task is asked for.
	if (task->id == VEXO_SCHED_TASK_ID_NEW && schedule_id_ > 0) {
		// the task's scheduler task takes the new schedule and keeps its command
		auto stored = std::make_unique<VEXO_SCHED_TASK>();
		if (VEXOSchedTaskLoad(static_cast<int>(schedule_id_), stored.get()) == 0) {
			task->id = stored->id;
			std::memcpy(task->szCmd, stored->szCmd, sizeof task->szCmd);
		}
	}
	if (VEXOSchedTaskSave(task) != 0 || task->id < 0)
		return false;
	schedule_id_ = task->id;
	return true;
}

bool TaskCreate(Task &task, unsigned uid, int &error)
{
	if (const int e = internal::enter("TaskCreate", {task.name_, std::to_string(uid)})) {
		error = e;
		return false;
	}
	// Asked before save, which answers only true or false, so that a missing right gets its own
	// error number; any failure of save itself is reported as ERR_BAD_PARAM.
	if (!internal::may_write()) {
		error = ERR_NO_PERMISSION;
		return false;
	}
	// Id 0 asks the store for a new number, so a task loaded from an existing record is stored as
	// a copy. After a failed save the id remains 0.
	task.id_ = 0;
	if (!task.save()) {
		error = ERR_BAD_PARAM;
		return false;
	}
	error = ERR_NONE;
	return true;
}

bool isTmpVolumeForApp()
{
	if (internal::enter("isTmpVolumeForApp", {}))
		return false;
	// Only whether the enumeration yields a list counts; its entries are not looked at.
	VEXOMOUNTVOLINFO *volumes = VEXOMountVolAllEnum(nullptr, VEXOVolumeSupportLocGet(), 0);
	VEXOMountVolInfoFree(volumes);
	return volumes != nullptr;
}

} // namespace VEXO::Backup
