// Control of the cluster resource manager through its command-line tools.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <unistd.h>

#include "hacore_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexohacore/ha_conf.h"
#include "vexohacore/ha_crm.h"
#include "vexohacore/ha_file_lock.h"
#include "vexohacore/ha_node.h"

namespace {

constexpr size_t kMaxCmd = 1023;
constexpr char kIpUnmanagedQuery[] = "/usr/bin/crm_mon -1 | grep unmanaged | grep IP";
constexpr char kDrbdUnmanagedQuery[] = "/usr/bin/crm_mon -1 | grep unmanaged | grep DRBD";
constexpr char kCibGrep[] = "/usr/bin/cibadmin -Ql  | grep %s";
constexpr char kNodeOnlineQuery[] =
	"/usr/bin/crm_mon -1 | grep -E \"standby|Online\" | grep -v \".*node.*status.*\" | grep -v unmanaged | vexohagrep %s";
constexpr char kNodeListQuery[] = "/usr/bin/crm_node  -l | vexohagrep %s";
constexpr char kStandbyFailed[] = "/var/lib/ha/ha_standby_failed";
// The address agent, with redirections in the form every shell reads: "&>" puts the command in
// the background in a POSIX shell, and its exit status would never be seen.
constexpr char kIpStop[] = "/usr/vexo/vexoha/lib/ocf/resource.d/vexolith/IPaddr2 stop > /dev/null 2>&1";
constexpr char kIpStart[] = "/usr/vexo/vexoha/lib/ocf/resource.d/vexolith/IPaddr2 start > /dev/null 2>&1";

// An item that goes into a query: empty, or a plain name (resource, constraint id, host).
bool valid_item(const char *item)
{
	return item[0] == '\0' || hacore::valid_host(item);
}

// fmt with item in place of its first "%s" and "%%" as "%". The query is never handed to a
// printf-style formatter, so no text inside it can act as a conversion.
std::string substitute(const char *fmt, const char *item)
{
	std::string out;
	bool done = false;
	for (const char *p = fmt; *p != '\0'; ++p) {
		if (p[0] == '%' && p[1] == '%') {
			out += '%';
			++p;
		} else if (!done && p[0] == '%' && p[1] == 's') {
			out += item;
			done = true;
			++p;
		} else {
			out += *p;
		}
	}
	return out;
}

int present(const char *item, const char *fmt)
{
	if (!HAIsRunning())
		return 0;
	const std::string query = substitute(fmt, item);
	if (query.size() > kMaxCmd) {
		VLOG_ERR("%s", std::strerror(E2BIG));
		return 0;
	}
	const std::string cmd = query + " | wc -l";
	VLOG(LOG_INFO, "IsCrmItemPresent:%s.\n", cmd.c_str());
	const int count = RunGetNumber(cmd.c_str());
	VLOG(LOG_INFO, "IsCrmItemPresent:%d.\n", count);
	// A count that cannot be read counts as present.
	return count != 0 ? 1 : 0;
}

// Switches the managed state of a resource under lock 8: the command, then the wait until the
// unmanaged query shows it (want 1) or no longer does (want 0).
int set_managed(const char *what, const char *lock_msg, const char *query, int want, const char *cmd)
{
	VLOG_ERR("%s", what);
	const bool locked = HAFileLock(HA_FILE_LOCK_CRM_OPERATION, 10) == 0;
	if (!locked)
		VLOG_ERR("%s", lock_msg);
	hacore::wait_crm_item("", query, want, cmd);
	if (locked)
		HAFileUnlock(HA_FILE_LOCK_CRM_OPERATION);
	return 0;
}

} // namespace

namespace hacore {

int wait_crm_item(const char *item, const char *fmt, int want, const char *cmd)
{
	if (cmd != nullptr)
		std::system(cmd);
	if (present(item, fmt) == want)
		return 1;
	for (int attempt = 1; attempt <= 5; attempt++) {
		if (present(item, fmt) == want)
			return 1;
		if (cmd != nullptr)
			std::system(cmd);
		if (attempt == 5) {
			VLOG_ERR("check %s in %s timeout.", item, fmt);
			return 0;
		}
		::sleep(3);
	}
	return 0;
}

} // namespace hacore

