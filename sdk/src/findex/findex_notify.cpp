/*
 * Sends the file-index daemon one fixed-size record over a local stream socket and waits for its
 * int32 answer. Each failed step, and a negative answer, gives -1 with its own error code.
 */
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "vexo/guard.hpp"
#include "vexo/io.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexosdk/findex.h"

namespace {

// The daemon's request: the operation (native int32) and the share name from byte 4.
constexpr std::size_t kRecordSize = 500;
// 496 bytes follow the operation, so even the longest name is never cut and leaves four zero
// bytes.
constexpr std::size_t kNameMax = 492;

} // namespace

extern "C" int VEXOFindexNotify(const char *shareName, int op)
{
	return vexo::guard(-1, [&] {
		if (!VEXOFindexIsSupported()) {
			VERR(VEXO_FINDEX_ERR_NOT_SUPPORTED);
			return -1;
		}
		if (!shareName || std::strlen(shareName) > kNameMax) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		// Zeroed, so the bytes after a short name do not carry stack contents to the daemon.
		unsigned char record[kRecordSize] = {};
		const int32_t op32 = op;
		std::memcpy(record, &op32, sizeof op32);
		std::snprintf(reinterpret_cast<char *>(record) + 4, kRecordSize - 4, "%s", shareName);

		vexo::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
		sockaddr_un addr{};
		addr.sun_family = AF_UNIX;
		std::memcpy(addr.sun_path, VEXO_FINDEX_SOCKET, sizeof VEXO_FINDEX_SOCKET - 1);
		// Covers the family and exactly the bytes copied above, without the literal's closing
		// zero.
		const socklen_t len = sizeof addr.sun_family + sizeof VEXO_FINDEX_SOCKET - 1;
		if (!fd || ::connect(fd.get(), reinterpret_cast<const sockaddr *>(&addr), len) != 0) {
			VERR(VLIBC_ERR_OPEN);
			return -1;
		}
		// A stream may take part of the record: after 200 bytes the next send offers the other
		// 300. MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE.
		for (std::size_t sent = 0; sent < sizeof record;) {
			const ssize_t n = ::send(fd.get(), record + sent, sizeof record - sent, MSG_NOSIGNAL);
			if (n <= 0) {
				VERR(VLIBC_ERR_WRITE);
				return -1;
			}
			sent += static_cast<std::size_t>(n);
		}
		int32_t answer = 0;
		if (vexo::read_full(fd.get(), &answer, sizeof answer) != static_cast<ssize_t>(sizeof answer)) {
			VERR(VLIBC_ERR_READ);
			return -1;
		}
		if (answer < 0) {
			VERR(VLIBC_ERR_EXEC);
			return -1;
		}
		return 0;
	});
}
