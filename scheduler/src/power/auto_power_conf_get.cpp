/*
 * Reads one of the two power schedules, the section of the configuration file that belongs to
 * kind, into at most max entries. It skips forward to the section header, then unpacks one number
 * per line until the next header, the end of the file or a full array.
 */
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "power/power_internal.h"
#include "vexo/guard.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"

extern "C" int VEXOAutoPowerConfGet(int kind, int max, VEXO_POWER_SCHED_ENTRY *pEntries)
{
	VCHECK_ARG(VEXO_POWER_SCHED_ON == kind || VEXO_POWER_SCHED_OFF == kind, -1);
	VCHECK_ARG(0 <= max, -1);
	VCHECK_ARG(NULL != pEntries || 0 == max, -1);
	return vexo::guard(-1, [&] {
		vexo::UniqueFile f(std::fopen(VEXO_POWER_SCHED_CONF, "re"));
		if (!f) {
			// A file that does not exist means an empty schedule; a file without the section is an
			// error.
			if (errno == ENOENT)
				return 0;
			VERR(VLIBC_ERR_OPEN);
			return -1;
		}
		const char *section = vexo::sched::power::section_of(kind);
		char line[1024];
		bool found = false;
		while (!found && std::fgets(line, sizeof line, f.get()) != nullptr)
			found = VLIBCFileMatchSection(line, static_cast<int>(std::strlen(line)), section) == 1;
		if (!found) {
			VERR(VLIBC_ERR_NO_SECTION);
			return -1;
		}
		int count = 0;
		while (count < max && std::fgets(line, sizeof line, f.get()) != nullptr) {
			if (line[0] == '[')
				break;
			// Only lines that start with a digit are entries, so blank lines and comments are
			// passed over.
			if (!std::isdigit(static_cast<unsigned char>(line[0])))
				continue;
			pEntries[count++] = vexo::sched::power::unpack(static_cast<int32_t>(std::strtol(line, nullptr, 10)));
		}
		return count;
	});
}
