// Task lists and JSON of the scheduler library, over libvexoscheduler's task operations and its
// field table.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include "journal/journal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/szhash.h"
#include "vexocore/szlist.h"
#include "vexoos/sched.h"
#include "vexoscheduler/backend.h"
#include "vexoscheduler/list.h"
#include "vexoscheduler/parm.h"

namespace {

// Frees the hash on every way out of a function. The library calls take &p, and the destructor
// frees what p points to at that time.
struct HashOwner {
	VLIBSZHASH *p = VLIBCSzHashAlloc(128);
	~HashOwner() { VLIBCSzHashFree(p); }
};

// Lets a unique_ptr release a task through the scheduler library's own function instead of delete.
struct TaskFree {
	void operator()(VEXO_SCHED_TASK *t) const { VEXOSchedTaskFree(t); }
};

// The task's fields as a compact JSON object into buf.
int task_json(const VEXO_SCHED_TASK *task, char *buf, int cb)
{
	// Goes from task to hash, from hash to key list, and from there to a JSON object in which
	// every value is a string, the form VEXOSchedTaskSaveFromJson() accepts.
	HashOwner hash;
	VLIBSZLIST *keys = VLIBCSzListAlloc(128);
	if (!hash.p || !keys) {
		VLIBCSzListFree(keys);
		VERR(VLIBC_ERR_NO_MEMORY);
		return -1;
	}
	// Failures from here on are kept in rc instead of returning at once, so that the key list is
	// freed in one place.
	int rc = vexo::across([&] { return VEXOSchedTaskToHash(&hash.p, task); });
	if (rc == 0)
		rc = VLIBCSzHashEnumKey(hash.p, &keys) < 0 ? -1 : 0;
	Json::Value object(Json::objectValue);
	for (int i = 0; rc == 0 && i < keys->nItem; i++) {
		const char *key = VLIBCSzListGet(keys, i);
		const char *value = VLIBCSzHashGetValue(hash.p, key);
		// A key without a value becomes an empty string. The object copies key and value, so the
		// list and the hash may go before the object is written.
		object[key] = value ? value : "";
	}
	VLIBCSzListFree(keys);
	if (rc != 0)
		return -1;
	Json::StreamWriterBuilder w;
	w["indentation"] = "";
	const std::string text = Json::writeString(w, object);
	// The buffer must also hold the terminator: text of 100 characters fits when cb is 101 or
	// more.
	if (text.size() >= static_cast<std::size_t>(cb)) {
		VERR(VLIBC_ERR_BUF_TOO_SMALL);
		return -1;
	}
	std::strcpy(buf, text.c_str());
	return static_cast<int>(text.size());
}

} // namespace

extern "C" int VEXOSchedTaskListGet(VEXO_SCHED_TASK **ppList, int (*filter)(VEXO_SCHED_TASK *task))
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOSchedTaskListGet", {filter ? "filter" : "(null)"})) {
			VERR(code);
			return -1;
		}
		// The list pointer must start as null, so a list the caller still owns cannot be
		// overwritten.
		VCHECK_PARAM(ppList && !*ppList, -1);
		return vexo::across([&] { return VEXOSchedTaskEnum(ppList, filter); });
	});
}

extern "C" VEXO_SCHED_TASK *VEXOSchedTaskNext(VEXO_SCHED_TASK *task)
{
	// Null is accepted and ends a walk, as does the last task's link.
	return task ? task->link : nullptr;
}

extern "C" int VEXOSchedTaskIsBuildInApp(const VEXO_SCHED_TASK *task)
{
	// A task counts as an application's when its szApp is not empty; a null task gives 0.
	return task && task->szApp[0] ? 1 : 0;
}

extern "C" int VEXOSchedTaskConvertToJson(const VEXO_SCHED_TASK *task, char *szBuf, int cbBuf)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOSchedTaskConvertToJson",
						     {task ? std::to_string(task->id) : "(null)", std::to_string(cbBuf)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(task && szBuf && cbBuf > 0, -1);
		return task_json(task, szBuf, cbBuf);
	});
}

