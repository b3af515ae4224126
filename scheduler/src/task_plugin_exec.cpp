/*
 * Passes a task change to the plug-ins as named text arguments and then runs one action on them.
 * RESULT is set first, then the old task's values under ORG_ and the new one's under NEW_; a side
 * whose pointer is null is left out. An argument that cannot be set ends the call with -1 before
 * the action runs. The arguments are built anew on each call, so POST reports the result stored
 * after PRE.
 */
#include <cstdarg>
#include <cstdio>

#include "task_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexoscheduler/backend.h"

namespace {

// Each value reaches the plug-ins through a 32-byte buffer: texts are cut to 31 characters.
constexpr int kValueSize = 32;

// GCC does not accept the attribute in this place on a definition, hence the separate declaration.
// It lets the compiler check the values against fmt.
bool set_arg(VEXO_PLUGIN_HANDLE *h, const char *prefix, const char *key, const char *fmt, ...)
	__attribute__((format(printf, 4, 5)));
bool set_arg(VEXO_PLUGIN_HANDLE *h, const char *prefix, const char *key, const char *fmt, ...)
{
	char value[kValueSize];
	va_list ap;
	va_start(ap, fmt);
	std::vsnprintf(value, sizeof value, fmt, ap);
	va_end(ap);
	char name[64];
	// The longest name, ORG_LAST_WORK_HOUR, has 18 characters, so the 64 bytes do not cut it.
	std::snprintf(name, sizeof name, "%s%s", prefix, key);
	return VEXOPluginSetArg(h, name, value) == 0;
}

// The precision of %.*s must be an int; it stops the formatting at the end of a field that has no
// terminator.
int text_len(const char *field, std::size_t size)
{
	return static_cast<int>(vexo::sched::field_length(field, size));
}

// The fifteen values of a task under prefix ("ORG_" or "NEW_").
bool set_task_args(VEXO_PLUGIN_HANDLE *h, const char *p, const VEXO_SCHED_TASK &t)
{
	// The chain stops at the first value that cannot be set, and the later ones are then not sent.
	return set_arg(h, p, "TASK_ID", "%ld", static_cast<long>(t.id)) &&
	       set_arg(h, p, "BACKEND", "%ld", static_cast<long>(t.backend)) && set_arg(h, p, "OWNER", "%u", t.owner) &&
	       set_arg(h, p, "NAME", "%.*s", text_len(t.szName, sizeof t.szName), t.szName) &&
	       set_arg(h, p, "STATE", "%d", static_cast<int>(t.state)) && set_arg(h, p, "TYPE", "%d", static_cast<int>(t.type)) &&
	       set_arg(h, p, "APP", "%.*s", text_len(t.szApp, sizeof t.szApp), t.szApp) &&
	       set_arg(h, p, "YEAR", "%u", t.startYear) && set_arg(h, p, "MONTH", "%u", t.startMonth) &&
	       set_arg(h, p, "DAY", "%u", t.startDay) && set_arg(h, p, "HOUR", "%u", t.runHour) &&
	       set_arg(h, p, "MIN", "%u", t.runMin) && set_arg(h, p, "REPEAT_HOUR", "%u", t.repeatHour) &&
	       set_arg(h, p, "LAST_WORK_HOUR", "%u", t.lastWorkHour) &&
	       set_arg(h, p, "WEEK", "%.*s", text_len(t.szWeek, sizeof t.szWeek), t.szWeek);
}

} // namespace

extern "C" int VEXOSchedTaskPluginExec(int action, VEXO_SCHED_PLUGIN *pPlugin)
{
	// Unless VEXOPluginListGet gives exactly 1, no argument is set and no action runs.
	if (pPlugin == nullptr || VEXOPluginListGet(pPlugin->pHandle) != 1)
		return -1;
	VCHECK_PARAM(pPlugin->pOldTask != nullptr || pPlugin->pNewTask != nullptr, -1);
	return vexo::guard(-1, [&] {
		VEXO_PLUGIN_HANDLE *h = pPlugin->pHandle;
		if (!set_arg(h, "", "RESULT", "%d", pPlugin->result))
			return -1;
		if (pPlugin->pOldTask != nullptr && !set_task_args(h, "ORG_", *pPlugin->pOldTask))
			return -1;
		if (pPlugin->pNewTask != nullptr && !set_task_args(h, "NEW_", *pPlugin->pNewTask))
			return -1;
		return VEXOPluginAction(action, h);
	});
}
