// "VEXO.Backup.Restore" "status" and "cancel": what a data restore has done so far, read from the
// backup library's restore record, and stopping a running image restore by SIGTERM to its worker.
#include <signal.h>
#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <string>

#include <json/reader.h>
#include <kyrtask/task.hpp>

#include "backup/app.hpp"
#include "backup/progress.hpp"
#include "confbkp_status.h"
#include "error.h"
#include "handlers.h"
#include "param.h"
#include "restore_status.h"
#include "restore_tools.h"
#include "vexobackup/import_task.hpp"
#include "vexocore/diag.h"
#include "vexocore/proc.h"
#include "vexosdk/share.h"

using VEXO::Backup::ImportTaskMgr;
using VEXO::Backup::RestoreProgress;

namespace {

// The text form keeps each digit of a 64-bit byte count, which a JSON reader that stores numbers
// as doubles would round above 2^53.
std::string decimal(unsigned long long value)
{
	// The largest 64-bit value has 20 digits, so the buffer holds it with its terminator.
	char text[32];
	std::snprintf(text, sizeof text, "%llu", value);
	return text;
}

// A percentage of part in whole, 0 when it cannot be one.
int percentage(unsigned long long part, unsigned long long whole)
{
	if (whole == 0)
		return 0;
	// Integer division rounds down: 1 of 3 gives 33 and 299 of 300 gives 99. A result above 100,
	// such as 3 of 2 giving 150, is answered as 0 and not capped at 100.
	const unsigned long long p = part * 100 / whole;
	return p <= 100 ? static_cast<int>(p) : 0;
}

// Fills the entry from the import task whose id the record holds. The percentage starts at 0, so a
// task whose status cannot be read leaves 0 and no current object.
void config_entry(const RestoreProgress &p, Json::Value &entry)
{
	entry["percentage"] = 0;
	const std::unique_ptr<KYR::Task> task(ImportTaskMgr::taskGet(p.getConfId().c_str()));
	// A task that can no longer be found counts as finished, so the percentage jumps to 100
	// although the caller has already set the status to "restoring".
	if (!task) {
		entry["percentage"] = 100;
		return;
	}
	Json::Value status;
	if (!ConfigRestoreStatusGet(task.get(), status))
		return;
	entry["percentage"] = status["percentage"];
	const std::string word = JsonString(status["status"]);
	// Only this phase has a service to name. In any other one the status word itself serves as the
	// object id, and no name is set.
	if (word == "restoring_service") {
		entry["current_object_id"] = status["current_service"]["id"];
		entry["current_object_name"] = status["current_service"]["text"];
	} else {
		entry["current_object_id"] = word;
	}
}

// Progress is bytes transmitted out of the total. The sizes are set even while no share is
// current; the object fields need a path.
void share_entry(const RestoreProgress &p, Json::Value &entry)
{
	const unsigned long long total = p.getTotalSize(), done = p.getTransmittedSize();
	entry["percentage"] = percentage(done, total);
	entry["total_size"] = decimal(total);
	entry["processed_size"] = decimal(done);
	std::string path = p.getCurrentShare();
	if (path.empty())
		return;
	// ShareNameFromPath finds no share in a path without the leading slash, and the encrypted name
	// below would then be shown with its marks.
	if (path.front() != '/')
		path.insert(0, "/");
	entry["current_object_id"] = path;
	std::string name = path.substr(1);
	const std::string share = ShareNameFromPath(path);
	// An encrypted share's name loses its first and last character for display: "/@photo@/2015" is
	// shown as "photo/2015", while the object id keeps the full path.
	if (!share.empty() && IsEncryptionShareName(share.c_str()) == 1)
		name.replace(0, share.size(), share.substr(1, share.size() - 2));
	entry["current_object_name"] = name;
}

// The sizes here are numbers of applications, not bytes, and go out as JSON numbers. Any recorded
// result counts as processed, failures too: one result among 4 applications gives 1 of 4 and 25
// percent.
void app_entry(const RestoreProgress &p, const std::string &language, Json::Value &entry)
{
	const Json::Value apps = p.getAppList();
	unsigned long long done = 0;
	for (const Json::Value &app : apps)
		if (p.getAppResult(JsonString(app)) != 0)
			++done;
	entry["total_size"] = static_cast<Json::UInt64>(apps.size());
	entry["processed_size"] = static_cast<Json::UInt64>(done);
	entry["percentage"] = percentage(done, apps.size());
	const std::string current = p.getCurrentApp();
	if (current.empty())
		return;
	entry["current_object_id"] = current;
	VEXOPackageTool::PackageInfo info;
	entry["current_object_name"] =
		VEXO::Backup::AppInfo(language).BackupAppGet(current, info) ? info.displayName : current;
}

// The applications that failed, from their detail records.
void app_issues(const RestoreProgress &p, Json::Value &issues)
{
	for (const Json::Value &app : p.getAppList()) {
		const std::string id = JsonString(app);
		std::string detail;
		const int result = p.getAppResult(id, detail);
		// Only failed (3) and canceled (4) applications become issues; one without a result yet is
		// passed over.
		if (result != 3 && result != 4)
			continue;
		Json::Value d;
		Json::CharReaderBuilder builder;
		std::string error;
		const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
		// A detail that does not parse is logged and skipped, so the remaining applications are
		// still listed. The object check matters because the lookups by key below fail on an array
		// or a plain value.
		if (!reader->parse(detail.data(), detail.data() + detail.size(), &d, &error) || !d.isObject()) {
			VLOG_ERR("parse json fail: app[%s] error[%s]", id.c_str(), error.c_str());
			continue;
		}
		Json::Value issue(Json::objectValue);
		issue["id"] = id;
		issue["name"] = d["app_display_name"];
		issue["version"] = JsonBool(d["is_v1_backup_data"]) ? Json::Value("") : d["app_version"];
		// The reason travels in one of two forms: a ready text with the code -1, or an error id
		// with an empty text.
		if (d.isMember("error_string")) {
			issue["error_code"] = -1;
			issue["error_string"] = d["error_string"];
		} else {
			issue["error_code"] = d["error_id"];
			issue["error_string"] = "";
		}
		issues.append(issue);
	}
}

} // namespace

