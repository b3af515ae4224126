/*
 * Task works on record_, a private copy of the stored record. Each setter builds a small JSON
 * object holding just what it changes and passes it to change(), which merges it into the file's
 * present content under the owner's lock, or into pending_ while a bracket is open. Getters read
 * record_ alone and touch no file. A handle whose open_ is false refuses every change.
 */
#include <unistd.h>

#include <cerrno>

#include "kyrtask/task.hpp"
#include "store.hpp"

namespace KYR {

using kyrtask::OwnerLock;

Task::Task(const std::string &owner, const std::string &id) : Task(owner, id, true) {}

Task::Task(const std::string &owner, const std::string &id, bool create)
	: owner_(owner), id_(id), record_(kyrtask::fresh_record()), pending_(Json::objectValue)
{
	if (!kyrtask::valid_name(owner) || !kyrtask::valid_name(id))
		return;
	const std::string path = kyrtask::record_path(owner, id);
	if (auto stored = kyrtask::read_record(path)) {
		record_ = *stored;
		open_ = true;
		return;
	}
	if (!create || errno != ENOENT) // a record that cannot be read is never overwritten
		return;
	// The lock spans the second look and the write, so two processes opening the same new task
	// cannot both create it and wipe each other's first changes.
	OwnerLock lock(owner, true);
	if (!lock)
		return;
	// Another process may have made it meanwhile.
	if (auto stored = kyrtask::read_record(path)) {
		record_ = *stored;
		open_ = true;
	} else if (errno == ENOENT) {
		open_ = kyrtask::write_record(path, record_);
	}
}

Task::~Task() = default;

// Stores changes into the record as it stands now, so that what other processes stored
// meanwhile stays; inside a bracket they wait for its end.
bool Task::change(const Json::Value &changes)
{
	if (!open_)
		return false;
	// pending_ gathers what the bracket's end will store; record_ takes the same changes at once,
	// so this handle's getters already show them. Nothing reaches the file yet.
	if (depth_ > 0) {
		kyrtask::merge(pending_, changes);
		kyrtask::merge(record_, changes);
		return true;
	}
	OwnerLock lock(owner_, false);
	if (!lock)
		return false;
	const std::string path = kyrtask::record_path(owner_, id_);
	auto stored = kyrtask::read_record(path);
	if (!stored) // removed meanwhile: a change does not bring it back
		return false;
	// Merging into the copy just read, not into record_, keeps properties that another handle
	// stored since this one last looked.
	kyrtask::merge(*stored, changes);
	if (!kyrtask::write_record(path, *stored))
		return false;
	// A successful change therefore also brings in what others stored, as reload() would.
	record_ = *stored;
	return true;
}

bool Task::setProperty(const std::string &name, const Json::Value &value)
{
	Json::Value changes(Json::objectValue);
	changes["properties"][name] = value;
	return change(changes);
}

Json::Value Task::getProperty(const std::string &name) const
{
	const Json::Value *found = record_["properties"].find(name.data(), name.data() + name.size());
	return found ? *found : Json::Value();
}

std::string Task::getStringProperty(const std::string &name, const std::string &def) const
{
	const Json::Value v = getProperty(name);
	return v.isString() ? v.asString() : def;
}

int Task::getIntProperty(const std::string &name, int def) const
{
	// A property of another kind gives def rather than a conversion: the text "40" is not read as
	// 40.
	const Json::Value v = getProperty(name);
	return v.isInt() ? v.asInt() : def;
}

bool Task::getBoolProperty(const std::string &name, bool def) const
{
	const Json::Value v = getProperty(name);
	return v.isBool() ? v.asBool() : def;
}

bool Task::hasProperty(const std::string &name) const
{
	return record_["properties"].find(name.data(), name.data() + name.size()) != nullptr;
}

bool Task::beginUpdate()
{
	if (!open_)
		return false;
	++depth_;
	return true;
}

bool Task::endUpdate()
{
	if (depth_ == 0)
		return false;
	// Brackets nest, and just the outermost end stores: after two beginUpdate() calls the first
	// endUpdate() takes depth_ from 2 to 1 and returns.
	if (--depth_ > 0)
		return true;
	// depth_ is 0 by now, so change() writes to the file instead of queueing again. pending_ is
	// emptied first so that the next bracket starts with nothing.
	const Json::Value changes = pending_;
	pending_ = Json::Value(Json::objectValue);
	return change(changes);
}

bool Task::reload()
{
	if (!open_)
		return false;
	auto stored = kyrtask::read_record(kyrtask::record_path(owner_, id_));
	if (!stored)
		return false;
	record_ = *stored;
	// What this handle changed in an open bracket stays in its view.
	kyrtask::merge(record_, pending_);
	return true;
}

bool Task::setCreatePid(pid_t pid)
{
	Json::Value changes(Json::objectValue);
	changes["create_pid"] = static_cast<Json::Int>(pid);
	return change(changes);
}

pid_t Task::getCreatePid() const
{
	const Json::Value &pid = record_["create_pid"];
	return pid.isInt() ? static_cast<pid_t>(pid.asInt()) : -1;
}

bool Task::finish(bool flag)
{
	Json::Value changes(Json::objectValue);
	// "finished" says that the task ended and "finish_flag" carries the caller's flag, so
	// finish(false) still makes isFinished() true. Both go in one change and are stored together.
	changes["finished"] = true;
	changes["finish_flag"] = flag;
	return change(changes);
}

bool Task::isFinished() const
{
	const Json::Value &finished = record_["finished"];
	return finished.isBool() && finished.asBool();
}

bool Task::remove()
{
	if (!open_)
		return false;
	OwnerLock lock(owner_, false);
	if (!lock)
		return false;
	// Closing the handle makes later calls of change(), beginUpdate() and reload() fail at once,
	// and an open bracket loses its waiting changes.
	open_ = false;
	depth_ = 0;
	pending_ = Json::Value(Json::objectValue);
	return ::unlink(kyrtask::record_path(owner_, id_).c_str()) == 0;
}

} // namespace KYR
