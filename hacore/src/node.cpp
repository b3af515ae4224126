// Node status and roles as the resource manager's tools show them.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "hacore_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/str.h"
#include "vexohacore/ha_conf.h"
#include "vexohacore/ha_const.h"
#include "vexohacore/ha_crm.h"
#include "vexohacore/ha_node.h"

namespace {

// The resource manager's node flags.
constexpr struct {
	// The words are looked for as substrings, so they may stand in any order on the line. OFFLINE
	// does not also set the ONLINE bit, since its letters do not contain that word.
	const char *word;
	int bit;
} kFlagWords[] = {
	{"UNCLEAN", 0x2}, {"ONLINE", 0x4}, {"OFFLINE", 0x8}, {"STANDBY", 0x10}, {"ONFAIL", 0x20}, {"PENDING", 0x40},
};
// These must agree with the bits in kFlagWords. STANDBY and PENDING have no constant: they count
// in status_from_flags only by making the flags differ from a plain state.
constexpr int kOnline = 0x4;
constexpr int kOffline = 0x8;
constexpr int kUnclean = 0x2;
constexpr int kOnFail = 0x20;

// The flags of node name in "crm_mon -1 -S": each line is "<name>:<state words>"; the flags of
// one name collect over all its lines. 0 when the name does not occur.
int node_flags(const char *name)
{
	if (name == nullptr) {
		VLOG_ERR("%s", std::strerror(EINVAL));
		return 0;
	}
	static const char kCmd[] = "/usr/bin/crm_mon -1 -S";
	std::FILE *p = ::popen(kCmd, "re");
	if (p == nullptr) {
		VLOG_ERR("popen: %s", kCmd);
		return 0;
	}
	std::map<std::string, int> flags;
	char *line = nullptr;
	size_t cap = 0;
	while (::getline(&line, &cap, p) > 0) {
		const char *colon = std::strchr(line, ':');
		const size_t len = colon ? static_cast<size_t>(colon - line) : std::strlen(line);
		if (len == 0)
			break; // no name: the list has ended
		if (len > 63)
			continue; // no node has so long a name
		const char *rest = colon ? colon + 1 : "";
		// A name's first line creates its entry as 0 and later lines add to it: ONLINE on one line
		// and STANDBY on another give 0x4 | 0x10 = 0x14.
		int &f = flags[std::string(line, len)];
		for (const auto &w : kFlagWords)
			if (std::strstr(rest, w.word) != nullptr)
				f |= w.bit;
	}
	std::free(line);
	// The loop can stop before the output ends. Reading the rest lets the tool finish writing
	// before pclose waits for it.
	while (std::fgetc(p) != EOF) {
	}
	::pclose(p);
	auto it = flags.find(name);
	return it == flags.end() ? 0 : it->second;
}

// The order of the tests decides: ONFAIL wins over everything, then OFFLINE over ONLINE. Exact
// matches give the plain states and extra bits the warning ones: 0x4 is online, 0x14 warning
// online, 0xa (offline and unclean) still offline, 0x18 warning offline, 0x24 error. Flags of 0,
// as node_flags gives for a name it did not find, end as unknown.
int status_from_flags(int f)
{
	if (f & kOnFail)
		return HA_NODE_STATUS_ERROR;
	if (f == kOffline || f == (kOffline | kUnclean))
		return HA_NODE_STATUS_OFFLINE;
	if (f & kOffline)
		return HA_NODE_STATUS_WARNING_OFFLINE;
	if (!(f & kOnline))
		return HA_NODE_STATUS_UNKNOWN;
	if (f == kOnline)
		return HA_NODE_STATUS_ONLINE;
	return HA_NODE_STATUS_WARNING_ONLINE;
}

int node_status(int nodeType)
{
	char local[64] = "";
	// A failure is only logged, because queries for HOST0 and HOST1 do not use the local name.
	if (GetLocalHostname(local) != 1)
		VLOG_ERR("Failed to get host name");
	char host0[64] = "", host1[64] = "";
	VEXOHAGetConf(HA_CONF_HOST0, 0, host0, sizeof host0);
	VEXOHAGetConf(HA_CONF_HOST1, 0, host1, sizeof host1);
	const char *picked = nullptr;
	if (nodeType == HA_NODE_LOCAL || nodeType == HA_NODE_REMOTE) {
		const bool is0 = std::strcmp(local, host0) == 0;
		if (!is0 && std::strcmp(local, host1) != 0) {
			VLOG(LOG_INFO, "Failed to check node %d.", nodeType);
			return HA_NODE_STATUS_UNKNOWN;
		}
		// True when both sides agree: LOCAL on host0 and REMOTE on host1 both pick host0, the
		// other two pairs pick host1.
		picked = (nodeType == HA_NODE_LOCAL) == is0 ? host0 : host1;
	} else if (nodeType == HA_NODE_HOST0) {
		picked = host0;
	} else if (nodeType == HA_NODE_HOST1) {
		picked = host1;
	} else {
		return HA_NODE_STATUS_UNKNOWN;
	}
	// An empty name means the settings hold no such node, so the tool is not run.
	if (picked[0] == '\0')
		return HA_NODE_STATUS_NONE;
	const int flags = node_flags(picked);
	VLOG(LOG_INFO, "node:%d. crmst:0x%x.", nodeType, static_cast<unsigned>(flags));
	return status_from_flags(flags);
}

// The node a marker resource runs on (the locate command's first line, trimmed; "" when it
// runs nowhere). false when the tool cannot be started.
bool locate(const char *resource, std::string &node)
{
	// The resource name goes into the command line unescaped, so it must stay a plain word; the
	// callers pass fixed literals.
	const std::string cmd = std::string("/usr/bin/crm_resource -Q --resource \"") + resource + "\" --locate";
	if (!hacore::first_line(cmd.c_str(), node, 63)) {
		VLOG_ERR("Failed to open: %s", std::strerror(errno));
		return false;
	}
	return true;
}

// Compares where the two marker resources run with the configured host name. A marker that runs
// nowhere is an answer, but a tool that cannot be started makes the role unknown.
int node_role(int nodeType)
{
	const bool local = nodeType == HA_NODE_LOCAL;
	char host[64] = "";
	if (VEXOHAGetConf(local ? HA_CONF_LOCAL_HOST : HA_CONF_REMOTE_HOST, 0, host, sizeof host) != 0 ||
	    VLIBCStrTrimSpace(host, nullptr) < 0 || !hacore::valid_host(host)) {
		if (local)
			VLOG_ERR("Failed to get local host name.");
		else
			VLOG_ERR("Failed to get remote host name.");
		return HA_NODE_ROLE_UNKNOWN;
	}
	std::string start, end;
	if (!locate("DUMMY_START", start) || !locate("DUMMY_END", end))
		return HA_NODE_ROLE_UNKNOWN;
	if (!end.empty() && end == host)
		return HA_NODE_ROLE_ACTIVE;
	// With DUMMY_START here and DUMMY_END nowhere, the start has begun but not finished. If
	// DUMMY_END runs on the other node, this test fails and the resources below decide.
	if (end.empty() && start == host)
		return HA_NODE_ROLE_PREACTIVE;
	for (const char *r : {"CONF_SYNC", "INFO_SET", "CHECKPOINT_LAST"})
		if (!HACrmIsResourceRunningAt(host, r))
			return HA_NODE_ROLE_PREPARE;
	// Passive needs all four resources running on the host; a single one missing leaves it at
	// prepare.
	return HACrmIsResourceRunningAt(host, "DRBD") ? HA_NODE_ROLE_PASSIVE : HA_NODE_ROLE_PREPARE;
}

} // namespace

