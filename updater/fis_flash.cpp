// The RedBoot/FIS flash as a boot target. Acquiring it first undoes a patch that an earlier run
// left unfinished, then reads the FIS directory into the run's list, which describes the flash
// before the patch for the whole run (the end-of-run roll-back writes the old layout back from
// it). The patch verifies each partition as it writes it: there is no verification of its own,
// and nothing to release.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "fis_flash.h"
#include "flash_patch.h"
#include "vexocore/diag.h"
#include "vexosdk/mtd.h"

namespace {

// The flash patch verifies as it writes, restores nothing itself (the end of the run rolls a
// failed patch back), and leaves nothing to release.
constexpr UPDTBootTargetTable fis_table(const char *kind, UPDTBootProgress progress)
{
	return {kind, progress, kSkipGroup, kSkipAlways, 1, UPDTRestore::Never, UPDTRestore::Never, true, false};
}

constexpr UPDTBootTargetTable kFisTable =
	fis_table("RedBoot/FIS flash", {10, 20, 60, 100, kNoProgress, {kNoProgress, kNoProgress}});
// After the eMMC partition's patch the progress goes on from where that one stopped.
constexpr UPDTBootTargetTable kFisAfterEmmcTable = fis_table("RedBoot/FIS flash after the eMMC partition",
							     {60, 70, 80, 100, kNoProgress, {kNoProgress, kNoProgress}});

class FisFlashTarget final : public UPDTBootTarget {
public:
	explicit FisFlashTarget(bool afterEmmc) : table_(afterEmmc ? kFisAfterEmmcTable : kFisTable) {}
	const UPDTBootTargetTable &table() const override { return table_; }
	int acquire(UPDT_RUN &run) override;
	int initialise(UPDT_RUN &run) override
	{
		if (UPDTInitPatchInfo(run, run.fisList, run.fisCount) != 0) {
			VLOG_ERR("fail to initialize patch info ");
			return updt::kExitPrepare;
		}
		return 0;
	}
	int back_up(UPDT_RUN &run) override
	{
		if (UPDTBackupOldPartition(run, run.fisList, run.fisCount) != 0) {
			VLOG_ERR("fail to backup old patch info ");
			return updt::kExitBackup;
		}
		return 0;
	}
	int install(UPDT_RUN &run) override
	{
		if (UPDTDoPatch(run, run.fisList, run.fisCount) != 0) {
			VLOG_ERR("fail to patch new binaries!!");
			return updt::kExitOldReleaseOrPatch;
		}
		return 0;
	}
	UPDTVerify verify(UPDT_RUN &, int) override { return UPDTVerify::Ok; }
	void restore(UPDT_RUN &) override {}
	int release(UPDT_RUN &, bool) override { return 0; }

private:
	const UPDTBootTargetTable &table_;
};

int FisFlashTarget::acquire(UPDT_RUN &run)
{
	// A patch cut short by an earlier run is undone first: the layout is never taken from a
	// half-updated directory.
	if (resume_flash_patch(run) != 0) {
		VLOG_ERR("fail to restore the flash of an unfinished patch");
		return updt::kExitFisRead;
	}
	int freeOffset = 0;
	const int entries = VEXOMTDGetPartitionInfo(run.fisDevice, nullptr, 0, &freeOffset);
	if (entries < 0) {
		VLOG_ERR("fail to get partition info");
		return updt::kExitFisRead;
	}
	// Room for one entry at least, so that an empty directory is read like any other.
	const size_t bytes = static_cast<size_t>(std::max(entries, 1)) * sizeof(VEXO_FIS_DIR_ENTRY);
	run.fisList = static_cast<VEXO_FIS_DIR_ENTRY *>(std::malloc(bytes));
	if (!run.fisList) {
		VLOG_ERR("malloc fail, errno = %d, %s", errno, std::strerror(errno));
		return updt::kExitBootVolume;
	}
	const int count = VEXOMTDGetPartitionInfo(run.fisDevice, run.fisList, static_cast<int>(bytes), &freeOffset);
	if (count < 0) {
		VLOG_ERR("fail to get partition info");
		return updt::kExitFisRead;
	}
	run.fisCount = count;
	VLOG_ERR("number of partitions = [%d]", count);
	for (int i = 0; i < count; i++)
		VLOG_ERR("[%s]  0x%08lX  0x%08lX  0x%08lX\n", fis_entry_name(run.fisList[i]).c_str(),
			 static_cast<unsigned long>(run.fisList[i].flashBase),
			 static_cast<unsigned long>(run.fisList[i].size),
			 static_cast<unsigned long>(run.fisList[i].dataLength));
	return 0;
}

} // namespace

std::unique_ptr<UPDTBootTarget> fis_flash_target(bool afterEmmc)
{
	return std::make_unique<FisFlashTarget>(afterEmmc);
}
