// The boot-partition image patch of the three file-based boot kinds: the dedicated boot device
// (mounted by the boot lock), the UBI flash volume "ubi0:patch" (whose images also live raw in
// NAND MTD partitions) and the eMMC partition "/dev/sda4". Each path records which images the
// upgrade carries, backs up what it will replace to the volume's "vexob@ckup", installs the new
// images with a rebuilt "checksum.vexo", verifies them and restores the backups on failure.
//
// Naming: on the dedicated device and the eMMC partition an image lives under its `name`
// ("rd.gz"), which its checksum line, backup, verification and restore use; the upgrade carries
// it as `file` ("rd.bin"). The UBI volume keeps its images under `file`, which its checksum line,
// verification and restore use, so its backup is taken under `file` as well. The checksum list
// is backed up and restored with the images, so a roll-back leaves the partition's list matching
// the images it holds.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "boot_patch.h"
#include "mounts.h"
#include "report.h"
#include "shell.h"
#include "version.h"
#include "vexosdk/boot.h"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"

namespace {

constexpr char kBackupDir[] = "vexob@ckup";
constexpr char kChecksumList[] = "checksum.vexo";
constexpr char kUbiVolume[] = "ubi0:patch";
constexpr char kEmmcPartition[] = "/dev/sda4";
constexpr char kFlashErase[] = "/usr/vexo/bin/flash_erase";
constexpr char kNandWrite[] = "/usr/vexo/bin/nandwrite";
constexpr char kNandDump[] = "/usr/vexo/bin/nanddump";

// The NAND MTD partitions that hold the UBI model's images raw.
constexpr UPDT_MTD_DEVICE kUbiMtdDevices[] = {
	{"zImage", "/dev/mtd3"},
	{"rd.gz", "/dev/mtd4"},
	{"vendor", "/dev/mtd5"},
};

// The checksum list stands beside the images in backup and restore: saved when the partition
// has one (a failed copy fails the backup), removed by the restore when it had none.
constexpr UPDT_PATCH_INFO kChecksumRow = {kChecksumList, kChecksumList, 0, 0, 0, 0, 0, 1, 0};

std::string join(const std::string &dir, const std::string &name)
{
	return dir + "/" + name;
}

std::string backup_dir(const UPDT_RUN &run)
{
	return join(run.volume, kBackupDir);
}

int execute(const std::string &cmd)
{
	return UPDTExecute(cmd.c_str());
}

bool exists(const std::string &path)
{
	struct stat st;
	return ::lstat(path.c_str(), &st) == 0;
}

bool any_update(const UPDT_PATCH_INFO *rows, int count)
{
	for (int i = 0; i < count; i++)
		if (rows[i].update)
			return true;
	return false;
}

bool is_ubi_image(const char *name)
{
	for (auto &d : kUbiMtdDevices)
		if (std::strcmp(d.name, name) == 0)
			return true;
	return false;
}

// The line of a failed verification of the boot files, in the name of the verifier (and at the
// line) that other programs' logs of the same check carry.
void log_verify_failure(const char *verifier, int line)
{
	syslog(LOG_ERR, "%s(%d): fail to copy checksum file.", verifier, line);
}

// A private file under /tmp for the new checksum list, removed when done.
class TempFile {
public:
	TempFile()
	{
		std::snprintf(path_, sizeof path_, "/tmp/%s.XXXXXX", kChecksumList);
		vexo::UniqueFd fd(::mkostemp(path_, O_CLOEXEC));
		if (!fd) {
			VLOG_ERR("Failed to open %s [%m]", path_);
			path_[0] = '\0';
		}
	}
	~TempFile()
	{
		if (path_[0])
			::unlink(path_);
	}
	TempFile(const TempFile &) = delete;
	TempFile &operator=(const TempFile &) = delete;
	explicit operator bool() const { return path_[0] != '\0'; }
	const char *path() const { return path_; }

private:
	char path_[64];
};

// A private folder under /tmp for the images read back from flash, removed with its contents.
class TempDir {
public:
	TempDir()
	{
		std::snprintf(path_, sizeof path_, "/tmp/mtdImage.XXXXXX");
		if (!::mkdtemp(path_))
			path_[0] = '\0';
	}
	~TempDir()
	{
		if (path_[0]) {
			std::error_code ec;
			std::filesystem::remove_all(path_, ec);
		}
	}
	TempDir(const TempDir &) = delete;
	TempDir &operator=(const TempDir &) = delete;
	explicit operator bool() const { return path_[0] != '\0'; }
	const char *path() const { return path_; }

private:
	char path_[64];
};

// Copies the images the patch will replace (and the checksum list) from the boot partition into
// the volume's backup folder, each under the name by_file or by name chooses.
int backup_rows(const UPDT_RUN &run, const UPDT_PATCH_INFO *rows, int count, bool by_file)
{
	const std::string dir = backup_dir(run);
	const int rc = execute("/bin/mkdir -p " + UPDTShellQuote(dir.c_str()));
	if (rc != 0 && rc != 17) {
		VLOG_ERR("fail to create %s.", dir.c_str());
		return -1;
	}
	for (int i = 0; i <= count; i++) {
		const UPDT_PATCH_INFO &row = i < count ? rows[i] : kChecksumRow;
		if (!row.update || (i == count && !any_update(rows, count)))
			continue;
		const std::string key = by_file ? row.file : row.name;
		const std::string image = join(kBootMount, key);
		// An image the partition lacks has nothing to save; a backup left from an earlier run
		// must not stand for it, or a restore would bring back that older image.
		if ((!row.required || i == count) && !exists(image)) {
			::unlink(join(dir, key).c_str());
			continue;
		}
		const std::string cmd = "cp -f " + UPDTShellQuote(image.c_str()) + " " + UPDTShellQuote(dir.c_str());
		if (execute(cmd) != 0 && row.required) {
			VLOG_ERR("fail to backup images. %s", cmd.c_str());
			return -1;
		}
	}
	return 0;
}

// Puts the backup of one image (under key) back on the boot partition, or removes the image
// when there is no backup: 0, or the failing command's result.
int restore_file(const UPDT_RUN &run, const std::string &key, bool &copied)
{
	const std::string backup = join(backup_dir(run), key), target = join(kBootMount, key);
	copied = exists(backup);
	if (copied)
		return execute("/bin/cp -f " + UPDTShellQuote(backup) + " " + UPDTShellQuote(target));
	return ::unlink(target.c_str()) == 0 || errno == ENOENT ? 0 : -1;
}

// Appends the work directory's checksum line of pattern to the list.
bool append_checksum_line(const char *pattern, const TempFile &list)
{
	const std::string cmd = std::string("/bin/grep -i ") + UPDTShellQuote(pattern) + " " + kChecksumList + " >> " +
				UPDTShellQuote(list.path());
	if (execute(cmd) != 0) {
		VLOG_ERR("Fail to get checksum. [%s]", cmd.c_str());
		return false;
	}
	VLOG_ERR("checksum geneterated by [%s]", cmd.c_str());
	return true;
}

// The MTD device of a UBI image, with the message of a missing one.
const char *ubi_mtd_device(const char *name)
{
	const char *dev = nullptr;
	UPDTUbiMtdDeviceGet(name, &dev);
	if (!dev)
		VLOG_ERR("Fail to get MTD device path of partition [%s]", name);
	return dev;
}

// Erases the MTD partition of image name and writes file into it.
bool write_ubi_mtd(const char *name, const char *file)
{
	const char *dev = ubi_mtd_device(name);
	if (!dev)
		return false;
	if (UPDTMtdErase(dev) != 0) {
		VLOG_ERR("Fail to erase MTD [%s]", dev);
		return false;
	}
	if (UPDTMtdWrite(dev, file) != 0) {
		VLOG_ERR("Fail to write [%s] to MTD [%s]", file, dev);
		return false;
	}
	return true;
}

// The first field of the last line that cmd prints, through a pipe: false when there is none.
bool checksum_of(const std::string &cmd, std::string &sum)
{
	FILE *p = ::popen(cmd.c_str(), "re");
	if (!p) {
		VLOG_ERR("Fail to popen cmd = '%s', errno=%m.", cmd.c_str());
		return false;
	}
	char line[512], last[512] = "";
	while (std::fgets(line, sizeof line, p))
		std::snprintf(last, sizeof last, "%s", line);
	::pclose(p);
	const char *space = std::strchr(last, ' ');
	if (!space) {
		VLOG_ERR("Fail to get checksum result from command [%s]", cmd.c_str());
		return false;
	}
	sum.assign(last, static_cast<size_t>(space - last));
	return true;
}

// Reads the MTD partition of a UBI image back, cut to the size of the new image, and compares
// the two checksums.
bool verify_ubi_mtd(const UPDT_PATCH_INFO &row, const TempDir &dir)
{
	const char *dev = ubi_mtd_device(row.name);
	if (!dev)
		return false;
	struct stat st;
	if (::stat(row.file, &st) != 0) {
		VLOG_ERR("Fail to do stat to [%s]", row.file);
		return false;
	}
	const unsigned long long size = static_cast<unsigned long long>(st.st_size);
	const std::string dumped = join(dir.path(), std::string(row.file) + ".tmp");
	const std::string image = join(dir.path(), row.file);
	char len[32];
	std::snprintf(len, sizeof len, "%llu", size);
	const std::string commands[] = {
		std::string(kNandDump) + " -l " + len + " -f " + UPDTShellQuote(dumped.c_str()) + " " + UPDTShellQuote(dev),
		"dd if=" + UPDTShellQuote(dumped.c_str()) + " of=" + UPDTShellQuote(image.c_str()) + " bs=1 count=" + len,
	};
	for (auto &cmd : commands) {
		if (execute(cmd + " > /dev/null 2>&1") != 0) {
			VLOG_ERR("Fail to do command [%s]", cmd.c_str());
			return false;
		}
	}
	std::string flash, wanted;
	if (!checksum_of("cksum " + UPDTShellQuote(image.c_str()), flash) ||
	    !checksum_of(std::string("cksum ") + UPDTShellQuote(row.file), wanted))
		return false;
	if (flash != wanted) {
		VLOG_ERR("Checksum of [%s] and MTD [%s] are not match.", row.file, row.name);
		return false;
	}
	return true;
}

// The UBI install: the checksum lines, the MTD partitions and the volume's images, then the list.
bool install_ubi(UPDT_PATCH_INFO *rows, int count)
{
	TempFile list;
	if (!list)
		return false;
	for (int i = 0; i < count; i++) {
		const UPDT_PATCH_INFO &row = rows[i];
		if (!row.update || std::strcmp(row.file, kChecksumList) == 0)
			continue;
		if (!append_checksum_line(row.file, list))
			return false;
		if (is_ubi_image(row.name) && !write_ubi_mtd(row.name, row.file))
			return false;
		if (execute(std::string("/bin/cp -f ") + UPDTShellQuote(row.file) + " " + kBootMount) != 0) {
			VLOG_ERR("fail to install patch.");
			return false;
		}
	}
	const std::string cmd = std::string("/bin/cp -f ") + UPDTShellQuote(list.path()) + " " + join(kBootMount, kChecksumList);
	if (const int rc = execute(cmd); rc != 0) {
		VLOG_ERR("Fail to do command [%s], ret = %d [%m]", cmd.c_str(), rc);
		return false;
	}
	return true;
}

// The UBI verification: the volume's images against its list, and each MTD partition against its image.
bool verify_ubi(const UPDT_PATCH_INFO *rows, int count)
{
	if (VEXOBootChecksumVerify(kBootMount) != 0) {
		log_verify_failure("VEXOUbifsVolumeVerifyPatch", 953);
		return false;
	}
	TempDir dir;
	if (!dir) {
		VLOG_ERR("Fail to do command [%s]", "mkdir -p /tmp/mtdImage");
		return false;
	}
	for (int i = 0; i < count; i++) {
		if (!rows[i].update || !is_ubi_image(rows[i].name))
			continue;
		if (!verify_ubi_mtd(rows[i], dir)) {
			VLOG_ERR("Fail to verify MTD image");
			return false;
		}
	}
	return true;
}

void umount_boot()
{
	UPDTUmountForce(kBootMount);
}

// The first steps of the UBI and eMMC paths: mount the boot volume, take the rows' images and
// back up what they replace (the UBI volume keeps its images under `file`). False with the code
// set, and the volume unmounted again, when a step failed.
bool mount_and_back_up(UPDT_RUN &run, const char *volume, bool ubi, UPDT_PATCH_INFO *rows, int count, int backupProgress)
{
	if (UPDTMountUbiVolume(volume, kBootMount, ubi) != 0) {
		VLOG_ERR("Fail to mount [%s]", volume);
		run.code = updt::kExitBootVolume;
		return false;
	}
	UPDTProgressSet(run, 'P', 10);
	int code = 0;
	if (VEXOBootInitPatch(rows, count) != 0) {
		VLOG_ERR("Fail to initialize patch info");
		code = updt::kExitPrepare;
	} else {
		UPDTProgressSet(run, 'P', backupProgress);
		if (backup_rows(run, rows, count, ubi) != 0) {
			VLOG_ERR("failed to backup images");
			code = updt::kExitBackup;
		}
	}
	if (code == 0)
		return true;
	umount_boot();
	run.code = code;
	return false;
}

} // namespace

