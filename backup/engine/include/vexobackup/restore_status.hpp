// The progress of one configuration restore, kept in the properties of its restore task (owner
// "@administrators") so that every process that works on the restore in turn, and the status
// handlers that read it, share it. The object holds nothing but its task handle.
//
// Properties: "status" (the phase), "percentage" and "next_percentage" (doubles, 0 to 100),
// "total_service_count", "current_service_count", "current_service" {"id", "text"},
// "failed_services" [{"id", "text"}...] (absent while none failed), "err_code" (1 restore failed,
// 2 legacy backup unreadable, 3 port conflict, 4 some services failed) and "detail_in_log".
#pragma once

#include <kyrtask/task.hpp>

namespace VEXO::Backup {

class RestoreStatus {
public:
	explicit RestoreStatus(const char *szTaskId);
	~RestoreStatus();
	RestoreStatus(const RestoreStatus &) = delete;
	RestoreStatus &operator=(const RestoreStatus &) = delete;

	// Phase "initializing" with no service started out of total.
	void init(int total);
	// Moves to "initializing", "stopping_system_service" or "starting_system_service"; any
	// other text changes nothing. 0.
	int statusSet(const char *szPhase);
	// Marks a service as being restored: the services share 65 points equally.
	void currentServiceSet(const char *szKey, const char *szText);
	void errSet(int code, bool detailInLog);
	// err_code 1 unless one is stored already.
	void failedSet();
	// Records a failed service; the first one sets err_code 4 with the details in the log.
	void failedServiceSet(const char *szKey, const char *szText);
	// True while no service failed.
	bool isServiceOK();

private:
	KYR::Task task_;
};

} // namespace VEXO::Backup