// Result 0 would also come out as "failed", which is why RestoreStageStatusWord tests for 0 before
// it calls this.
std::string RestoreResultWord(int result)
{
	switch (result) {
	case 1:
		return "done";
	case 2:
		return "partial";
	case 4:
		return "canceled";
	default:
		return "failed";
	}
}

// The current stage takes the overall word even when it has a result of its own, so that test
// comes first. With overall "restoring" and current stage 11, stage 11 is "restoring", a
// configuration result of 1 is "done" and an application result of 0 is "waiting". Once the
// restore has ended as "failed", a stage without a result is "failed" too.
std::string RestoreStageStatusWord(int stage, int stageResult, int currentStage, const std::string &overall)
{
	if (stage == currentStage)
		return overall;
	if (stageResult != 0)
		return RestoreResultWord(stageResult);
	return overall != "restoring" ? overall : "waiting";
}

// Looks in three places, in this order: a running restore, the stored last result, and a record
// left without a matching result. A missing restore_id (-1) matches any ended restore; a running
// one is answered whatever id was asked for.
WEBAPI_DEFINE_HANDLER(RestoreStatus_v1)
{
	const int restoreId = ParamInt(request, "restore_id", -1);
	RestoreProgress p;
	std::string overall;
	bool finish = true;
	if (RestoreProgress::isBuiltInRestoring()) {
		if (!p.import() || p.getIsLun()) {
			response->SetError(WEBAPI_BACKUP_ERR_FAILED, Json::Value());
			return;
		}
		overall = "restoring";
		finish = false;
	} else if (p.loadLastResult() && (restoreId == -1 || restoreId == p.getPid())) {
		overall = RestoreResultWord(p.getResult());
	} else if (p.import() && (restoreId == -1 || restoreId == p.getPid())) {
		// The record can be read, yet nothing is running and no stored result matches, so the
		// restore is taken to have ended without success.
		overall = "failed";
	} else {
		Json::Value data(Json::objectValue);
		data["finish"] = false;
		response->SetSuccess(data);
		return;
	}
	const int stage = p.getStage();
	Json::Value data(Json::objectValue);
	// Without selected configurations the list below has no "system_config" entry, so the data
	// stage is named in its place.
	data["current_stage"] = stage == kStageConfig && p.getConfList().empty()
					? RestoreProgress::getStringByStage(kStageData)
					: p.getStageString();
	// Both references stay valid while more keys are added to data, because jsoncpp keeps an
	// object's members in a map whose nodes do not move.
	Json::Value &stages = data["entire_stage"] = Json::Value(Json::arrayValue);
	Json::Value &issues = data["app_issue_list"] = Json::Value(Json::arrayValue);
	if (!p.getConfList().empty()) {
		Json::Value entry(Json::objectValue);
		entry["stage"] = "system_config";
		entry["status"] = RestoreStageStatusWord(kStageConfig, p.getConfResult(), stage, overall);
		if (entry["status"] == "restoring")
			config_entry(p, entry);
		stages.append(entry);
	}
	if (!p.getShareList().empty()) {
		Json::Value entry(Json::objectValue);
		entry["stage"] = "shared_folder";
		// The empty name asks for the result of the whole stage, not of one share; the application
		// stage does the same.
		entry["status"] = RestoreStageStatusWord(kStageData, p.getShareResult(""), stage, overall);
		if (entry["status"] == "restoring")
			share_entry(p, entry);
		stages.append(entry);
	}
	if (!p.getAppList().empty()) {
		Json::Value entry(Json::objectValue);
		entry["stage"] = "app";
		entry["status"] = RestoreStageStatusWord(kStageApp, p.getAppResult(""), stage, overall);
		if (entry["status"] == "restoring")
			app_entry(p, request->GetUILanguage(), entry);
		else if (p.getAppResult("") == 3)
			app_issues(p, issues);
		stages.append(entry);
	}
	data["restore_id"] = static_cast<int>(p.getPid());
	data["finish"] = finish;
	response->SetSuccess(data);
}