extern "C" int VEXOSchedTaskConvertToJsonById(int id, char *szBuf, int cbBuf)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOSchedTaskConvertToJsonById",
						     {std::to_string(id), std::to_string(cbBuf)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(id >= 0 && szBuf && cbBuf > 0, -1);
		// Starts zeroed, because the lookup fills in a record that the caller provides. The
		// unique_ptr then frees it on success and failure alike.
		std::unique_ptr<VEXO_SCHED_TASK, TaskFree> task(
			static_cast<VEXO_SCHED_TASK *>(std::calloc(1, sizeof(VEXO_SCHED_TASK))));
		if (!task) {
			VERR(VLIBC_ERR_NO_MEMORY);
			return -1;
		}
		if (vexo::across([&] { return VEXOSchedTaskGetById(id, task.get()); }) != 0)
			return -1;
		return task_json(task.get(), szBuf, cbBuf);
	});
}

extern "C" int VEXOSchedTaskSaveFromJson(const char *szJson, int flags)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOSchedTaskSaveFromJson", {vexo::os::arg(szJson), std::to_string(flags)})) {
			VERR(code);
			return -1;
		}
		// VEXO_SCHED_JSON_NEW is the one flag known here; any other bit is refused.
		VCHECK_PARAM(szJson && (flags & ~VEXO_SCHED_JSON_NEW) == 0, -1);
		Json::Value object;
		Json::CharReaderBuilder b;
		std::unique_ptr<Json::CharReader> reader(b.newCharReader());
		std::string err;
		const char *end = szJson + std::strlen(szJson);
		if (!reader->parse(szJson, end, &object, &err) || !object.isObject()) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		HashOwner hash;
		if (!hash.p) {
			VERR(VLIBC_ERR_NO_MEMORY);
			return -1;
		}
		for (const std::string &key : object.getMemberNames()) {
			// Numbers and booleans are not converted: {"id":"5"} passes this test and {"id":5}
			// fails. Nothing has been saved yet, so a bad member leaves the stored tasks as they
			// were.
			if (!object[key].isString()) {
				VERR(VLIBC_ERR_BAD_PARAM);
				return -1;
			}
			if (VLIBCSzHashSetValue(&hash.p, key.c_str(), object[key].asCString()) < 0)
				return -1;
		}
		std::unique_ptr<VEXO_SCHED_TASK, TaskFree> task(vexo::across([] { return VEXOSchedTaskAlloc(); }));
		if (!task)
			return -1;
		if (vexo::across([&] { return VEXOSchedTaskFromHash(task.get(), hash.p); }) != 0) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		// Comes after the hash has been applied, so it overrides an id given in the JSON.
		if (flags & VEXO_SCHED_JSON_NEW)
			task->id = VEXO_SCHED_TASK_ID_NEW;
		if (vexo::across([&] { return VEXOSchedTaskSave(task.get()); }) != 0) {
			// A task restored into a system that no longer holds its id is stored anew.
			if (task->id == VEXO_SCHED_TASK_ID_NEW || VLIBCErrGet() != VLIBC_ERR_NOT_FOUND)
				return -1;
			// Tried once more, and just for an existing id that was not found. A task that was new
			// already, or another error, has returned above, so the second attempt cannot loop.
			task->id = VEXO_SCHED_TASK_ID_NEW;
			if (vexo::across([&] { return VEXOSchedTaskSave(task.get()); }) != 0)
				return -1;
		}
		return task->id;
	});
}

extern "C" int VEXOSchedTaskRemove(int id, int flags)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOSchedTaskRemove", {std::to_string(id), std::to_string(flags)})) {
			VERR(code);
			return -1;
		}
		// No flags are defined for removal; the id goes to the scheduler library unchecked by this
		// function.
		VCHECK_PARAM(flags == 0, -1);
		return vexo::across([&] { return VEXOSchedTaskDelete(id); });
	});
}
