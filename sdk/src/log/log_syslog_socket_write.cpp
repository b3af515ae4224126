#include <cerrno>
#include <cstring>
#include <sys/socket.h>

#include "log/log_internal.h"
#include "vexocore/diag.h"
#include "vexocore/error.h"

extern "C" int VEXOLogSyslogSocketWrite(int socket, const VEXO_SYSLOG_MSG *record)
{
	if (!record || !record->szTimeStamp || !record->szType || !record->szMessage) {
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	char buf[VEXO_LOG_RECORD_SIZE] = {};
	vexo::log::format(*record, buf, sizeof buf);
	// One record is always the whole buffer, the text followed by zero bytes.
	if (::send(socket, buf, sizeof buf, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof buf)) {
		VLOG_ERR("Fail to send syslog message to socket: %s", std::strerror(errno));
		return -1;
	}
	return 0;
}