extern "C" int IsCrmItemPresent(const char *item, const char *fmt)
{
	if (fmt == nullptr) {
		VLOG_ERR("%s", std::strerror(EINVAL));
		return 0;
	}
	if (item == nullptr)
		item = "";
	// The item reaches the shell.
	if (!valid_item(item)) {
		VERR(VLIBC_ERR_BAD_PARAM);
		return 0;
	}
	return vexo::guard(0, [&] { return present(item, fmt); });
}

extern "C" int HACrmIsResourceRunningAt(const char *host, const char *resource)
{
	if (resource == nullptr) {
		VERR(VLIBC_ERR_BAD_PARAM);
		return 0;
	}
	// Both names reach the shell: plain names only.
	if (!hacore::valid_host(resource) || (host != nullptr && !hacore::valid_host(host))) {
		VERR(VLIBC_ERR_BAD_PARAM);
		return 0;
	}
	return vexo::guard(0, [&] {
		std::string fmt = "/usr/bin/crm_resource -Q --resource \"%s\" --locate";
		if (host != nullptr)
			fmt += std::string(" | vexohagrep ") + host;
		return present(resource, fmt.c_str());
	});
}

extern "C" int HACrmIsIPUnmanaged(void)
{
	return IsCrmItemPresent("", kIpUnmanagedQuery);
}

extern "C" int HACrmUnmanageIP(void)
{
	return vexo::guard(0, [&] {
		return set_managed("HA crm unmanage IP", "Failed to lock unmanage IP", kIpUnmanagedQuery, 1,
				   "/usr/bin/crm_resource  --resource IP --set-parameter is-managed --meta --parameter-value false");
	});
}

extern "C" int HACrmManageIP(void)
{
	return vexo::guard(0, [&] {
		return set_managed("HA crm manage IP", "Failed to lock manage IP", kIpUnmanagedQuery, 0,
				   "/usr/bin/crm_resource  --resource IP --delete-parameter is-managed --meta");
	});
}

extern "C" int HACrmRestartIP(void)
{
	HAEnvPathInit();
	HACrmUnmanageIP();
	if (!hacore::run_ok(kIpStop)) {
		VLOG_ERR("Failed to stop ip.\n");
		return -1;
	}
	if (!hacore::run_ok(kIpStart)) {
		VLOG_ERR("Failed to start ip.\n");
		return -1;
	}
	HACrmManageIP();
	return 0;
}

