// The stand-in's internals: where its records live, reading and storing them whole, and the
// journal of its calls with the faults a fixture chooses (in "/var/lib/backup/", see
// call_journal/call_journal.hpp; a fault's code is the library error number the call then fails with).
#pragma once

#include <initializer_list>
#include <list>
#include <optional>
#include <string>
#include <string_view>

#include <json/value.h>

#include "backup/repository.hpp"

namespace VEXO::Backup::internal {

inline constexpr const char *kRoot = "/var/lib/backup";
inline constexpr const char *kRepositories = "/var/lib/backup/repository";
inline constexpr const char *kTasks = "/var/lib/backup/task";

// Journals the call; the error number chosen for it, or 0 when it must run.
int enter(const char *name, std::initializer_list<std::string_view> args);

// The record at path, nullopt when it is missing or no JSON object.
std::optional<Json::Value> read_record(const std::string &path);
// Stores the record (its "id" set) whole in place, the folders made as needed, under id or,
// for an id below 1, the next free one; that id, or 0 when the acting identity may not write or
// the write fails.
int store_record(const char *folder, int id, Json::Value record);
// Any JSON value at path; null when it is missing or no JSON.
Json::Value read_json(const std::string &path);
// Makes the folder (mode 0700) when it is not there, and the library's root; false otherwise.
bool make_folder(const std::string &folder);
// Stores the value whole at path, inside folder (made as needed); false when the acting identity
// may not write or the write fails.
bool write_json(const std::string &folder, const std::string &path, const Json::Value &value);
// Removes the record of id. False when the acting identity may not or there is none.
bool remove_record(const char *folder, int id);
// The ids of the records of a folder, ascending.
std::list<int> record_ids(const char *folder);
std::string record_path(const char *folder, int id);

// Whether the acting identity may change the library's records (only root may).
bool may_write();

// Whether the account may change who holds a privilege on the repository or one of its targets,
// or who owns a target: root, the repository's creator, a member of "administrators" or a
// holder of the repository's privilege.
bool may_manage(const Repository &repository, unsigned uid);

} // namespace VEXO::Backup::internal
