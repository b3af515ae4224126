// The pieces of the task data handlers: applying a request's source and backup parameters to a
// task, checking a new task name and comparing two lists of texts.
#pragma once

#include <list>
#include <string>

#include <json/value.h>

#include "backup/task.hpp"

// Applies the members of params that name a backup parameter, in a fixed order.
void TaskBackupParamsApply(const Json::Value &params, VEXO::Backup::Task &task);
// Replaces the folders ("file_list") and applications ("app_list") that source gives as arrays;
// false, logged, when the folders are refused.
bool TaskSourceApply(VEXO::Backup::Task &task, const Json::Value &source);
// A new name is valid when it is not empty and either the current one or used by no task
// whose repository is still there.
bool TaskNameIsValid(const std::string &name, const std::string &current);
// True when both lists hold the same texts in any order; both end up sorted.
bool StringListSameItems(std::list<std::string> &a, std::list<std::string> &b);
