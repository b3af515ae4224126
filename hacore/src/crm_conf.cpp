// The resource manager's configuration: its reset and the default resources, the wait for them
// to run, and the location constraints that keep the resources off a node.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <unistd.h>

#include "crm_internal.h"
#include "hacore_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexohacore/ha_conf.h"
#include "vexohacore/ha_crm.h"
#include "vexohacore/ha_node.h"

using hacore::crm::CrmLock;
using hacore::crm::host_of;
using hacore::crm::kCibGrep;
using hacore::crm::poll;
using hacore::crm::present;

namespace {

// Sets up and steers the resource manager through its command-line tools. HACrmConfInit empties
// the configuration with HACrmConfReset and loads the default resources, and HAWaitCrmDone waits
// until they run. The resources form one chain from DUMMY_START to DUMMY_END, so a ban on
// DUMMY_START keeps the chain off a node and a running DUMMY_END shows that it has come up. The
// constraint functions place, find and remove such bans, and HACrmCleanState removes leftovers of
// manual moves and role changes.
const char *const kRuleIds[] = {"RULE_SYNC_DONE", "RULE_SPACE_SYNC", "RULE_SERV_FAIL", "RULE_MEMSIZE", "RULE_SB_"};

// Fed to the shell line by line. Primitives come before the ms lines that wrap them, those before
// the colocation and order that name them, and the changes apply at commit. Losing one of two
// nodes also loses the majority, so no-quorum-policy=ignore is what lets the survivor carry on. A
// migration-threshold of 1 moves a resource away after a single failure. The Master and Slave
// monitors use 29 and 31 seconds because Pacemaker needs different intervals for two monitors of
// one resource.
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
	// mkostemp replaces the X characters in path, which must therefore be a writable array, and
	// creates the file under an unused name. O_CLOEXEC keeps the descriptor out of the programs
	// started later.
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
	// Once a write has failed, ok stays false and the short circuit skips the remaining lines.
	bool ok = true;
	for (const char *line : kConfLines)
		ok = ok && std::fputs(line, f) >= 0 && std::fputc('\n', f) != EOF;
	// fclose stands first so that it runs even after a failed write. It also flushes the buffer,
	// so a full disk may show up only here, and the shell must not read the file before that.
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
	// Satisfied only while HA runs and no definition is left. A negative count means the query
	// failed and is treated as "not yet". Running out of time is only logged, and the caller goes
	// on.
	const bool none = poll(32, 1, [] {
		if (!HAIsRunning())
			return false;
		const int n = RunGetNumber("/usr/bin/cibadmin -Ql  | grep -E '<primitive.*id.*>|<master.*id.*>' | wc -l");
		if (n < 0)
			VLOG_ERR("Fail to get ResourceCount");
		return n == 0;
	});
	if (!none)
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

extern "C" int HACrmConfReset(int withStandby)
{
	return vexo::guard(0, [&] {
		char local[64] = "", peer[64] = "";
		// The results are not checked: on failure the name stays empty, and an empty name skips
		// that node's standby below.
		VEXOHAGetConf(HA_CONF_LOCAL_HOST, 0, local, sizeof local);
		VEXOHAGetConf(HA_CONF_REMOTE_HOST, 0, peer, sizeof peer);
		if (withStandby != 0) {
			// A node in standby may not host resources, so they are stopped while their
			// definitions still exist.
			standby_both(peer[0] != '\0', local[0] != '\0');
			std::system("/usr/bin/crm configure  erase");
			std::system("/usr/bin/cibadmin --erase --force");
		} else {
			std::system("/usr/bin/crm configure  erase");
		}
		wait_no_resources();
		// The forced erase empties the whole cluster information base, and a standby mark kept
		// there goes with it, so both nodes are marked again.
		if (withStandby != 0)
			standby_both(peer[0] != '\0', local[0] != '\0');
		return 0;
	});
}

extern "C" int HACrmConfInit(int withStandby)
{
	return vexo::guard(-1, [&] {
		// The load follows whatever the reset achieved, even if its wait timed out. With
		// withStandby set the nodes are left in standby, so the new resources do not start until a
		// node is brought online.
		HACrmConfReset(withStandby);
		::sleep(10);
		return load_conf();
	});
}

extern "C" int HACrmCleanState(void)
{
	return vexo::guard(0, [&] {
		CrmLock lock("Failed to lock clean state");
		// The 0 asks for the entry to be gone, where HACrmSetConstraint passes 1 for present.
		// crm_resource leaves constraints with such ids behind after a move, and they would go on
		// steering DUMMY_START and the resources colocated with it.
		hacore::wait_crm_item("cli-standby-DUMMY_START", kCibGrep, 0,
				      "/usr/bin/crm configure  delete cli-standby-DUMMY_START");
		hacore::wait_crm_item("cli-prefer-DUMMY_START", kCibGrep, 0,
				      "/usr/bin/crm configure  delete cli-prefer-DUMMY_START");
		// A leftover target-role holds a resource in a requested role, such as stopped; without it
		// the resource manager decides again.
		for (const char *res : {"INFO_SET", "CONF_SYNC", "CHECKPOINT_LAST", "DRBD"}) {
			const std::string cmd =
				std::string("/usr/bin/crm_resource  --resource ") + res + " --delete-parameter target-role --meta";
			hacore::wait_crm_item(res, "/usr/bin/cibadmin -Ql  | grep %s | grep target-role", 0, cmd.c_str());
		}
		// While is-managed is false, the resource manager neither starts nor stops the resource.
		hacore::wait_crm_item("DRBD", "/usr/bin/cibadmin -Ql  | grep %s | grep is-managed", 0,
				      "/usr/bin/crm_resource  --resource DRBD --delete-parameter is-managed --meta");
		return 0;
	});
}

// Returns 1 when the resources are up on this node, in either the active or the passive part, and
// 0 otherwise, also when the local name cannot be read.
extern "C" int HAWaitCrmDone(void)
{
	return vexo::guard(0, [&] {
		char buf[64] = "";
		if (VEXOHAGetConf(HA_CONF_LOCAL_HOST, 0, buf, sizeof buf) != 0 || !hacore::valid_host(buf)) {
			VLOG_ERR("Failed to get local hostname");
			return 0;
		}
		const std::string local = buf;
		// DUMMY_END is the last in the start order. No host is given, as the chain may have come
		// up on the peer; a timeout is logged and the checks below still run.
		if (!poll(162, 30, [] { return HACrmIsResourceRunningAt(nullptr, "DUMMY_END") != 0; }))
			VLOG_ERR("Failed to check dummy end");
		if (runs_here(local, "DUMMY_END"))
			return 1;
		// Reached when the chain does not end here. The four ms resources have clone-max=2 and
		// clone-node-max=1, one instance for each node, so a passive node is ready once it runs
		// all four.
		const bool all_here = poll(12, 30, [&] {
			return runs_here(local, "CONF_SYNC") && runs_here(local, "INFO_SET") && runs_here(local, "CHECKPOINT_LAST") &&
			       runs_here(local, "DRBD");
		});
		if (all_here)
			return 1;
		VLOG_ERR("Failed to check all end, try to online again");
		// Only asks for the node to come online; the result is still 0, with no second wait.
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
		// Rules 0 to 3 have a fixed id, which is enough to delete them. Adding needs the host for
		// the node attribute, and rule 4 needs it both ways because it is part of the id.
		if ((add != 0 || rule == 4) && !host_of(nodeType, host)) {
			VLOG_ERR("Failed to get host name:%d.", nodeType);
			return -1;
		}
		// For host "nas-a", rule 4 gives "RULE_SB_nas-a", so each node can have its own. Rule 0 is
		// plain "RULE_SYNC_DONE"; as ids are unique, it can name only one node at a time.
		const std::string id = std::string(kRuleIds[rule]) + (rule == 4 ? host : "");
		CrmLock lock("Failed to lock set constrains");
		if (add != 0) {
			// A score of -INFINITY forbids the node altogether. Naming DUMMY_START is enough,
			// since the colocation ties the other resources to it.
			const std::string cmd = "/usr/bin/cibadmin --create -X '<configuration ><constraints ><rsc_location id=\"" + id +
						"\" node=\"" + host +
						"\" rsc=\"DUMMY_START\" score=\"-INFINITY\"/></constraints></configuration>' > /dev/null 2>&1";
			hacore::wait_crm_item(id.c_str(), kCibGrep, 1, cmd.c_str());
		} else {
			const std::string cmd =
				"/usr/bin/cibadmin --delete --xpath \"//rsc_location[@id='" + id + "']\" > /dev/null 2>&1";
			hacore::wait_crm_item(id.c_str(), kCibGrep, 0, cmd.c_str());
		}
		// Also returned when the constraint did not appear or vanish in time; HACrmHasConstraint
		// can be asked for the actual state.
		return 0;
	});
}

extern "C" int HACrmHasConstraint(int nodeType)
{
	return vexo::guard(0, [&] {
		std::string host;
		if (!host_of(nodeType, host))
			return 0;
		// The first grep keeps lines with any of the five ids, the second those that also hold the
		// host in double quotes. The quotes make node="nas-a" match but not node="nas-ab".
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
	// Rules 0 to 3 are deleted by id alone, whichever node they name; nodeType matters only for
	// rule 4.
	for (int rule = 0; rule <= 4; rule++)
		HACrmSetConstraint(0, nodeType, rule);
	return 0;
}
