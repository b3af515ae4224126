// The writers and readers of a data restore's record (see progress.hpp). Each writer reads the
// record as the file holds it now, so what the tools and engines wrote in between is kept, sets
// its member and replaces the file whole.
#include <ctime>
#include <string>

#include "backup/progress.hpp"
#include "backup_internal.hpp"

namespace VEXO::Backup {

namespace {

const std::string kRestore = std::string(internal::kRoot) + "/restore_progress.json";
const std::string kLastRestore = std::string(internal::kRoot) + "/restore_last_result.json";

// A missing member, a value of another type and a number outside the range of int all give def;
// 3000000000, for instance, is not an int and yields 0 by default.
int int_of(const Json::Value &record, const char *key, int def = 0)
{
	const Json::Value &v = record[key];
	return v.isInt() ? v.asInt() : def;
}

std::string text_of(const Json::Value &record, const char *key)
{
	const Json::Value &v = record[key];
	return v.isString() ? v.asString() : "";
}

// Sizes may be stored as numbers or as decimal text. The text "4096" gives 4096, while "abc" makes
// stoull throw and gives 0, as do a negative number and a missing member. The catch also takes
// text too large for the type.
unsigned long long size_of(const Json::Value &record, const char *key)
{
	const Json::Value &v = record[key];
	if (v.isUInt64())
		return v.asUInt64();
	if (v.isString()) {
		try {
			return std::stoull(v.asString());
		} catch (...) {
			return 0;
		}
	}
	return 0;
}

// Callers get an array whatever the record holds, so they can iterate over it without a check of
// their own.
Json::Value list_of(const Json::Value &record, const char *key)
{
	const Json::Value &v = record[key];
	return v.isArray() ? v : Json::Value(Json::arrayValue);
}

// The result under name in the object member key.
int result_in(const Json::Value &record, const char *key, const std::string &name)
{
	const Json::Value &results = record[key];
	if (!results.isObject())
		return 0;
	// find leaves the record as it is and returns null for an unknown name. That case gives 0, so
	// a caller cannot tell it from a stored result of 0.
	const Json::Value *v = results.find(name.data(), name.data() + name.size());
	return v && v->isInt() ? v->asInt() : 0;
}

} // namespace

// When the file cannot be read, the record in memory stays as it was and serves as the base of the
// next write. The object check comes last because setting a member on an array or a plain value
// would fail.
void RestoreProgress::reload_record()
{
	const auto now = internal::read_record(kRestore);
	if (now)
		record_ = *now;
	if (!record_.isObject())
		record_ = Json::Value(Json::objectValue);
}

// The reload must come before the assignment: done after it, the file's older value would replace
// the new one in memory. On return record_ equals what was handed to the writer, which
// setAppResult relies on for its second step.
bool RestoreProgress::write_member(const char *key, const Json::Value &value)
{
	reload_record();
	record_[key] = value;
	return internal::write_json(internal::kRoot, kRestore, record_);
}

// Unlike the other setters this one does not reload: it builds a new record, so the members of an
// earlier restore are gone once it is written. It therefore has to run before the setters that
// describe the new restore.
bool RestoreProgress::setStart(pid_t pid)
{
	if (internal::enter("RestoreProgress::setStart", {std::to_string(pid)}))
		return false;
	Json::Value record(Json::objectValue);
	record["pid"] = static_cast<int>(pid);
	record["built_in"] = true;
	record["result"] = 0;
	record["start_time"] = static_cast<Json::Int64>(std::time(nullptr));
	record_ = record;
	pid_ = pid;
	built_in_ = true;
	result_ = 0;
	return internal::write_json(internal::kRoot, kRestore, record_);
}

bool RestoreProgress::setRepository(const Repository &repository)
{
	if (internal::enter("RestoreProgress::setRepository", {std::to_string(repository.getId())}))
		return false;
	Json::Value r(Json::objectValue);
	r["id"] = repository.getId();
	r["transfer_type"] = repository.getTransferType();
	r["target_type"] = repository.getTargetType();
	return write_member("repository", r);
}

bool RestoreProgress::setTask(const Task &task)
{
	if (internal::enter("RestoreProgress::setTask", {std::to_string(task.getId())}))
		return false;
	// The name is kept in the object before the write, so it is set there even when the write
	// fails. setTaskId, setIsRestoreFromOther and setResult work in the same order.
	task_name_ = task.getName();
	return write_member("task_name", task_name_);
}

bool RestoreProgress::setConfId(const std::string &confId)
{
	return !internal::enter("RestoreProgress::setConfId", {confId}) && write_member("conf_id", confId);
}

bool RestoreProgress::setConfList(const Json::Value &list)
{
	return !internal::enter("RestoreProgress::setConfList", {}) && write_member("conf_list", list);
}

bool RestoreProgress::setShareList(const Json::Value &list)
{
	return !internal::enter("RestoreProgress::setShareList", {}) && write_member("share_list", list);
}

bool RestoreProgress::setAppList(const Json::Value &list)
{
	return !internal::enter("RestoreProgress::setAppList", {}) && write_member("app_list", list);
}

bool RestoreProgress::setStage(int stage)
{
	return !internal::enter("RestoreProgress::setStage", {std::to_string(stage)}) && write_member("stage", stage);
}

bool RestoreProgress::setTaskId(int taskId)
{
	if (internal::enter("RestoreProgress::setTaskId", {std::to_string(taskId)}))
		return false;
	task_id_ = taskId;
	return write_member("task_id", taskId);
}

bool RestoreProgress::setIsRestoreFromOther(bool fromOther)
{
	if (internal::enter("RestoreProgress::setIsRestoreFromOther", {fromOther ? "1" : "0"}))
		return false;
	from_other_ = fromOther;
	return write_member("from_other", fromOther);
}

bool RestoreProgress::setResult(int result)
{
	if (internal::enter("RestoreProgress::setResult", {std::to_string(result)}))
		return false;
	result_ = result;
	return write_member("result", result);
}

// Adds one entry to the map of results, which is read afresh so that the entries of other
// applications survive. The empty id is an ordinary key here; restoreApplication uses it for the
// result of the whole run. With a detail the record is written twice, result first, so a reader
// may briefly see the result without its detail.
bool RestoreProgress::setAppResult(const std::string &appId, int result, const std::string &detail)
{
	if (internal::enter("RestoreProgress::setAppResult", {appId, std::to_string(result)}))
		return false;
	const auto now = internal::read_record(kRestore);
	Json::Value results = now ? (*now)["app_result"] : Json::Value();
	if (!results.isObject())
		results = Json::Value(Json::objectValue);
	results[appId] = result;
	if (!write_member("app_result", results))
		return false;
	// Without a new detail the entry stored earlier under this id stays in place.
	if (detail.empty())
		return true;
	// write_member has just reloaded record_, so the details are current and need no second read.
	Json::Value details = record_["app_detail"];
	if (!details.isObject())
		details = Json::Value(Json::objectValue);
	details[appId] = detail;
	return write_member("app_detail", details);
}

// Neither sets nor checks the result: the record keeps what setResult stored, or the 0 from
// setStart.
bool RestoreProgress::setEnd()
{
	if (internal::enter("RestoreProgress::setEnd", {}))
		return false;
	reload_record();
	record_["end"] = true;
	record_["end_time"] = static_cast<Json::Int64>(std::time(nullptr));
	// The last result first: a reader that finds the record ended finds its result too, and
	// one that reads between the two writes still finds the restore running. The record is
	// ended even when the last result cannot be written.
	const bool last = internal::write_json(internal::kRoot, kLastRestore, record_);
	// The write has to stand left of the &&; the other way round a false last would skip it.
	return internal::write_json(internal::kRoot, kRestore, record_) && last;
}

bool RestoreProgress::loadLastResult()
{
	return !internal::enter("RestoreProgress::loadLastResult", {}) && load_from(kLastRestore);
}

// The getters answer from record_ in memory and do not read the file, so the object must have been
// loaded or have written something first. Without a stage the answer is 0, for which
// getStringByStage has no name.
int RestoreProgress::getStage() const
{
	return int_of(record_, "stage");
}

std::string RestoreProgress::getConfId() const
{
	return text_of(record_, "conf_id");
}

Json::Value RestoreProgress::getConfList() const
{
	return list_of(record_, "conf_list");
}

// The setters here do not write this member; a value that another writer put in the file survives
// them because write_member reloads the record.
int RestoreProgress::getConfResult() const
{
	return int_of(record_, "conf_result");
}

Json::Value RestoreProgress::getShareList() const
{
	return list_of(record_, "share_list");
}

int RestoreProgress::getShareResult(const std::string &share) const
{
	return result_in(record_, "share_result", share);
}

unsigned long long RestoreProgress::getTotalSize() const
{
	return size_of(record_, "total_size");
}

unsigned long long RestoreProgress::getTransmittedSize() const
{
	return size_of(record_, "transmitted_size");
}

std::string RestoreProgress::getCurrentShare() const
{
	return text_of(record_, "current_share");
}

Json::Value RestoreProgress::getAppList() const
{
	return list_of(record_, "app_list");
}

int RestoreProgress::getAppResult(const std::string &appId) const
{
	return result_in(record_, "app_result", appId);
}

// detail is overwritten in each case and becomes empty when none is stored, so a text from an
// earlier call cannot linger in it.
int RestoreProgress::getAppResult(const std::string &appId, std::string &detail) const
{
	const Json::Value &details = record_["app_detail"];
	const Json::Value *v = details.isObject() ? details.find(appId.data(), appId.data() + appId.size()) : nullptr;
	detail = v && v->isString() ? v->asString() : "";
	return getAppResult(appId);
}

std::string RestoreProgress::getCurrentApp() const
{
	return text_of(record_, "current_app");
}

// Numbers outside the table, 8 among them, give an empty string, so callers must be ready for a
// stage without a name.
std::string RestoreProgress::getStringByStage(int stage)
{
	switch (stage) {
	case 7:
		return "start";
	case 9:
		return "system_config";
	case 10:
		return "app";
	case 11:
		return "shared_folder";
	case 12:
		return "finish";
	default:
		return "";
	}
}

std::string RestoreProgress::getStageString() const
{
	return getStringByStage(getStage());
}

} // namespace VEXO::Backup
