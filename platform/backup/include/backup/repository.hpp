// Backup repositories: where backups of a kind go. Stored as
// "/var/lib/backup/repository/<id>.json": {"id", "name", "transfer_type", "target_type", "options",
// "targets": {<target id>: {"link_key", "status", "status_text", "error", "users": [uid...],
// ...}}}; "users" are the accounts besides root that may back up to the target.
#pragma once

#include <list>
#include <string>

#include <json/value.h>

#include "backup/names.hpp"
#include "backup/option.hpp"

namespace VEXO::Backup {

class Repository : public RepositoryNames {
public:
	Repository() = default;
	Repository(const Repository &) = default;
	Repository &operator=(const Repository &) = default;
	~Repository();

	bool load(int id);
	// Stores the record; one without an id gets the next free one.
	bool save();
	bool remove();
	static bool list(std::list<Repository> &out);
	// The ids of every stored repository, ascending.
	static bool listId(std::list<int> &out);

	int getId() const { return id_; }
	std::string getTransferType() const { return transfer_; }
	std::string getTargetType() const { return target_; }
	// Whether it describes a repository at all (it has a transfer type).
	bool isValid() const { return !transfer_.empty(); }
	std::string getName() const { return name_; }
	void setName(const std::string &name) { name_ = name; }
	// False for a type the library does not know.
	bool setTransferType(const std::string &type);
	bool setTargetType(const std::string &type);

	bool setOption(const std::string &key, const Json::Value &value) { return options_.optSet(key, value); }
	// A text option; secret marks one kept scrambled in the stored record (and journalled as "*").
	bool setOption(const std::string &key, const std::string &value, bool secret);
	OptionMap &options() { return options_; }
	const OptionMap &options() const { return options_; }
	const OptionMap &getOptions() const { return options_; }
	// The targets' records, as stored.
	const Json::Value &targets() const { return targets_; }
	// Sets a member of a target's record; false when the repository has no such target.
	bool setTargetMember(const std::string &targetId, const char *member, const Json::Value &value);

private:
	int id_ = 0;
	std::string name_;
	std::string transfer_;
	std::string target_;
	OptionMap options_;
	Json::Value targets_{Json::objectValue};
};

// Stores a new repository, its creator recorded; fills its id. The error out is a library number.
bool RepoCreate(Repository &repository, unsigned creatorUid, int &error);
// Removes the stored repository (with its data at the destination when removeData).
bool RepoRemove(int id, int &error, bool removeData);
} // namespace VEXO::Backup
