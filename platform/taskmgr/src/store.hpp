// Where and how task records are kept: one JSON record per task, "<id>.json" in the owner's
// folder under "/var/lib/kyrtask/". Every change is read, changed and renamed into place under
// an exclusive flock of the owner's folder, so that two writers lose nothing of each other's;
// readers need no lock, as a record is only ever replaced whole.
//
// A record: {"properties":{...},"create_pid":N,"finished":B,"finish_flag":B}.
#pragma once

#include <optional>
#include <string>

#include <json/value.h>

#include "vexo/unique_fd.hpp"

namespace kyrtask {

// Whether text can name an owner or a task.
bool valid_name(const std::string &text);

std::string owner_dir(const std::string &owner);
std::string record_path(const std::string &owner, const std::string &id);

// A fresh record: no properties, no process, not finished.
Json::Value fresh_record();

// The record as stored; nothing when the task does not exist. An empty record (an id just
// reserved) reads as a fresh one.
std::optional<Json::Value> read_record(const std::string &path);
bool write_record(const std::string &path, const Json::Value &record);

// The owner's folder (made when create is set) locked exclusively while this lives.
class OwnerLock {
public:
	OwnerLock(const std::string &owner, bool create);
	explicit operator bool() const { return static_cast<bool>(fd_); }

private:
	vexo::UniqueFd fd_;
};

// Applies changes ({"properties":{...}} and the record's other members) to record.
void merge(Json::Value &record, const Json::Value &changes);

} // namespace kyrtask
