// Backup tasks: what is backed up to which target of a repository. Stored as
// "/var/lib/backup/task/<id>.json": {"id", "name", "repo_id", "target_id", "link_key", "options",
// "multi_version", "folders": ["/share/sub"...], "apps": [id...], "schedule_id"} (the last four
// optional: false, none, none and -1).
#pragma once

#include <list>
#include <string>

#include <json/value.h>

#include "vexoscheduler/task.h"

#include "backup/names.hpp"
#include "backup/option.hpp"

namespace VEXO::Backup {

class Task : public TaskNames {
public:
	Task() = default;
	// Out of line, as the destructor: the module must not export inline copies.
	Task(const Task &);
	Task &operator=(const Task &) = default;
	~Task();

	bool load(int id);
	bool save();
	bool remove();
	// Every task, ascending by id.
	static bool list(std::list<Task> &out);

	int getId() const { return id_; }
	std::string getName() const { return name_; }
	int getRepositoryId() const { return repo_id_; }
	std::string getTargetId() const { return target_id_; }
	std::string getLinkKey() const { return link_key_; }
	bool getMultiVersion() const { return multi_version_; }
	// The folders backed up, as "/share/sub/dir" paths; true.
	bool getBackupFolderTryDec(std::list<std::string> &out) const;
	// The applications backed up, by id; true.
	bool getBackupApp(std::list<std::string> &out) const;
	// The scheduler task of the backup runs, negative when there is none.
	long getScheduleId() const { return schedule_id_; }
	// Loads that scheduler task into task; false without a schedule or when it does not load.
	bool getSchedule(VEXO_SCHED_TASK *task) const;
	bool setName(const std::string &name);
	// An id of 1 or more, or -1 for a task whose repository is gone.
	bool setRepositoryId(int id);
	bool setTargetId(const std::string &id);
	bool setLinkKey(const std::string &key);

	bool setOption(const std::string &key, const Json::Value &value) { return options_.optSet(key, value); }
	bool setOption(const std::string &key, bool value);
	bool setOption(const std::string &key, int value);
	// A text option; secret marks one kept scrambled in the stored record.
	bool setOption(const std::string &key, const std::string &value, bool secret);
	OptionMap &options() { return options_; }
	const OptionMap &options() const { return options_; }
	const OptionMap &getOptions() const { return options_; }

	// The folders as getBackupFolderTryDec gives them; true.
	bool getBackupFolder(std::list<std::string> &out) const;
	// Replaces the folders; false, nothing changed, unless each is "/<share>[/rest]" of an
	// existing share, without "." or ".." components.
	bool setBackupFolderDec(const std::list<std::string> &folders);
	bool setBackupApp(const std::list<std::string> &apps);
	// Saves the scheduler task (its state enabled or disabled) through the scheduler and keeps
	// its id as the task's schedule; false when it cannot be saved.
	bool setSchedule(bool enable, VEXO_SCHED_TASK *task);

private:
	friend bool TaskCreate(Task &task, unsigned uid, int &error);
	int id_ = 0;
	std::string name_;
	int repo_id_ = 0;
	std::string target_id_;
	std::string link_key_;
	OptionMap options_;
	bool multi_version_ = false;
	std::list<std::string> folders_;
	std::list<std::string> apps_;
	long schedule_id_ = -1;
};

// Stores task as a new task of the account uid and gives it its id; false with the library's
// error number in error.
bool TaskCreate(Task &task, unsigned uid, int &error);
// Whether a volume can hold the temporary data of application backups.
bool isTmpVolumeForApp();

} // namespace VEXO::Backup