namespace {

// The host name of nodeType (read into 64 bytes); false, logged, when there is none.
bool host_of(int nodeType, std::string &host)
{
	const int item = VEXOHANodeTypeToConfType(nodeType);
	if (item == HA_CONF_NONE) {
		VLOG_ERR("%s.", std::strerror(EINVAL));
		return false;
	}
	char buf[64] = "";
	// The name reaches shell commands: anything but a plain host name counts as none.
	if (VEXOHAGetConf(item, 0, buf, sizeof buf) != 0 || buf[0] == '\0' || !hacore::valid_host(buf)) {
		VLOG(LOG_DEBUG, "Failed to get host.");
		return false;
	}
	host = buf;
	return true;
}

// The redirections are written for every POSIX shell: "&>" would run the command in the
// background there.
std::string clearstate_cmd(const std::string &host)
{
	return "/usr/bin/crm -F node  clearstate '" + host + "' > /dev/null 2>&1";
}

int status_is_up(int st)
{
	return st >= HA_NODE_STATUS_UNKNOWN && st <= HA_NODE_STATUS_NONE;
}

// Lock 8 for one change of the resource manager; the change goes on without it when it cannot
// be had within 10 seconds.
struct CrmLock {
	bool held;
	explicit CrmLock(const char *fail_msg) : held(HAFileLock(HA_FILE_LOCK_CRM_OPERATION, 10) == 0)
	{
		if (!held)
			VLOG_ERR("%s", fail_msg);
	}
	~CrmLock()
	{
		if (held)
			HAFileUnlock(HA_FILE_LOCK_CRM_OPERATION);
	}
	CrmLock(const CrmLock &) = delete;
	CrmLock &operator=(const CrmLock &) = delete;
};

const char *const kRuleIds[] = {"RULE_SYNC_DONE", "RULE_SPACE_SYNC", "RULE_SERV_FAIL", "RULE_MEMSIZE", "RULE_SB_"};

const char *const kConfLines[] = {
	"configure",
	"property stonith-enabled=false",
	"property no-quorum-policy=ignore",
	"rsc_defaults resource-stickiness=100",
	"primitive DUMMY_START ocf:vexolith:Dummy",
	"primitive DUMMY_END ocf:vexolith:Dummy",
	"primitive SERV ocf:vexolith:ocf_wrapper_serv op start interval=\"0\" timeout=\"4800s\" op stop interval=\"0\" timeout=\"600s\" op monitor interval=\"30s\" timeout=\"300s\"  meta migration-threshold=1",
	"primitive FS ocf:vexolith:ocf_wrapper_fs params initscript=/usr/vexo/vexoha/etc.defaults/rc.volume type=FS op start interval=\"0\" timeout=\"1200s\" op stop interval=\"0\" timeout=\"600s\" op monitor interval=\"30s\" timeout=\"300s\"  meta migration-threshold=1",
	"primitive IP ocf:vexolith:IPaddr2 op start interval=\"0\" timeout=\"1200s\" op stop interval=\"0\" timeout=\"600s\" op monitor interval=\"30s\" timeout=\"300s\"  meta migration-threshold=1",
	"primitive CONF_SYNC_ ocf:vexolith:Confsync op monitor role=\"Master\" interval=\"29s\" timeout=\"300s\" op monitor role=\"Slave\" interval=\"31s\" timeout=\"300s\"  op start interval=\"0\" timeout=\"300s\" op stop interval=\"0\" timeout=\"300s\" op promote timeout=\"300s\" op demote timeout=\"300s\" meta migration-threshold=1",
	"primitive INFO_SET_ ocf:vexolith:Infoset op monitor role=\"Master\" interval=\"29s\" timeout=\"300s\" op monitor role=\"Slave\" interval=\"31s\" timeout=\"300s\"  op start interval=\"0\" timeout=\"30s\" op stop interval=\"0\" timeout=\"30s\" op promote timeout=\"300s\" op demote timeout=\"300s\" meta migration-threshold=1",
	"primitive DRBD_ ocf:vexolith:drbd params drbd_resource=drbd op monitor role=\"Master\" interval=\"29s\" timeout=\"300s\" op monitor role=\"Slave\" interval=\"31s\" timeout=\"300s\"  op start interval=\"0\" timeout=\"300s\" op stop interval=\"0\" timeout=\"300s\" op promote timeout=\"300s\" op demote timeout=\"300s\" meta migration-threshold=1",
	"primitive CHECKPOINT_LAST_ ocf:vexolith:Checkpoint_last op monitor role=\"Master\" interval=\"29s\" timeout=\"300s\" op monitor role=\"Slave\" interval=\"31s\" timeout=\"300s\"  op start interval=\"0\" timeout=\"30s\" op stop interval=\"0\" timeout=\"30s\" op promote timeout=\"300s\" op demote timeout=\"300s\" meta migration-threshold=1",
	"ms CONF_SYNC CONF_SYNC_ meta master-max=1 master-node-max=1 clone-max=2 clone-node-max=1 notify=true",
	"ms CHECKPOINT_LAST CHECKPOINT_LAST_ meta master-max=1 master-node-max=1 clone-max=2 clone-node-max=1 notify=true",
	"ms INFO_SET INFO_SET_  meta master-max=1 master-node-max=1 clone-max=2 clone-node-max=1 notify=true",
	"ms DRBD DRBD_ meta master-max=1 master-node-max=1 clone-max=2 clone-node-max=1 notify=true",
	"colocation COLOCATION INFINITY: DUMMY_START DRBD:Master FS IP CONF_SYNC:Master SERV INFO_SET:Master CHECKPOINT_LAST:Master DUMMY_END",
	"order ORDER mandatory: DUMMY_START DRBD:promote FS:start IP CONF_SYNC:promote SERV INFO_SET:promote CHECKPOINT_LAST:promote DUMMY_END",
	"commit",
	"exit",
};

// Writes the resource configuration into a new private file and loads it with the resource
// manager's shell; the file is removed in every case. 0 or -1.
int load_conf()
{
	char path[] = "/tmp/crm_conf.XXXXXX";
	const int fd = ::mkostemp(path, O_CLOEXEC);
	if (fd < 0) {
		VLOG_ERR("Failed to fopen %s", path);
		return -1;
	}
	std::FILE *f = ::fdopen(fd, "w");
	if (f == nullptr) {
		::close(fd);
		::unlink(path);
		VLOG_ERR("Failed to fopen %s", path);
		return -1;
	}
	bool ok = true;
	for (const char *line : kConfLines)
		ok = ok && std::fputs(line, f) >= 0 && std::fputc('\n', f) != EOF;
	ok = std::fclose(f) == 0 && ok;
	int rc = 0;
	if (!ok || !hacore::run_ok((std::string("/usr/bin/crm -f ") + path).c_str())) {
		VLOG_ERR("Failed to init default conf.\n");
		rc = -1;
	}
	::unlink(path);
	return rc;
}

void wait_no_resources()
{
	for (int i = 1; i <= 32; i++) {
		if (HAIsRunning()) {
			const int n = RunGetNumber("/usr/bin/cibadmin -Ql  | grep -E '<primitive.*id.*>|<master.*id.*>' | wc -l");
			if (n < 0)
				VLOG_ERR("Fail to get ResourceCount");
			else if (n == 0)
				return;
		}
		if (i == 32)
			break;
		::sleep(1);
	}
	VLOG_ERR("CheckResourceCount timeout.");
}

// Puts the peer and then this node in standby, each when its name is known.
void standby_both(bool peer, bool local)
{
	if (peer)
		HACrmStandby(HA_NODE_REMOTE);
	if (local)
		HACrmStandby(HA_NODE_LOCAL);
}

bool runs_here(const std::string &host, const char *resource)
{
	return HACrmIsResourceRunningAt(host.c_str(), resource) != 0;
}

} // namespace