int VEXOBootInitPatch(UPDT_PATCH_INFO *rows, int count)
{
	for (int i = 0; i < count; i++) {
		UPDT_PATCH_INFO &row = rows[i];
		struct stat st;
		if (::access(row.file, F_OK) != 0) {
			row.update = 0;
			if (row.required) {
				VLOG_ERR("Lake of %s for upgrade", row.file);
				return -1;
			}
			// The partition's own image stays: its allocated size, 0 when there is none.
			const std::string installed = join(kBootMount, row.file);
			if (::stat(installed.c_str(), &st) == 0) {
				row.datalen = static_cast<uint32_t>(st.st_blocks * 512);
			} else if (errno == ENOENT) {
				row.datalen = 0;
			} else {
				VLOG_ERR("Failed to stat file %s", installed.c_str());
				return -1;
			}
			continue;
		}
		if (::stat(row.file, &st) != 0) {
			VLOG_FN_AS(LOG_ERR, "VEXOBootInitPatch", "failed to stat file %s", row.file);
			return -1;
		}
		row.update = 1;
		row.datalen = static_cast<uint32_t>(st.st_blocks * 512);
	}
	return 0;
}

int VEXOBootBackupPatch(const UPDT_RUN &run, UPDT_PATCH_INFO *rows, int count)
{
	return backup_rows(run, rows, count, false);
}

