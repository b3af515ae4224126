// Backup tasks: what is backed up to which target of a repository. Stored as
// "/var/lib/backup/task/<id>.json": {"id", "name", "repo_id", "target_id", "link_key", "options"}.
#pragma once

#include <list>
#include <string>

#include <json/value.h>

#include "backup/names.hpp"
#include "backup/option.hpp"

namespace VEXO::Backup {

class Task : public TaskNames {
public:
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
	bool setName(const std::string &name);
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
};

} // namespace VEXO::Backup
