/*
 * Copies the bytes and permission bits of one regular file to a path, reporting success only once
 * the data is flushed and closed.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "journal/journal.h"
#include "vexo/guard.hpp"
#include "vexo/io.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexoos/file.h"

extern "C" int VEXOFileCopy(const char *szSrc, const char *szDst)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOFileCopy", {vexo::os::arg(szSrc), vexo::os::arg(szDst)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(szSrc && szDst, -1);
		vexo::UniqueFd in(::open(szSrc, O_RDONLY | O_CLOEXEC));
		struct stat st {};
		// fstat asks about the open descriptor, so the type tested belongs to the very file that
		// is read; directories and devices are refused.
		if (!in || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
			VERR(VLIBC_ERR_OPEN);
			return -1;
		}
		// The mask 07777 drops the file type bits. The mode counts only when the file is created,
		// and the umask still narrows it.
		vexo::UniqueFd out(::open(szDst, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 07777));
		if (!out) {
			VERR(VLIBC_ERR_OPEN);
			return -1;
		}
		char buf[65536];
		for (;;) {
			const ssize_t n = vexo::read_full(in.get(), buf, sizeof buf);
			if (n < 0) {
				VERR(VLIBC_ERR_READ);
				return -1;
			}
			if (n == 0)
				break;
			if (!vexo::write_all(out.get(), buf, static_cast<std::size_t>(n))) {
				VERR(VLIBC_ERR_WRITE);
				return -1;
			}
		}
		// Late write errors may show up only here. release gives up ownership, so the descriptor
		// is not closed a second time by UniqueFd.
		if (::fsync(out.get()) != 0 || ::close(out.release()) != 0) {
			VERR(VLIBC_ERR_WRITE);
			return -1;
		}
		return 0;
	});
}
