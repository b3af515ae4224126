/*
 * The key/value form of a task, as the task file holds it, and the names of the enumerated
 * fields.
 */
#ifndef VEXOSCHEDULER_PARM_H
#define VEXOSCHEDULER_PARM_H

#include "vexocore/szhash.h"
#include "vexoscheduler/task.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A name list of an enumerated field, ended by {-1, NULL}. */
typedef struct _tag_vexo_sched_enum_ {
	int value;
	const char *name;
} VEXO_SCHED_ENUM;

/* The names of the state and type fields. */
extern const VEXO_SCHED_ENUM VEXOSchedStateList[];
extern const VEXO_SCHED_ENUM VEXOSchedTypeList[];

/* The name of value in list; NULL with 0x2000 when it is not there, 0x0D00 for a NULL list. */
const char *VEXOSchedEnumNameGet(const VEXO_SCHED_ENUM *list, int value);
/* The value of name (exact, case-sensitive); -1 with 0x2000 when no name matches, 0x0D00 for
 * NULL arguments. */
int VEXOSchedEnumValueGet(const VEXO_SCHED_ENUM *list, const char *name);

/* The task's stored fields as key/value pairs, one line each (line feeds become spaces), the
 * command in Base64. *ppHash must exist; its pairs are replaced and it may be reallocated.
 * 0, or -1. */
int VEXOSchedTaskToHash(VLIBSZHASH **ppHash, const VEXO_SCHED_TASK *task);
/* Fills the task from key/value pairs; missing optional keys take their defaults, a missing
 * required key fails. The backend and next trigger time are left as they are. 0, or -1 (the
 * task may then be partly filled). */
int VEXOSchedTaskFromHash(VEXO_SCHED_TASK *task, const VLIBSZHASH *hash);

#ifdef __cplusplus
}
#endif

#endif
