// No exception leaves the cluster core through its C interface: every exported function has a
// row, and each sample call, with its first, second, ... allocation failing, returns its failure
// value with the no-memory error (or succeeds) instead of ending the process. The library is the
// shared one the cluster programs load; the fixture is a running cluster whose tools are absent,
// on a node whose host name is long enough that strings built from it allocate.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <string>
#include <csignal>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "testkit/alloc_walk_tests.hpp"
#include "testkit/kemu.hpp"
#include "testkit/tempdir.hpp"
#include "vexocore/error.h"
#include "vexohacore/ha_conf.h"
#include "vexohacore/ha_const.h"
#include "vexohacore/ha_crm.h"
#include "vexohacore/ha_file_lock.h"
#include "vexohacore/ha_log.h"
#include "vexohacore/ha_msg.h"
#include "vexohacore/ha_node.h"
#include "vexohacore/ha_sync.h"

std::string GetLocalHostname();

namespace vexo::test::hacore {

namespace {

using testkit::alloc_walk::Sample;

// Runs an exchange with a stand-in daemon: a child that reads the command byte and answers with
// two lines long enough to be allocated.
template <class F> int with_daemon(F f)
{
	// Nothing here allocates: the walk counts the test's allocations too.
	::mkdir("/var/run/ha", 0755);
	::mkfifo(HA_LSYNCD_FIFO_CMD, 0600);
	::mkfifo(HA_LSYNCD_FIFO_DATA, 0600);
	char pid[32];
	const int len = std::snprintf(pid, sizeof pid, "%d\n", static_cast<int>(::getpid()));
	const int pf = ::open(HA_LSYNCD_PID, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
	if (pf < 0 || ::write(pf, pid, static_cast<size_t>(len)) != len)
		return -100;
	::close(pf);
	const int cmd = ::open(HA_LSYNCD_FIFO_CMD, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	const pid_t child = ::fork();
	if (child == 0) {
		struct pollfd p = {cmd, POLLIN, 0};
		char c;
		while (::poll(&p, 1, -1) < 0 || ::read(cmd, &c, 1) != 1) {
		}
		const int out = ::open(HA_LSYNCD_FIFO_DATA, O_WRONLY);
		static const char reply[] = "2\nan event name that allocates:a value that allocates too\n"
					    "error desc:a description that allocates\n";
		if (::write(out, reply, sizeof reply - 1) < 0)
			::_exit(1);
		::_exit(0);
	}
	const int rc = f();
	::kill(child, SIGKILL);
	::waitpid(child, nullptr, 0);
	::close(cmd);
	return rc;
}

// Runs a sample with high availability stopped (its markers say so), then running again.
template <class F> bool crm_stopped(F f)
{
	::rename(HA_RUNNING, "/tmp/.ha.running.aside");
	::close(::open(HA_NOT_RUNNING, O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
	const bool r = f();
	::unlink(HA_NOT_RUNNING);
	::rename("/tmp/.ha.running.aside", HA_RUNNING);
	return r;
}

// The sandbox's host name (CMakeLists.txt), host0 of the fixture's cluster.
const char kHost[] = HACORE_WALK_HOST;

void lay_fixture()
{
	// The resource manager's waits would take minutes over all the runs.
	testkit::kemu_configure("sleep skip\n");
	std::filesystem::create_directories("/usr/vexo/vexoha/etc");
	std::filesystem::create_directories("/usr/vexo/vexoha/var/run");
	std::string conf = std::string("host0=\"") + kHost + "\"\nhost1=\"the-other-node-of-the-pair\"\n"
			   "ip0=\"10.0.0.1\"\nip1=\"10.0.0.2\"\ndrbd_if=\"eth1\"\nha_hostname=\"a-cluster-name-that-allocates\"\n"
			   "ha_if_main=\"eth0\"\nha_mac=\"00:11:32:00:00:a0\"\n";
	for (int n = 0; n < 3; n++) {
		const std::string i = std::to_string(n);
		conf += "mac0_" + i + "=\"00:11:32:00:00:a" + i + "\"\nmac1_" + i + "=\"00:11:32:00:00:b" + i + "\"\n";
		conf += "ha_if" + i + "=\"eth" + i + "\"\nha_ip" + i + "=\"10.1." + i + ".9\"\nha_netmask" + i +
			"=\"255.255.255.0\"\nha_if_enabled" + i + "=\"true\"\n";
	}
	testkit::write_file(HA_CONF_PATH, conf);
	testkit::write_file(HA_RUNNING, "");
	testkit::write_file("/etc.defaults/vexoinfo.conf", "support_ha=\"yes\"\nsupportraid=\"yes\"\n");
	testkit::write_file("/etc/vexoinfo.conf", "hostname=\"a-node-with-a-long-host-name\"\nrunha=\"yes\"\n");
	testkit::write_file("/tmp/.ha.status", "BINDING=\"3\"\n");
	testkit::write_file("/usr/vexo/vexoha/var/run/corosync.pid", std::to_string(::getpid()) + "\n");
	testkit::write_file("/usr/vexo/vexoha/var/run/pacemaker.pid", std::to_string(::getpid()) + "\n");
}

// Lays a file of two lines without allocating, so that only the call under test allocates.
void lay_two_lines(const char *path)
{
	const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
	if (fd >= 0) {
		const char text[] = "the first line of the file\nthe second line\n";
		(void)!::write(fd, text, sizeof text - 1);
		::close(fd);
	}
}

// One row per exported function.
std::vector<Sample> table()
{
	return {
		// ha_conf.h
		{"VEXOHAGetConf", [] { char b[64]; return VEXOHAGetConf(HA_CONF_REMOTE_MAC, 1, b, sizeof b) == -1; }},
		{"VEXOHASetConf", [] { return VEXOHASetConf(HA_CONF_LOCAL_MAC, 2, "00:11:32:00:00:ff") == -1; }},
		{"HAConfStructGet", [] { HA_CONF_STRUCT c{}; return HAConfStructGet(&c) == -1; }},
		// A whole record is some 130 rewrites of the file, too many to repeat at every
		// allocation: here the file cannot be written (a folder stands at its name), so the
		// call ends at the first item, after the text of a field that fills its 16 bytes.
		{"HAConfStructSet", [] {
			 static HA_CONF_STRUCT c{};
			 std::memset(c.szDrbdIf, 'e', sizeof c.szDrbdIf);
			 ::unlink(HA_CONF_PATH);
			 ::mkdir(HA_CONF_PATH, 0755);
			 return HAConfStructSet(&c) == -1;
		 }},
		{"VEXOHAResetConf", [] { return VEXOHAResetConf() == -1; }},
		{"VEXOHACleanConfRemote", [] { return VEXOHACleanConfRemote() == -1; }},
		{"VEXOHANodeTypeToConfType", {}}, // bit tests
		{"VEXOHAGenDrbdIP", [] { return VEXOHAGenDrbdIP() == -1; }},
		{"HAGetHeartbeatIF", [] { char b[16]; return HAGetHeartbeatIF(b, sizeof b) == -1; }},
		{"HAGetHAHostname", [] { char b[64]; return HAGetHAHostname(b, sizeof b) == -1; }},
		{"HAGetOriginalHostname", [] { char b[64]; return HAGetOriginalHostname(b, sizeof b, 0) == -1; }},
		{"HASetHAHostname", [] { return HASetHAHostname("another-cluster-name-that-allocates") == -1; }},
		{"VEXOHAGetConfByIF", [] { char b[32]; return VEXOHAGetConfByIF(1, "eth2", b, sizeof b) == -1; }},
		{"HAGetIFConfInfo", [] { char ip[20], m[20]; int on; return HAGetIFConfInfo("eth1", ip, sizeof ip, m, sizeof m, &on) == -1; }},
		{"HASetIFConfInfo", [] { return HASetIFConfInfo("eth1", "10.1.1.10", "255.255.255.0", 1) == -1; }},
		{"HAGetHANetinfo", [] { HA_NETINFO rows[HA_CONF_IF_MAX]; return HAGetHANetinfo(rows, HA_CONF_IF_MAX) == -1; }},
		{"GetLocalHostname", [] { char b[64]; return GetLocalHostname(b) != 1; }},
		// The C++ form throws what it cannot allocate, as C++ does; the row records it.
		{"_Z16GetLocalHostnameB5cxx11v", [] {
			 try {
				 return GetLocalHostname().empty();
			 } catch (const std::bad_alloc &) {
				 VLIBCErrSet(VLIBC_ERR_NO_MEMORY);
				 return true;
			 }
		 }},
		{"HAVEXOLnxGetHostname", [] { char b[64]; return HAVEXOLnxGetHostname(b) != 1; }},
		// ha_crm.h
		{"IsCrmItemPresent", [] { return IsCrmItemPresent("CONF_SYNC", "/usr/bin/crm_resource -Q --resource \"%s\" --locate") == 0; }},
		{"HACrmIsResourceRunningAt", [] { return HACrmIsResourceRunningAt(kHost, "CHECKPOINT_LAST") == 0; }},
		{"HACrmIsIPUnmanaged", [] { return HACrmIsIPUnmanaged() == 0; }},
		// These answer 0 whatever happened: the walk shows they survive.
		{"HACrmUnmanageIP", [] { return HACrmUnmanageIP() != 0; }},
		{"HACrmManageIP", [] { return HACrmManageIP() != 0; }},
		{"HACrmRestartIP", [] { return HACrmRestartIP() == -1; }},
		// The rest of the resource-manager control. The long waits run with high availability
		// stopped, so that their queries answer at once.
		{"HACrmIsResourceConfigured", [] { return HACrmIsResourceConfigured("CHECKPOINT_LAST") == 0; }},
		{"HACrmHasFailedOp", [] { return HACrmHasFailedOp(HA_NODE_LOCAL) == 0; }},
		{"HACrmIsNodeExist", [] { return HACrmIsNodeExist(HA_NODE_LOCAL) == 0; }},
		{"HACrmIsDrbdUnmanaged", [] { return HACrmIsDrbdUnmanaged() == 0; }},
		{"HACrmUnmanageDrbd", [] { return HACrmUnmanageDrbd() != 0; }},
		{"HACrmManageDrbd", [] { return HACrmManageDrbd() != 0; }},
		{"HACrmOnline", [] { return HACrmOnline(HA_NODE_REMOTE) != 1; }},
		{"HACrmStandby", [] { return crm_stopped([] { return HACrmStandby(HA_NODE_REMOTE) == 0; }); }},
		{"HACrmConfReset", [] { return crm_stopped([] { return HACrmConfReset(1) != 0; }); }},
		{"HACrmConfInit", [] { return crm_stopped([] { return HACrmConfInit(0) == -1; }); }},
		{"HACrmCleanState", [] { return HACrmCleanState() != 0; }},
		{"HAWaitCrmDone", [] { return crm_stopped([] { return HAWaitCrmDone() == 0; }); }},
		{"HACrmSetConstraint", [] { return HACrmSetConstraint(1, HA_NODE_REMOTE, 4) == -1; }},
		{"HACrmHasConstraint", [] { return HACrmHasConstraint(HA_NODE_REMOTE) == 0; }},
		{"HACrmRemoveConstraint", [] { return HACrmRemoveConstraint(HA_NODE_REMOTE) != 0; }},
		{"HACrmRemoveRemote", [] { return crm_stopped([] { return HACrmRemoveRemote() == -1; }); }},
		// ha_sync.h: the exchange's pieces work on descriptors and fixed buffers.
		{"_Z7SendCmdcPcRi", {}},
		{"_Z11GetDataPipeRi", {}},
		{"_Z8ReadLineiPci", {}},
		{"_Z14SystemSyncInitcPcRiS0_S0_", {}},
		{"_Z14SystemSyncExitii", {}},
		{"_Z6ToBoolPc", {}},
		{"_ZN11LsyncdEventD1Ev", {}},
		{"_ZN11LsyncdEventD2Ev", {}},
		{"HASystemSyncCheckConsistency", {}},
		{"_Z19HASystemSyncGetCommRSt6vectorI11LsyncdEventSaIS0_EEi", [] {
			 std::vector<LsyncdEvent> v;
			 return with_daemon([&] { return HASystemSyncGetComm(v, 2); }) == -1;
		 }},
		{"HASystemSyncGetEvents", [] {
			 std::vector<LsyncdEvent> v;
			 return with_daemon([&] { return HASystemSyncGetEvents(v); }) == -1;
		 }},
		{"HASystemSyncGetAbondonedEvents", [] {
			 std::vector<LsyncdEvent> v;
			 return with_daemon([&] { return HASystemSyncGetAbondonedEvents(v); }) == -1;
		 }},
		{"HASystemSyncGetStatus", [] {
			 LsyncdStatus st;
			 return with_daemon([&] { return HASystemSyncGetStatus(st); }) == -1;
		 }},
		{"HASystemSyncGenPWFile", [] {
			 ::mkdir("/usr/vexo/vexoha/etc/confsync", 0755);
			 return HASystemSyncGenPWFile(4294967295u) == -1;
		 }},
		// ha_file_lock.h
		{"HAFileLock", [] { return HAFileLock(HA_FILE_LOCK_CRM_OPERATION, 0) == -1; }},
		{"HAFileUnlock", {}},						 // flock and fclose
		{"_Z14HAFindLockType17HA_FILE_LOCK_TYPE", {}}, // a table lookup
		// ha_node.h
		// Without the markers the answer comes from the settings, and a "no" is kept as the
		// negative marker: a failed read must not leave that behind.
		{"HAIsRunning", [] {
			 ::rename(HA_RUNNING, "/tmp/.ha.running.aside");
			 ::unlink(HA_NOT_RUNNING);
			 const int rc = HAIsRunning();
			 if (rc == 0 && VLIBCErrGet() == VLIBC_ERR_NO_MEMORY && ::access(HA_NOT_RUNNING, F_OK) == 0)
				 VLIBCErrSet(VLIBC_ERR_PROCESS); // reported as a wrong answer
			 return rc == 0;
		 }},
		{"HAIsActive", [] { return HAIsActive() == 0; }},
		{"HAIsUpgrading", {}}, // access()
		{"CrsyncIsRunning", [] { return CrsyncIsRunning() == 0; }},
		{"PcmkIsRunning", [] { return PcmkIsRunning() == 0; }},
		{"HAIsRunningCoroPace", [] { return HAIsRunningCoroPace() == 0; }},
		{"HANodeStatusGet", [] { return HANodeStatusGet(HA_NODE_REMOTE) == HA_NODE_STATUS_UNKNOWN; }},
		{"HANodeStatusStr", {}}, // fixed texts
		{"HAStatusGet", [] { return HAStatusGet() == HA_CLUSTER_NOT_RUNNING; }},
		{"HANodeRoleTypeGet", [] { return HANodeRoleTypeGet(HA_NODE_REMOTE) == HA_NODE_ROLE_UNKNOWN; }},
		{"HANodeRoleGet", [] { return HANodeRoleGet() == HA_NODE_ROLE_UNKNOWN; }},
		{"HANodeNoResourceRun", [] { return HANodeNoResourceRun() == 1; }},
		{"HAGetRelatedIFInfo", [] { char ip[20], m[20]; return HAGetRelatedIFInfo("eth1", ip, sizeof ip, m, sizeof m) == -1; }},
		{"BindingProgressGet", [] { int p; return BindingProgressGet(&p) == -1; }},
		{"BindingProgressSet", [] { return BindingProgressSet(5) == -1; }},
		{"HAIsBinding", [] { return HAIsBinding() == 0; }},
		{"HASpaceExpandResizePre", [] { return HASpaceExpandResizePre("/volume1/a-volume-name-that-allocates") == -1; }},
		{"HANoSpaceFakeDRBDRoleSet", [] { return HANoSpaceFakeDRBDRoleSet(1) == -1; }},
		{"HANoSpaceFakeDRBDRoleGet", {}},   // access()
		{"HANoSpaceFakeDRBDRoleClear", {}}, // unlink()
		{"HAEnvPathInit", [] { return HAEnvPathInit() == -1; }},
		// ha_msg.h: the node tool is absent, so every message fails to go.
		{"SendAisMsg", [] { return SendAisMsg("SETGWREQ        10.0.0.254", 26, nullptr) == -1; }},
		{"FileRemoveFirstLine", [] {
			 lay_two_lines("/tmp/ha-walk-lines");
			 char b[64];
			 return FileRemoveFirstLine("/tmp/ha-walk-lines", b, sizeof b) == -1;
		 }},
		{"HAChkAndSendGateway", [] { return HAChkAndSendGateway("10.0.0.254") == -1; }},
		{"HAArpIgnore", [] { return HAArpIgnore("10.0.0.3") == -1; }},
		{"HASetDefaultGateway", [] { return HASetDefaultGateway("10.0.0.254") == -1; }},
		// ha_log.h: the event database is made on first write.
		{"HALogMessageWrite", [] { return HALogMessageWrite(1, 1, "an event text that allocates", "admin") == -1; }},
		{"_Z16HALogMessDBWritePK19_tag_HA_LOGMESSAGE_", [] {
			 static HA_LOGMESSAGE rec{};
			 std::strcpy(rec.HostName, kHost);
			 std::strcpy(rec.LogType, "info");
			 std::strcpy(rec.LogClass, "system");
			 std::strcpy(rec.User, "admin");
			 std::strcpy(rec.Event, "an event text that allocates");
			 std::strcpy(rec.Datetime, "2026/12/15 19:40:00");
			 return HALogMessDBWrite(&rec) == -1;
		 }},
		{"HAReadLogTotalCount", [] {
			 HA_LOGMESSAGE_FILTER f{};
			 int n = 0;
			 return HAReadLogTotalCount(&f, &n) == -1;
		 }},
		{"HALogMessageRead", [] {
			 HA_LOGMESSAGE_FILTER f{};
			 HA_LOGMESSAGE *recs = nullptr;
			 int n = 0;
			 const int rc = HALogMessageRead(&f, &recs, &n, 0, 10);
			 std::free(recs);
			 return rc == -1;
		 }},
		{"HALogMessageClearAll", [] { return HALogMessageClearAll() == -1; }},
		{"HALogMessageSend", [] { return HALogMessageSend(1, 1, "an event text that allocates", "admin") == -1; }},
		{"HAReceiveLogMessage", [] {
			 lay_two_lines(HA_LOG_REQ_PATH);
			 return HAReceiveLogMessage(HA_LOG_REQ_PATH) == 0;
		 }},
		{"_Z16HASendLogMessagePKc", [] { return HASendLogMessage(HA_LOG_REQ_PATH) == 0; }},
	};
}

const testkit::alloc_walk::ErrorState kError{VLIBCErrGet, [] { VLIBCErrSet(0); }, VLIBC_ERR_NO_MEMORY};

TESTKIT_ALLOC_WALK_TESTS(HaCoreGuard, HACORE_LIBRARY, table, lay_fixture, kError);

} // namespace

} // namespace vexo::test::hacore
