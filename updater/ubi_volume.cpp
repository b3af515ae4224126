// The UBI boot target: the images on the flash volume "ubi0:patch", kept there under their
// file names, and raw in NAND MTD partitions. The backup, install and restore cover both; the
// verification checks the volume's checksum list and reads each MTD partition back.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "boot_patch.h"
#include "boot_target.h"
#include "mounts.h"
#include "shell.h"
#include "ubi_volume.h"
#include "vexocore/diag.h"
#include "vexosdk/boot.h"

namespace {

constexpr char kUbiVolume[] = "ubi0:patch";
constexpr char kChecksumList[] = "checksum.vexo";
constexpr char kFlashErase[] = "/usr/vexo/bin/flash_erase";
constexpr char kNandWrite[] = "/usr/vexo/bin/nandwrite";
constexpr char kNandDump[] = "/usr/vexo/bin/nanddump";

// The NAND MTD partitions that hold the images raw.
constexpr UPDT_MTD_DEVICE kUbiMtdDevices[] = {
	{"zImage", "/dev/mtd3"},
	{"rd.gz", "/dev/mtd4"},
	{"vendor", "/dev/mtd5"},
};

int execute(const std::string &cmd)
{
	return UPDTExecute(cmd.c_str());
}

bool exists(const std::string &path)
{
	struct stat st;
	return ::lstat(path.c_str(), &st) == 0;
}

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

bool is_ubi_image(const char *name)
{
	for (auto &d : kUbiMtdDevices)
		if (std::strcmp(d.name, name) == 0)
			return true;
	return false;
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
	const std::string dumped = std::string(dir.path()) + "/" + row.file + ".tmp";
	const std::string image = std::string(dir.path()) + "/" + row.file;
	char len[32];
	std::snprintf(len, sizeof len, "%llu", size);
	const std::string commands[] = {
		std::string(kNandDump) + " -l " + len + " -f " + shell_word(dumped.c_str()) + " " + shell_word(dev),
		"dd if=" + shell_word(dumped.c_str()) + " of=" + shell_word(image.c_str()) + " bs=1 count=" + len,
	};
	for (auto &cmd : commands) {
		if (execute(cmd + " > /dev/null 2>&1") != 0) {
			VLOG_ERR("Fail to do command [%s]", cmd.c_str());
			return false;
		}
	}
	std::string flash, wanted;
	if (!checksum_of("cksum " + shell_word(image.c_str()), flash) ||
	    !checksum_of(std::string("cksum ") + shell_word(row.file), wanted))
		return false;
	if (flash != wanted) {
		VLOG_ERR("Checksum of [%s] and MTD [%s] are not match.", row.file, row.name);
		return false;
	}
	return true;
}

// The install: the checksum lines, the MTD partitions and the volume's images, then the list.
bool install_ubi(UPDT_PATCH_INFO *rows, int count)
{
	UPDTTempFile list;
	if (!list)
		return false;
	for (int i = 0; i < count; i++) {
		const UPDT_PATCH_INFO &row = rows[i];
		if (!row.update || std::strcmp(row.file, kChecksumList) == 0)
			continue;
		if (!checksum_line_append(row.file, list))
			return false;
		if (is_ubi_image(row.name) && !write_ubi_mtd(row.name, row.file))
			return false;
		if (execute(std::string("/bin/cp -f ") + shell_word(row.file) + " " + kBootMount) != 0) {
			VLOG_ERR("fail to install patch.");
			return false;
		}
	}
	const std::string cmd = std::string("/bin/cp -f ") + shell_word(list.path()) + " " + std::string(kBootMount) + "/" + kChecksumList;
	if (const int rc = execute(cmd); rc != 0) {
		VLOG_ERR("Fail to do command [%s], ret = %d [%m]", cmd.c_str(), rc);
		return false;
	}
	return true;
}

// The verification: the volume's images against its list, and each MTD partition against its image.
bool verify_ubi(const UPDT_PATCH_INFO *rows, int count)
{
	if (VEXOBootChecksumVerify(kBootMount) != 0) {
		log_boot_verify_failure("VEXOUbifsVolumeVerifyPatch", 953);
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

constexpr UPDTBootTargetTable kUbiTable = {
	"UBI volume",
	{10, 30, 40, 60, 70, {80, 100}},
	kSkipNever,
	kSkipGroup,
	1,
	UPDTRestore::Always,
	UPDTRestore::Never,
	false,
	true,
};

class UbiVolumeTarget final : public UPDTMountedBootTarget {
public:
	UbiVolumeTarget() : UPDTMountedBootTarget(kUbiVolume, true, false) {}
	const UPDTBootTargetTable &table() const override { return kUbiTable; }
	int install(UPDT_RUN &run) override
	{
		if (!install_ubi(run.patch, run.patchCount)) {
			VLOG_ERR("failed to install images");
			return updt::kExitSpaceOrInstall;
		}
		return 0;
	}
	UPDTVerify verify(UPDT_RUN &run, int) override
	{
		if (verify_ubi(run.patch, run.patchCount))
			return UPDTVerify::Ok;
		VLOG_ERR("failed to verify images");
		return UPDTVerify::Mismatch;
	}
	void restore(UPDT_RUN &run) override { UPDTUbifsRestore(run); }
};

} // namespace

std::unique_ptr<UPDTBootTarget> ubi_volume_target()
{
	return std::make_unique<UbiVolumeTarget>();
}

int UPDTUbifsRestore(const UPDT_RUN &run)
{
	const UPDT_PATCH_INFO *rows = run.patch;
	const int count = run.patchCount;
	for (const UPDT_PATCH_INFO *p : boot_rows_with_list(rows, count)) {
		const UPDT_PATCH_INFO &row = *p;
		if (!row.update)
			continue;
		// The backup was taken under the name the volume keeps the image by.
		const std::string backup = boot_backup_dir(run) + "/" + row.file;
		if (exists(backup) && is_ubi_image(row.name) && !write_ubi_mtd(row.name, backup.c_str()))
			return -1;
		bool copied = false;
		if (boot_restore_file(run, row.file, copied) != 0) {
			VLOG_ERR("Fail to restore [%s]", row.file);
			return -1;
		}
	}
	return 0;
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
	const std::string cmd = std::string(kFlashErase) + " " + shell_word(szDevice) + " 0 0";
	if (execute(cmd) != 0) {
		VLOG_ERR("Fail to do command [%s]", cmd.c_str());
		return -1;
	}
	return 0;
}

int UPDTMtdWrite(const char *szDevice, const char *szFile)
{
	const std::string cmd = std::string(kNandWrite) + " -p " + shell_word(szDevice) + " " + shell_word(szFile);
	if (execute(cmd) != 0) {
		VLOG_ERR("Failed do command [%s]", cmd.c_str());
		return -1;
	}
	return 0;
}
