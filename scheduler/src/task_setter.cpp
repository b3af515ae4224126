// The setters of the task record.
#include "task_internal.h"
#include "vexocore/diag.h"
#include "vexoschedsetter.h"

// Argument checks name the header that declares the accessors.
namespace {

// SET_TYPE, SET_NUMBER and SET_TEXT all hand this name to their checks, so a change here reaches
// every setter below.
constexpr const char kHeader[] = "vexoschedsetter.h";

// Flags hold exactly 1 or 0.
int32_t flag_of(int value)
{
	// Only 1 sets a flag: 2 or -1, though true in C, are stored as 0. This matches the flag
	// getters, which compare with exactly 1. SetEnabled uses it too, so the state field gets 1 or
	// 0.
	return value == 1 ? 1 : 0;
}

} // namespace

// The type setters take no value: each generated function stands for one constant, so a caller
// cannot store a type outside the five through them. Only the type changes; the start date, week
// and hour fields keep what they held.
#define SET_TYPE(Name, value) \
	extern "C" int VEXOSchedCTaskSetType##Name(VEXO_SCHED_TASK *task) \
	{ \
		VCHECK_ARG_AS(kHeader, NULL != task, -1); \
		task->type = (value); \
		return 0; \
	}

// The first argument becomes part of the exported name: Once gives VEXOSchedCTaskSetTypeOnce.
// Callers that bind by name depend on it, so changing the argument breaks them without a compile
// error.
SET_TYPE(Once, VEXO_SCHED_TYPE_ONCE)
SET_TYPE(Daily, VEXO_SCHED_TYPE_DAILY)
SET_TYPE(Weekly, VEXO_SCHED_TYPE_WEEKLY)
SET_TYPE(Monthly, VEXO_SCHED_TYPE_MONTHLY)
SET_TYPE(Yearly, VEXO_SCHED_TYPE_YEARLY)

// A setter of a number field: conv gives what is stored.
#define SET_NUMBER(Name, type, field, conv) \
	extern "C" int VEXOSchedCTaskSet##Name(VEXO_SCHED_TASK *task, type value) \
	{ \
		VCHECK_ARG_AS(kHeader, NULL != task, -1); \
		task->field = conv(value); \
		return 0; \
	}

SET_NUMBER(ID, int, id, )
SET_NUMBER(Backend, int, backend, )
SET_NUMBER(Enabled, int, state, flag_of)

SET_NUMBER(Listable, int, listable, flag_of)
SET_NUMBER(CanEditName, int, canEditName, flag_of)
SET_NUMBER(CanEditOwner, int, canEditOwner, flag_of)
SET_NUMBER(SimpleEditForm, int, simpleEditForm, flag_of)
SET_NUMBER(CanRunAppSameTime, int, canRunAppSameTime, flag_of)
SET_NUMBER(CanRunTaskSameTime, int, canRunTaskSameTime, flag_of)
SET_NUMBER(CanRunFromUI, int, canRunFromUI, flag_of)
SET_NUMBER(CanDeleteFromUI, int, canDeleteFromUI, flag_of)
SET_NUMBER(CanEditFromUI, int, canEditFromUI, flag_of)

SET_NUMBER(Owner, uint32_t, owner, )
SET_NUMBER(StartYear, uint32_t, startYear, )
SET_NUMBER(StartMonth, uint32_t, startMonth, )
SET_NUMBER(StartDay, uint32_t, startDay, )
SET_NUMBER(RunHour, uint32_t, runHour, )
SET_NUMBER(RunMin, uint32_t, runMin, )
SET_NUMBER(RepeatHour, uint32_t, repeatHour, )
SET_NUMBER(LastWorkHour, uint32_t, lastWorkHour, )

#define SET_TEXT(Name, field) \
	extern "C" int VEXOSchedCTaskSet##Name(VEXO_SCHED_TASK *task, const char *value) \
	{ \
		VCHECK_ARG_AS(kHeader, NULL != task, -1); \
		VCHECK_ARG_AS(kHeader, NULL != value, -1); \
		vexo::sched::set_field(task->field, value); \
		return 0; \
	}

SET_TEXT(Name, szName)
SET_TEXT(EditDialog, szEditDialog)
SET_TEXT(EditForm, szEditForm)
SET_TEXT(App, szApp)
SET_TEXT(AppName, szAppName)
SET_TEXT(AppArgs, szAppArgs)
SET_TEXT(Week, szWeek)
SET_TEXT(Command, szCmd)
SET_TEXT(Action, szAction)
