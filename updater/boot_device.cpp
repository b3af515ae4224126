// The dedicated boot device as a boot target: the boot lock mounts its second partition on
// kBootMount for one writer at a time. The images are checked as the partition holds them:
// released and taken again before each verification, and installed again when it fails.
#include <unistd.h>

#include "boot_device.h"
#include "boot_patch.h"
#include "vexocore/diag.h"
#include "vexosdk/boot.h"

namespace {

constexpr UPDTBootTargetTable kBootDeviceTable = {
	"dedicated boot device",
	{10, 30, 40, 60, 70, {80, 100}},
	kSkipGroup,
	kSkipReinstall,
	5,
	UPDTRestore::UnlessGroup,
	UPDTRestore::UnlessGroup,
	false,
	true,
};

// Seconds the released partition rests before it is mounted again for the verification.
constexpr unsigned kSettleSeconds = 5;

class BootDeviceTarget final : public UPDTBootTarget {
public:
	const UPDTBootTargetTable &table() const override { return kBootDeviceTable; }
	int acquire(UPDT_RUN &) override
	{
		if (VEXOBootLock() != 0) {
			VLOG_ERR("fail to unlock boot partition");
			return updt::kExitBootVolume;
		}
		return 0;
	}
	int initialise(UPDT_RUN &run) override
	{
		if (VEXOBootInitPatch(run.patch, run.patchCount) != 0) {
			VLOG_ERR("fail to initialize patch info");
			return updt::kExitPrepare;
		}
		return 0;
	}
	int back_up(UPDT_RUN &run) override
	{
		if (VEXOBootBackupPatch(run, run.patch, run.patchCount) != 0) {
			VLOG_ERR("failed to backup images");
			return updt::kExitBackup;
		}
		return 0;
	}
	int install(UPDT_RUN &run) override
	{
		if (VEXOBootInstallPatch(run, run.patch, run.patchCount, run.reinstall) != 0) {
			VLOG_ERR("failed to install images");
			return updt::kExitSpaceOrInstall;
		}
		return 0;
	}
	UPDTVerify verify(UPDT_RUN &, int attempt) override
	{
		VEXOBootUnlock();
		::sleep(kSettleSeconds);
		if (VEXOBootLock() != 0) {
			VLOG_ERR("fail to unlock boot partition");
			return UPDTVerify::Lost;
		}
		if (VEXOBootChecksumVerify(kBootMount) == 0)
			return UPDTVerify::Ok;
		log_boot_verify_failure("VEXOBootVerifyPatch", 551);
		VLOG_ERR("failed to verify images, retry %d", attempt);
		return UPDTVerify::Mismatch;
	}
	void restore(UPDT_RUN &run) override { VEXOBootRestorePatch(run, run.patch, run.patchCount); }
	int release(UPDT_RUN &, bool afterFailure) override
	{
		if (VEXOBootUnlock() != 0 && !afterFailure) {
			VLOG_ERR("fail to lock boot partition");
			return updt::kExitBootVolume;
		}
		return 0;
	}
};

} // namespace

std::unique_ptr<UPDTBootTarget> boot_device_target()
{
	return std::make_unique<BootDeviceTarget>();
}
