// The updater's stage steps: the three report files (progress, message, update log), the
// version records of the upgrade and of the installed system, the pre-upgrade analysis with
// its space and partition checks, and the mount helpers the analysis and the boot patch share.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "updater_internal.h"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"

// ---- report files ----

int UPDTProgressWrite(const char *szPath, const char *szText, int wait)
{
	// Written in place from offset 0, never truncated: the reader takes the letter and the
	// number between the first two colons, and the trailing spaces cover a longer old line.
	vexo::UniqueFile f(std::fopen(szPath, "r+e"));
	if (!f)
		f.reset(std::fopen(szPath, "we"));
	if (!f)
		return -1;
	const int fd = fileno(f.get());
	// 21 tries 337 us apart: the update machinery holds the lock only while it reads a line.
	for (int retries = 0; ::flock(fd, LOCK_EX | LOCK_NB) != 0; retries++) {
		if (!wait || retries == 20)
			return -2;
		::usleep(337);
	}
	const size_t len = std::strlen(szText);
	// Flushed before the lock goes, so that a reader holding the lock never sees half a line.
	bool failed = std::fwrite(szText, 1, len, f.get()) != len;
	failed |= std::fflush(f.get()) != 0;
	::flock(fd, LOCK_UN);
	failed |= std::fclose(f.release()) != 0;
	return failed ? -3 : 0;
}

void UPDTProgressSet(char letter, int value)
{
	char line[16];
	std::snprintf(line, sizeof line, "%c:%d:      ", letter, value);
	UPDTProgressWrite(kProgressFile, line, 1);
	gRun.letter = letter;
}

void UPDTExtraMsgSet(const char *szText)
{
	if (VLIBCFileSetKeyValue(kMessageFile, "extramsg", szText, "%s=\"%s\"\n") < 0)
		VLOG_ERR("VLIBCFileSetKeyValue(%s) failed " VERR_FMT, kMessageFile, VERR_ARGS);
}

void UPDTLogAppend(const char *szText)
{
	if (!szText)
		return;
	// The time stamp takes 19 characters, a tab follows, then the text.
	const size_t cb = std::strlen(szText) + 24;
	vexo::UniqueMalloc<char> line(static_cast<char *>(std::malloc(cb)));
	if (!line)
		return;
	char stamp[64] = "";
	const time_t now = std::time(nullptr);
	struct tm tm;
	if (::localtime_r(&now, &tm))
		std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &tm);
	std::snprintf(line.get(), cb, "%s\t%s", stamp, szText);
	VLIBCErrorLogSet(kUpdateLog, line.get());
}

void UPDTLogReset()
{
	struct stat st;
	if (::stat(kUpdateLog, &st) == 0 && st.st_size > 10000)
		VLIBCErrorLogReset(kUpdateLog);
}

int UPDTExecute(const char *szCmd)
{
	const int status = std::system(szCmd);
	if (status == -1 || !WIFEXITED(status))
		return -1;
	return WEXITSTATUS(status);
}

// ---- version records ----

namespace {

// Every key is read with a size of 128: the longest value taken is 127 characters.
constexpr int kReadSize = 128;

bool read_key(const char *szFile, const char *szKey, char *szValue)
{
	return VLIBCFileGetKeyValue(szFile, szKey, szValue, kReadSize, 0) > 0;
}

int to_int(const char *sz)
{
	return static_cast<int>(std::strtol(sz, nullptr, 10));
}

int version_of(int major, int minor)
{
	return major * 100 + minor % 100;
}

} // namespace

int UPDTGetSysVersion(const char *szRoot, UPDT_SYS_VERSION *pVer, int *pCode)
{
	if (!szRoot || !pVer || !pCode) {
		VLOG_ERR("bad parameters");
		return -1;
	}
	*pVer = {};
	char info[128], version[128];
	std::snprintf(info, sizeof info, "%s/%s", szRoot, "etc.defaults/vexoinfo.conf");
	std::snprintf(version, sizeof version, "%s/%s", szRoot, "etc.defaults/VERSION");

	char unique[129], major[kReadSize], minor[kReadSize], phase[kReadSize], build[kReadSize];
	if (!read_key(info, "unique", unique)) {
		VLOG_ERR("fail to read company in %s", info);
		*pCode = updt::kExitInstalledModel;
		return -1;
	}
	const struct {
		const char *key;
		char *value;
		const char *what; // as the message names it
	} keys[] = {{"majorversion", major, "major version"},
		    {"minorversion", minor, "minor version"},
		    {"buildphase", phase, "buildphase"},
		    {"buildnumber", build, "buildnumber"}};
	for (auto &k : keys) {
		if (!read_key(version, k.key, k.value)) {
			VLOG_ERR("fail to read %s in %s", k.what, version);
			*pCode = updt::kExitInstalledRecord;
			return -1;
		}
	}
	pVer->majorversion = to_int(major);
	pVer->minorversion = to_int(minor);
	pVer->version = version_of(pVer->majorversion, pVer->minorversion);
	pVer->buildnumber = to_int(build);
	pVer->buildphase = to_int(phase);
	std::snprintf(pVer->unique, sizeof pVer->unique, "%s", unique);
	if (pVer->buildnumber == 0 || pVer->version <= 99) {
		VLOG_ERR("bad buildnumber or version of system in [%s]: %s, %s, %s", szRoot, build, major, minor);
		*pCode = updt::kExitInstalledRecord;
		return -1;
	}
	return 0;
}

