/* Task lists: chains of tasks through their link field, owned by whoever holds the head. */
#ifndef VEXOSCHEDULER_LIST_H
#define VEXOSCHEDULER_LIST_H

#include "vexoscheduler/task.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Frees every task of the list and sets *ppList to NULL; NULL and an empty list allowed. */
void VEXOSchedTaskListFree(VEXO_SCHED_TASK **ppList);
/* Reorders the list by the field of key (any key of the field table): order 1 ascending,
 * anything else descending. Ascending keeps tasks with equal keys in list order. 0, or -1 (an
 * unknown key leaves the list as it was). */
int VEXOSchedTaskListSort(VEXO_SCHED_TASK **ppList, const char *key, int order);

#ifdef __cplusplus
}
#endif

#endif
