/*
 * Parses JSON text into an object, copies its members into a temporary string hash, and has the
 * scheduler library fill the task record from that hash.
 */
#include "util/task_json.hpp"

#include <cstring>
#include <memory>
#include <string>

#include <json/reader.h>
#include <json/value.h>

#include "vexocore/szhash.h"
#include "vexoscheduler/parm.h"

namespace vexo::confbkp {

bool task_from_json(const char *json, VEXO_SCHED_TASK *task)
{
	std::memset(task, 0, sizeof *task);
	Json::Value object;
	Json::CharReaderBuilder b;
	std::unique_ptr<Json::CharReader> reader(b.newCharReader());
	std::string err;
	if (!json || !reader->parse(json, json + std::strlen(json), &object, &err) || !object.isObject())
		return false;
	VLIBSZHASH *hash = VLIBCSzHashAlloc(128);
	bool ok = hash != nullptr;
	// Testing ok first skips the remaining members after a failure; one number as a value fails
	// the task.
	for (const std::string &key : object.getMemberNames())
		ok = ok && object[key].isString() && VLIBCSzHashSetValue(&hash, key.c_str(), object[key].asCString()) >= 0;
	if (ok)
		ok = VEXOSchedTaskFromHash(task, hash) == 0;
	VLIBCSzHashFree(hash);
	return ok;
}

} // namespace vexo::confbkp
