#include "vexo/guard.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexohacore/ha_node.h"
#include "vexosdk/ha.h"
#include "vexosdk/log.h"

extern "C" int VEXOLogSet1(int type, int level, unsigned eventId, const char *s1, const char *s2, const char *s3,
			   const char *s4)
{
	return vexo::guard(-1, [&] {
		// A missing argument is empty and leaves its placeholder; an empty one shows as a space.
		const char *args[] = {s1, s2, s3, s4};
		for (const char *&a : args)
			a = !a ? "" : !*a ? " " : a;
		vexo::UniqueMalloc<char> text(VEXOLogEventTextGet(eventId, "enu", args[0], args[1], args[2], args[3]));
		if (!text) {
			VLOG_ERR("Fail to convert event key.");
			return -1;
		}
		const char *user = VEXOLogUserNameGet();
		bool failed = false;
		if (VEXOLogSyslogSend(type, level, text.get()) != 0) {
			VLOG_ERR("Fail to send syslog to remote server.");
			failed = true;
		}
		if (!VEXOHAIsRunning())
			return failed ? -1 : 0;

		// The cluster's copy: stored on the active node, forwarded from the passive one; a node
		// still preparing does both.
		const int role = VEXOHANodeRoleGet();
		const bool write = role == HA_NODE_ROLE_ACTIVE || role == HA_NODE_ROLE_PREACTIVE || role == HA_NODE_ROLE_PREPARE;
		const bool send = role == HA_NODE_ROLE_PASSIVE || role == HA_NODE_ROLE_PREPARE;
		if (write && VEXOHALogMessageWrite(type, level, text.get(), user) != 0) {
			VLOG_ERR("Failed to write syslog to database.");
			if (role != HA_NODE_ROLE_PREPARE)
				return -1;
			failed = true;
		}
		if (send && VEXOHALogMessageSend(type, level, text.get(), user) != 0) {
			VLOG_ERR("Failed to send syslog to remote node.");
			return -1;
		}
		return failed ? -1 : 0;
	});
}
