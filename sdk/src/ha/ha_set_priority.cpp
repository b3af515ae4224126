#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexosdk/ha.h"
#include "ha/ha_internal.h"

namespace {

constexpr int kIoprioClassShift = 13;
constexpr int kIoprioBestEffort = 2 << kIoprioClassShift;

// Writes value as "%d\n" to path; the mark of a value that was never read is refused.
bool write_number(const char *path, int value)
{
	if (value == VEXO_HA_PRIORITY_UNSET) {
		VERR(VLIBC_ERR_BAD_PARAM);
		return false;
	}
	char text[16];
	const int n = std::snprintf(text, sizeof text, "%d\n", value);
	const int fd = ::open(path, O_WRONLY | O_TRUNC | O_CLOEXEC);
	if (fd < 0)
		return false;
	const bool ok = ::write(fd, text, n) == n;
	return ::close(fd) == 0 && ok;
}

} // namespace

extern "C" int VEXOHASetPriority(int nice, int ioprio, int oomScoreAdj, int oomAdj)
{
	// Lowering the nice value or taking the real-time class needs privileges a caller may lack;
	// that only leaves the process as it was.
	::setpriority(PRIO_PROCESS, 0, nice);
	if (ioprio >= 0 && ioprio < (1 << kIoprioClassShift))
		ioprio |= kIoprioBestEffort;
	::syscall(SYS_ioprio_set, vexo::ha::kIoprioWhoProcess, ::getpid(), ioprio);
	if (write_number("/proc/self/oom_score_adj", oomScoreAdj) || write_number("/proc/self/oom_adj", oomAdj))
		return 0;
	VERR(VLIBC_ERR_WRITE);
	return -1;
}
