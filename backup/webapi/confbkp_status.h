// What the configuration backup and restore handlers share with the data restore status: the
// storage manager's question whether a space is being built, and the progress of a
// configuration restore as its restore task records it.
#pragma once

#include <json/value.h>
#include <kyrtask/task.hpp>

// True while the storage manager builds a storage space.
bool IsSpaceBuilding();

// The progress of the restore task into status (replaced):
//   "status"      the task's "status" text, "initializing" when it has none;
//   "total_service_count", "current_service_count", "current_service"
//                 the task's properties, only when the status is not "initializing";
//   "percentage"  the task's "percentage" as an integer (0 when absent), at most 100.
// False, status untouched, only for a null task.
bool ConfigRestoreStatusGet(const KYR::Task *task, Json::Value &status);
