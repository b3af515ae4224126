// The target manager of a repository: the kind-specific side of its targets, what a
// destination answers and the settings a kind takes.
#pragma once

#include <memory>
#include <string>

#include <json/value.h>

#include "backup/repository.hpp"
#include "backup/task.hpp"

namespace VEXO::Backup {

class TargetInfo {
public:
	std::string getId() const { return id_; }
	bool hasLinkKey() const { return has_link_key_; }
	std::string getLinkKey() const { return link_key_; }

private:
	friend class TargetManager;
	std::string id_;
	bool has_link_key_ = false;
	std::string link_key_;
};

class TargetManager {
public:
	// The manager of the repository's kind; empty for a kind without one.
	static std::shared_ptr<TargetManager> factory(const Repository &repository);
	// The same for the stored repository of that id; empty when it cannot be loaded.
	static std::shared_ptr<TargetManager> factory(int repositoryId);

	explicit TargetManager(const Repository &repository);

	// Binds the manager to the task (and the task's target).
	bool setTask(const Task &task);
	// The bound task's destination: its status number (-1 unreachable), with the status text.
	int getConnectStatus(std::string &text);
	bool getTargetInfo(const std::string &targetId, TargetInfo &info);
	// Whether the account may act on the target (action 0: back up): root may, others when the
	// target's "users" list holds them (else ERR_NO_PERMISSION).
	bool checkTargetPermission(unsigned uid, const std::string &targetId, int action);
	// Binds the task of that link key to the target (the target's "link_key" becomes it).
	bool linkTarget(const std::string &targetId, const std::string &linkKey);
	// Records the task as the one that backs up to the target (its "task_id").
	bool setTargetTaskId(const std::string &targetId, int taskId);
	// The library's error number of the last failed operation, 0 when none failed; the second
	// form also gives a message for it.
	int getError() const { return error_; }
	int getError(std::string &message) const;
	// Takes over the kind's settings from the JSON object into the repository; changed tells
	// whether any stored value differs afterwards.
	bool applyJsonSettings(Repository &repository, const Json::Value &settings, bool &changed);

private:
	bool fail(int error);
	// Sets a member of the stored target's record; false (error set) when there is none.
	bool set_target_member(const std::string &targetId, const char *member, const Json::Value &value);

	Repository repository_;
	bool bound_ = false;
	Task task_;
	int error_ = 0;
};

} // namespace VEXO::Backup
