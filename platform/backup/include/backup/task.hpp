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
	Task(const Task &) = default;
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
	OptionMap &options() { return options_; }
	const OptionMap &options() const { return options_; }

private:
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

} // namespace VEXO::Backup