int UPDTGetPatchVersion(const char *szDir, UPDT_PATCH_VERSION *pVer, int *pCode)
{
	if (!szDir || !pVer || !pCode) {
		VLOG_ERR("bad parameters");
		return -1;
	}
	*pVer = {};
	char path[512];
	std::snprintf(path, sizeof path, "%s/%s", szDir, "VERSION");
	struct stat st;
	if (::stat(path, &st) != 0 || st.st_size == 0 || (st.st_mode & (S_IFMT | S_IRUSR)) != (S_IFREG | S_IRUSR)) {
		VLOG_ERR("the file [%s]", path);
		*pCode = updt::kExitUpgradeRecord;
		return -1;
	}
	char unique[129];
	if (!read_key(path, "unique", unique)) {
		*pCode = updt::kExitUpgradeModel;
		return -1;
	}
	char major[kReadSize], minor[kReadSize], phase[kReadSize], build[kReadSize];
	char extract[kReadSize], package[kReadSize], indexdb[kReadSize], hdpack[kReadSize];
	const struct {
		const char *key;
		char *value;
		const char *what; // as the message names it
	} keys[] = {{"majorversion", major, "read new major version"},
		    {"minorversion", minor, "read new minor version"},
		    {"buildphase", phase, "read new build phase"},
		    {"buildnumber", build, "read new build number"},
		    {"extractsize", extract, "get patch size"},
		    {"packageextractsize", package, "get package size"},
		    {"indexdbextractsize", indexdb, "get indexdb size"},
		    {"vexohdpackimgextractsize", hdpack, "get vexohdpack size"}};
	for (auto &k : keys) {
		if (!read_key(path, k.key, k.value)) {
			VLOG_ERR("Fail to %s", k.what);
			*pCode = updt::kExitUpgradeRecord;
			return -1;
		}
	}
	std::snprintf(pVer->unique, sizeof pVer->unique, "%s", unique);
	pVer->majorversion = to_int(major);
	pVer->minorversion = to_int(minor);
	pVer->buildphase = to_int(phase);
	pVer->buildnumber = to_int(build);
	pVer->version = version_of(pVer->majorversion, pVer->minorversion);
	pVer->extractsize = std::strtoll(extract, nullptr, 10);
	pVer->packageextractsize = std::strtoll(package, nullptr, 10);
	pVer->indexdbextractsize = std::strtoll(indexdb, nullptr, 10);
	pVer->vexohdpackimgextractsize = std::strtoll(hdpack, nullptr, 10);
	if (pVer->buildnumber == 0 || pVer->version < 100) {
		VLOG_ERR("bad buildnumber or version of patch in [%s]: %s, %s, %s", path, build, major, minor);
		*pCode = updt::kExitUpgradeRecord;
		return -1;
	}
	return 0;
}

int UPDTCheckVersion(const UPDT_SYS_VERSION *pSys, const UPDT_PATCH_VERSION *pPatch, int networkInstall,
		     int allowEqualBuild, int *pCode)
{
	if (!pSys || !pPatch || !pCode) {
		VLOG_ERR("bad parameters");
		return -1;
	}
	if (pSys->majorversion < 2 || pPatch->majorversion < 2) {
		VLOG_ERR("orgMajorVersion=%d, patch version: %d", pSys->majorversion, pPatch->majorversion);
		*pCode = updt::kExitOldMajor;
		return -1;
	}
	// A network install replaces the system whatever it was; an upgrade in place must start
	// from 5.0, and the message names the release to upgrade to first.
	if (!networkInstall && pSys->version < 500) {
		VLOG_ERR("orgKYRVersion=%d", pSys->version);
		UPDTExtraMsgSet(pSys->version <= 200  ? "Please upgrade to KYR 2.1 first."
				: pSys->version < 403 ? "Please upgrade to KYR 4.3 first."
						      : "Please upgrade to KYR 5.0 first.");
		*pCode = updt::kExitOldReleaseOrPatch;
		return -1;
	}
	VLOG_ERR("orgBuildNumber = %d, newBuildNumber=%d", pSys->buildnumber, pPatch->buildnumber);
	const bool strict = !networkInstall && !allowEqualBuild;
	if (strict ? pPatch->buildnumber <= pSys->buildnumber : pPatch->buildnumber < pSys->buildnumber) {
		*pCode = updt::kExitNotNewer;
		return -1;
	}
	char line[128];
	std::snprintf(line, sizeof line, "Upgrade from version %d.%d.%d.%d to version %d.%d.%d.%d", pSys->majorversion,
		      pSys->minorversion, pSys->buildphase, pSys->buildnumber, pPatch->majorversion,
		      pPatch->minorversion, pPatch->buildphase, pPatch->buildnumber);
	UPDTLogAppend(line);
	return 0;
}

