// The getters and predicates of the task record.
#include "task_internal.h"
#include "vexocore/diag.h"
#include "vexoschedgetter.h"

// Argument checks name the header that declares the accessors.
namespace {
// GETTER and GET_TEXT hand this name to their checks, and IS_VALUE and GET_NUMBER reach it through
// GETTER, so a change here affects every accessor below.
constexpr const char kHeader[] = "vexoschedgetter.h";
}

// A getter of a number that expr works out from the task.
#define GETTER(Name, type, expr) \
	extern "C" int VEXOSchedCTask##Name(type *pVal, const VEXO_SCHED_TASK *task) \
	{ \
		VCHECK_ARG_AS(kHeader, NULL != pVal, -1); \
		VCHECK_ARG_AS(kHeader, NULL != task, -1); \
		*pVal = (expr); \
		return 0; \
	}

// A predicate: 1 when the field holds exactly value.
#define IS_VALUE(Name, field, value) GETTER(Name, int, task->field == (value) ? 1 : 0)

// Each line expands to a whole exported function; this one becomes VEXOSchedCTaskIsTypeOnce. The
// answer goes to *pVal, while the return value only tells whether the arguments were valid, so the
// two must not be mixed up: for a daily task IsTypeOnce returns 0 and stores 0, and IsTypeDaily
// returns 0 and stores 1. A null argument gives -1 and leaves the caller's variable as it was. The
// type is compared for equality, so a value outside the five constants gets 0 from all five
// predicates.
IS_VALUE(IsTypeOnce, type, VEXO_SCHED_TYPE_ONCE)
IS_VALUE(IsTypeDaily, type, VEXO_SCHED_TYPE_DAILY)
IS_VALUE(IsTypeWeekly, type, VEXO_SCHED_TYPE_WEEKLY)
IS_VALUE(IsTypeMonthly, type, VEXO_SCHED_TYPE_MONTHLY)
IS_VALUE(IsTypeYearly, type, VEXO_SCHED_TYPE_YEARLY)
IS_VALUE(IsNew, id, VEXO_SCHED_TASK_ID_NEW)
IS_VALUE(IsEnabled, state, VEXO_SCHED_STATE_ENABLED)

// Flags deliver 1 only for a field that holds exactly 1.
IS_VALUE(GetListable, listable, 1)
IS_VALUE(GetCanEditName, canEditName, 1)
IS_VALUE(GetCanEditOwner, canEditOwner, 1)
IS_VALUE(GetSimpleEditForm, simpleEditForm, 1)
IS_VALUE(GetCanRunAppSameTime, canRunAppSameTime, 1)
IS_VALUE(GetCanRunTaskSameTime, canRunTaskSameTime, 1)
IS_VALUE(GetCanRunFromUI, canRunFromUI, 1)
IS_VALUE(GetCanDeleteFromUI, canDeleteFromUI, 1)
IS_VALUE(GetCanEditFromUI, canEditFromUI, 1)

#define GET_NUMBER(Name, type, field) GETTER(Get##Name, type, task->field)

GET_NUMBER(ID, int, id)
GET_NUMBER(Backend, int, backend)
GET_NUMBER(Owner, uint32_t, owner)
GET_NUMBER(StartYear, uint32_t, startYear)
GET_NUMBER(StartMonth, uint32_t, startMonth)
GET_NUMBER(StartDay, uint32_t, startDay)
GET_NUMBER(RunHour, uint32_t, runHour)
GET_NUMBER(RunMin, uint32_t, runMin)
GET_NUMBER(RepeatHour, uint32_t, repeatHour)
GET_NUMBER(LastWorkHour, uint32_t, lastWorkHour)

#define GET_TEXT(Name, field) \
	extern "C" int VEXOSchedCTaskGet##Name(char *szBuf, size_t cbBuf, const VEXO_SCHED_TASK *task) \
	{ \
		VCHECK_ARG_AS(kHeader, NULL != szBuf, -1); \
		VCHECK_ARG_AS(kHeader, 0 < cbBuf, -1); \
		VCHECK_ARG_AS(kHeader, NULL != task, -1); \
		vexo::sched::copy_text(szBuf, cbBuf, task->field, sizeof task->field); \
		return 0; \
	}

GET_TEXT(Name, szName)
GET_TEXT(EditDialog, szEditDialog)
GET_TEXT(EditForm, szEditForm)
GET_TEXT(App, szApp)
GET_TEXT(AppName, szAppName)
GET_TEXT(AppArgs, szAppArgs)
GET_TEXT(Week, szWeek)
GET_TEXT(Command, szCmd)
GET_TEXT(Action, szAction)
GET_TEXT(NextTriggerTime, szNextTriggerTime)
