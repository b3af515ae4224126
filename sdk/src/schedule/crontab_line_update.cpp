#include <cstring>

#include "schedule/schedule_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"

// Room for the job line looked up before a replacement: a present line of 128 characters or
// more does not fit and fails the replacement with 0x0100.
constexpr int kFoundLineMax = 128;

extern "C" int VEXOCrontabLineUpdate(const char *szCommand, const char *szLine, int bHup)
{
	const char *const func = __func__;
	return vexo::guard(-1, [&] {
		if (!vexo::sdk::schedule::command_ok(szCommand))
			return -1;
		// The line is written as one line of the table, run as root: it may not carry more.
		if (szLine && std::strpbrk(szLine, "\r\n")) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		if (szLine) {
			char found[kFoundLineMax];
			const int rc = VLIBCFileGetLine(VEXO_CRONTAB, szCommand, found, sizeof found, 0);
			if (rc < 0) {
				VLOG_TEXT(LOG_ERR, "%s (%d) Failed to get line in crontab (0x%x)", func, __LINE__, VLIBCErrGet());
				return -1;
			}
			if (rc > 0) {
				if (VLIBCFileSetLine(VEXO_CRONTAB, szCommand, szLine, 0) < 1) {
					VLOG_TEXT(LOG_ERR, "%s (%d) Failed to set line in crontab (0x%x)", func, __LINE__, VLIBCErrGet());
					return -1;
				}
			} else if (VLIBCFileAddLine(VEXO_CRONTAB, nullptr, szLine, VLIBC_FILE_ADD_AFTER) < 1) {
				VLOG_TEXT(LOG_ERR, "%s (%d) Failed to add line in crontab (0x%x)", func, __LINE__, VLIBCErrGet());
				return -1;
			}
		} else if (VLIBCFileSetLine(VEXO_CRONTAB, szCommand, nullptr, 0) < 0) {
			VLOG_TEXT(LOG_ERR, "%s (%d) Failed to remove line in crontab (0x%x)", func, __LINE__, VLIBCErrGet());
			return -1;
		}
		if (!vexo::sdk::schedule::set_mode(func, __LINE__))
			return -1;
		if (bHup == 1 && !vexo::sdk::schedule::hup_crond())
			VLOG_ERR("Failed to hup cornd");
		return 0;
	});
}
