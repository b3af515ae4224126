/*
 * Answers two status questions: whether a space build marker can be fetched, and what a restore
 * task's properties say, copied into a JSON object that replaces the caller's only once complete.
 */
#include "confbkp_status.h"

#include "param.h"
#include "vexoos/storage.h"

bool IsSpaceBuilding()
{
	VEXO_SPACE_BUILD_FILE *marker = nullptr;
	const bool building = VEXOSpaceBuildFileGet(&marker) == 0 && marker;
	VEXOSpaceBuildFileObjFree(marker);
	return building;
}

bool ConfigRestoreStatusGet(const KYR::Task *task, Json::Value &status)
{
	if (!task)
		return false;
	Json::Value out(Json::objectValue);
	const std::string phase = task->hasProperty("status") ? JsonString(task->getProperty("status")) : "initializing";
	out["status"] = phase;
	if (phase != "initializing")
		for (const char *name : {"total_service_count", "current_service_count", "current_service"})
			out[name] = task->getProperty(name);
	const int percentage = JsonInt(task->getProperty("percentage"));
	// Only the upper end is capped: 130 becomes 100.
	out["percentage"] = percentage > 100 ? 100 : percentage;
	status = out;
	return true;
}