extern "C" int HANodeStatusGet(int nodeType)
{
	if (nodeType == 0)
		return HA_NODE_STATUS_UNKNOWN;
	// Without both daemons there is no cluster to ask, so LOCAL and HOST0 count as a lone node and
	// other types as absent.
	if (!HAIsRunning() || !HAIsRunningCoroPace())
		return nodeType == HA_NODE_LOCAL || nodeType == HA_NODE_HOST0 ? HA_NODE_STATUS_STANDALONE
									     : HA_NODE_STATUS_NONE;
	return vexo::guard(HA_NODE_STATUS_UNKNOWN, [&] { return node_status(nodeType); });
}

extern "C" const char *HANodeStatusStr(int status)
{
	switch (status) {
	case HA_NODE_STATUS_STANDALONE: return "standalone";
	case HA_NODE_STATUS_NONE: return "none";
	case HA_NODE_STATUS_ONLINE: return HA_STATUS_ONLINE;
	case HA_NODE_STATUS_WARNING_ONLINE: return HA_STATUS_WARNING_ONLINE;
	case HA_NODE_STATUS_WARNING_OFFLINE: return HA_STATUS_WARNING_OFFLINE;
	case HA_NODE_STATUS_OFFLINE: return HA_STATUS_OFFLINE;
	case HA_NODE_STATUS_ERROR: return "error";
	default: return "unknown";
	}
}

extern "C" int HANodeRoleTypeGet(int nodeType)
{
	if (nodeType != HA_NODE_LOCAL && nodeType != HA_NODE_REMOTE)
		return HA_NODE_ROLE_UNKNOWN;
	// Only the plain online status will do: a node in standby has the status warning online and so
	// gets no role.
	if (!HAIsRunning() || HANodeStatusGet(nodeType) != HA_NODE_STATUS_ONLINE)
		return HA_NODE_ROLE_UNKNOWN;
	return vexo::guard(HA_NODE_ROLE_UNKNOWN, [&] { return node_role(nodeType); });
}

extern "C" int HANodeRoleGet(void)
{
	return HANodeRoleTypeGet(HA_NODE_LOCAL);
}

// Returns 0 once either marker is found on this node. The answer is 1 otherwise, which includes
// high availability being stopped and a host name or DUMMY_START lookup that fails.
extern "C" int HANodeNoResourceRun(void)
{
	if (!HAIsRunning())
		return 1;
	return vexo::guard(1, [&] {
		char local[64] = "";
		if (GetLocalHostname(local) != 1) {
			VLOG_ERR("Failed to get host name.");
			return 1;
		}
		VLIBCStrTrimSpace(local, nullptr);
		std::string start;
		if (!locate("DUMMY_START", start))
			return 1;
		if (start == local)
			return 0;
		// When DUMMY_START runs nowhere, DUMMY_END is not asked for.
		if (start.empty())
			return 1;
		std::string end;
		if (locate("DUMMY_END", end) && end == local)
			return 0;
		return 1;
	});
}