// ---- space and partition checks ----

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

int UPDTSysPartitionCheckSize(int64_t extractKB)
{
	if (gRun.ubi)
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
	if (extractKB + kSysReserveKB - 1 < capacityKB)
		return 1;
	VLOG_ERR("System Partition is not sufficient. (%lu < %lld)", static_cast<unsigned long>(capacityKB),
		 static_cast<long long>(extractKB + kSysReserveKB));
	return 0;
}

namespace {

// The packages are unpacked next to their archive: an internal volume needs twice their size.
// Appliances with external volumes only are not held up here.
bool check_package_size(int64_t packageKB)
{
	static const char kTag[] = "CheckPackageSize";
	const int64_t needKB = 2 * packageKB;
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
				UPDTExtraMsgSet(msg);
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

int UPDTAnalyze(int networkInstall, UPDT_PATCH_VERSION *pPatch)
{
	int code = 0;
	if (UPDTGetPatchVersion(".", pPatch, &code) != 0)
		return code;
	if (!UPDTSysPartitionCheckSize(pPatch->extractsize)) {
		UPDTExtraMsgSet("System volume is insufficient to extract upgrade patch, please backup all files and "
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
	if (networkInstall && !gRun.ubi) {
		code = check_installed_root(pPatch, networkInstall);
		UPDTUmountForce(kTmpRoot);
	}
	return code;
}

// ---- mounts ----

namespace {

enum class MountResult { Mounted, AlreadyMounted, MkdirFailed, MountFailed };

// Creates szDir and mounts szDevice there ("/bin/mount <options> <device> <dir>"), unless the
// mount table shows the device there already. status: 0, or the failing command's exit status.
MountResult mount_on(const char *szDevice, const char *szDir, const char *szOptions, int &status)
{
	char cmd[512];
	std::snprintf(cmd, sizeof cmd, "/bin/mkdir -p %s > /dev/null 2>&1", szDir);
	if ((status = UPDTExecute(cmd)) != 0)
		return MountResult::MkdirFailed;
	FS_INFO *info = nullptr;
	const bool there = FSInfoGet(szDir, &info) == 1 && info && std::strcmp(info->device, szDevice) == 0;
	FSInfoFree(info);
	if (there)
		return MountResult::AlreadyMounted;
	if (*szOptions)
		std::snprintf(cmd, sizeof cmd, "/bin/mount %s %s %s", szOptions, szDevice, szDir);
	else
		std::snprintf(cmd, sizeof cmd, "/bin/mount %s %s", szDevice, szDir);
	status = UPDTExecute(cmd);
	return status == 0 ? MountResult::Mounted : MountResult::MountFailed;
}

} // namespace

int UPDTMountRootPartition(const char *szDevice)
{
	int status = 0;
	switch (mount_on(szDevice, kTmpRoot, "", status)) {
	case MountResult::MkdirFailed:
		VLOG_ERR("fail to make directory :%s", kTmpRoot);
		break;
	case MountResult::AlreadyMounted:
		VLOG_ERR("already mounted. dev=%s, path=%s", szDevice, kTmpRoot);
		break;
	case MountResult::MountFailed:
		VLOG_ERR("mount root partition failed. devPath=%s, path=%s", szDevice, kTmpRoot);
		break;
	case MountResult::Mounted:
		break;
	}
	return status;
}

int UPDTMountUbiVolume(const char *szVolume, const char *szDir, int ubifs)
{
	int status = 0;
	switch (mount_on(szVolume, szDir, ubifs ? "-t ubifs" : "", status)) {
	case MountResult::MkdirFailed:
		VLOG_ERR("Fail to make directory [%s]", szDir);
		break;
	case MountResult::AlreadyMounted:
		VLOG_ERR("root [%s] is already mounted on [%s]", szVolume, szDir);
		break;
	case MountResult::MountFailed:
		VLOG_ERR("Fail to mount volume [%s] on [%s]", szVolume, szDir);
		break;
	case MountResult::Mounted:
		break;
	}
	return status;
}

int UPDTUmountForce(const char *szPath)
{
	char cmd[512];
	std::snprintf(cmd, sizeof cmd, "/bin/umount -f %s", szPath);
	return UPDTExecute(cmd);
}
