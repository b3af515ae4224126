// Whether high availability runs, the cluster's status, binding progress, markers, the tools'
// environment, the cluster addresses of the interfaces, the gateway and ARP messages to the
// peer, and the removal of a received file's first line.
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <net/if.h>
#include <netinet/in.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "hacore_internal.h"
#include "vexo/guard.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexocore/proc.h"
#include "vexocore/szhash.h"
#include "vexohacore/ha_conf.h"
#include "vexohacore/ha_const.h"
#include "vexohacore/ha_msg.h"
#include "vexohacore/ha_node.h"
#include "vexo/sz.hpp"

namespace {

// The error code of an interface query while high availability does not run.
constexpr int kErrNotRunning = 0xD900;

// Holds the BINDING progress as a key and its value; while the file is missing, HAIsBinding takes
// it that no binding goes on.
constexpr char kStatusFile[] = "/tmp/.ha.status";
constexpr char kExpandMarker[] = "/tmp/ha/ha_is_expanding_space";
// The pretended role is kept as which of these two files exists; HANoSpaceFakeDRBDRoleGet looks at
// this one first, so it wins while both are there.
constexpr char kFakePrimary[] = "/tmp/ha/ha_fake_drbd_primary";
constexpr char kFakeSecondary[] = "/tmp/ha/ha_fake_drbd_secondary";
constexpr char kCorosyncPid[] = "/usr/vexo/vexoha/var/run/corosync.pid";
constexpr char kPacemakerPid[] = "/usr/vexo/vexoha/var/run/pacemaker.pid";

// Needs a positive pid in the file and a live process behind it, so a pid file left over from a
// dead daemon does not count as running.
bool pid_file_alive(const char *path)
{
	const int pid = VLIBCReadPidFile(path);
	return pid > 0 && VLIBCProcAlive(pid) == 1;
}

// A marker under "/tmp/ha", created by root: only in a root-owned directory, never through a
// link.
bool touch_ha_marker(const char *path)
{
	return hacore::ha_tmp_dir_ok() && hacore::create_marker(path, true);
}

// Tells whether the caller wants this output at all; HAGetRelatedIFInfo skips an address or mask
// whose buffer fails here.
bool usable(const char *buf, int len)
{
	return buf != nullptr && len > 0;
}

// The cluster interface's check of HAGetRelatedIFInfo: it must be the configured "ethN" or
// "bondN" and enabled.
bool cluster_if_enabled(const char *ifname)
{
	int n = 0;
	int item = 0;
	if (std::strncmp(ifname, "eth", 3) == 0) {
		item = HA_CONF_HA_IF;
		// The scan stops after the digits, so "eth0x" also gives index 0; the comparison with the
		// configured name below is what refuses it.
		if (std::sscanf(ifname, "eth%d", &n) != 1) {
			VLOG_ERR("Failed to get idx from interface %s", ifname);
			return false;
		}
	} else if (std::strncmp(ifname, "bond", 4) == 0) {
		item = HA_CONF_HA_BOND_IF;
		if (std::sscanf(ifname, "bond%d", &n) != 1) {
			VLOG_ERR("Failed to get idx from interface %s", ifname);
			return false;
		}
	} else {
		VLOG_ERR("Not support this device %s", ifname);
		return false;
	}
	char conf[16] = "";
	// The number in the name is the index of the setting: "eth2" reads index 2 and must find
	// exactly "eth2" there. An unset or different entry means the interface is not a cluster one.
	if (VEXOHAGetConf(item, n, conf, sizeof conf) != 0 || std::strcmp(conf, ifname) != 0) {
		VLOG(LOG_DEBUG, "Failed to get %s in ha.conf [%s]", ifname, conf);
		return false;
	}
	char flag[8] = "";
	// The enabled flag lies three items after the name of the same kind, for Ethernet 23 + 3 = 26,
	// the layout HAGetHANetinfo relies on too. Renumbering the items would break both.
	if (VEXOHAGetConf(item + 3, n, flag, sizeof flag) != 0) {
		VLOG_ERR("Failed to get %s enabled in ha.conf", ifname);
		return false;
	}
	return std::strcmp(flag, "true") == 0;
}

} // namespace

