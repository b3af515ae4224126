// The RedBoot/FIS flash patch: reads the FIS directory, works out which partitions the upgrade
// replaces and where they must lie, then erases, writes and verifies the changed partitions with
// retries and updates the FIS directory. The backup of every partition before the patch, and
// the writing back from it, are flash_backup.cpp's.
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
#include "flash_fis.h"
#include "flash_patch.h"
#include "report.h"
#include "shell.h"
#include "vexo/io.hpp"
#include "vexosdk/mtd.h"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"

using namespace updt::flash;

namespace {

constexpr char kRedBootImage[] = "RedBoot.msys";
constexpr int kTries = 3;
constexpr size_t kCopyBlock = 16384;
constexpr size_t kVerifyBlock = 8192;

} // namespace

int updt::flash::find_entry(const char *szName, const VEXO_FIS_DIR_ENTRY *fisList, int count)
{
	for (int i = 0; i < count; i++)
		if (strcasecmp(fis_entry_name(fisList[i]).c_str(), szName) == 0)
			return i;
	return -1;
}

std::string updt::flash::work_path(const UPDT_RUN &run, const char *dir, const std::string &name)
{
	return std::string(run.workDir) + "/" + dir + (name.empty() ? "" : "/" + name);
}

std::string updt::flash::backup_path(const UPDT_RUN &run, const std::string &entryName, const char *dir)
{
	return work_path(run, dir, "mtd_" + entryName);
}

VEXO_MTD_FIS_ENTRY updt::flash::fis_request(const char *szName, uint32_t start, uint32_t size, uint32_t datalen)
{
	VEXO_MTD_FIS_ENTRY req{};
	std::strncpy(req.szName, szName, sizeof req.szName - 1);
	req.start = start;
	req.size = size;
	req.datalen = datalen;
	return req;
}

namespace {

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
		"/bin/cp " + shell_word(image, UPDTQuote::Always) + " " + shell_word(tmp, UPDTQuote::Always);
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
			s.path = backup_path(run, idx >= 0 ? fis_entry_name(fisList[idx]) : r.name);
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
		flash_progress(run);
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

std::string fis_entry_name(const VEXO_FIS_DIR_ENTRY &e)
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

namespace {

// Fills one patch row from its FIS entry and its image in the work folder: whether it is
// updated (an image is there that the flash does not hold already), its place, size and data
// length, and its balance of erase blocks. The erase blocks its new image takes, 0 when the row
// is not updated.
uint64_t init_row(const UPDT_RUN &run, const VEXO_FIS_DIR_ENTRY &entry, UPDT_PATCH_INFO &r)
{
	static const char kTag[] = "UPDTInitPatchInfo";
	const std::string image = std::string(run.workDir) + "/" + r.file;
	struct stat st;
	bool update = ::stat(image.c_str(), &st) == 0;
	if (!update)
		VLOG_FN_AS(LOG_ERR, kTag, "file [%s] not included in the patch package ", r.file);
	else if (std::strcmp(r.file, kRedBootImage) == 0 && boot_loader_unchanged(image, entry.size)) {
		VLOG_TEXT(LOG_ERR, "Skipping %s due to the checksum matches", r.file);
		update = false;
	}
	const uint64_t datalen = update ? static_cast<uint64_t>(st.st_size) : entry.dataLength;
	const uint64_t nblock = blocks_for(run, datalen);
	r.datalen = static_cast<uint32_t>(datalen);
	r.size = entry.size;
	r.start = entry.flashBase;
	r.balance = static_cast<int32_t>(int64_t(r.size / run.eraseBlockSize) - int64_t(nblock));
	r.blocks = 0;
	r.update = update;
	VLOG_TEXT(LOG_ERR,
	          "PATCHINFO: part[%s] file[%s] start = [0x%08X] size[0x%d] datalen=[0x%08lX] nblock[%d] balance[%d] fneedupdate[%d]",
	          r.name, r.file, r.start, static_cast<int>(r.size), static_cast<unsigned long>(r.datalen), static_cast<int>(nblock),
	          r.balance, r.update);
	return update ? nblock : 0;
}

} // namespace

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
		const int e = GetIdxByName(run.patch[i].name, fisList, count);
		if (e < 0) {
			VLOG_FN_ERR("get idx of partition %d [%s] fail", i, run.patch[i].name);
			return -1;
		}
		total += init_row(run, fisList[e], run.patch[i]);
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
