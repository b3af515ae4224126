// The file services' settings (AFP, FTP, NFS, printing, iSCSI) and the external-disk warning
// thresholds, moved to the places and forms of the present release.
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>

#include "migrations/steps.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexocore/proc.h"
#include "vexocore/szlist.h"

namespace {

constexpr char kInfo[] = "/etc/vexoinfo.conf";
constexpr char kInfoFormat[] = "%s=\"%s\"\n";

// Moves three thresholds one place along: usb gets the sdcard value, sdcard the esata value and
// esata the usb value. A missing or unreadable key counts as "0.01".
int RotateWarnings(const char *usbKey, const char *sdKey, const char *esataKey)
{
	auto read = [](const char *key, char (&value)[32]) {
		std::snprintf(value, sizeof value, "%s", "0.01");
		if (VLIBCFileGetKeyValue(kInfo, key, value, sizeof value, 0) < 0) {
			std::snprintf(value, sizeof value, "%s", "0.01");
			VLOG_ERR("Failed to get key %s from file %s.", key, kInfo);
		}
	};
	auto write = [](const char *key, const char *value) {
		if (VLIBCFileSetKeyValue(kInfo, key, value, kInfoFormat) < 0) {
			VLOG_ERR("Failed to Set key %s to file %s.", key, kInfo);
			return false;
		}
		return true;
	};
	char usb[32], sd[32], esata[32];
	read(usbKey, usb);
	read(sdKey, sd);
	if (!write(usbKey, sd))
		return -1;
	read(esataKey, esata);
	if (!write(sdKey, esata) || !write(esataKey, usb))
		return -1;
	return 0;
}

bool IsDir(const char *path)
{
	struct stat st;
	return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int MoveIfPresent(const char *from, const char *to)
{
	if (!VLIBCFileExist(from))
		return 0;
	if (std::rename(from, to) != 0) {
		VLOG_ERR("failed to move %s [%m]", from);
		return -1;
	}
	return 0;
}

} // namespace

int UpdateDiskWarningPercent()
{
	return vexo::guard(-1, [] {
		if (RotateWarnings("usb_disk_warning_percent", "sdcard_warning_percent", "esata_disk_warning_percent") < 0)
			return -1;
		return RotateWarnings("usb_partition_warning_percent", "sdcard_partition_warning_percent",
				      "esata_partition_warning_percent");
	});
}

int UpdateAFPConfMove()
{
	return vexo::guard(-1, [] {
		if (VLIBCExec("/bin/mkdir", "-p", "/etc/netatalk", nullptr, nullptr) != 0) {
			VLOG_ERR("failed to mkdir /etc/netatalk [%m]" VERR_FMT, VERR_ARGS);
			return -1;
		}
		if (MoveIfPresent("/usr/vexo/etc/afp_signature.conf", "/etc/netatalk/afp_signature.conf") < 0)
			return -1;
		return MoveIfPresent("/usr/vexo/etc/afp_voluuid.conf", "/etc/netatalk/afp_voluuid.conf");
	});
}

int UpdateCupsConfMove()
{
	return vexo::guard(-1, [] {
		if (VLIBCExec("/bin/mkdir", "-p", "/etc/cups/ppd", nullptr, nullptr) != 0) {
			VLOG_ERR("cannot mkdir /etc/cups/ppd " VERR_FMT, VERR_ARGS);
			return -1;
		}
		// The folder and the file names are fixed: the shell only expands the pattern.
		if (IsDir("/usr/local/cups/ppd") &&
		    VLIBCExec("/bin/sh", "-c", "/bin/ls /usr/local/cups/ppd/*.ppd >/dev/null 2>&1", nullptr, nullptr) == 0 &&
		    VLIBCExec("/bin/sh", "-c", "/bin/mv -f /usr/local/cups/ppd/*.ppd /etc/cups/ppd/", nullptr, nullptr) != 0)
			VLOG_ERR("cannot move ppd files to /etc/cups/ppd/, skipped." VERR_FMT, VERR_ARGS);
		if (VLIBCFileExist("/usr/local/cups/printers.conf") && !VLIBCFileExist("/etc/cups/printers.conf") &&
		    VLIBCExec("/bin/mv", "-f", "/usr/local/cups/printers.conf", "/etc/cups/printers.conf", nullptr) != 0)
			VLOG_ERR("cannot move printers.conf to /etc/cups/, skipped." VERR_FMT, VERR_ARGS);
		return 0;
	});
}

int UpdateISCSIFamilyLunConf()
{
	return vexo::guard(-1, [] {
		constexpr char kFile[] = "/usr/vexo/etc/iscsi_family_lun.conf";
		if (!VLIBCFileExist(kFile))
			return 0;
		std::unique_ptr<VLIBSZLIST, void (*)(VLIBSZLIST *)> list(VLIBCSzListAlloc(1024), VLIBCSzListFree);
		if (!list) {
			VLOG_ERR("Out of memory");
			return -1;
		}
		VLIBSZLIST *raw = list.release();
		const int n = VLIBCFileEnumSection(kFile, &raw);
		list.reset(raw);
		for (int i = 0; i < n; i++) {
			const char *section = VLIBCSzListGet(list.get(), i);
			if (VLIBCFileSetSectionValue(kFile, section, "lock", "yes", "%s=%s\n") < 0)
				VLOG_ERR("Failed to set section of [%s] in file[%s]", section, kFile);
		}
		return 0;
	});
}

int UpdateFTPSupportUTF8Remove()
{
	return vexo::guard(-1, [] {
		if (VLIBCFileRemoveKey(kInfo, "ftpsupportutf8") < 0) {
			VLOG_ERR("Failed to remove config\"%s\"" VERR_FMT, "ftpsupportutf8", VERR_ARGS);
			return -1;
		}
		return 0;
	});
}

int UpdateNFSv4Enable()
{
	return vexo::guard(-1, [] {
		constexpr char kFile[] = "/etc/nfs/vexo_nfs_conf";
		char value[4];
		if (VLIBCFileExist(kFile) && VLIBCFileGetKeyValue(kFile, "nfsv4_enable", value, sizeof value, 0) == 0 &&
		    VLIBCFileSetKeyValue(kFile, "nfsv4_enable", "yes", nullptr) < 0)
			VLOG_ERR("VLIBCFileSetKeyValue fail szFile=[%s], szKey=[%s], vexoerr=[0x%04X]", kFile, "nfsv4_enable",
				 VLIBCErrGet());
		return 0;
	});
}