int VEXOBootInstallPatch(const UPDT_RUN &run, UPDT_PATCH_INFO *rows, int count, int reinstall)
{
	UPDT_SYS_VERSION running;
	UPDT_PATCH_VERSION upgrade;
	int code = 0;
	if (UPDTGetSysVersion("/", &running, &code) != 0) {
		VLOG_ERR("Failed to get sys (/) info");
		return code ? code : -1;
	}
	if (UPDTGetPatchVersion(run.workDir, &upgrade, &code) != 0) {
		VLOG_ERR("Failed to get patch (%s) info", run.workDir);
		return code ? code : -1;
	}
	// The new list holds exactly the lines of the images installed now.
	TempFile list;
	if (!reinstall && !list)
		return -1;
	const std::string partitionList = join(kBootMount, kChecksumList);
	for (int i = 0; i < count; i++) {
		const UPDT_PATCH_INFO &row = rows[i];
		if (!row.update || std::strcmp(row.name, kChecksumList) == 0)
			continue;
		if (std::strcmp(row.file, "updater") == 0 || std::strcmp(row.file, "VERSION") == 0 ||
		    (std::strcmp(row.file, "hda1.tgz") == 0 && !run.emmc)) {
			VLOG_ERR("file [%s/%s] is being removed", kBootMount, row.file);
			execute("/bin/rm -f " + UPDTShellQuote(join(kBootMount, row.file)));
			continue;
		}
		if (!reinstall) {
			if (!append_checksum_line(row.name, list))
				return -1;
		} else if (running.buildnumber == upgrade.buildnumber) {
			if (UPDTChecksumLineReplace(kChecksumList, partitionList.c_str(), row.name) != 0) {
				VLOG_ERR("Fail to get update [%s] to checksum.vexo.", row.name);
				return -1;
			}
			VLOG_ERR("checksum updated by UpdateCksum");
		}
		// Installed under its name on the partition, where its checksum line, its backup and
		// the verification look for it.
		VLOG_ERR("file [%s] is being copied to [%s]", row.file, kBootMount);
		const std::string target = join(kBootMount, row.name);
		if (execute(std::string("/bin/cp -f ") + UPDTShellQuote(row.file) + " " + UPDTShellQuote(target)) != 0) {
			VLOG_ERR("fail to install patch.");
			return -1;
		}
		VLOG_ERR("file [%s/%s] process done.", kBootMount, row.name);
	}
	if (!reinstall) {
		const std::string cmd = std::string("/bin/cp -f ") + UPDTShellQuote(list.path()) + " " + partitionList;
		if (const int rc = execute(cmd); rc != 0) {
			VLOG_ERR("Cmd [%s] fail, ret = %d [%m]", cmd.c_str(), rc);
			return -1;
		}
		VLOG_ERR("checksum file updated by [%s]", cmd.c_str());
	}
	if (const int rc = execute("/bin/sync"); rc != 0) {
		VLOG_ERR("Cmd [%s] fail, ret = %d", "/bin/sync", rc);
		return -1;
	}
	return 0;
}

