// The eMMC boot partition as a boot target: mounted on kBootMount, its images kept under their
// names, verified once against the new checksum list and restored when that fails.
#include "boot_patch.h"
#include "emmc_partition.h"
#include "mounts.h"
#include "vexocore/diag.h"
#include "vexosdk/boot.h"

namespace {

constexpr UPDTBootTargetTable kEmmcTable = {
	"eMMC partition",
	{10, 20, 30, 40, 50, {kNoProgress, kNoProgress}},
	kSkipNever,
	kSkipNever,
	1,
	UPDTRestore::Always,
	UPDTRestore::Always,
	false,
	false,
};

class EmmcPartitionTarget final : public UPDTBootTarget {
public:
	const UPDTBootTargetTable &table() const override { return kEmmcTable; }
	int acquire(UPDT_RUN &) override
	{
		if (UPDTMountUbiVolume(kEmmcPartition, kBootMount, 0) != 0) {
			VLOG_ERR("Fail to mount [%s]", kEmmcPartition);
			return updt::kExitBootVolume;
		}
		return 0;
	}
	int initialise(UPDT_RUN &run) override
	{
		if (VEXOBootInitPatch(run.emmcPatch, run.emmcPatchCount) != 0) {
			VLOG_ERR("Fail to initialize patch info");
			return updt::kExitPrepare;
		}
		return 0;
	}
	int back_up(UPDT_RUN &run) override
	{
		if (UPDTBootBackupRows(run, run.emmcPatch, run.emmcPatchCount, false) != 0) {
			VLOG_ERR("failed to backup images");
			return updt::kExitBackup;
		}
		return 0;
	}
	int install(UPDT_RUN &run) override
	{
		if (VEXOBootInstallPatch(run, run.emmcPatch, run.emmcPatchCount, run.reinstall) != 0) {
			VLOG_ERR("failed to install images");
			return updt::kExitSpaceOrInstall;
		}
		return 0;
	}
	UPDTVerify verify(UPDT_RUN &, int) override
	{
		if (VEXOBootChecksumVerify(kBootMount) == 0)
			return UPDTVerify::Ok;
		UPDTBootVerifyFailureLog("VEXOBootVerifyPatch", 551);
		VLOG_ERR("failed to verify images");
		return UPDTVerify::Mismatch;
	}
	void restore(UPDT_RUN &run) override { VEXOBootRestorePatch(run, run.emmcPatch, run.emmcPatchCount); }
	int release(UPDT_RUN &, bool) override
	{
		UPDTUmountForce(kBootMount);
		return 0;
	}
};

} // namespace

std::unique_ptr<UPDTBootTarget> UPDTEmmcPartitionTarget()
{
	return std::make_unique<EmmcPartitionTarget>();
}
