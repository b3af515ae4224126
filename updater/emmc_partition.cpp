// The eMMC boot partition as a boot target: mounted on kBootMount, its images kept under their
// names, verified once against the new checksum list and restored when that fails.
#include "boot_patch.h"
#include "emmc_partition.h"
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

class EmmcPartitionTarget final : public UPDTMountedBootTarget {
public:
	EmmcPartitionTarget() : UPDTMountedBootTarget(kEmmcPartition, false, true) {}
	const UPDTBootTargetTable &table() const override { return kEmmcTable; }
	int install(UPDT_RUN &run) override
	{
		if (VEXOBootInstallPatch(run, rows(run), count(run), run.reinstall) != 0) {
			VLOG_ERR("failed to install images");
			return updt::kExitSpaceOrInstall;
		}
		return 0;
	}
	UPDTVerify verify(UPDT_RUN &, int) override
	{
		if (VEXOBootChecksumVerify(kBootMount) == 0)
			return UPDTVerify::Ok;
		log_boot_verify_failure("VEXOBootVerifyPatch", 551);
		VLOG_ERR("failed to verify images");
		return UPDTVerify::Mismatch;
	}
	void restore(UPDT_RUN &run) override { VEXOBootRestorePatch(run, rows(run), count(run)); }
};

} // namespace

std::unique_ptr<UPDTBootTarget> emmc_partition_target()
{
	return std::make_unique<EmmcPartitionTarget>();
}
