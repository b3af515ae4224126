// The RedBoot/FIS flash patch: reads the FIS directory, works out which partitions the upgrade
// replaces and where they must lie, backs every partition up into the work directory's
// "b@ckup", erases, writes and verifies the changed partitions with retries, updates the FIS
// directory, and writes the backups back when the patch or a later stage fails.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mtd/mtd-user.h>
#include <new>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "flash_copy.h"
#include "flash_patch.h"
#include "report.h"
#include "shell.h"
#include "vexo/io.hpp"
#include "vexosdk/mtd.h"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"

namespace {

constexpr char kBackupDir[] = "b@ckup";
// The backup while it is built: it takes kBackupDir's place only when whole, so a backup that is
// there always holds every partition.
constexpr char kBackupBuilt[] = "b@ckup.new";
// In the backup: the FIS list read before the patch, and the mark of a patch that has not
// settled (the end of the run takes it away just before the backup, after a completed run or a
// roll-back). A run that finds the mark restores the flash from the backup before anything else.
constexpr char kSavedList[] = "fis_list";
constexpr char kUnsettled[] = "patching";
constexpr char kFisDirectory[] = "FIS Directory";
constexpr char kRedBootImage[] = "RedBoot.msys";
constexpr int kTries = 3;
constexpr size_t kCopyBlock = 16384;
constexpr size_t kVerifyBlock = 8192;


// ---- FIS entries ----

int find_entry(const char *szName, const VEXO_FIS_DIR_ENTRY *fisList, int count)
{
	for (int i = 0; i < count; i++)
		if (strcasecmp(UPDTFisEntryName(fisList[i]).c_str(), szName) == 0)
			return i;
	return -1;
}

// Partitions that keep their place and size: they are never moved, resized or used as donors.
bool is_fixed(const char *szName)
{
	return strcasecmp(szName, "vendor") == 0 || strcasecmp(szName, "RedBoot Config") == 0 ||
	       strcasecmp(szName, kFisDirectory) == 0;
}

uint64_t blocks_for(const UPDT_RUN &run, uint64_t bytes)
{
	return (bytes + run.eraseBlockSize - 1) / run.eraseBlockSize;
}

std::string work_path(const UPDT_RUN &run, const char *dir, const std::string &name = "")
{
	return std::string(run.workDir) + "/" + dir + (name.empty() ? "" : "/" + name);
}

std::string backup_path(const UPDT_RUN &run, const std::string &entryName, const char *dir = kBackupDir)
{
	return work_path(run, dir, "mtd_" + entryName);
}

// Writes a small file of the backup and flushes it to storage.
bool save_file(const std::string &path, const void *data, size_t n)
{
	vexo::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
	return fd && vexo::write_all(fd.get(), data, n) && ::fsync(fd.get()) == 0;
}

// The FIS directory as the device holds it now; false when it cannot be read.
bool read_directory(const char *dev, std::vector<VEXO_FIS_DIR_ENTRY> &out)
{
	int freeOffset = 0;
	const int entries = VEXOMTDGetPartitionInfo(dev, nullptr, 0, &freeOffset);
	if (entries < 0)
		return false;
	out.resize(static_cast<size_t>(std::max(entries, 1)));
	const int count = VEXOMTDGetPartitionInfo(dev, out.data(), static_cast<int>(out.size() * sizeof out[0]), &freeOffset);
	if (count < 0)
		return false;
	out.resize(static_cast<size_t>(count));
	return true;
}

VEXO_MTD_FIS_ENTRY fis_request(const char *szName, uint32_t start, uint32_t size, uint32_t datalen)
{
	VEXO_MTD_FIS_ENTRY req{};
	std::strncpy(req.szName, szName, sizeof req.szName - 1);
	req.start = start;
	req.size = size;
	req.datalen = datalen;
	return req;
}

// Whether the boot loader image, padded with 0xFF to the partition's size, is what the flash
// holds already. A flash whose checksum cannot be read is left alone as well.
bool boot_loader_unchanged(const std::string &image, uint32_t partSize)
{
	char flash[16];
	std::snprintf(flash, sizeof flash, "%s%d", "/dev/mtd", 0);
	unsigned long flashSum = 0, padSum = 0;
	unsigned long long flashBytes = 0, padBytes = 0;
	if (UPDTCksumGet(flash, &flashSum, &flashBytes) != 0)
		return true;
	// A private file: a fixed name in the shared /tmp could be prepared by anyone.
	char tmp[] = "/tmp/imgbuff.XXXXXX";
	vexo::UniqueFd fd(::mkostemp(tmp, O_CLOEXEC));
	const std::string copy =
		"/bin/cp " + UPDTShellQuote(image, UPDTQuote::Always) + " " + UPDTShellQuote(tmp, UPDTQuote::Always);
	const int rc = fd ? UPDTExecute(copy.c_str()) : -1;
	bool same = false;
	if (rc != 0) {
		VLOG_ERR("fail to copy Image (%s) to a temp file. WEXITSTATUS()=%d", image.c_str(), rc);
	} else {
		// cp wrote into the file in place: pad it through the same descriptor.
		struct stat st;
		bool padded = ::fstat(fd.get(), &st) == 0;
		if (padded && static_cast<uint64_t>(st.st_size) < partSize) {
			const std::string ones(partSize - static_cast<uint64_t>(st.st_size), '\xff');
			padded = ::lseek(fd.get(), 0, SEEK_END) >= 0 && vexo::write_all(fd.get(), ones.data(), ones.size());
		}
		same = padded && UPDTCksumGet(tmp, &padSum, &padBytes) == 0 && padSum == flashSum;
	}
	if (fd)
		::unlink(tmp);
	return same;
}

// What a row to update is written from: its new image, or, for a row that only the layout
// moves or resizes, its own backup (the partition's old content, as much as the new size holds).
struct Source {
	std::string path;
	uint64_t length = 0;
};

// Finds every row's source before anything is erased: a partition is never erased with nothing
// to write back. False when a source is missing or short.
bool choose_sources(const UPDT_RUN &run, const UPDT_PATCH_INFO *rows, int count, const bool *newImage, const VEXO_FIS_DIR_ENTRY *fisList,
		    int fisCount, Source *out)
{
	for (int i = 0; i < count; i++) {
		const UPDT_PATCH_INFO &r = rows[i];
		if (!r.update)
			continue;
		Source &s = out[i];
		if (newImage[i]) {
			s.path = std::string(run.workDir) + "/" + r.file;
			s.length = r.datalen;
		} else {
			const int idx = find_entry(r.name, fisList, fisCount);
			s.path = backup_path(run, idx >= 0 ? UPDTFisEntryName(fisList[idx]) : r.name);
		}
		struct stat st;
		const bool found = ::stat(s.path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
		if (found && !newImage[i])
			s.length = std::min<uint64_t>(static_cast<uint64_t>(st.st_size), r.size);
		if (!found || static_cast<uint64_t>(st.st_size) < s.length) {
			VLOG_FN_AS(LOG_ERR, "UPDTDoPatch", "no image to write to [%s]: [%s] %s", r.name, s.path.c_str(),
				   found ? "is too short" : "is missing");
			return false;
		}
	}
	return true;
}

// Unlocks, erases, writes and verifies one partition from its source, up to kTries times; the
// bytes of the rows before it (before) count as done in the progress. Logs as the patch does.
bool write_partition(UPDT_RUN &run, const char *dev, const Source &s, uint64_t before)
{
	static const char kTag[] = "UPDTDoPatch";
	for (ssize_t t = 0; t < kTries; t++) {
		run.flashBytesDone = before;
		UPDTFlashProgress(run);
		if (VEXOMTDUnlock(dev) != 0) {
			VLOG_NAMED_AS(kTag, "unlock [%s] fail", dev);
			continue;
		}
		VLOG_AT(kTag, "Try to Erase MTD Partition(%s), [%zd/%d]...", dev, t, kTries);
		if (VEXOMTDErasePartition(dev) != 0) {
			VLOG_NAMED_AS(kTag, "VEXOMTDErasePartition() fail");
			continue;
		}
		VLOG_AT(kTag, "Try to Write MTD Partition(%s), [%zd/%d]...", dev, t, kTries);
		if (UPDTCopyFile(run, s.path.c_str(), dev, s.length, kCopyBlock) != 0)
			continue;
		VLOG_AT(kTag, "Try to Verify MTD Partition(%s), [%zd/%d]...", dev, t, kTries);
		if (UPDTVerifyFile(run, s.path.c_str(), dev, s.length, kVerifyBlock) == 0)
			return true;
	}
	return false;
}

// Puts the partition on dev back as the FIS entry e describes it, from its backup: its place and
// size, its content and its directory entry. Logs in the name of func; false at the first
// failure.
bool restore_partition(UPDT_RUN &run, const char *func, const char *dev, const VEXO_FIS_DIR_ENTRY &e)
{
	const std::string name = UPDTFisEntryName(e);
	if (VEXOMTDModifyPartitionSize(dev, e.flashBase, e.size) != 0) {
		VLOG_NAMED_AS(func, "VEXOMTDModifyPartitionSize() fail");
		return false;
	}
	if (VEXOMTDUnlock(dev) != 0) {
		VLOG_NAMED_AS(func, "unlock [%s] fail", dev);
		return false;
	}
	VLOG_AT(func, "VEXOMTDErasePartition(%s)...", dev);
	if (VEXOMTDErasePartition(dev) != 0) {
		VLOG_NAMED_AS(func, "VEXOMTDErasePartition() fail");
		return false;
	}
	const std::string cmd = "/bin/dd if=" + UPDTShellQuote(backup_path(run, name), UPDTQuote::Always) +
				" of=" + UPDTShellQuote(dev, UPDTQuote::Always) + " bs=131072";
	VLOG_FN_AS(LOG_ERR, func, "command=[%s]", cmd.c_str());
	if (UPDTExecute(cmd.c_str()) != 0)
		return false;
	const VEXO_MTD_FIS_ENTRY req = fis_request(name.c_str(), e.flashBase, e.size, e.dataLength);
	if (VEXOMTDModifyFISEntry(run.fisDevice, &req) != 0) {
		VLOG_NAMED_AS(func, "VEXOMTDModifyFISEntry() fail");
		return false;
	}
	return true;
}

// Whether the partition on dev is as the backup has it: entry now (null: not in the directory)
// equals the saved one, and the device holds the backup's bytes.
bool as_backed_up(const UPDT_RUN &run, const char *dev, const VEXO_FIS_DIR_ENTRY &saved, const VEXO_FIS_DIR_ENTRY *now)
{
	if (!now || now->flashBase != saved.flashBase || now->size != saved.size || now->dataLength != saved.dataLength)
		return false;
	std::string flash, backup;
	return vexo::read_file(dev, flash) && vexo::read_file(backup_path(run, UPDTFisEntryName(saved)).c_str(), backup) &&
	       flash == backup;
}

// The flash runs from the boot loader's partition to the end of the FIS directory's: its size,
// or 0 (logged) when the directory does not describe such a flash.
uint64_t flash_size(const VEXO_FIS_DIR_ENTRY *fisList, int count)
{
	static const char kTag[] = "UPDTInitPatchInfo";
	const int iBoot = find_entry("RedBoot", fisList, count), iFis = find_entry(kFisDirectory, fisList, count);
	const unsigned long addrBoot = iBoot >= 0 ? fisList[iBoot].flashBase : 0;
	const unsigned long addrFis = iFis >= 0 ? fisList[iFis].flashBase : 0;
	const unsigned long sizeFis = iFis >= 0 ? fisList[iFis].size : 0;
	if (sizeFis == 0 || addrBoot >= addrFis) {
		VLOG_FN_AS(LOG_ERR, kTag, "ulAddrMtd7 = %lx, ulAddrMtd0 = %lx, ulSizeMtd7 = %lx", addrFis, addrBoot, sizeFis);
		VLOG_FN_AS(LOG_ERR, kTag, "flashsize == 0");
		return 0;
	}
	return uint64_t(addrFis) + sizeFis - addrBoot;
}

} // namespace

std::string UPDTFisEntryName(const VEXO_FIS_DIR_ENTRY &e)
{
	return std::string(e.name, strnlen(e.name, sizeof e.name));
}

const char *SzUPDTGetDeviceByName(const UPDT_RUN &run, const char *szName)
{
	for (const UPDT_MTD_DEVICE *d = run.mtdDevices; szName && d && d->name; d++)
		if (strcasecmp(d->name, szName) == 0)
			return d->device;
	VLOG_FN_ERR("unknown partition name [%s]", szName ? szName : "");
	return nullptr;
}

int GetIdxByName(const char *szName, const VEXO_FIS_DIR_ENTRY *fisList, int count)
{
	const int idx = szName && fisList ? find_entry(szName, fisList, count) : -1;
	if (idx < 0)
		VLOG_FN_ERR("unknown partition name [%s]", szName ? szName : "");
	return idx;
}

int UPDTInitPatchInfo(UPDT_RUN &run, const VEXO_FIS_DIR_ENTRY *fisList, int count)
{
	if (!fisList || count <= 0) {
		VLOG_FN_ERR("parameter error ");
		return -1;
	}
	const char *fisDev = SzUPDTGetDeviceByName(run, kFisDirectory);
	mtd_info_user info{};
	if (!fisDev || VEXOMTDGetDeviceInfo(fisDev, &info, sizeof info) != 0) {
		VLOG_FN_ERR("fail to get device info");
		return -1;
	}
	run.eraseBlockSize = info.erasesize;
	if (run.eraseBlockSize == 0) {
		VLOG_FN_ERR("gEraseBlockSize == 0");
		return -1;
	}

	const uint64_t flashSize = flash_size(fisList, count);
	if (flashSize == 0)
		return -1;
	VLOG_TEXT(LOG_ERR, "flashsize = 0x%08X, eraseblock = 0x%08X", static_cast<unsigned>(flashSize), run.eraseBlockSize);

	uint64_t total = 0; // erase blocks of the new images
	for (int i = 0; i < run.patchCount; i++) {
		UPDT_PATCH_INFO &r = run.patch[i];
		const int e = GetIdxByName(r.name, fisList, count);
		if (e < 0) {
			VLOG_FN_ERR("get idx of partition %d [%s] fail", i, r.name);
			return -1;
		}
		const std::string image = std::string(run.workDir) + "/" + r.file;
		struct stat st;
		bool update = ::stat(image.c_str(), &st) == 0;
		if (!update)
			VLOG_FN_ERR("file [%s] not included in the patch package ", r.file);
		else if (std::strcmp(r.file, kRedBootImage) == 0 && boot_loader_unchanged(image, fisList[e].size)) {
			VLOG_TEXT(LOG_ERR, "Skipping %s due to the checksum matches", r.file);
			update = false;
		}
		const uint64_t datalen = update ? static_cast<uint64_t>(st.st_size) : fisList[e].dataLength;
		const uint64_t nblock = blocks_for(run, datalen);
		r.datalen = static_cast<uint32_t>(datalen);
		r.size = fisList[e].size;
		r.start = fisList[e].flashBase;
		r.balance = static_cast<int32_t>(int64_t(r.size / run.eraseBlockSize) - int64_t(nblock));
		r.blocks = 0;
		r.update = update;
		if (update)
			total += nblock;
		VLOG_TEXT(LOG_ERR,
		          "PATCHINFO: part[%s] file[%s] start = [0x%08X] size[0x%d] datalen=[0x%08lX] nblock[%d] balance[%d] fneedupdate[%d]",
		          r.name, r.file, r.start, static_cast<int>(r.size), static_cast<unsigned long>(r.datalen), static_cast<int>(nblock),
		          r.balance, r.update);
	}
	if (total > flashSize / run.eraseBlockSize) {
		VLOG_FN_ERR("the binary size exceeds flash size limit(total = %d)", static_cast<int>(total));
		return -1;
	}
	return 0;
}

int ErrUPDTAdjustPartitionSize(const UPDT_RUN &run, UPDT_PATCH_INFO *rows, int count)
{
	for (int i = 0; i < count; i++) {
		while (rows[i].balance < 0) {
			// The donor: the row with the most spare blocks, row 0 unless a later one has more.
			int best = 0;
			for (int j = 1; j < count; j++)
				if (j != i && !is_fixed(rows[j].name) && strcasecmp(rows[j].name, kRedBootImage) != 0 &&
				    rows[j].balance > rows[best].balance)
					best = j;
			// A fixed partition cannot grow: its image does not fit, whatever the donors hold.
			if (is_fixed(rows[i].name) || rows[best].balance <= 0) {
				VLOG_FN_ERR("negative balance");
				return -1;
			}
			rows[best].blocks--;
			rows[best].balance--;
			rows[i].blocks++;
			rows[i].balance++;
		}
	}
	// Lay the partitions out again in flash order: a partition moves by the blocks that the
	// partitions before it gained or gave.
	int64_t shift = 0;
	for (int i = 0; i < count; i++) {
		UPDT_PATCH_INFO &r = rows[i];
		if (is_fixed(r.name) || (r.blocks == 0 && shift == 0))
			continue;
		r.update = 1;
		r.start = static_cast<uint32_t>(int64_t(r.start) + shift * run.eraseBlockSize);
		shift += r.blocks;
		r.size = static_cast<uint32_t>(int64_t(r.size) + int64_t(r.blocks) * run.eraseBlockSize);
	}
	return 0;
}

int UPDTBackupOldPartition(UPDT_RUN &run, const VEXO_FIS_DIR_ENTRY *fisList, int count)
{
	if (!fisList || count <= 0) {
		VLOG_FN_ERR("parameter error ");
		return -1;
	}
	// Built beside the last backup, which stays until this one is whole.
	const std::string built = work_path(run, kBackupBuilt), done = work_path(run, kBackupDir);
	const std::string dir = UPDTShellQuote(built, UPDTQuote::Always);
	const std::string fresh = "/bin/rm -rf " + dir + "; /bin/mkdir -p " + dir;
	VLOG_TEXT(LOG_ERR, "szCmd=[%s]", fresh.c_str());
	UPDTExecute(fresh.c_str());
	for (int i = 0; i < count; i++) {
		const std::string name = UPDTFisEntryName(fisList[i]);
		const char *dev = SzUPDTGetDeviceByName(run, name.c_str());
		if (!dev) {
			VLOG_FN_ERR("fail to get device path");
			return -1;
		}
		const std::string cmd = "/bin/dd if=" + UPDTShellQuote(dev, UPDTQuote::Always) + " of=" +
					UPDTShellQuote(backup_path(run, name, kBackupBuilt), UPDTQuote::Always) + " bs=16384";
		VLOG_FN_ERR("command=[%s]", cmd.c_str());
		if (UPDTExecute(cmd.c_str()) != 0)
			return -1;
		UPDTProgressSet(run, 'P', 30 + 5 * i);
	}
	// Whole: the list it was taken from and the mark join it, and it takes the last one's place.
	// That one is a backup of a patch that settled (an unsettled one was restored first).
	const size_t bytes = static_cast<size_t>(count) * sizeof fisList[0];
	if (!save_file(built + "/" + kSavedList, fisList, bytes) || !save_file(built + "/" + kUnsettled, "", 0)) {
		VLOG_FN_ERR("fail to save the partition list in %s, errno = %d, %s", built.c_str(), errno, std::strerror(errno));
		return -1;
	}
	::sync();
	if (::access((done + "/" + kUnsettled).c_str(), F_OK) == 0) {
		VLOG_FN_ERR("%s is the backup of an unfinished patch, not replaced", done.c_str());
		return -1;
	}
	std::error_code ec;
	std::filesystem::remove_all(done, ec);
	if (ec || ::rename(built.c_str(), done.c_str()) != 0) {
		VLOG_FN_ERR("fail to put the backup in place of %s", done.c_str());
		return -1;
	}
	::sync();
	return 0;
}

int UPDTDoPatch(UPDT_RUN &run, const VEXO_FIS_DIR_ENTRY *fisList, int count)
{
	if (!fisList || count <= 0) {
		VLOG_FN_ERR("parameter error ");
		return -1;
	}
	UPDT_PATCH_INFO *rows = run.patch;
	const int n = run.patchCount;
	std::array<bool, kPatchRows> newImage{};
	bool resize = false;
	for (int i = 0; i < n; i++) {
		newImage[static_cast<size_t>(i)] = rows[i].update;
		resize |= rows[i].balance < 0;
	}
	if (resize) {
		VLOG_FN_ERR("NEED RESIZE THE PARTITION");
		if (ErrUPDTAdjustPartitionSize(run, rows, n) != 0) {
			VLOG_FN_ERR("fail to resize");
			return -1;
		}
	}
	std::array<Source, kPatchRows> src;
	if (!choose_sources(run, rows, n, newImage.data(), fisList, count, src.data()))
		return -1;

	run.flashBytesTotal = 0;
	for (int i = 0; i < n; i++)
		if (rows[i].update)
			run.flashBytesTotal += 2 * src[static_cast<size_t>(i)].length;
	uint64_t before = 0; // bytes of the updated rows before this one, written and read back
	for (int i = 0; i < n; i++) {
		const UPDT_PATCH_INFO &r = rows[i];
		const Source &s = src[static_cast<size_t>(i)];
		if (!r.update) {
			VLOG_NAMED("skip updating [%s]", r.name);
			continue;
		}
		const char *dev = SzUPDTGetDeviceByName(run, r.name);
		if (!dev) {
			VLOG_FN_ERR("fail to get device path");
			return -1;
		}
		if (VEXOMTDModifyPartitionSize(dev, r.start, r.size) != 0) {
			VLOG_NAMED("VEXOMTDModifyPartitionSize() fail");
			return -1;
		}
		if (!write_partition(run, dev, s, before)) {
			VLOG_AT(__func__, "Try to Update [%s] %zd counts failed ...", r.name, static_cast<ssize_t>(kTries));
			return -1;
		}
		const VEXO_MTD_FIS_ENTRY req = fis_request(r.name, r.start, r.size, r.datalen);
		if (VEXOMTDModifyFISEntry(run.fisDevice, &req) != 0) {
			VLOG_NAMED("VEXOMTDModifyFISEntry() fail");
			return -1;
		}
		VLOG_NAMED("Finish updating [%s]", r.name);
		before += 2 * s.length;
	}
	return 0;
}

int UPDTRollBack(UPDT_RUN &run, const VEXO_FIS_DIR_ENTRY *fisList, int count)
{
	if (!fisList || count <= 0) {
		VLOG_FN_ERR("parameter error ");
		return -1;
	}
	// The list was read before the patch: every touched partition goes back to its old place,
	// size, content and directory entry.
	for (int i = 0; i < run.patchCount; i++) {
		const UPDT_PATCH_INFO &r = run.patch[i];
		if (!r.update) {
			VLOG_NAMED("skip recoverying [%s]", r.name);
			continue;
		}
		const int e = GetIdxByName(r.name, fisList, count);
		if (e < 0) {
			VLOG_FN_ERR("get idx of partition %d [%s] fail", i, r.name);
			return -1;
		}
		const char *dev = SzUPDTGetDeviceByName(run, r.name);
		if (!dev) {
			VLOG_FN_ERR("fail to get device path");
			return -1;
		}
		if (!restore_partition(run, __func__, dev, fisList[e]))
			return -1;
	}
	return 0;
}

int UPDTResumeFlashPatch(UPDT_RUN &run)
{
	const std::string backup = work_path(run, kBackupDir), mark = backup + "/" + kUnsettled;
	if (::access(mark.c_str(), F_OK) != 0)
		return 0;
	VLOG_FN_ERR("the flash patch of an earlier run did not finish: the flash is restored from %s", backup.c_str());
	std::string saved;
	if (!vexo::read_file((backup + "/" + kSavedList).c_str(), saved) || saved.empty() ||
	    saved.size() % sizeof(VEXO_FIS_DIR_ENTRY) != 0) {
		VLOG_FN_ERR("fail to read the partition list of %s", backup.c_str());
		return -1;
	}
	std::vector<VEXO_FIS_DIR_ENTRY> before(saved.size() / sizeof(VEXO_FIS_DIR_ENTRY)), now;
	std::memcpy(before.data(), saved.data(), saved.size());
	const int count = static_cast<int>(before.size());
	if (!read_directory(run.fisDevice, now))
		now.clear(); // every partition is then written back
	// What the patch may have touched goes back, partition by partition; what is as it was is
	// left alone. The directory comes first: the other partitions' entries are rewritten in it.
	// The mark stays until all of it is back, so a cut here starts this again.
	std::vector<int> order;
	for (int i = 0; i < run.patchCount; i++)
		order.insert(strcasecmp(run.patch[i].name, kFisDirectory) == 0 ? order.begin() : order.end(), i);
	for (const int i : order) {
		const char *name = run.patch[i].name;
		const int e = GetIdxByName(name, before.data(), count);
		const char *dev = SzUPDTGetDeviceByName(run, name);
		if (e < 0 || !dev) {
			VLOG_FN_ERR("get idx of partition %d [%s] fail", i, name);
			return -1;
		}
		const int n = find_entry(name, now.data(), static_cast<int>(now.size()));
		if (as_backed_up(run, dev, before[static_cast<size_t>(e)], n >= 0 ? &now[static_cast<size_t>(n)] : nullptr))
			continue;
		VLOG_FN_ERR("restoring [%s]", name);
		if (!restore_partition(run, __func__, dev, before[static_cast<size_t>(e)]))
			return -1;
	}
	::sync();
	UPDTFlashPatchSettled(run);
	std::error_code ec;
	std::filesystem::remove_all(backup, ec);
	return 0;
}

bool UPDTFlashPatchSettled(const UPDT_RUN &run)
{
	const bool marked = ::unlink(work_path(run, kBackupDir, kUnsettled).c_str()) == 0;
	::sync();
	return marked;
}
