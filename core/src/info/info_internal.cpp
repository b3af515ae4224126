#include "info_internal.h"

#include <cstdio>
#include <cstring>

#include "vexocore/diag.h"

namespace vexo::info {

int cached(Cached &c, int (*compute)())
{
	if (!c.done) {
		c.done = true;
		c.value = compute();
	}
	return c.value;
}

int command_says_yes(const char *cmd, std::size_t max, const char *file, int line)
{
	std::FILE *p = ::popen(cmd, "re");
	if (!p) {
		VLOG_AS(LOG_ERR, file, line, "Failed to popen cmd = '%s', errno=%m", cmd);
		return 0;
	}
	char buf[128] = "";
	const std::size_t want = max < sizeof buf ? max : sizeof buf - 1;
	std::size_t got = 0, n;
	while (got < want && (n = std::fread(buf + got, 1, want - got, p)) > 0)
		got += n;
	// Whatever else it prints is not read: the program may get SIGPIPE, which pclose collects.
	::pclose(p);
	return got >= 3 && std::memcmp(buf, "yes", 3) == 0 ? 1 : 0;
}

} // namespace vexo::info