int VEXOBootRestorePatch(const UPDT_RUN &run, UPDT_PATCH_INFO *rows, int count)
{
	int result = 0;
	for (int i = 0; i <= count; i++) {
		const UPDT_PATCH_INFO &row = i < count ? rows[i] : kChecksumRow;
		if (i == count && !any_update(rows, count))
			break;
		if (!row.update) {
			VLOG_ERR("Skip restoring [%s]", row.name);
			continue;
		}
		VLOG_ERR("Restoring [%s]", row.name);
		bool copied = false;
		const int rc = restore_file(run, row.name, copied);
		if (copied)
			VLOG_ERR("Copying file [%s] as [%s], result[%d]", join(backup_dir(run), row.name).c_str(),
				 join(kBootMount, row.name).c_str(), rc);
		else
			VLOG_ERR("Removing file [%s], result[%d]", join(kBootMount, row.name).c_str(), rc);
		if (rc != 0) {
			VLOG_ERR("Restore [%s] fail, remove it from vexoboot", row.name);
			result = -1;
		}
	}
	return result;
}

int UPDTUbifsRestore(const UPDT_RUN &run)
{
	const UPDT_PATCH_INFO *rows = run.patch;
	const int count = run.patchCount;
	for (int i = 0; i <= count; i++) {
		const UPDT_PATCH_INFO &row = i < count ? rows[i] : kChecksumRow;
		if (!row.update || (i == count && !any_update(rows, count)))
			continue;
		// The backup was taken under the name the volume keeps the image by.
		const std::string backup = join(backup_dir(run), row.file);
		if (exists(backup) && is_ubi_image(row.name) && !write_ubi_mtd(row.name, backup.c_str()))
			return -1;
		bool copied = false;
		if (restore_file(run, row.file, copied) != 0) {
			VLOG_ERR("Fail to restore [%s]", row.file);
			return -1;
		}
	}
	return 0;
}

