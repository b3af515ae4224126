// The cluster nodes in the resource manager: their presence, online and standby, and the
// removal of the peer.
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "crm_internal.h"
#include "hacore_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexohacore/ha_conf.h"
#include "vexohacore/ha_crm.h"
#include "vexohacore/ha_node.h"

using hacore::crm::clearstate_cmd;
using hacore::crm::host_of;
using hacore::crm::kNodeListQuery;
using hacore::crm::kNodeOnlineQuery;
using hacore::crm::poll;
using hacore::crm::present;

namespace {

constexpr char kStandbyFailed[] = "/var/lib/ha/ha_standby_failed";

int status_is_up(int st)
{
	return st >= HA_NODE_STATUS_UNKNOWN && st <= HA_NODE_STATUS_NONE;
}

// The peer's name and its disk link address; false, logged, when either cannot be read.
bool remote_peer(std::string &peer, std::string &addr)
{
	char name[64] = "";
	if (VEXOHAGetConf(HA_CONF_REMOTE_HOST, 0, name, sizeof name) != 0) {
		VLOG_ERR("Failed to get remote hostname");
		return false;
	}
	if (name[0] == '\0') {
		VLOG_ERR("No remote already.");
		return false;
	}
	char buf[20] = "";
	// The name reaches shell commands.
	if (VEXOHAGetConf(HA_CONF_REMOTE_DRBD_IP, 0, buf, sizeof buf) != 0 || !hacore::valid_host(name)) {
		VLOG_ERR("Failed to get remote hostname");
		return false;
	}
	peer = name;
	addr = buf;
	return true;
}

// Up to twelve looks, 30 seconds apart, until the peer is no longer online.
void wait_remote_offline(const char *name)
{
	const bool offline = poll(12, 30, [&] {
		const int st = HANodeStatusGet(HA_NODE_REMOTE);
		VLOG_ERR("[HA-DBG] waiting remote offline:%s:%d....", name, st);
		return st != HA_NODE_STATUS_ONLINE && st != HA_NODE_STATUS_WARNING_ONLINE;
	});
	if (!offline)
		VLOG_ERR("wait remote offline timeout:%s.", name);
}

// Up to twelve looks, 30 seconds apart, until the node list has the peer no more or as lost.
void wait_remote_lost(const char *name)
{
	const bool lost = poll(12, 30, [&] {
		VLOG_ERR("[HA-DBG] waiting remote lost:%s...", name);
		return !present(name, kNodeListQuery) || present(name, "/usr/bin/crm_node  -l | vexohagrep %s | grep lost");
	});
	if (!lost)
		VLOG_ERR("wait remote lost timeout:%s.", name);
}

// Deletes every record of the peer, again until neither the node status nor the node list has
// it on two looks 30 seconds apart, at most twelve times.
void delete_remote_info(const std::string &peer, const char *node_id)
{
	const char *name = peer.c_str();
	const std::string steps[] = {
		"/usr/bin/crm -F node  fence '" + peer + "' > /dev/null 2>&1",
		clearstate_cmd(peer),
		"/usr/bin/crm node  delete '" + peer + "' > /dev/null 2>&1",
		std::string("/usr/bin/crm_node  -R ") + node_id + " --force > /dev/null 2>&1",
		"/usr/bin/cibadmin --delete --obj_type nodes --crm_xml '<node uname=\"'" + peer + "'\"/>' > /dev/null 2>&1",
		"/usr/bin/cibadmin --delete --obj_type status --crm_xml '<node_state uname=\"'" + peer + "'\"/>' > /dev/null 2>&1",
		std::string("/usr/bin/corosync-objctl  -d runtime.totem.pg.mrp.srp.members.") + node_id + " > /dev/null 2>&1",
	};
	const auto gone = [&] { return !present(name, kNodeOnlineQuery) && !present(name, kNodeListQuery); };
	const bool deleted = poll(12, 30, [&] {
		for (const std::string &cmd : steps)
			std::system(cmd.c_str());
		if (!gone())
			return false;
		::sleep(30);
		return gone();
	});
	if (!deleted)
		VLOG_ERR("wait remote info deleted timeout:%s.", name);
}

int remove_remote()
{
	VLOG_ERR("[HA-DBG] HAUnbindRemote");
	std::string peer, addr;
	if (!remote_peer(peer, addr))
		return -1;
	// The messaging layer's node id: the link-local address read as a little-endian number.
	const char *node_id = addr == "169.254.1.1" ? "16907945" : "33685161";
	std::system(("/usr/bin/crm_node  --node='" + peer + "' --mesg='UNBIND  '").c_str());
	wait_remote_offline(peer.c_str());
	wait_remote_lost(peer.c_str());
	delete_remote_info(peer, node_id);
	return 0;
}

} // namespace