extern "C" int HACrmIsResourceConfigured(const char *resource)
{
	if (resource == nullptr || resource[0] == '\0') {
		VERR(VLIBC_ERR_BAD_PARAM);
		return 0;
	}
	return IsCrmItemPresent(resource, kCibGrep);
}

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

extern "C" int HACrmIsDrbdUnmanaged(void)
{
	return IsCrmItemPresent("", kDrbdUnmanagedQuery);
}

extern "C" int HACrmUnmanageDrbd(void)
{
	return vexo::guard(0, [&] {
		return set_managed("HA crm unmanage DRBD", "Failed to lock unmanage DRBD", kDrbdUnmanagedQuery, 1,
				   "/usr/bin/crm_resource  --resource DRBD --set-parameter is-managed --meta --parameter-value false");
	});
}

extern "C" int HACrmManageDrbd(void)
{
	return vexo::guard(0, [&] {
		return set_managed("HA crm manage DRBD", "Failed to lock manage DRBD", kDrbdUnmanagedQuery, 0,
				   "/usr/bin/crm_resource  --resource DRBD --delete-parameter is-managed --meta");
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
		for (int check = 1; check <= 22; check++) {
			if (!present(host.c_str(),
				     "/usr/bin/crm_mon -1 | grep -E \"standby|Online\" -A40 | grep -v standby | grep -v \".*node.*status.*\" | grep -v unmanaged | vexohagrep %s"))
				return 1;
			if (check == 22)
				break;
			std::system(standby.c_str());
			::sleep(30);
		}
		// The marker is made without following a link that stands in its place.
		hacore::create_marker((std::string(kStandbyFailed) + "-" + host).c_str(), true);
		VLOG_ERR("crm standby timeout (%s)", host.c_str());
		std::system(clearstate_cmd(host).c_str());
		return 0;
	});
}

