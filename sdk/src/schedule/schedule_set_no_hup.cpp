/*
 * Checks the record, renders it as a job line and either appends that line or puts it in place of
 * the one holding the same command.
 */
#include "schedule/schedule_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"

extern "C" int VEXOScheduleSetNoHup(const VEXOSCHEDULE *pSchedule, int bAppend)
{
	// Taken outside the lambda, where __func__ would give the name of the lambda's operator()
	// instead.
	const char *const func = __func__;
	return vexo::guard(-1, [&] {
		if (!vexo::sdk::schedule::check(pSchedule, func, __LINE__))
			return -1;
		const std::string line = vexo::sdk::schedule::job_line(*pSchedule);
		if (bAppend) {
			if (VLIBCFileAddLine(VEXO_CRONTAB, nullptr, line.c_str(), VLIBC_FILE_ADD_AFTER) < 1) {
				VLOG_TEXT(LOG_ERR, "%s (%d) Failed to add line in crontab (0x%x)", func, __LINE__, VLIBCErrGet());
				return -1;
			}
			// Runs once the line is in the file, so a -1 from here still leaves the job appended.
			return vexo::sdk::schedule::set_mode(func, __LINE__) ? 0 : -1;
		}
		if (VEXOCrontabLineUpdate(pSchedule->command, line.c_str(), 0) != 0) {
			VLOG_FN_AS(LOG_ERR, func, "fail to set the schedule to /etc/crontab");
			return -1;
		}
		return 0;
	});
}