extern "C" int HACrmHasFailedOp(int nodeType)
{
	return vexo::guard(0, [&] {
		std::string host;
		if (!host_of(nodeType, host))
			return 0;
		return present(host.c_str(), "/usr/bin/crm_mon -1 | grep \".*node.*status.*\" | vexohagrep %s");
	});
}

extern "C" int HACrmIsNodeExist(int nodeType)
{
	return vexo::guard(0, [&] {
		std::string host;
		if (!host_of(nodeType, host))
			return 0;
		VLOG(LOG_DEBUG, "crm check exist.%d.", nodeType);
		return present(host.c_str(), kNodeOnlineQuery);
	});
}

extern "C" int HACrmOnline(int nodeType)
{
	return vexo::guard(1, [&] {
		std::string host;
		if (!host_of(nodeType, host))
			return 1;
		int st = HANodeStatusGet(nodeType);
		if (status_is_up(st) || st == HA_NODE_STATUS_ONLINE) {
			VLOG(LOG_DEBUG, "Remote node online.");
			return 1;
		}
		std::system(clearstate_cmd(host).c_str());
		const std::string online = "/usr/bin/crm node  online " + host;
		for (int attempt = 0;;) {
			std::system(online.c_str());
			st = HANodeStatusGet(nodeType);
			if (st == HA_NODE_STATUS_ONLINE) {
				::sleep(10);
				st = HANodeStatusGet(nodeType);
				if (st == HA_NODE_STATUS_ONLINE)
					break;
				VLOG_ERR("node online retry:%d.", attempt);
				if (attempt == 3) {
					std::system(online.c_str());
					attempt = 4;
					continue;
				}
			}
			if (status_is_up(st))
				break;
			if (attempt >= 4) {
				VLOG_ERR("node online timeout:%d.", st);
				break;
			}
			::sleep(10);
			attempt++;
		}
		return 1;
	});
}

extern "C" int HACrmStandby(int nodeType)
{
	return vexo::guard(0, [&] {
		std::string host;
		if (!host_of(nodeType, host))
			return 0;
		VLOG(LOG_DEBUG, "crm standby.%d.", nodeType);
		const std::string standby = "/usr/bin/crm node  standby " + host;
		std::system(standby.c_str());
		const bool standing_by = poll(
			22, 30,
			[&] {
				return !present(host.c_str(),
						"/usr/bin/crm_mon -1 | grep -E \"standby|Online\" -A40 | grep -v standby | grep -v \".*node.*status.*\" | grep -v unmanaged | vexohagrep %s");
			},
			[&] { std::system(standby.c_str()); });
		if (standing_by)
			return 1;
		// The marker is made without following a link that stands in its place.
		hacore::create_marker((std::string(kStandbyFailed) + "-" + host).c_str(), true);
		VLOG_ERR("crm standby timeout (%s)", host.c_str());
		std::system(clearstate_cmd(host).c_str());
		return 0;
	});
}

extern "C" int HACrmRemoveRemote(void)
{
	return vexo::guard(-1, [&] {
		const int rc = remove_remote();
		// Every trace of the peer goes, also when its name or address could not be read.
		HACrmRemoveConstraint(HA_NODE_REMOTE);
		return rc;
	});
}
