// The boot-patch stage: picks the boot targets from the model's facts and runs each through the
// one sequence of operations.
#include <memory>
#include <vector>

#include "boot_device.h"
#include "boot_target.h"
#include "emmc_partition.h"
#include "fis_flash.h"
#include "report.h"
#include "ubi_volume.h"

namespace {

bool restores(const UPDT_RUN &run, UPDTRestore when)
{
	return when == UPDTRestore::Always || (when == UPDTRestore::UnlessGroup && !run.group);
}

void progress(UPDT_RUN &run, int value)
{
	if (value != kNoProgress)
		UPDTProgressSet(run, 'P', value);
}

bool fail(UPDT_RUN &run, int code, bool rollback)
{
	run.code = code;
	run.rollback = rollback;
	return false;
}

// Installs and verifies until the images hold or the tries are spent; the target is held and
// stays held on success.
bool install_and_verify(UPDT_RUN &run, UPDTBootTarget &t)
{
	const UPDTBootTargetTable &k = t.table();
	const int tries = run.group ? 1 : k.verifyTries;
	for (int attempt = 0;;) {
		if (const int code = t.install(run); code != 0) {
			if (restores(run, k.restoreAfterInstall))
				t.restore(run);
			t.release(run, true);
			return fail(run, code, k.rollbackAfterInstall);
		}
		progress(run, k.progress.installed);
		if (is_skipped(run, k.skipVerify))
			return true;
		const UPDTVerify v = t.verify(run, attempt);
		if (v == UPDTVerify::Ok)
			return true;
		if (v == UPDTVerify::Lost)
			return fail(run, updt::kExitBootVolume, false);
		if (++attempt < tries)
			continue;
		if (restores(run, k.restoreAfterVerify))
			t.restore(run);
		t.release(run, true);
		return fail(run, updt::kExitBootVolume, k.rollbackAfterVerify && !run.group);
	}
}

bool patch(UPDT_RUN &run, UPDTBootTarget &t)
{
	const UPDTBootTargetTable &k = t.table();
	if (const int code = t.acquire(run); code != 0)
		return fail(run, code, false);
	progress(run, k.progress.acquired);
	if (const int code = t.initialise(run); code != 0) {
		t.release(run, true);
		return fail(run, code, false);
	}
	progress(run, k.progress.initialised);
	if (!is_skipped(run, k.skipBackup)) {
		if (const int code = t.back_up(run); code != 0) {
			t.release(run, true);
			return fail(run, code, false);
		}
	}
	progress(run, k.progress.backedUp);
	if (!install_and_verify(run, t))
		return false;
	progress(run, k.progress.verified);
	// A failed final release fails the run but lets it go on to its end, where it rolls back.
	if (const int code = t.release(run, false); code != 0) {
		run.code = code;
		run.rollback = true;
	}
	progress(run, k.progress.released[0]);
	progress(run, k.progress.released[1]);
	return true;
}

std::vector<std::unique_ptr<UPDTBootTarget>> targets_of(const UPDT_RUN &run)
{
	std::vector<std::unique_ptr<UPDTBootTarget>> out;
	if (run.usbBoot) {
		out.push_back(boot_device_target());
	} else if (run.ubi) {
		out.push_back(ubi_volume_target());
	} else {
		if (run.emmc)
			out.push_back(emmc_partition_target());
		out.push_back(fis_flash_target(run.emmc));
	}
	return out;
}

} // namespace

bool boot_patch_stage(UPDT_RUN &run)
{
	for (auto &t : targets_of(run))
		if (!patch(run, *t))
			return false;
	return true;
}
