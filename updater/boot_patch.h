// The image work the three file-based boot targets share: the dedicated boot device, the UBI
// flash volume and the eMMC partition, each mounted on kBootMount while it is patched.
#pragma once

#include <string>
#include <vector>

#include "boot_target.h"
#include "run_state.h"

// The rows, then the checksum list's own row when any row is to be updated: the list is backed
// up and restored with the images, so that the partition's list always matches its images.
std::vector<const UPDT_PATCH_INFO *> boot_rows_with_list(const UPDT_PATCH_INFO *rows, int count);
// The volume's "vexob@ckup".
std::string boot_backup_dir(const UPDT_RUN &run);
// Copies the images the rows replace (and the list) from the boot partition into the backup
// folder, each under its file name (byFile) or its name: 0, or -1.
int boot_backup_rows(const UPDT_RUN &run, const UPDT_PATCH_INFO *rows, int count, bool byFile);
// Puts the backup of one image (under key) back on the boot partition, or removes the image when
// there is no backup (copied tells which): 0, or the failing command's result.
int boot_restore_file(const UPDT_RUN &run, const std::string &key, bool &copied);
// The line of a failed verification of the boot files, in the name of the verifier (and at the
// line) that other programs' logs of the same check carry.
void log_boot_verify_failure(const char *verifier, int line);

// A private file under /tmp for a new checksum list, removed when done.
class UPDTTempFile {
public:
	UPDTTempFile();
	~UPDTTempFile();
	UPDTTempFile(const UPDTTempFile &) = delete;
	UPDTTempFile &operator=(const UPDTTempFile &) = delete;
	explicit operator bool() const { return path_[0] != '\0'; }
	const char *path() const { return path_; }

private:
	char path_[64];
};
// Appends the work directory's checksum line of pattern to the list: false when grep fails.
bool checksum_line_append(const char *pattern, const UPDTTempFile &list);

// Restores the rows' backups onto the mounted partition: 0, or -1 when one could not be.
int VEXOBootRestorePatch(const UPDT_RUN &run, UPDT_PATCH_INFO *rows, int count);

// The images of the rows (work directory: the current one) and what the partition holds
// already: 0, or -1 when a required image is missing or a stat fails.
int VEXOBootInitPatch(UPDT_PATCH_INFO *rows, int count);
// The partition's images that the rows replace, and its checksum list, into "vexob@ckup" on
// the volume: 0, or -1.
int VEXOBootBackupPatch(const UPDT_RUN &run, UPDT_PATCH_INFO *rows, int count);
// The new images and checksum list onto the mounted boot partition: 0, -1, or the code (6 to 9)
// of a version record that cannot be read.
int VEXOBootInstallPatch(const UPDT_RUN &run, UPDT_PATCH_INFO *rows, int count, int reinstall);
// Replaces the line holding szPattern in szTarget by the first such line of szSource: 0 or -1.
int UPDTChecksumLineReplace(const char *szSource, const char *szTarget, const char *szPattern);

// A boot volume mounted on kBootMount while it is patched (the UBI volume, the eMMC partition):
// its mount, the initialisation and backup of its rows, and its unmount.
class UPDTMountedBootTarget : public UPDTBootTarget {
public:
	// ubifs: mount it as UBIFS, and keep its images (and their backups) under their file names.
	// emmcRows: its rows are the run's eMMC table rather than the patch table.
	UPDTMountedBootTarget(const char *volume, bool ubifs, bool emmcRows)
		: volume_(volume), ubifs_(ubifs), emmcRows_(emmcRows)
	{
	}
	int acquire(UPDT_RUN &run) override;
	int initialise(UPDT_RUN &run) override;
	int back_up(UPDT_RUN &run) override;
	int release(UPDT_RUN &run, bool afterFailure) override;

protected:
	UPDT_PATCH_INFO *rows(UPDT_RUN &run) const { return emmcRows_ ? run.emmcPatch : run.patch; }
	int count(const UPDT_RUN &run) const { return emmcRows_ ? run.emmcPatchCount : run.patchCount; }

private:
	const char *volume_;
	bool ubifs_;
	bool emmcRows_;
};
