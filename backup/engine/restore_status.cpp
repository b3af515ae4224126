// The progress of a configuration restore in its task's properties. Several processes write the
// same task in turn, so every read goes to the stored record first.
#include "vexobackup/restore_status.hpp"

#include <string>

#include <json/value.h>

#include "vexo/guard.hpp"

namespace {

// Advances a restore's progress as a chain of reserved ranges: a step starts at the
// next_percentage that the step before it stored and reserves its own span after that. init has to
// come first, since it starts the chain at 0 and stores the service count by which the restoring
// share is divided. Failures are kept apart from the phase, in err_code and failed_services, so
// recording one does not move the percentage.
const char kOwner[] = "@administrators";

std::string text_of(const char *s)
{
	return s ? s : "";
}

Json::Value service(const char *key, const char *text)
{
	Json::Value v(Json::objectValue);
	v["id"] = text_of(key);
	v["text"] = text_of(text);
	return v;
}

double number(const Json::Value &v, double def)
{
	return v.isNumeric() ? v.asDouble() : def;
}

} // namespace

namespace VEXO::Backup {

RestoreStatus::RestoreStatus(const char *szTaskId) : task_(kOwner, text_of(szTaskId)) {}

RestoreStatus::~RestoreStatus() = default;

void RestoreStatus::init(int total)
{
	vexo::guard_void([&] {
		task_.beginUpdate();
		statusSet("initializing");
		task_.setProperty("current_service_count", 0);
		task_.setProperty("total_service_count", total);
		task_.endUpdate();
	});
}

int RestoreStatus::statusSet(const char *szPhase)
{
	return vexo::guard(0, [&] {
		const std::string phase = text_of(szPhase);
		double from = 0, span = 5;
		// This branch reads nothing back from the task, which lets init call it between
		// beginUpdate and endUpdate.
		if (phase == "initializing") {
			from = 0;
			span = 5;
		} else if (phase == "stopping_system_service" || phase == "starting_system_service") {
			task_.reload();
			// After init the stored end is 5, so stopping covers 5 to 15; once the services have
			// used their 65 points, starting covers 80 to 100.
			from = number(task_.getProperty("next_percentage"), 0);
			span = phase == "stopping_system_service" ? 10 : 20;
		} else {
			return 0;
		}
		task_.setProperty("status", phase);
		task_.setProperty("percentage", from);
		task_.setProperty("next_percentage", from + span);
		return 0;
	});
}

void RestoreStatus::currentServiceSet(const char *szKey, const char *szText)
{
	vexo::guard_void([&] {
		task_.reload();
		const double p = number(task_.getProperty("next_percentage"), 0);
		double t = number(task_.getProperty("total_service_count"), 0);
		// A missing or zero count must not make the share infinite.
		if (t <= 0)
			t = 1;
		const int c = task_.getIntProperty("current_service_count", 0);
		task_.beginUpdate();
		task_.setProperty("status", "restoring_service");
		task_.setProperty("current_service", service(szKey, szText));
		task_.setProperty("percentage", p);
		// With a total of 4 and a start of 15, each service reserves 16.25, so they start at 15,
		// 31.25, 47.5 and 63.75 and end at 80. The total given to init must match the number of
		// services started, or the last phase will not end at 100.
		task_.setProperty("next_percentage", p + 65.0 / t);
		task_.setProperty("current_service_count", c + 1);
		task_.endUpdate();
	});
}

void RestoreStatus::errSet(int code, bool detailInLog)
{
	vexo::guard_void([&] {
		task_.setProperty("err_code", code);
		task_.setProperty("detail_in_log", detailInLog);
	});
}

void RestoreStatus::failedSet()
{
	vexo::guard_void([&] {
		task_.reload();
		if (!task_.hasProperty("err_code"))
			task_.setProperty("err_code", 1);
	});
}

void RestoreStatus::failedServiceSet(const char *szKey, const char *szText)
{
	vexo::guard_void([&] {
		task_.reload();
		Json::Value failed = task_.getProperty("failed_services");
		// A missing array marks the first failure. errSet does not look at a stored code, so 4
		// replaces it here; later failures append to the list and leave err_code alone.
		if (!failed.isArray()) {
			failed = Json::Value(Json::arrayValue);
			errSet(4, true);
		}
		failed.append(service(szKey, szText));
		task_.setProperty("failed_services", failed);
	});
}

bool RestoreStatus::isServiceOK()
{
	return vexo::guard(false, [&] {
		task_.reload();
		// Tests the list of failed services, not err_code, so a code stored by failedSet alone
		// still gives true.
		return !task_.hasProperty("failed_services");
	});
}

} // namespace VEXO::Backup
