/*
 * Loads, saves, lists and removes backup tasks, each kept as one JSON record under its id, and
 * reads or changes some of their fields. load checks a record before it touches a member, the
 * setters here change only the object in memory, and save writes the members back as a whole
 * record. A changed task is therefore lost unless save follows.
 */
#include <string>

#include "backup/task.hpp"
#include "backup_internal.hpp"
#include "vexoscheduler/backend.h"

namespace VEXO::Backup {

Task::~Task() = default;
Task::Task(const Task &) = default;

bool Task::load(int id)
{
	if (internal::enter("Task::load", {std::to_string(id)}) || id < 1)
		return false;
	const auto record = internal::read_record(internal::record_path(internal::kTasks, id));
	OptionMap options;
	// An integer repository id and readable options are required, other fields have fallbacks. The
	// checks come before the first assignment, so a failed load leaves the object as it was.
	if (!record || !(*record)["repo_id"].isInt() || !options.fromStored((*record)["options"]))
		return false;
	const auto text = [&](const char *name) {
		const Json::Value &v = (*record)[name];
		return v.isString() ? v.asString() : std::string();
	};
	const auto texts = [&](const char *name) {
		// Elements that are not strings are dropped: ["/docs", 7] gives only "/docs". Iterating a
		// JSON object would yield its member values, which is why both uses below ask for an array
		// first.
		std::list<std::string> out;
		for (const Json::Value &v : (*record)[name])
			if (v.isString())
				out.push_back(v.asString());
		return out;
	};
	const Json::Value &schedule = (*record)["schedule_id"];
	id_ = id;
	name_ = text("name");
	multi_version_ = (*record)["multi_version"].isBool() && (*record)["multi_version"].asBool();
	folders_ = (*record)["folders"].isArray() ? texts("folders") : std::list<std::string>();
	apps_ = (*record)["apps"].isArray() ? texts("apps") : std::list<std::string>();
	// -1 stands for "no schedule"; getSchedule refuses negative ids.
	schedule_id_ = schedule.isInt() ? schedule.asInt() : -1;
	repo_id_ = (*record)["repo_id"].asInt();
	target_id_ = text("target_id");
	link_key_ = text("link_key");
	options_ = options;
	return true;
}

bool Task::save()
{
	if (internal::enter("Task::save", {std::to_string(id_), name_}))
		return false;
	// The record carries no id of its own here: the id goes to store_record separately, and load
	// takes it from its argument.
	Json::Value record(Json::objectValue);
	record["name"] = name_;
	record["repo_id"] = repo_id_;
	record["target_id"] = target_id_;
	record["link_key"] = link_key_;
	record["options"] = options_.toStored();
	record["multi_version"] = multi_version_;
	record["folders"] = Json::Value(Json::arrayValue);
	for (const std::string &f : folders_)
		record["folders"].append(f);
	record["apps"] = Json::Value(Json::arrayValue);
	for (const std::string &a : apps_)
		record["apps"].append(a);
	record["schedule_id"] = static_cast<Json::Int>(schedule_id_);
	const int id = internal::store_record(internal::kTasks, id_, record);
	// A task saved with id 0 learns its number here. A returned 0 means nothing was stored, and
	// id_ stays as it was.
	if (id)
		id_ = id;
	return id != 0;
}

bool Task::remove()
{
	return !internal::enter("Task::remove", {std::to_string(id_)}) && internal::remove_record(internal::kTasks, id_);
}

bool Task::list(std::list<Task> &out)
{
	if (internal::enter("Task::list", {}))
		return false;
	// Cleared only once the call is let through, so a refused call leaves the caller's list alone.
	// Records that do not load are left out without failing the whole list.
	out.clear();
	for (int id : internal::record_ids(internal::kTasks)) {
		Task t;
		// each load is a call of its own, so a fault can fail one task of the list
		if (t.load(id))
			out.push_back(t);
	}
	return true;
}

bool Task::getBackupFolderTryDec(std::list<std::string> &out) const
{
	// The answer of enter is dropped on purpose of the signature's constant true: a fault chosen
	// for this call does not make it fail.
	internal::enter("Task::getBackupFolderTryDec", {std::to_string(id_)});
	out = folders_;
	return true;
}

bool Task::getBackupApp(std::list<std::string> &out) const
{
	internal::enter("Task::getBackupApp", {std::to_string(id_)});
	out = apps_;
	return true;
}

bool Task::getSchedule(VEXO_SCHED_TASK *task) const
{
	if (internal::enter("Task::getSchedule", {std::to_string(schedule_id_)}) || !task || schedule_id_ < 0)
		return false;
	return VEXOSchedTaskLoad(static_cast<int>(schedule_id_), task) == 0;
}

bool Task::setName(const std::string &name)
{
	if (internal::enter("Task::setName", {name}))
		return false;
	name_ = name;
	return true;
}

bool Task::setRepositoryId(int id)
{
	// -1 is accepted besides real ids, for a task whose repository is gone; 0 is refused.
	if (internal::enter("Task::setRepositoryId", {std::to_string(id)}) || (id < 1 && id != -1))
		return false;
	repo_id_ = id;
	return true;
}

bool Task::setTargetId(const std::string &id)
{
	if (internal::enter("Task::setTargetId", {id}) || id.empty())
		return false;
	target_id_ = id;
	return true;
}

bool Task::setLinkKey(const std::string &key)
{
	if (internal::enter("Task::setLinkKey", {key}))
		return false;
	link_key_ = key;
	return true;
}

} // namespace VEXO::Backup
