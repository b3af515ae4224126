// Writes one syslog line through the system's logging helper, for the capture test.
#include <syslog.h>

#include "vexocore/diag.h"

int main()
{
	openlog("loghelper", LOG_PID, LOG_USER);
	VLOG_ERR("VLIBCFileGetKeyValue(%s) failed " VERR_FMT, "/etc/vexoinfo.conf", 0x2000, "file_get_key_value.cpp", 77);
	return 0;
}
