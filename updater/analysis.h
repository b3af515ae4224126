// The pre-upgrade analysis: the upgrade against the running (and, in a network install, the
// installed) system, and the room the new system needs.
#pragma once

#include <cstdint>

#include "run_state.h"

// 0, or the updt::Exit code of the first failing check (5 root mount, 6 to 10, 12 other model,
// 13, 16 space, 20); fills *pPatch with the upgrade's record.
int UPDTAnalyze(const UPDT_RUN &run, UPDT_PATCH_VERSION *pPatch);
// 1 when the system partition holds extractKB with the reserve, else 0.
int UPDTSysPartitionCheckSize(const UPDT_RUN &run, int64_t extractKB);
// 1 when a system partition of this many sectors was resized by an earlier release, else 0.
int UPDTSysPartitionCheckResizable(uint64_t sectors);
