// The byte work of the flash patch: images written to and compared with MTD devices in blocks,
// counted in the patch's progress, and the checksums of the image files.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <string>
#include <syslog.h>
#include <unistd.h>

#include "flash_copy.h"
#include "report.h"
#include "shell.h"
#include "vexo/io.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"

namespace {

// Copies (verify false) or compares the first length bytes of szFile with szDevice.
int transfer(UPDT_RUN &run, const char *tag, const char *szFile, const char *szDevice, uint64_t length, size_t block, bool verify)
{
	vexo::UniqueFd in(::open(szFile, O_RDONLY | O_CLOEXEC));
	if (!in) {
		VLOG_AT(tag, "open [%s] error: (%d) %s.", szFile, errno, std::strerror(errno));
		return -1;
	}
	// The device is opened anew for each pass, so writing and comparing both start at its offset
	// 0.
	vexo::UniqueFd dev(::open(szDevice, (verify ? O_RDONLY : O_WRONLY) | O_CLOEXEC));
	if (!dev) {
		VLOG_AT(tag, "open [%s] error: (%d) %s.", szDevice, errno, std::strerror(errno));
		return -1;
	}
	// A compare needs two blocks side by side: the file's bytes in the first half, the device's in
	// the second.
	const size_t bufSize = verify ? 2 * block : block;
	std::unique_ptr<unsigned char[]> buf(new (std::nothrow) unsigned char[bufSize]);
	if (!buf) {
		VLOG_AT(tag, "malloc [%zd] fail: (%d) %s.", static_cast<ssize_t>(bufSize), errno, std::strerror(errno));
		return -1;
	}
	uint64_t done = 0;
	while (done < length) {
		// The last block is cut to what remains: 40000 bytes in blocks of 16384 go as 16384, 16384
		// and 7232.
		const size_t want = static_cast<size_t>(std::min<uint64_t>(block, length - done));
		const ssize_t n = vexo::read_full(in.get(), buf.get(), want);
		if (n < 0) {
			VLOG_AT(tag, "read file [%s] error: (%d) %s.", szFile, errno, std::strerror(errno));
			return -1;
		}
		// The file ended before length; the check after the loop turns this into a failure.
		if (n == 0)
			break;
		const size_t got = static_cast<size_t>(n);
		if (verify) {
			// A device that merely ends early sets no errno, so an older error must not show up in
			// the log line.
			errno = 0;
			if (vexo::read_full(dev.get(), buf.get() + block, got) != n) {
				VLOG_AT(tag, "read file [%s] error: (%d) %s.", szDevice, errno, std::strerror(errno));
				return -1;
			}
			if (std::memcmp(buf.get(), buf.get() + block, got) != 0) {
				VLOG_AT(tag, "compare file [%s] vs [%s] error at offset 0x%lld", szFile, szDevice,
					static_cast<long long>(done));
				return -1;
			}
		} else if (!vexo::write_all(dev.get(), buf.get(), got)) {
			VLOG_AT(tag, "write file [%s] error: (%d) %s.", szDevice, errno, std::strerror(errno));
			return -1;
		}
		done += got;
		// Both passes count here, which is why UPDTDoPatch sets the total to twice each source's
		// length. A retry in write_partition first resets the count to the rows before.
		run.flashBytesDone += got;
		flash_progress(run);
	}
	if (done != length) {
		VLOG_AT(tag, "read file [%s] only %lld bytes, %lld bytes needed: (%d) %s.", szFile,
			static_cast<long long>(done), static_cast<long long>(length), errno, std::strerror(errno));
		return -1;
	}
	return 0;
}

} // namespace

// Multiplies before dividing, since the plain integer quotient would stay 0 until the end. With
// one image of 1000000 bytes the total is 2000000: once it is written, 40 * 1000000 / 2000000
// gives 20, so 80 is reported, and the compare brings it to 100.
void flash_progress(UPDT_RUN &run)
{
	// Nothing to write (only empty images) counts as done.
	const uint64_t part = run.flashBytesTotal ? 40 * run.flashBytesDone / run.flashBytesTotal : 40;
	UPDTProgressSet(run, 'P', static_cast<int>(60 + std::min<uint64_t>(part, 40)));
}

// Takes the first two numbers cksum prints. The outputs count only when 0 is returned: they may
// already be filled when a failing exit status discards the result.
int UPDTCksumGet(const char *szPath, unsigned long *pCksum, unsigned long long *pSize)
{
	const std::string cmd = std::string("/usr/bin/cksum") + " " + shell_word(szPath, UPDTQuote::Always);
	std::FILE *p = ::popen(cmd.c_str(), "re");
	int words = 0;
	if (p) {
		words = std::fscanf(p, "%lu %llu", pCksum, pSize);
		if (::pclose(p) != 0)
			words = 0;
	}
	if (words != 2) {
		VLOG_TEXT(LOG_ERR, "Fail to get checksum of %s\n", szPath);
		return -1;
	}
	return 0;
}

// The device must be unlocked and erased beforehand, as write_partition does. On failure, blocks
// already written stay there.
int UPDTCopyFile(UPDT_RUN &run, const char *szFile, const char *szDevice, uint64_t length, size_t blockSize)
{
	return transfer(run, __func__, szFile, szDevice, length, blockSize, false);
}

// Bytes of the device beyond length are not looked at, so an image smaller than its partition can
// still pass.
int UPDTVerifyFile(UPDT_RUN &run, const char *szFile, const char *szDevice, uint64_t length, size_t blockSize)
{
	return transfer(run, __func__, szFile, szDevice, length, blockSize, true);
}