extern "C" int HACrmConfReset(int withStandby)
{
	return vexo::guard(0, [&] {
		char local[64] = "", peer[64] = "";
		VEXOHAGetConf(HA_CONF_LOCAL_HOST, 0, local, sizeof local);
		VEXOHAGetConf(HA_CONF_REMOTE_HOST, 0, peer, sizeof peer);
		if (withStandby != 0) {
			standby_both(peer[0] != '\0', local[0] != '\0');
			std::system("/usr/bin/crm configure  erase");
			std::system("/usr/bin/cibadmin --erase --force");
		} else {
			std::system("/usr/bin/crm configure  erase");
		}
		wait_no_resources();
		if (withStandby != 0)
			standby_both(peer[0] != '\0', local[0] != '\0');
		return 0;
	});
}

extern "C" int HACrmConfInit(int withStandby)
{
	return vexo::guard(-1, [&] {
		HACrmConfReset(withStandby);
		::sleep(10);
		return load_conf();
	});
}

extern "C" int HACrmCleanState(void)
{
	return vexo::guard(0, [&] {
		CrmLock lock("Failed to lock clean state");
		hacore::wait_crm_item("cli-standby-DUMMY_START", kCibGrep, 0,
				      "/usr/bin/crm configure  delete cli-standby-DUMMY_START");
		hacore::wait_crm_item("cli-prefer-DUMMY_START", kCibGrep, 0,
				      "/usr/bin/crm configure  delete cli-prefer-DUMMY_START");
		for (const char *res : {"INFO_SET", "CONF_SYNC", "CHECKPOINT_LAST", "DRBD"}) {
			const std::string cmd =
				std::string("/usr/bin/crm_resource  --resource ") + res + " --delete-parameter target-role --meta";
			hacore::wait_crm_item(res, "/usr/bin/cibadmin -Ql  | grep %s | grep target-role", 0, cmd.c_str());
		}
		hacore::wait_crm_item("DRBD", "/usr/bin/cibadmin -Ql  | grep %s | grep is-managed", 0,
				      "/usr/bin/crm_resource  --resource DRBD --delete-parameter is-managed --meta");
		return 0;
	});
}

extern "C" int HAWaitCrmDone(void)
{
	return vexo::guard(0, [&] {
		char buf[64] = "";
		if (VEXOHAGetConf(HA_CONF_LOCAL_HOST, 0, buf, sizeof buf) != 0 || !hacore::valid_host(buf)) {
			VLOG_ERR("Failed to get local hostname");
			return 0;
		}
		const std::string local = buf;
		for (int check = 1; check <= 162; check++) {
			if (HACrmIsResourceRunningAt(nullptr, "DUMMY_END"))
				break;
			if (check == 162) {
				VLOG_ERR("Failed to check dummy end");
				break;
			}
			::sleep(30);
		}
		if (runs_here(local, "DUMMY_END"))
			return 1;
		for (int check = 1; check <= 12; check++) {
			if (runs_here(local, "CONF_SYNC") && runs_here(local, "INFO_SET") && runs_here(local, "CHECKPOINT_LAST") &&
			    runs_here(local, "DRBD"))
				return 1;
			if (check == 12)
				break;
			::sleep(30);
		}
		VLOG_ERR("Failed to check all end, try to online again");
		HACrmOnline(HA_NODE_LOCAL);
		return 0;
	});
}

extern "C" int HACrmSetConstraint(int add, int nodeType, int rule)
{
	return vexo::guard(-1, [&] {
		VLOG(LOG_INFO, "HACrmSetConstraint. %d.%d.%d.", add, nodeType, rule);
		if (rule < 0 || rule > 4) {
			VLOG_ERR("%s", std::strerror(EINVAL));
			return -1;
		}
		std::string host;
		if ((add != 0 || rule == 4) && !host_of(nodeType, host)) {
			VLOG_ERR("Failed to get host name:%d.", nodeType);
			return -1;
		}
		const std::string id = std::string(kRuleIds[rule]) + (rule == 4 ? host : "");
		CrmLock lock("Failed to lock set constrains");
		if (add != 0) {
			const std::string cmd = "/usr/bin/cibadmin --create -X '<configuration ><constraints ><rsc_location id=\"" + id +
						"\" node=\"" + host +
						"\" rsc=\"DUMMY_START\" score=\"-INFINITY\"/></constraints></configuration>' > /dev/null 2>&1";
			hacore::wait_crm_item(id.c_str(), kCibGrep, 1, cmd.c_str());
		} else {
			const std::string cmd =
				"/usr/bin/cibadmin --delete --xpath \"//rsc_location[@id='" + id + "']\" > /dev/null 2>&1";
			hacore::wait_crm_item(id.c_str(), kCibGrep, 0, cmd.c_str());
		}
		return 0;
	});
}

