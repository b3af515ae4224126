// The task manager: records of long-running jobs that one process starts and others follow. A
// task is named by an owner and an id and carries named JSON properties, the id of the process
// that works on it and a finished flag; every process of the system sees it.
//
// A handle keeps its own copy of the record: the getters read that copy, which the handle's own
// changes keep current and reload() refreshes from what other processes stored. Every change is
// stored before the call returns (or, inside beginUpdate() ... endUpdate(), all of them at once
// when the bracket ends), so the next reload() of any process sees it.
//
// An owner or id that is empty, "." or "..", or that holds "/" or a NUL names no task.
#pragma once

#include <string>
#include <sys/types.h>

#include <json/value.h>

namespace KYR {

class TaskUtil {
public:
	// A new id of owner that begins with prefix, reserved at once so that no other caller gets
	// it; "" when none can be made.
	static std::string getUniqueID(const std::string &owner, const std::string &prefix);
	static bool checkTaskExists(const std::string &owner, const std::string &id);
};

class Task {
public:
	// Opens the task, creating its record when none exists.
	Task(const std::string &owner, const std::string &id);
	~Task();
	Task(const Task &) = delete;
	Task &operator=(const Task &) = delete;

	bool setProperty(const std::string &name, const Json::Value &value);
	Json::Value getProperty(const std::string &name) const; // null when absent
	std::string getStringProperty(const std::string &name, const std::string &def) const;
	int getIntProperty(const std::string &name, int def) const;
	bool getBoolProperty(const std::string &name, bool def) const;
	bool hasProperty(const std::string &name) const;

	// Changes made between the two are stored together: a reader sees all of them or none.
	bool beginUpdate();
	bool endUpdate();
	// Rereads what other processes stored; false when the task no longer exists.
	bool reload();

	bool setCreatePid(pid_t pid);
	pid_t getCreatePid() const; // -1 when none was set
	bool finish(bool flag);
	bool isFinished() const;
	// Deletes the record with its properties; the handle's changes fail from then on.
	bool remove();

private:
	friend class TaskMgr;
	Task(const std::string &owner, const std::string &id, bool create);
	bool change(const Json::Value &changes);

	std::string owner_;
	std::string id_;
	bool open_ = false;
	Json::Value record_;
	int depth_ = 0;
	Json::Value pending_; // the changes of the open bracket
};

// The tasks of one owner.
class TaskMgr {
public:
	explicit TaskMgr(const std::string &owner);
	// The ids of the owner's tasks that begin with prefix, as a JSON array in sorted order.
	Json::Value getAllTaskId(const std::string &prefix) const;
	// A new handle of the task, or null when it does not exist; the caller deletes it.
	Task *getTask(const std::string &id) const;

private:
	std::string owner_;
};

} // namespace KYR
