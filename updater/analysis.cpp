// The pre-upgrade analysis with its space and partition checks.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "analysis.h"
#include "mounts.h"
#include "report.h"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexocore/info.h"
#include "vexocore/szlist.h"
#include "vexosdk/disk.h"
#include "vexosdk/volume.h"

namespace {

// Sectors of 512 bytes.
constexpr uint64_t kResizableSysSectors[] = {273042, 530082};
constexpr uint64_t kResizedPart3Start = 1333331; // partition 3 starts beyond this once resized
constexpr int64_t kResizedSysKB = 361431;
constexpr int64_t kSysReserveKB = 10240;

} // namespace

int UPDTSysPartitionCheckResizable(uint64_t sectors)
{
	uint64_t start = 0;
	int id = 0;
	if (RCPartitionConfigs(3, "/dev/sda", &start, &id) < 0) {
		VLOG_ERR("RCPartitionConfigs(/dev/sda3) failed");
		return 0;
	}
	if (start > kResizedPart3Start)
		return sectors == kResizableSysSectors[0] || sectors == kResizableSysSectors[1];
	VLOG_ERR("System Partition is not resizeable. (%llu)", static_cast<unsigned long long>(start));
	return 0;
}

int UPDTSysPartitionCheckSize(const UPDT_RUN &run, int64_t extractKB)
{
	if (run.ubi)
		return 1;
	int64_t capacityKB = 0;
	if (VLIBCSupportRaid()) {
		const char dev[] = "/dev/md0";
		vexo::UniqueFd fd(::open(dev, O_RDONLY | O_CLOEXEC));
		if (!fd) {
			VLOG_ERR("Failed to open [%s]", dev);
			return 0;
		}
		uint64_t bytes = 0;
		if (::ioctl(fd.get(), BLKGETSIZE64, &bytes) != 0) {
			VLOG_ERR("Failed to ioctl get size [BLKGETSIZE64]");
			return 0;
		}
		capacityKB = static_cast<int64_t>(bytes >> 10);
	} else {
		uint64_t start = 0;
		int id = 0;
		const int sectors = RCPartitionConfigs(1, "/dev/sda", &start, &id);
		if (sectors < 0) {
			VLOG_ERR("RCPartitionConfigs(/dev/sda1) failed");
			return 0;
		}
		capacityKB = UPDTSysPartitionCheckResizable(static_cast<uint64_t>(sectors)) ? kResizedSysKB : sectors >> 1;
	}
	// The size comes from the upgrade's VERSION file: a negative one, or one whose sum with the
	// reserve overflows, is no size at all.
	int64_t needKB = 0;
	if (extractKB < 0 || __builtin_add_overflow(extractKB, kSysReserveKB, &needKB)) {
		VLOG_ERR("Bad parameters %lld", static_cast<long long>(extractKB));
		return 0;
	}
	if (needKB - 1 < capacityKB)
		return 1;
	VLOG_ERR("System Partition is not sufficient. (%lu < %lld)", static_cast<unsigned long>(capacityKB),
		 static_cast<long long>(needKB));
	return 0;
}

namespace {

// The packages are unpacked next to their archive: an internal volume needs twice their size.
// Appliances with external volumes only are not held up here.
bool check_package_size(int64_t packageKB)
{
	static const char kTag[] = "CheckPackageSize";
	int64_t needKB = 0;
	if (packageKB < 0 || __builtin_mul_overflow(packageKB, 2, &needKB)) {
		VLOG_ERR("Bad parameters %lld", static_cast<long long>(packageKB));
		VLOG_ERR("%s, err=%d", kTag, -1);
		return false;
	}
	bool ok = false;
	VLIBSZLIST *list = VLIBCSzListAlloc(1024);
	const VEXOFS_PATH_FILTER writable = {"/volume", VEXO_FS_ENUM_RW};
	if (!list || VEXOFSPathEnum(&writable, &list) < 0) {
		VLOG_ERR("Failed to enumerate file system path, errno=%d \n", errno);
	} else {
		int external = 0;
		bool found = false;
		for (int i = 0; i < list->nItem && !found; i++) {
			const char *path = VLIBCSzListGet(list, i);
			VOLUME_PATH_INFO vol = {};
			if (VolumePathParse(path, &vol) == 1 && vol.location == VEXO_VOL_LOC_INTERNAL)
				found = static_cast<int64_t>(VEXOFSGetFSAvailSize(path) >> 10) > needKB;
			else
				external++;
		}
		ok = external == list->nItem;
		if (!ok) {
			VLOG_ERR("[%s] Find [%d] internal volume, external volume count= [%d]", kTag, list->nItem, external);
			ok = found;
			if (!found) {
				char msg[160];
				std::snprintf(msg, sizeof msg,
					      "Insufficient capacity for update. Please make sure the volume has at least "
					      "%.2f MB available.",
					      static_cast<double>(needKB / 1024 + 1));
				extra_msg_set(msg);
			}
		}
	}
	VLIBCSzListFree(list);
	VLOG_ERR("%s, err=%d", kTag, ok ? 0 : -1);
	return ok;
}

// Reads the installed system on the root partition and checks the upgrade against it; a root
// partition whose record cannot be read has nothing to compare with and passes.
int check_installed_root(const UPDT_PATCH_VERSION *pPatch, int networkInstall)
{
	char dev[32] = "";
	if (VEXODiskSysDevicePathGet(dev, sizeof dev) < 0 || UPDTMountRootPartition(dev) != 0) {
		VLOG_ERR("fail to mount root partition at %s", dev);
		return updt::kExitRootMount;
	}
	UPDT_SYS_VERSION installed;
	int code = 0;
	if (UPDTGetSysVersion(kTmpRoot, &installed, &code) != 0)
		return 0;
	if (UPDTCheckVersion(&installed, pPatch, networkInstall, 1, &code) != 0)
		return code;
	return 0;
}

} // namespace

int UPDTAnalyze(const UPDT_RUN &run, UPDT_PATCH_VERSION *pPatch)
{
	const int networkInstall = run.networkInstall;
	int code = 0;
	if (UPDTGetPatchVersion(".", pPatch, &code) != 0)
		return code;
	if (!UPDTSysPartitionCheckSize(run, pPatch->extractsize)) {
		extra_msg_set("System volume is insufficient to extract upgrade patch, please backup all files and "
				"restore to factory default.");
		return updt::kExitSpaceOrInstall;
	}
	UPDT_SYS_VERSION running;
	if (UPDTGetSysVersion("/", &running, &code) != 0 ||
	    UPDTCheckVersion(&running, pPatch, networkInstall, 0, &code) != 0)
		return code;
	if (std::strncmp(running.unique, pPatch->unique, 128) != 0) {
		VLOG_ERR("Org Unique = [%s], New Unique=[%s]", running.unique, pPatch->unique);
		return updt::kExitOtherModel;
	}
	if (!check_package_size(pPatch->packageextractsize))
		return updt::kExitSpaceOrInstall;
	// A network install runs from its own root: the system it replaces is on the root partition.
	if (networkInstall && !run.ubi) {
		code = check_installed_root(pPatch, networkInstall);
		UPDTUmountForce(kTmpRoot);
	}
	return code;
}
