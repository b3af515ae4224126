// The target manager of a repository: the kind-specific side of its targets, what a
// destination answers and the settings a kind takes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <json/value.h>

#include <list>

#include "backup/repository.hpp"
#include "backup/task.hpp"
#include "backup/user.hpp"

namespace VEXO::Backup {

class TargetInfo {
public:
	TargetInfo() = default;
	TargetInfo(const TargetInfo &) = default;
	TargetInfo &operator=(const TargetInfo &) = default;
	~TargetInfo();

	std::string getId() const { return id_; }
	bool hasLinkKey() const { return has_link_key_; }
	std::string getLinkKey() const { return link_key_; }
	std::string getOwnerName() const { return owner_name_; }
	std::string getTaskName() const { return task_name_; }
	std::string getSourceHostName() const { return host_name_; }
	bool getSupportRemove() const { return support_remove_; }
	bool getSupportMultiVersion() const { return support_multi_version_; }
	bool getSupportRelink() const { return support_relink_; }
	bool getSupportEdit() const { return support_edit_; }
	bool getEnableEdit() const { return enable_edit_; }
	bool getSupportProperty() const { return support_property_; }

private:
	friend class TargetManager;
	std::string id_;
	bool has_link_key_ = false;
	std::string link_key_;
	std::string owner_name_;
	std::string task_name_;
	std::string host_name_;
	bool support_remove_ = false;
	bool support_multi_version_ = false;
	bool support_relink_ = false;
	bool support_edit_ = false;
	bool enable_edit_ = false;
	bool support_property_ = false;
};

// What the target manager tells of one target beyond its description.
struct TargetProperty {
	TargetProperty() = default;
	TargetProperty(const TargetProperty &) = default;
	TargetProperty &operator=(const TargetProperty &) = default;
	~TargetProperty();

	std::string taskName;
	std::string hostName;
	std::string sourceIp;
	std::string ownerName;
	std::string backupFolder;
	std::string backupApp;
	bool enableThumbnail = false;
	int64_t usedSize = 0; // bytes
	bool supportChangeOwner = false;
	bool supportEditWhiteList = false;
	uint32_t ownerUid = 0;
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
	// The repository's side. The destination's volume ("volume_path" option), readiness, its
	// targets (the stored "targets": "owner", "task_name", "host", "support_*", "enable_edit"
	// members), a JSON description, whether another repository names the same destination (same
	// kinds and first setting), the stored repositories found at this destination and their
	// targets, the used size ("used_size" option, -1 when absent), the creator ("creator_uid" and
	// "creator_host" options, the uid given by RepoCreate).
	std::string getVolumePath();
	bool init();
	bool listTarget(std::list<TargetInfo> &out);
	bool getRepositoryInfo(const Repository &repository, Json::Value &out);
	bool isSameRepository(const Repository &other);
	bool listRepository(std::list<Repository> &out);
	bool browseTarget(std::list<TargetInfo> &out);
	int64_t getRepositoryUsedSize();
	bool getCreator(std::string &creator, std::string &host);
	// Whether the account may act on the repository (0 backup, 1 restore, 2 delete, 3 list, 4 edit
	// permission): root, the creator, a holder of the privilege (as a user or through a group) and,
	// for action 4, a member of "administrators" may.
	bool checkPermission(unsigned uid, int action);
	// The holders of the privilege (scope 0: the repository; 1: the target targetId), stored in
	// the "privileged_users" option. Changing them is judged by the acting identity: root, the
	// creator, a member of "administrators" or a holder of right 4 may; others get
	// ERR_NO_PERMISSION and nothing changes.
	bool addPrivilegedUser(int scope, const std::string &targetId, const std::list<UserInfo> &users);
	bool removePrivilegedUser(int scope, const std::string &targetId, const std::list<UserInfo> &users);
	bool listPrivilegedUser(int scope, const std::string &targetId, int flags, int right, std::list<UserInfo> &out);

	// The targets themselves (target_ops.cpp). The proposed folder of a new target (the
	// "candidate_dir" option); a new target recorded with its link key and creator as owner, its
	// id the name or, when taken, the name with "_1", "_2" ...; a target removed with its holders;
	// its used size ("used_size" member, -1 when absent); its owner ("owner_uid", "owner"; for
	// scope 0 the repository's creator); its properties ("task_name", "host", "source_ip",
	// "owner", "bkp_folder", "bkp_app", "enable_thum", "used_size", "support_change_owner",
	// "support_edit_white_list", "owner_uid"). Changing the owner is judged by the acting
	// identity as changing the holders is.
	bool getCandidateDir(std::string &dir);
	std::string createTarget(const std::string &name, const std::string &linkKey, unsigned creatorUid);
	bool removeTarget(const std::string &targetId);
	int64_t getTargetUsedSize(const std::string &targetId);
	bool getOwner(int scope, const std::string &targetId, unsigned &uid, std::string &name);
	bool setOwner(int scope, const std::string &targetId, unsigned uid);
	bool getTargetProperty(const std::string &targetId, TargetProperty &out);

	// Takes over the kind's settings from the JSON object into the repository; changed tells
	// whether any stored value differs afterwards.
	bool applyJsonSettings(Repository &repository, const Json::Value &settings, bool &changed);

	// Storage candidates: fills options with the destinations the repository's kind offers, under
	// their option keys, from the first entry of "/var/lib/backup/available.json" whose "match"
	// members (the transfer and target types, options) all equal the repository's: its "options",
	// or its "error" as the failure (none matches: ERR_NOT_FOUND). create makes the target the
	// repository describes (a cloud bucket), recorded in "/var/lib/backup/created.json".
	bool getAvailableOptions(OptionMap &options);
	bool create();

private:
	bool fail(int error);
	// Sets a member of the stored target's record; false (error set) when there is none.
	bool set_target_member(const std::string &targetId, const char *member, const Json::Value &value);
	static TargetInfo infoOf(const std::string &id, const Json::Value &target);
	bool changePrivileged(const char *call, int scope, const std::string &targetId,
			      const std::list<UserInfo> &users, bool add);
	// The stored record of the target, or null (error set) when there is none.
	const Json::Value *targetRecord(const std::string &targetId);
	// Stores the repository's record with its targets replaced; false (error set) on failure.
	bool storeTargets(const Json::Value &targets);

	Repository repository_;
	bool bound_ = false;
	Task task_;
	int error_ = 0;
};

} // namespace VEXO::Backup
