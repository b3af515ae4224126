// The image work the three file-based boot targets share (boot_device.cpp, ubi_volume.cpp,
// emmc_partition.cpp): which images the upgrade carries, the backup of what they replace to the
// volume's "vexob@ckup", the install with a rebuilt "checksum.vexo", and the restore.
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
#include <string>
#include <vector>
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
// The checksum list stands beside the images in backup and restore: saved when the partition
// has one (a failed copy fails the backup), removed by the restore when it had none.
constexpr UPDT_PATCH_INFO kChecksumRow = {kChecksumList, kChecksumList, 0, 0, 0, 0, 0, 1, 0};

std::string join(const std::string &dir, const std::string &name)
{
	return dir + "/" + name;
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

// A reinstall of the same build keeps the partition's list, with the row's line taken anew from
// the upgrade's.
bool replace_checksum_line(const UPDT_PATCH_INFO &row, const std::string &partitionList)
{
	if (UPDTChecksumLineReplace(kChecksumList, partitionList.c_str(), row.name) != 0) {
		VLOG_ERR("Fail to get update [%s] to checksum.vexo.", row.name);
		return false;
	}
	VLOG_ERR("checksum updated by UpdateCksum");
	return true;
}

} // namespace

std::vector<const UPDT_PATCH_INFO *> boot_rows_with_list(const UPDT_PATCH_INFO *rows, int count)
{
	std::vector<const UPDT_PATCH_INFO *> out;
	for (int i = 0; i < count; i++)
		out.push_back(&rows[i]);
	if (any_update(rows, count))
		out.push_back(&kChecksumRow);
	return out;
}

std::string boot_backup_dir(const UPDT_RUN &run)
{
	return join(run.volume, kBackupDir);
}

void log_boot_verify_failure(const char *verifier, int line)
{
	VLOG_FN_AT(LOG_ERR, verifier, line, "fail to copy checksum file.");
}

UPDTTempFile::UPDTTempFile()
{
	std::snprintf(path_, sizeof path_, "/tmp/%s.XXXXXX", kChecksumList);
	vexo::UniqueFd fd(::mkostemp(path_, O_CLOEXEC));
	if (!fd) {
		VLOG_ERR("Failed to open %s [%m]", path_);
		path_[0] = '\0';
	}
}

UPDTTempFile::~UPDTTempFile()
{
	if (path_[0])
		::unlink(path_);
}

int boot_backup_rows(const UPDT_RUN &run, const UPDT_PATCH_INFO *rows, int count, bool byFile)
{
	const std::string dir = boot_backup_dir(run);
	const int rc = execute("/bin/mkdir -p " + shell_word(dir.c_str()));
	if (rc != 0 && rc != 17) {
		VLOG_ERR("fail to create %s.", dir.c_str());
		return -1;
	}
	for (const UPDT_PATCH_INFO *p : boot_rows_with_list(rows, count)) {
		const UPDT_PATCH_INFO &row = *p;
		if (!row.update)
			continue;
		const std::string key = byFile ? row.file : row.name;
		const std::string image = join(kBootMount, key);
		// An image the partition lacks (the list is never required) has nothing to save; a
		// backup left from an earlier run must not stand for it, or a restore would bring back
		// that older image.
		if (!row.required && !exists(image)) {
			::unlink(join(dir, key).c_str());
			continue;
		}
		const std::string cmd = "cp -f " + shell_word(image.c_str()) + " " + shell_word(dir.c_str());
		if (execute(cmd) != 0 && row.required) {
			VLOG_ERR("fail to backup images. %s", cmd.c_str());
			return -1;
		}
	}
	return 0;
}

int boot_restore_file(const UPDT_RUN &run, const std::string &key, bool &copied)
{
	const std::string backup = join(boot_backup_dir(run), key), target = join(kBootMount, key);
	copied = exists(backup);
	if (copied)
		return execute("/bin/cp -f " + shell_word(backup) + " " + shell_word(target));
	return ::unlink(target.c_str()) == 0 || errno == ENOENT ? 0 : -1;
}

bool checksum_line_append(const char *pattern, const UPDTTempFile &list)
{
	const std::string cmd = std::string("/bin/grep -i ") + shell_word(pattern) + " " + kChecksumList + " >> " +
				shell_word(list.path());
	if (execute(cmd) != 0) {
		VLOG_ERR("Fail to get checksum. [%s]", cmd.c_str());
		return false;
	}
	VLOG_ERR("checksum geneterated by [%s]", cmd.c_str());
	return true;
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

int VEXOBootBackupPatch(const UPDT_RUN &run, UPDT_PATCH_INFO *rows, int count)
{
	return boot_backup_rows(run, rows, count, false);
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
	UPDTTempFile list;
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
			execute("/bin/rm -f " + shell_word(join(kBootMount, row.file)));
			continue;
		}
		if (!reinstall) {
			if (!checksum_line_append(row.name, list))
				return -1;
		} else if (running.buildnumber == upgrade.buildnumber && !replace_checksum_line(row, partitionList)) {
			return -1;
		}
		// Installed under its name on the partition, where its checksum line, its backup and
		// the verification look for it.
		VLOG_ERR("file [%s] is being copied to [%s]", row.file, kBootMount);
		const std::string target = join(kBootMount, row.name);
		if (execute(std::string("/bin/cp -f ") + shell_word(row.file) + " " + shell_word(target)) != 0) {
			VLOG_ERR("fail to install patch.");
			return -1;
		}
		VLOG_ERR("file [%s/%s] process done.", kBootMount, row.name);
	}
	if (!reinstall) {
		const std::string cmd = std::string("/bin/cp -f ") + shell_word(list.path()) + " " + partitionList;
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
	for (const UPDT_PATCH_INFO *p : boot_rows_with_list(rows, count)) {
		const UPDT_PATCH_INFO &row = *p;
		if (!row.update) {
			VLOG_ERR("Skip restoring [%s]", row.name);
			continue;
		}
		VLOG_ERR("Restoring [%s]", row.name);
		bool copied = false;
		const int rc = boot_restore_file(run, row.name, copied);
		if (copied)
			VLOG_ERR("Copying file [%s] as [%s], result[%d]", join(boot_backup_dir(run), row.name).c_str(),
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
			const std::string cmd = "mv -f " + shell_word(tmp) + " " + shell_word(szTarget);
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

int UPDTMountedBootTarget::acquire(UPDT_RUN &)
{
	if (UPDTMountUbiVolume(volume_, kBootMount, ubifs_) != 0) {
		VLOG_ERR("Fail to mount [%s]", volume_);
		return updt::kExitBootVolume;
	}
	return 0;
}

int UPDTMountedBootTarget::initialise(UPDT_RUN &run)
{
	if (VEXOBootInitPatch(rows(run), count(run)) != 0) {
		VLOG_ERR("Fail to initialize patch info");
		return updt::kExitPrepare;
	}
	return 0;
}

int UPDTMountedBootTarget::back_up(UPDT_RUN &run)
{
	if (boot_backup_rows(run, rows(run), count(run), ubifs_) != 0) {
		VLOG_ERR("failed to backup images");
		return updt::kExitBackup;
	}
	return 0;
}

int UPDTMountedBootTarget::release(UPDT_RUN &, bool)
{
	UPDTUmountForce(kBootMount);
	return 0;
}