// Only requests the stop: the answer names the stage at the time of the signal and does not wait
// for the worker to end. With nothing to cancel it still succeeds, with an empty current_stage.
WEBAPI_DEFINE_HANDLER(RestoreCancel_v1, .refuses_demo = true)
{
	RestoreProgress p;
	if (RestoreProgress::isBuiltInRestoring() && p.import()) {
		const pid_t pid = p.getPid();
		// kill() treats 0 and negative numbers as process groups or as all reachable processes, so
		// such a value must not get as far as the signal.
		if (pid < 1) {
			VLOG_ERR("Not a valid pid. [%d]", static_cast<int>(pid));
			return;
		}
		// The recorded pid is signalled only while it is still the registered worker:
		// by now it may name another process.
		const std::unique_ptr<KYR::Task> worker(KYR::TaskMgr("@system").getTask("backup"));
		// A task without a "pid" property reads as 0, which cannot match because pid is at least 1
		// here.
		if (worker && worker->getIntProperty("pid", 0) == pid && VLIBCProcAlive(pid) == 1) {
			::kill(pid, SIGTERM);
			Json::Value data(Json::objectValue);
			data["current_stage"] = p.getStageString();
			response->SetSuccess(data);
			return;
		}
	}
	VLOG_ERR("Failed to import restore progress");
	Json::Value data(Json::objectValue);
	data["current_stage"] = "";
	response->SetSuccess(data);
}
