// Helpers of the web interface's own handlers.
#pragma once

namespace WebUtils {

// Whether a port of first..last (tcp) is taken by another service, a port-forwarding rule or a
// port setting of the system (the SDK's check with the firewall's services and the system's
// port settings); the services of the comma-separated list skip are left out. False also when
// the check cannot be made (logged).
bool IsPortConflict(const char *skip, int first, int last);

} // namespace WebUtils