// Both markers are looked at before any configuration, and the running one wins. Once a "no" is
// kept, a changed configuration file goes unnoticed until that marker is removed or the running
// marker appears.
extern "C" int HAIsRunning(void)
{
	if (hacore::exists(HA_RUNNING))
		return 1;
	if (hacore::exists(HA_NOT_RUNNING))
		return 0;
	return vexo::guard(0, [&] {
		// A read that ran out of memory is no answer: it must not be kept as a "no".
		if (vexo::across([] { return VLIBCFileCheckKeyValue("/etc.defaults/vexoinfo.conf", "support_ha", "yes", 0); }) == 1 &&
		    vexo::across([] { return VLIBCFileCheckKeyValue("/etc/vexoinfo.conf", "runha", "yes", 0); }) == 1)
			return 1;
		// The negative answer is kept; /tmp is world-writable, so never through a link.
		hacore::create_marker(HA_NOT_RUNNING, true);
		// Whether the marker could be made is not checked: without it the next call just reads the
		// configuration files again.
		return 0;
	});
}

extern "C" int HAIsActive(void)
{
	return HAIsRunning() && hacore::exists(HA_ROLE_ACTIVE_FILE) ? 1 : 0;
}

extern "C" int HAIsUpgrading(void)
{
	return hacore::exists(HA_UPGRADE_INFO) ? 1 : 0;
}

extern "C" int CrsyncIsRunning(void)
{
	return pid_file_alive(kCorosyncPid) ? 1 : 0;
}

extern "C" int PcmkIsRunning(void)
{
	return pid_file_alive(kPacemakerPid) ? 1 : 0;
}

// Both daemons are asked before deciding, so that a half-running pair is logged; such a pair
// counts as not running.
extern "C" int HAIsRunningCoroPace(void)
{
	const int coro = CrsyncIsRunning();
	const int pcmk = PcmkIsRunning();
	if (coro != pcmk)
		VLOG_ERR("ERROR. corosync:%d. pcmk:%d.", coro, pcmk);
	return coro && pcmk ? 1 : 0;
}

// The order of the tests decides mixed cases: one standalone node makes the whole cluster not
// running even when the other is online, and an error on one node wins over a peer without a name.
extern "C" int HAStatusGet(void)
{
	if (!HAIsRunning() || !HAIsRunningCoroPace())
		return HA_CLUSTER_NOT_RUNNING;
	const int s0 = HANodeStatusGet(HA_NODE_HOST0);
	const int s1 = HANodeStatusGet(HA_NODE_HOST1);
	if (s0 == HA_NODE_STATUS_STANDALONE || s1 == HA_NODE_STATUS_STANDALONE)
		return HA_CLUSTER_NOT_RUNNING;
	if (s0 == HA_NODE_STATUS_ONLINE && s1 == HA_NODE_STATUS_ONLINE)
		return HA_CLUSTER_BOTH_ONLINE;
	if (s0 == HA_NODE_STATUS_ERROR || s1 == HA_NODE_STATUS_ERROR)
		return HA_CLUSTER_NODE_ERROR;
	// Either host may be the online one. Two nodes that are both NONE do not match and end as
	// HA_CLUSTER_OTHER.
	if ((s0 == HA_NODE_STATUS_ONLINE && s1 == HA_NODE_STATUS_NONE) ||
	    (s0 == HA_NODE_STATUS_NONE && s1 == HA_NODE_STATUS_ONLINE))
		return HA_CLUSTER_ONE_UNNAMED;
	return HA_CLUSTER_OTHER;
}

