// Mounts of the installed root and of the boot volumes through the mount program.
#include <cstring>
#include <string>

#include "mounts.h"
#include "run_state.h"
#include "shell.h"
#include "vexo/io.hpp"
#include "vexocore/diag.h"
#include "vexosdk/volume.h"

namespace {

enum class MountResult { Mounted, AlreadyMounted, MkdirFailed, MountFailed };

// Creates szDir and mounts szDevice there ("/bin/mount <options> <device> <dir>"), unless the
// mount table shows the device there already. status: 0, or the failing command's exit status.
MountResult mount_on(const char *szDevice, const char *szDir, const char *szOptions, int &status)
{
	const std::string dir = shell_word(szDir);
	status = UPDTExecute(("/bin/mkdir -p " + dir + " > /dev/null 2>&1").c_str());
	if (status != 0)
		return MountResult::MkdirFailed;
	// The mount point may lie in the world-writable /tmp: a link planted there would put the
	// boot volume, and every image written into it, wherever the link points.
	if (!vexo::is_own_directory(szDir)) {
		VLOG_ERR("%s is not a directory, not mounted on", szDir);
		status = -1;
		return MountResult::MkdirFailed;
	}
	FS_INFO *info = nullptr;
	const bool there = FSInfoGet(szDir, &info) == 1 && info && std::strcmp(info->device, szDevice) == 0;
	FSInfoFree(info);
	if (there)
		return MountResult::AlreadyMounted;
	std::string cmd = "/bin/mount ";
	if (*szOptions)
		cmd += std::string(szOptions) + " ";
	cmd += shell_word(szDevice) + " " + dir;
	status = UPDTExecute(cmd.c_str());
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
	return UPDTExecute(("/bin/umount -f " + shell_word(szPath)).c_str());
}
