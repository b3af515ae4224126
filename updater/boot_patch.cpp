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

#include "updater_internal.h"
#include "vexo/shell.hpp"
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

std::string backup_dir()
{
	return join(gRun.volume, kBackupDir);
}

int run(const std::string &cmd)
{
	return UPDTExecute(cmd.c_str());
}

bool exists(const std::string &path)
{
	struct stat st;
	return ::lstat(path.c_str(), &st) == 0;
}

// A path inside double quotes for the shell, with the characters that stay special there
// escaped.
std::string dquote(const std::string &s)
{
	std::string out = "\"";
	for (char c : s) {
		if (c == '"' || c == '\\' || c == '$' || c == '`')
			out += '\\';
		out += c;
	}
	return out + "\"";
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
int backup_rows(const UPDT_PATCH_INFO *rows, int count, bool by_file)
{
	const std::string dir = backup_dir();
	const int rc = run("/bin/mkdir -p " + UPDTShellQuote(dir.c_str()));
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
		if (run(cmd) != 0 && row.required) {
			VLOG_ERR("fail to backup images. %s", cmd.c_str());
			return -1;
		}
	}
	return 0;
}

// Puts the backup of one image (under key) back on the boot partition, or removes the image
// when there is no backup: 0, or the failing command's result.
int restore_file(const std::string &key, bool &copied)
{
	const std::string backup = join(backup_dir(), key), target = join(kBootMount, key);
	copied = exists(backup);
	if (copied)
		return run("/bin/cp -f " + dquote(backup) + " " + dquote(target));
	return ::unlink(target.c_str()) == 0 || errno == ENOENT ? 0 : -1;
}

// Appends the work directory's checksum line of pattern to the list.
bool append_checksum_line(const char *pattern, const TempFile &list)
{
	const std::string cmd = std::string("/bin/grep -i ") + UPDTShellQuote(pattern) + " " + kChecksumList + " >> " +
				UPDTShellQuote(list.path());
	if (run(cmd) != 0) {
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
		std::string(kNandDump) + " -l " + len + " -f " + UPDTShellQuote(dumped.c_str()) + " " + dev,
		"dd if=" + UPDTShellQuote(dumped.c_str()) + " of=" + UPDTShellQuote(image.c_str()) + " bs=1 count=" + len,
	};
	for (auto &cmd : commands) {
		if (run(cmd + " > /dev/null 2>&1") != 0) {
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

// UBI step 4: the checksum lines, the MTD partitions and the volume's images, then the list.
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
		if (run(std::string("/bin/cp -f ") + UPDTShellQuote(row.file) + " " + kBootMount) != 0) {
			VLOG_ERR("fail to install patch.");
			return false;
		}
	}
	const std::string cmd = std::string("/bin/cp -f ") + UPDTShellQuote(list.path()) + " " + join(kBootMount, kChecksumList);
	if (const int rc = run(cmd); rc != 0) {
		VLOG_ERR("Fail to do command [%s], ret = %d [%m]", cmd.c_str(), rc);
		return false;
	}
	return true;
}

// UBI step 6: the volume's images against its list, and each MTD partition against its image.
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
bool mount_and_back_up(const char *volume, bool ubi, UPDT_PATCH_INFO *rows, int count, int backupProgress)
{
	if (UPDTMountUbiVolume(volume, kBootMount, ubi) != 0) {
		VLOG_ERR("Fail to mount [%s]", volume);
		gRun.code = updt::kExitBootVolume;
		return false;
	}
	UPDTProgressSet('P', 10);
	int code = 0;
	if (VEXOBootInitPatch(rows, count) != 0) {
		VLOG_ERR("Fail to initialize patch info");
		code = updt::kExitPrepare;
	} else {
		UPDTProgressSet('P', backupProgress);
		if (backup_rows(rows, count, ubi) != 0) {
			VLOG_ERR("failed to backup images");
			code = updt::kExitBackup;
		}
	}
	if (code == 0)
		return true;
	umount_boot();
	gRun.code = code;
	return false;
}

} // namespace

