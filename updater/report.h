// The run's three report files: the progress line the update machinery polls, the message file
// with the user-facing reason, and the update log's readable history.
#pragma once

#include "run_state.h"

// Writes "<letter>:<value>:" and six spaces to the progress file, and makes letter the run's
// current one.
void UPDTProgressSet(UPDT_RUN &run, char letter, int value);
// Writes szText at offset 0 of szPath under flock (wait: retry a held lock for a while): 0, -1
// when the file cannot be opened, -2 when the lock stays held, -3 when the write fails.
int UPDTProgressWrite(const char *szPath, const char *szText, int wait);
void UPDTLogAppend(const char *szText);
void UPDTLogReset();
void extra_msg_set(const char *szText); // the user-facing reason in the message file
