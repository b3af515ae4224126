/*
 * Turns a week text, one character per day, into a comma-separated list of names: 0100001 with the
 * names Sun to Sat gives Mon,Sat. The result lives in a static buffer, so the next call overwrites
 * it and threads share it.
 */
#include <cstdio>
#include <cstring>

#include "vexoscheduler/date.h"

namespace {
char g_names[4096];
}

extern "C" const char *VEXOSchedWeekToNames(const char *week, const char *const names[], int count)
{
	if (week == nullptr || names == nullptr || count < 0 || std::strlen(week) < static_cast<size_t>(count))
		return nullptr;
	size_t used = 0;
	g_names[0] = '\0';
	for (int i = 0; i < count; i++) {
		// Any character other than '0' counts as a chosen day.
		if (week[i] == '0')
			continue;
		if (names[i] == nullptr)
			return nullptr;
		// Cut at the buffer's end rather than overrun it.
		const int n = std::snprintf(g_names + used, sizeof g_names - used, "%s%s", used == 0 ? "" : ",", names[i]);
		if (n < 0 || static_cast<size_t>(n) >= sizeof g_names - used)
			break;
		used += static_cast<size_t>(n);
	}
	return g_names;
}
