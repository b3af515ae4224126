/*
 * Reads this process's nice value, I/O priority and out-of-memory setting, in the form
 * VEXOHASetPriority takes to put them back. Returns 1 when one of the two out-of-memory files
 * could be read, else 0.
 */
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexosdk/ha.h"
#include "ha/ha_internal.h"

namespace {


// One decimal number from the start of path (read without the C library's buffers, which would
// allocate).
bool read_number(const char *path, int *out)
{
	const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	// Zero-filled and read one byte short, so the text ends in a NUL for strtol.
	char text[32] = {};
	const ssize_t n = ::read(fd, text, sizeof text - 1);
	::close(fd);
	if (n <= 0)
		return false;
	char *end = nullptr;
	errno = 0;
	const long v = std::strtol(text, &end, 10);
	if (end == text || errno != 0 || v < INT_MIN || v > INT_MAX)
		return false;
	*out = static_cast<int>(v);
	return true;
}

} // namespace

extern "C" int VEXOHAGetPriority(int *nice, int *ioprio, int *oomScoreAdj, int *oomAdj)
{
	if (!nice || !ioprio || !oomScoreAdj || !oomAdj) {
		VERR(VLIBC_ERR_BAD_PARAM);
		return 0;
	}
	errno = 0;
	*nice = ::getpriority(PRIO_PROCESS, 0);
	*ioprio = static_cast<int>(::syscall(SYS_ioprio_get, vexo::ha::kIoprioWhoProcess, ::getpid()));
	// The second file is read only when the first fails. The output not read keeps the caller's
	// preset, which lets VEXOHASetPriority refuse it if it is VEXO_HA_PRIORITY_UNSET.
	if (read_number("/proc/self/oom_score_adj", oomScoreAdj) || read_number("/proc/self/oom_adj", oomAdj))
		return 1;
	VERR(VLIBC_ERR_READ);
	return 0;
}
