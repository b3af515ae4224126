// One boot target: the storage that holds this model's boot images, patched by the boot-patch
// stage in one sequence (boot_stage.cpp): acquire (mount or lock), initialise, back up,
// install, verify, release, with restore after a failed install or verification. The four
// kinds (boot_device.cpp, ubi_volume.cpp, emmc_partition.cpp, fis_flash.cpp) implement the
// operations and give what else differs as a table.
#pragma once

#include <memory>

#include "run_state.h"

// Whether a failure restores the target's backups before it is released.
enum class UPDTRestore { Never, UnlessGroup, Always };

// What a verification found.
enum class UPDTVerify {
	Ok,
	Mismatch, // the images are not what was installed: install again while tries remain
	Lost,     // the target could not be taken again: the code is set, nothing is to release
};

// Progress values ('P') written after each operation; kNoProgress writes none.
inline constexpr int kNoProgress = -1;
struct UPDTBootProgress {
	int acquired;
	int initialised;
	int backedUp;
	int installed;
	int verified;
	int released[2]; // in this order
};

struct UPDTBootTargetTable {
	const char *kind;
	UPDTBootProgress progress;
	unsigned skipBackup; // UPDTSkip flags
	unsigned skipVerify; // UPDTSkip flags
	int verifyTries;      // installs and verifications before the last failure counts (-g: one)
	UPDTRestore restoreAfterInstall;
	UPDTRestore restoreAfterVerify;
	bool rollbackAfterInstall; // the end of the run rolls back after a failed install
	bool rollbackAfterVerify;  // ... after the last failed verification (never with -g)
};

class UPDTBootTarget {
public:
	virtual ~UPDTBootTarget() = default;
	virtual const UPDTBootTargetTable &table() const = 0;
	// Each returns 0, or the updt::Exit code of its failure after logging it.
	virtual int acquire(UPDT_RUN &run) = 0;
	virtual int initialise(UPDT_RUN &run) = 0;
	virtual int back_up(UPDT_RUN &run) = 0;
	virtual int install(UPDT_RUN &run) = 0;
	// attempt counts from 0.
	virtual UPDTVerify verify(UPDT_RUN &run, int attempt) = 0;
	virtual void restore(UPDT_RUN &run) = 0;
	// After a failure (afterFailure) the result is not looked at; the final release returns 0
	// or a code that fails the run and asks for the roll-back, while the run goes on.
	virtual int release(UPDT_RUN &run, bool afterFailure) = 0;
};

// The boot-patch stage: the targets of this model's boot kind, in order (eMMC models patch
// their RedBoot/FIS flash after the eMMC partition). False with run.code set on failure.
bool boot_patch_stage(UPDT_RUN &run);
