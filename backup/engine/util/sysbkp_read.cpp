// The item readers of the legacy raw backup file. Every size and count is bounded by the bytes
// left in the record file, so a damaged record fails its reader instead of making it allocate
// or read past the record.
#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "util/sysbkp.hpp"
#include "util/util.hpp"
#include "vexo/guard.hpp"
#include "vexobackup/confbkp_legacy.h"

namespace {

// An item opens with its kind, one of these two, followed by a word giving its payload's length in
// bytes.
constexpr long kTypeString = 1;
constexpr long kTypeLong = 2;

} // namespace

ssize_t vexo::confbkp::sysbkp::read_full(int fd, void *buf, size_t n)
{
	size_t done = 0;
	// One read may deliver less than asked, so the loop continues from done until n bytes are in.
	while (done < n) {
		const ssize_t r = ::read(fd, static_cast<char *>(buf) + done, n - done);
		if (r < 0 && errno == EINTR)
			continue;
		if (r < 0)
			return -1;
		// The file's end is no error here: the short count, 0 if nothing was left, lets the caller
		// tell it from a failed read.
		if (r == 0)
			break;
		done += static_cast<size_t>(r);
	}
	return static_cast<ssize_t>(done);
}

long long vexo::confbkp::sysbkp::bytes_left(int fd)
{
	struct stat st {};
	const off_t at = ::lseek(fd, 0, SEEK_CUR);
	if (at < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
		return -1;
	// An offset past the end gives 0, since a negative result would read as "unknown" to the
	// callers.
	return st.st_size > at ? static_cast<long long>(st.st_size - at) : 0;
}

bool vexo::confbkp::sysbkp::count_fits(int fd, long count, long long minBytes)
{
	if (count < 0)
		return false;
	const long long left = vexo::confbkp::sysbkp::bytes_left(fd);
	// Dividing avoids the overflow that count * minBytes could hit. With 100 bytes left and
	// 12-byte entries, 100 / 12 is 8, so a count of 8 passes and 9 fails. When the rest is
	// unknown, any non-negative count passes. minBytes must not be 0.
	return left < 0 || count <= left / minBytes;
}

extern "C" ssize_t VEXOSysbkpRawIntRead(int fd, int *rgWords, size_t cbSize)
{
	if (fd < 0 || !rgWords || cbSize == 0) {
		confbkp_message(1, "%s:%d(%s) parameter error", VEXO_SRC_FILE, __LINE__, __func__);
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	// Taken outside the lambda, where __func__ would name the lambda's own operator instead.
	const char *const func = __func__;
	return vexo::guard<ssize_t>(-1, [&]() -> ssize_t {
		std::unique_ptr<unsigned char[]> buf(new (std::nothrow) unsigned char[cbSize]);
		if (!buf) {
			confbkp_message(1, "%s:%d(%s) malloc:[%d(%m)]", VEXO_SRC_FILE, __LINE__, func, errno);
			VERR(VLIBC_ERR_NO_MEMORY);
			return -1;
		}
		const ssize_t got = vexo::confbkp::sysbkp::read_full(fd, buf.get(), cbSize);
		// Returns 0 without a log only when the file ends before the first byte; a partial read is
		// an error below.
		if (got == 0)
			return 0;
		if (got != static_cast<ssize_t>(cbSize)) {
			confbkp_message(1, "%s:%d(%s) read(%zd/%zd):[%d(%m)]", VEXO_SRC_FILE, __LINE__, func, got,
					static_cast<ssize_t>(cbSize), errno);
			VERR(VLIBC_ERR_READ);
			return -1;
		}
		if (cbSize % 4 != 0) {
			confbkp_message(1, "%s:%d(%s) bytes error:[%zd]", VEXO_SRC_FILE, __LINE__, func,
					static_cast<ssize_t>(cbSize));
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		// Words are stored big-endian: bytes 00 00 00 02 become 2. rgWords must have room for
		// cbSize / 4 ints.
		for (size_t i = 0; i < cbSize / 4; i++) {
			uint32_t w;
			std::memcpy(&w, buf.get() + 4 * i, 4);
			// Words are signed 32-bit: -1 stays -1 however wide a long is.
			rgWords[i] = static_cast<int32_t>(ntohl(w));
		}
		return static_cast<ssize_t>(cbSize);
	});
}

extern "C" int VEXOSysbkpIReadLong(int fd, long *pValue)
{
	VCHECK_ARG(pValue != nullptr, -1);
	// Kind, length (4) and value: the 12 bytes of kLongItem.
	int w[3];
	if (VEXOSysbkpRawIntRead(fd, w, sizeof w) != static_cast<ssize_t>(sizeof w)) {
		CONFBKP_ERR("VEXOSysbkpRawIntRead() failed");
		return -1;
	}
	if (w[0] != kTypeLong || w[1] != 4) {
		CONFBKP_ERR("invalid type(%ld, %ld)", static_cast<long>(w[0]), static_cast<long>(w[1]));
		VERR(VLIBC_ERR_READ);
		return -1;
	}
	*pValue = w[2];
	return 0;
}

extern "C" int VEXOSysbkpIReadString(int fd, char **pszText)
{
	VCHECK_ARG(pszText != nullptr, -1);
	return vexo::guard(-1, [&] {
		int w[2];
		if (VEXOSysbkpRawIntRead(fd, w, sizeof w) != static_cast<ssize_t>(sizeof w)) {
			CONFBKP_ERR("VEXOSysbkpRawIntRead() failed");
			return -1;
		}
		// Measured after the two header words, so it covers only what follows them: a length of 10
		// with 6 bytes left fails before the allocation.
		const long long left = vexo::confbkp::sysbkp::bytes_left(fd);
		if (w[0] != kTypeString || w[1] < 0 || (left >= 0 && w[1] > left)) {
			confbkp_message(1, "%s(%d): invalid type(%ld, %ld)", VEXO_SRC_FILE, __LINE__, static_cast<long>(w[0]),
					static_cast<long>(w[1]));
			VERR(VLIBC_ERR_READ);
			return -1;
		}
		const size_t n = static_cast<size_t>(w[1]);
		// One byte more than the item, for a text whose zero byte is missing.
		char *text = static_cast<char *>(std::calloc(n + 1, 1));
		if (!text) {
			confbkp_message(1, "%s(%d): malloc fail, errno=%d", VEXO_SRC_FILE, __LINE__, errno);
			VERR(VLIBC_ERR_NO_MEMORY);
			return -1;
		}
		// An empty item skips the read and yields "". *pszText is set only on success, and the
		// caller then owns the calloc'ed text.
		if (n > 0 && vexo::confbkp::sysbkp::read_full(fd, text, n) != static_cast<ssize_t>(n)) {
			confbkp_message(1, "%s(%d): read fail, errno = %d", VEXO_SRC_FILE, __LINE__, errno);
			VERR(VLIBC_ERR_READ);
			std::free(text);
			return -1;
		}
		*pszText = text;
		return 0;
	});
}