// Either output may be left out with a null buffer or a length of 0 or less, but not both. The
// address is written before the mask is asked for, so after -1 the ip buffer may already be
// filled.
extern "C" int HAGetRelatedIFInfo(const char *ifname, char *ip, int ipLen, char *mask, int maskLen)
{
	if (!usable(ip, ipLen) && !usable(mask, maskLen)) {
		VLOG_ERR("%s", std::strerror(EINVAL));
		return -1;
	}
	if (!HAIsRunning()) {
		VERR(kErrNotRunning);
		return -1;
	}
	// Only an active or preactive node gets an answer; in another role the call fails without a
	// log line.
	const int role = HANodeRoleGet();
	if (role != HA_NODE_ROLE_ACTIVE && role != HA_NODE_ROLE_PREACTIVE)
		return -1;
	char main_if[16] = "";
	if (ifname == nullptr || ifname[0] == '\0') {
		if (VEXOHAGetConf(HA_CONF_HA_IF_MAIN, 0, main_if, sizeof main_if) != 0) {
			VLOG_ERR("Failed to get HA main interface");
			return -1;
		}
		ifname = main_if;
	}
	// Reached when the main interface setting could be read but is empty.
	if (ifname[0] == '\0') {
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	if (!cluster_if_enabled(ifname))
		return -1;

	// The socket only gives the ioctl calls something to work on; no datagram is sent through it.
	vexo::UniqueFd sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
	if (!sock) {
		VLOG_ERR("Failed to open %s for ha.", ifname);
		return -1;
	}
	struct ifreq req;
	std::memset(&req, 0, sizeof req);
	// An alias name the kernel cannot hold would name another interface once cut.
	const int cb = std::snprintf(req.ifr_name, IFNAMSIZ, "%s:%s", ifname, HA_ALIAS_NAME);
	// snprintf returns the length the full name needs, so a result of IFNAMSIZ or more means it
	// was cut.
	if (cb < 0 || cb >= IFNAMSIZ) {
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	// Both requests share req: the alias name stays in it, while the kernel overwrites the address
	// part. Address and netmask lie in the same union of ifreq, which is why ifr_addr is right to
	// read after either request.
	auto query = [&](unsigned long request, char *out, int len, const char *ioctl_msg, const char *text_msg) {
		if (::ioctl(sock.get(), request, &req) != 0) {
			VLOG_ERR("%s - %s", ioctl_msg, req.ifr_name);
			return false;
		}
		std::memset(out, 0, static_cast<size_t>(len));
		const auto *sin = reinterpret_cast<const struct sockaddr_in *>(&req.ifr_addr);
		// Fails when the caller's buffer is too small; 16 bytes hold any dotted IPv4 address with
		// its terminator.
		if (::inet_ntop(AF_INET, &sin->sin_addr, out, static_cast<socklen_t>(len)) == nullptr) {
			VLOG_ERR("%s - %s", text_msg, "");
			return false;
		}
		return true;
	};
	if (usable(ip, ipLen) && !query(SIOCGIFADDR, ip, ipLen, "ioctl addr failed", "ioctl ip failed"))
		return -1;
	if (usable(mask, maskLen) &&
	    !query(SIOCGIFNETMASK, mask, maskLen, "ioctl mask addr failed", "ioctl mask failed"))
		return -1;
	return 0;
}

// The result is set to 0 before the file is read, so a caller that ignores -1 still sees a defined
// value.
extern "C" int BindingProgressGet(int *progress)
{
	if (progress == nullptr) {
		VLOG_ERR("%s", std::strerror(EINVAL));
		return -1;
	}
	*progress = 0;
	char value[32] = "";
	if (VLIBCFileGetKeyValue(kStatusFile, "BINDING", value, sizeof value, 0) > 0) {
		*progress = std::atoi(value);
		return 0;
	}
	VLOG_ERR("Failed to get binding progress " VERR_FMT, VERR_ARGS);
	return -1;
}

// Progress 3 is stored as the line BINDING="3", which BindingProgressGet turns back into a number.
extern "C" int BindingProgressSet(int progress)
{
	char value[16];
	std::snprintf(value, sizeof value, "%d", progress);
	if (VLIBCFileSetKeyValue(kStatusFile, "BINDING", value, "%s=\"%s\"\n") == 1)
		return 0;
	VLOG_ERR("Failed to set binding progress " VERR_FMT, VERR_ARGS);
	return -1;
}

// The passive node's marker settles it at once. Otherwise the status file decides: progress 7
// means binding is over, while another value, 0 included, means it still goes on. A progress that
// cannot be read counts as not binding.
extern "C" int HAIsBinding(void)
{
	if (hacore::exists(HA_PASSIVE_IS_BINDING))
		return 1;
	if (!hacore::exists(kStatusFile))
		return 0;
	int progress = 0;
	if (BindingProgressGet(&progress) != 0)
		return 0;
	return progress != 7 ? 1 : 0;
}

extern "C" int HASpaceExpandResizePre(const char *volume)
{
	if (volume == nullptr || volume[0] == '\0') {
		VLOG_ERR("error parameter");
		return -1;
	}
	return vexo::guard(-1, [&] {
		VLOG_ERR("HA expand space pre [%s]", volume);
		::unlink(kExpandMarker);
		// Created afresh: O_EXCL refuses whatever appeared at the name since.
		if (!hacore::ha_tmp_dir_ok() || !hacore::create_marker(kExpandMarker, false)) {
			VLOG_ERR("Failed to touch [%s]", kExpandMarker);
			return -1;
		}
		vexo::SzHashPtr hash(VLIBCSzHashAlloc(0));
		if (!hash) {
			VLOG_ERR("Failed to alloc");
			return -1;
		}
		// The setter takes the address of the pointer and can put another table in its place.
		// Ownership is therefore given up before the call and taken back right after it, before
		// the result is tested, so that the table is freed on the failure path too.
		VLIBSZHASH *h = hash.release();
		const int set = VLIBCSzHashSetValue(&h, "expandSpace", volume);
		hash.reset(h);
		if (set < 0) {
			VLOG_ERR("Failed to alloc");
			return -1;
		}
		// Adds the volume to the new marker as the entry expandSpace under "Information".
		if (VLIBCFileAddSection(kExpandMarker, "Information", hash.get(), "\t%s=%s\n") < 0) {
			VLOG_ERR("Failed to add section.\n");
			return -1;
		}
		return 0;
	});
}

// Role 1 is primary and 2 secondary. The new marker is made before the other is removed, so a
// failed creation leaves the former role in force.
extern "C" int HANoSpaceFakeDRBDRoleSet(int role)
{
	VLOG_ERR("Set fake drbd to %d", role);
	if (role != 1 && role != 2) {
		VLOG_ERR("parameter error");
		return -1;
	}
	const bool primary = role == 1;
	if (!touch_ha_marker(primary ? kFakePrimary : kFakeSecondary)) {
		if (primary)
			VLOG_ERR("Failed to set fake drbd primary");
		else
			VLOG_ERR("Failed to set fake drbd secondary");
		return -1;
	}
	::unlink(primary ? kFakeSecondary : kFakePrimary);
	return 0;
}

extern "C" int HANoSpaceFakeDRBDRoleGet(void)
{
	if (hacore::exists(kFakePrimary))
		return 1;
	if (hacore::exists(kFakeSecondary))
		return 2;
	return 0;
}

extern "C" int HANoSpaceFakeDRBDRoleClear(void)
{
	::unlink(kFakePrimary);
	return ::unlink(kFakeSecondary) == 0 ? 0 : -1;
}

// Each directory is added only when its text, colon included, is not found, so a second call
// changes nothing. PATH "/bin" becomes
// "/usr/bin:/usr/vexo/vexoha/bin:/usr/vexo/vexoha/sbin:/bin:/usr/local/bin": the last directory
// put in front is searched first.
extern "C" int HAEnvPathInit(void)
{
	return vexo::guard(-1, [&] {
		const char *old = std::getenv("PATH");
		std::string path = old ? old : "";
		if (path.find("/usr/vexo/vexoha/sbin:") == std::string::npos)
			path = "/usr/vexo/vexoha/sbin:" + path;
		if (path.find("/usr/vexo/vexoha/bin:") == std::string::npos)
			path = "/usr/vexo/vexoha/bin:" + path;
		if (path.find("/usr/bin:") == std::string::npos)
			path = "/usr/bin:" + path;
		if (path.find(":/usr/local/bin") == std::string::npos)
			path += ":/usr/local/bin";
		// Both variables replace existing values and are inherited by the commands this process
		// starts afterwards.
		if (::setenv("PATH", path.c_str(), 1) != 0 || ::setenv("OCF_ROOT", "/usr/vexo/vexoha/lib/ocf/", 1) != 0) {
			VLOG_ERR("%s", std::strerror(errno));
			return -1;
		}
		return 0;
	});
}

// The caller must hand over exactly HA_CONF_IF_MAX rows. The answer is the number of rows filled
// from the front, 0 when no interface is enabled; the rest stay zeroed.
extern "C" int HAGetHANetinfo(HA_NETINFO *rows, int count)
{
	if (rows == nullptr || count != HA_CONF_IF_MAX) {
		VLOG_ERR("%s", std::strerror(EINVAL));
		return -1;
	}
	// A settings read that runs out of memory fails the whole call rather than leaving its row
	// out of an answer that looks complete.
	return vexo::guard(-1, [&] {
		std::memset(rows, 0, sizeof(HA_NETINFO) * HA_CONF_IF_MAX);
		int filled = 0;
		// The row of interface n of the kind whose first item is base (23 Ethernet, 27 bond).
		auto add = [&](int base, int n) {
			char flag[8] = "";
			// The loop below offers two interfaces per index, up to twice as many as there are
			// rows, so the bound on filled keeps the write inside the array. A disabled interface,
			// or one whose flag cannot be read, uses no row.
			if (filled >= HA_CONF_IF_MAX || VEXOHAGetConf(base + 3, n, flag, sizeof flag) != 0 ||
			    std::strcmp(flag, "true") != 0)
				return;
			// The row is counted before its texts are read: a failed read below is logged but the
			// row stays in the answer.
			HA_NETINFO &r = rows[filled++];
			if (VEXOHAGetConf(base, n, r.szIf, sizeof r.szIf) != 0) {
				if (base == HA_CONF_HA_IF)
					VLOG_ERR("Failed to get if from conf. %d.", n);
				else
					VLOG_ERR("Failed to get bond if from conf. %d.", n);
			}
			if (VEXOHAGetConf(base + 1, n, r.szIp, sizeof r.szIp) != 0 ||
			    VEXOHAGetConf(base + 2, n, r.szNetmask, sizeof r.szNetmask) != 0)
				VLOG_ERR("Failed to get ip from conf. %d.", n);
		};
		// Rows come out by index, Ethernet before bond at each one, not grouped by kind.
		for (int n = 0; n < HA_CONF_IF_MAX; n++) {
			add(HA_CONF_HA_IF, n);
			add(HA_CONF_HA_BOND_IF, n);
		}
		return filled;
	});
}

extern "C" int FileRemoveFirstLine(const char *path, char *buf, int size)
{
	if (path == nullptr || buf == nullptr || size <= 0) {
		VLOG_ERR("%s", std::strerror(EINVAL));
		return -1;
	}
	return vexo::guard(-1, [&] {
		std::unique_ptr<std::FILE, int (*)(std::FILE *)> in(std::fopen(path, "re"), std::fclose);
		if (!in)
			return -1;
		// The helper answers 0 or an error code, which is recorded here because the caller only
		// sees -1.
		if (const int err = hacore::remove_first_line(in.get(), path, buf, size)) {
			VERR(err);
			return -1;
		}
		return 0;
	});
}

namespace {

// Sends tag and payload to the peer while it is online.
int send_if_peer_online(const char *tag, const char *payload)
{
	if (payload == nullptr) {
		VLOG_ERR("Error parameter");
		return -1;
	}
	// An offline peer is no failure: nothing is sent and the answer is 0, so 0 does not prove
	// delivery. HA_NODE_STATUS_WARNING_ONLINE counts as offline here, unlike in HALogMessageSend.
	if (HANodeStatusGet(HA_NODE_REMOTE) != HA_NODE_STATUS_ONLINE)
		return 0;
	if (hacore::send_tagged(tag, payload) != 0) {
		VLOG_ERR("Failed to send ais msg");
		return -1;
	}
	return 0;
}

} // namespace

extern "C" int HAChkAndSendGateway(const char *gateway)
{
	return send_if_peer_online("SETGWREQ", gateway);
}

extern "C" int HAArpIgnore(const char *address)
{
	// The tag is filled up with two spaces to eight characters, the length of "SETGWREQ".
	return send_if_peer_online("ARPREQ  ", address);
}

// The setting is saved before the peer is told, so -1 from a failed send leaves the new gateway
// stored on this node. With the peer offline the call still succeeds.
extern "C" int HASetDefaultGateway(const char *gateway)
{
	if (gateway == nullptr) {
		VLOG_ERR("Error parameter");
		return -1;
	}
	if (VEXOHASetConf(HA_CONF_HA_GATEWAY, 0, gateway) != 0) {
		VLOG_ERR("Failed to set gateway to conf");
		return -1;
	}
	if (HAChkAndSendGateway(gateway) != 0) {
		VLOG_ERR("Failed to send notification to passive server");
		return -1;
	}
	return 0;
}