extern "C" int HACrmHasConstraint(int nodeType)
{
	return vexo::guard(0, [&] {
		std::string host;
		if (!host_of(nodeType, host))
			return 0;
		std::string fmt = "/usr/bin/cibadmin -Ql  | grep";
		for (int rule = 0; rule <= 4; rule++)
			fmt += std::string(" -e \"") + kRuleIds[rule] + (rule == 4 ? host : "") + "\"";
		fmt += " | grep '\"%s\"'";
		return present(host.c_str(), fmt.c_str());
	});
}

extern "C" int HACrmRemoveConstraint(int nodeType)
{
	VLOG_ERR("crm remove constraint: %d.", nodeType);
	for (int rule = 0; rule <= 4; rule++)
		HACrmSetConstraint(0, nodeType, rule);
	return 0;
}

namespace {

int remove_remote()
{
	VLOG_ERR("[HA-DBG] HAUnbindRemote");
	char name[64] = "";
	if (VEXOHAGetConf(HA_CONF_REMOTE_HOST, 0, name, sizeof name) != 0) {
		VLOG_ERR("Failed to get remote hostname");
		return -1;
	}
	if (name[0] == '\0') {
		VLOG_ERR("No remote already.");
		return -1;
	}
	char addr[20] = "";
	// The name reaches shell commands.
	if (VEXOHAGetConf(HA_CONF_REMOTE_DRBD_IP, 0, addr, sizeof addr) != 0 || !hacore::valid_host(name)) {
		VLOG_ERR("Failed to get remote hostname");
		return -1;
	}
	const std::string peer = name;
	// The messaging layer's node id: the link-local address read as a little-endian number.
	const char *node_id = std::strcmp(addr, "169.254.1.1") == 0 ? "16907945" : "33685161";
	std::system(("/usr/bin/crm_node  --node='" + peer + "' --mesg='UNBIND  '").c_str());
	for (int attempt = 1; attempt <= 12; attempt++) {
		const int st = HANodeStatusGet(HA_NODE_REMOTE);
		VLOG_ERR("[HA-DBG] waiting remote offline:%s:%d....", name, st);
		if (st != HA_NODE_STATUS_ONLINE && st != HA_NODE_STATUS_WARNING_ONLINE)
			break;
		if (attempt == 12) {
			VLOG_ERR("wait remote offline timeout:%s.", name);
			break;
		}
		::sleep(30);
	}
	for (int attempt = 1; attempt <= 12; attempt++) {
		VLOG_ERR("[HA-DBG] waiting remote lost:%s...", name);
		if (!present(name, kNodeListQuery) || present(name, "/usr/bin/crm_node  -l | vexohagrep %s | grep lost"))
			break;
		if (attempt == 12) {
			VLOG_ERR("wait remote lost timeout:%s.", name);
			break;
		}
		::sleep(30);
	}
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
	for (int attempt = 1; attempt <= 12; attempt++) {
		for (const std::string &cmd : steps)
			std::system(cmd.c_str());
		if (gone()) {
			::sleep(30);
			if (gone())
				break;
		}
		if (attempt == 12) {
			VLOG_ERR("wait remote info deleted timeout:%s.", name);
			break;
		}
		::sleep(30);
	}
	return 0;
}

} // namespace

extern "C" int HACrmRemoveRemote(void)
{
	return vexo::guard(-1, [&] {
		const int rc = remove_remote();
		// Every trace of the peer goes, also when its name or address could not be read.
		HACrmRemoveConstraint(HA_NODE_REMOTE);
		return rc;
	});
}
