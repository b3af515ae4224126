// The words a data restore's status shows.
#pragma once

#include <string>

// The stages of a data restore as its record numbers them, and the results it records.
enum RestoreStage { kStageStarted = 7, kStageConfig = 9, kStageApp = 10, kStageData = 11, kStageFinish = 12 };
enum RestoreResult { kResultDone = 1, kResultFailed = 3, kResultCanceled = 4 };

// The word of a restore result: 1 "done", 2 "partial", 4 "canceled", any other "failed".
std::string RestoreResultWord(int result);
// The word of one stage (9, 11 or 10) given its own result, the current stage and the word of
// the whole restore.
std::string RestoreStageStatusWord(int stage, int stageResult, int currentStage, const std::string &overall);