int UPDTChecksumLineReplace(const char *szSource, const char *szTarget, const char *szPattern)
{
	if (!szSource || !szTarget || !szPattern)
		return -1;
	vexo::UniqueFile source(std::fopen(szSource, "re"));
	if (!source) {
		VLOG_ERR("Failed to open %s [%m]", szSource);
		return -1;
	}
	char *line = nullptr;
	size_t cap = 0;
	std::string found;
	while (::getline(&line, &cap, source.get()) > 0) {
		if (std::strstr(line, szPattern)) {
			found = line;
			break;
		}
	}
	source.reset();
	if (found.empty()) {
		std::free(line);
		VLOG_ERR("Pattern [%s] doesn't present in [%s]", szPattern, szSource);
		return -1;
	}
	if (found.back() != '\n')
		found += '\n';

	char tmp[512];
	std::snprintf(tmp, sizeof tmp, "%s.tmp.%d", szSource, static_cast<int>(::getpid()));
	int result = -1;
	// Created anew, never through a link left under the name.
	vexo::UniqueFd fd(::open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
	vexo::UniqueFile out(fd ? ::fdopen(fd.get(), "w") : nullptr);
	if (out)
		fd.release();
	vexo::UniqueFile target(out ? std::fopen(szTarget, "re") : nullptr);
	if (!out) {
		VLOG_ERR("Failed to open %s [%m]", tmp);
	} else if (!target) {
		VLOG_ERR("Failed to open %s [%m]", szTarget);
	} else {
		bool ok = true;
		while (ok && ::getline(&line, &cap, target.get()) > 0)
			if (!std::strstr(line, szPattern))
				ok = std::fputs(line, out.get()) >= 0;
		ok = ok && std::fputs(found.c_str(), out.get()) >= 0;
		ok = std::fclose(out.release()) == 0 && ok;
		if (ok) {
			const std::string cmd = "mv -f " + UPDTShellQuote(tmp) + " " + UPDTShellQuote(szTarget);
			const int rc = execute(cmd);
			VLOG_ERR("Moving [%s] to [%s], result[%d]", tmp, szTarget, rc);
			result = rc == 0 ? 0 : -1;
		}
	}
	std::free(line);
	out.reset();
	::unlink(tmp);
	VLOG_ERR("[%s] is removed", tmp);
	return result;
}

int UPDTUbiMtdDeviceGet(const char *szName, const char **pszDevice)
{
	if (!szName || !pszDevice)
		return -1;
	*pszDevice = nullptr;
	for (auto &d : kUbiMtdDevices)
		if (std::strcmp(d.name, szName) == 0)
			*pszDevice = d.device;
	return 0;
}

int UPDTMtdErase(const char *szDevice)
{
	const std::string cmd = std::string(kFlashErase) + " " + UPDTShellQuote(szDevice) + " 0 0";
	if (execute(cmd) != 0) {
		VLOG_ERR("Fail to do command [%s]", cmd.c_str());
		return -1;
	}
	return 0;
}

int UPDTMtdWrite(const char *szDevice, const char *szFile)
{
	const std::string cmd = std::string(kNandWrite) + " -p " + UPDTShellQuote(szDevice) + " " + UPDTShellQuote(szFile);
	if (execute(cmd) != 0) {
		VLOG_ERR("Failed do command [%s]", cmd.c_str());
		return -1;
	}
	return 0;
}

// ---- the three paths ----

bool UPDTBootDevicePatch(UPDT_RUN &run)
{
	UPDT_PATCH_INFO *rows = run.patch;
	const int count = run.patchCount;
	auto fail = [&run](int code, bool rollback = false) {
		run.code = code;
		run.rollback = rollback;
		return false;
	};
	if (VEXOBootLock() != 0) {
		VLOG_ERR("fail to unlock boot partition");
		return fail(updt::kExitBootVolume);
	}
	UPDTProgressSet(run, 'P', 10);
	if (VEXOBootInitPatch(rows, count) != 0) {
		VLOG_ERR("fail to initialize patch info");
		VEXOBootUnlock();
		return fail(updt::kExitPrepare);
	}
	UPDTProgressSet(run, 'P', 30);
	if (!run.group && VEXOBootBackupPatch(run, rows, count) != 0) {
		VLOG_ERR("failed to backup images");
		VEXOBootUnlock();
		return fail(updt::kExitBackup);
	}
	UPDTProgressSet(run, 'P', 40);
	for (int tries = 0;;) {
		if (VEXOBootInstallPatch(run, rows, count, run.reinstall) != 0) {
			VLOG_ERR("failed to install images");
			if (!run.group)
				VEXOBootRestorePatch(run, rows, count);
			VEXOBootUnlock();
			return fail(updt::kExitSpaceOrInstall);
		}
		UPDTProgressSet(run, 'P', 60);
		if (run.reinstall)
			break;
		// The files are checked as the partition holds them: released, then mounted afresh.
		VEXOBootUnlock();
		::sleep(5);
		if (VEXOBootLock() != 0) {
			VLOG_ERR("fail to unlock boot partition");
			return fail(updt::kExitBootVolume);
		}
		if (VEXOBootChecksumVerify(kBootMount) == 0)
			break;
		log_verify_failure("VEXOBootVerifyPatch", 551);
		VLOG_ERR("failed to verify images, retry %d", tries);
		if (run.group) {
			VEXOBootUnlock();
			return fail(updt::kExitBootVolume);
		}
		if (++tries == 5) {
			// The partition gets its backed-up images back while it is still ours.
			VEXOBootRestorePatch(run, rows, count);
			VEXOBootUnlock();
			return fail(updt::kExitBootVolume, true);
		}
	}
	UPDTProgressSet(run, 'P', 70);
	if (VEXOBootUnlock() != 0) {
		VLOG_ERR("fail to lock boot partition");
		run.code = updt::kExitBootVolume;
		run.rollback = true;
	}
	UPDTProgressSet(run, 'P', 80);
	UPDTProgressSet(run, 'P', 100);
	return true;
}

bool UPDTUbiPatch(UPDT_RUN &run)
{
	UPDT_PATCH_INFO *rows = run.patch;
	const int count = run.patchCount;
	auto fail = [&run](int code, bool rollback = false) {
		umount_boot();
		run.code = code;
		run.rollback = rollback;
		return false;
	};
	if (!mount_and_back_up(run, kUbiVolume, true, rows, count, 30))
		return false;
	UPDTProgressSet(run, 'P', 40);
	if (!install_ubi(rows, count)) {
		VLOG_ERR("failed to install images");
		UPDTUbifsRestore(run);
		return fail(updt::kExitSpaceOrInstall);
	}
	UPDTProgressSet(run, 'P', 60);
	if (!run.group && !verify_ubi(rows, count)) {
		VLOG_ERR("failed to verify images");
		return fail(updt::kExitBootVolume, true);
	}
	UPDTProgressSet(run, 'P', 70);
	umount_boot();
	UPDTProgressSet(run, 'P', 80);
	UPDTProgressSet(run, 'P', 100);
	return true;
}

bool UPDTEmmcPatch(UPDT_RUN &run)
{
	UPDT_PATCH_INFO *rows = run.emmcPatch;
	const int count = run.emmcPatchCount;
	auto fail = [&run](int code) {
		umount_boot();
		run.code = code;
		return false;
	};
	if (!mount_and_back_up(run, kEmmcPartition, false, rows, count, 20))
		return false;
	UPDTProgressSet(run, 'P', 30);
	if (VEXOBootInstallPatch(run, rows, count, run.reinstall) != 0) {
		VLOG_ERR("failed to install images");
		VEXOBootRestorePatch(run, rows, count);
		return fail(updt::kExitSpaceOrInstall);
	}
	UPDTProgressSet(run, 'P', 40);
	if (VEXOBootChecksumVerify(kBootMount) != 0) {
		log_verify_failure("VEXOBootVerifyPatch", 551);
		VLOG_ERR("failed to verify images");
		VEXOBootRestorePatch(run, rows, count);
		return fail(updt::kExitBootVolume);
	}
	UPDTProgressSet(run, 'P', 50);
	umount_boot();
	return true;
}