std::string UPDTShellQuote(const char *sz)
{
	const std::string s = sz ? sz : "";
	bool plain = !s.empty();
	for (char c : s)
		plain &= (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
			 std::strchr("@%+=:,./_-", c) != nullptr;
	return plain ? s : vexo::shell_quote(s);
}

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

int VEXOBootBackupPatch(UPDT_PATCH_INFO *rows, int count)
{
	return backup_rows(rows, count, false);
}

int VEXOBootInstallPatch(UPDT_PATCH_INFO *rows, int count, int reinstall)
{
	UPDT_SYS_VERSION running;
	UPDT_PATCH_VERSION upgrade;
	int code = 0;
	if (UPDTGetSysVersion("/", &running, &code) != 0) {
		VLOG_ERR("Failed to get sys (/) info");
		return code ? code : -1;
	}
	if (UPDTGetPatchVersion(gRun.workDir, &upgrade, &code) != 0) {
		VLOG_ERR("Failed to get patch (%s) info", gRun.workDir);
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
		    (std::strcmp(row.file, "hda1.tgz") == 0 && !gRun.emmc)) {
			VLOG_ERR("file [%s/%s] is being removed", kBootMount, row.file);
			run("/bin/rm -f " + join(kBootMount, row.file));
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
		if (run(std::string("/bin/cp -f ") + UPDTShellQuote(row.file) + " " + target) != 0) {
			VLOG_ERR("fail to install patch.");
			return -1;
		}
		VLOG_ERR("file [%s/%s] process done.", kBootMount, row.name);
	}
	if (!reinstall) {
		const std::string cmd = std::string("/bin/cp -f ") + UPDTShellQuote(list.path()) + " " + partitionList;
		if (const int rc = run(cmd); rc != 0) {
			VLOG_ERR("Cmd [%s] fail, ret = %d [%m]", cmd.c_str(), rc);
			return -1;
		}
		VLOG_ERR("checksum file updated by [%s]", cmd.c_str());
	}
	if (const int rc = run("/bin/sync"); rc != 0) {
		VLOG_ERR("Cmd [%s] fail, ret = %d", "/bin/sync", rc);
		return -1;
	}
	return 0;
}

int VEXOBootRestorePatch(UPDT_PATCH_INFO *rows, int count)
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
		const int rc = restore_file(row.name, copied);
		if (copied)
			VLOG_ERR("Copying file [%s] as [%s], result[%d]", join(backup_dir(), row.name).c_str(),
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

int UPDTUbifsRestore()
{
	const UPDT_PATCH_INFO *rows = gRun.patch;
	const int count = gRun.patchCount;
	for (int i = 0; i <= count; i++) {
		const UPDT_PATCH_INFO &row = i < count ? rows[i] : kChecksumRow;
		if (!row.update || (i == count && !any_update(rows, count)))
			continue;
		// The backup was taken under the name the volume keeps the image by.
		const std::string backup = join(backup_dir(), row.file);
		if (exists(backup) && is_ubi_image(row.name) && !write_ubi_mtd(row.name, backup.c_str()))
			return -1;
		bool copied = false;
		if (restore_file(row.file, copied) != 0) {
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
			const int rc = run(cmd);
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
	if (run(cmd) != 0) {
		VLOG_ERR("Fail to do command [%s]", cmd.c_str());
		return -1;
	}
	return 0;
}

int UPDTMtdWrite(const char *szDevice, const char *szFile)
{
	const std::string cmd = std::string(kNandWrite) + " -p " + UPDTShellQuote(szDevice) + " " + UPDTShellQuote(szFile);
	if (run(cmd) != 0) {
		VLOG_ERR("Failed do command [%s]", cmd.c_str());
		return -1;
	}
	return 0;
}

// ---- the three paths ----

bool UPDTBootDevicePatch()
{
	UPDT_PATCH_INFO *rows = gRun.patch;
	const int count = gRun.patchCount;
	auto fail = [](int code, bool rollback = false) {
		gRun.code = code;
		gRun.rollback = rollback;
		return false;
	};
	if (VEXOBootLock() != 0) {
		VLOG_ERR("fail to unlock boot partition");
		return fail(updt::kExitBootVolume);
	}
	UPDTProgressSet('P', 10);
	if (VEXOBootInitPatch(rows, count) != 0) {
		VLOG_ERR("fail to initialize patch info");
		VEXOBootUnlock();
		return fail(updt::kExitPrepare);
	}
	UPDTProgressSet('P', 30);
	if (!gRun.group && VEXOBootBackupPatch(rows, count) != 0) {
		VLOG_ERR("failed to backup images");
		VEXOBootUnlock();
		return fail(updt::kExitBackup);
	}
	UPDTProgressSet('P', 40);
	for (int tries = 0;;) {
		if (VEXOBootInstallPatch(rows, count, gRun.reinstall) != 0) {
			VLOG_ERR("failed to install images");
			if (!gRun.group)
				VEXOBootRestorePatch(rows, count);
			VEXOBootUnlock();
			return fail(updt::kExitSpaceOrInstall);
		}
		UPDTProgressSet('P', 60);
		if (gRun.reinstall)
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
		if (gRun.group) {
			VEXOBootUnlock();
			return fail(updt::kExitBootVolume);
		}
		if (++tries == 5) {
			// The partition gets its backed-up images back while it is still ours.
			VEXOBootRestorePatch(rows, count);
			VEXOBootUnlock();
			return fail(updt::kExitBootVolume, true);
		}
	}
	UPDTProgressSet('P', 70);
	if (VEXOBootUnlock() != 0) {
		VLOG_ERR("fail to lock boot partition");
		gRun.code = updt::kExitBootVolume;
		gRun.rollback = true;
	}
	UPDTProgressSet('P', 80);
	UPDTProgressSet('P', 100);
	return true;
}

bool UPDTUbiPatch()
{
	UPDT_PATCH_INFO *rows = gRun.patch;
	const int count = gRun.patchCount;
	auto fail = [](int code, bool rollback = false) {
		umount_boot();
		gRun.code = code;
		gRun.rollback = rollback;
		return false;
	};
	if (!mount_and_back_up(kUbiVolume, true, rows, count, 30))
		return false;
	UPDTProgressSet('P', 40);
	if (!install_ubi(rows, count)) {
		VLOG_ERR("failed to install images");
		UPDTUbifsRestore();
		return fail(updt::kExitSpaceOrInstall);
	}
	UPDTProgressSet('P', 60);
	if (!gRun.group && !verify_ubi(rows, count)) {
		VLOG_ERR("failed to verify images");
		return fail(updt::kExitBootVolume, true);
	}
	UPDTProgressSet('P', 70);
	umount_boot();
	UPDTProgressSet('P', 80);
	UPDTProgressSet('P', 100);
	return true;
}

bool UPDTEmmcPatch()
{
	UPDT_PATCH_INFO *rows = gRun.emmcPatch;
	const int count = gRun.emmcPatchCount;
	auto fail = [](int code) {
		umount_boot();
		gRun.code = code;
		return false;
	};
	if (!mount_and_back_up(kEmmcPartition, false, rows, count, 20))
		return false;
	UPDTProgressSet('P', 30);
	if (VEXOBootInstallPatch(rows, count, gRun.reinstall) != 0) {
		VLOG_ERR("failed to install images");
		VEXOBootRestorePatch(rows, count);
		return fail(updt::kExitSpaceOrInstall);
	}
	UPDTProgressSet('P', 40);
	if (VEXOBootChecksumVerify(kBootMount) != 0) {
		log_verify_failure("VEXOBootVerifyPatch", 551);
		VLOG_ERR("failed to verify images");
		VEXOBootRestorePatch(rows, count);
		return fail(updt::kExitBootVolume);
	}
	UPDTProgressSet('P', 50);
	umount_boot();
	return true;
}
