// The shared library's interface: exactly the cluster core's names are exported, a client that
// loads it with immediate binding finds each of them, and the fixed records keep their layout.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <dlfcn.h>
#include <set>
#include <string>

#include "vexohacore/ha_conf.h"
#include "vexohacore/ha_file_lock.h"
#include "vexohacore/ha_log.h"

namespace vexo::test::hacore {

namespace {

// The C names, and the type-qualified C++ ones by their linker names.
const std::set<std::string> kExported = {
	"rgshalckList", "HAFileLock", "HAFileUnlock",
	"VEXOHAGetConf", "VEXOHASetConf", "HAConfStructGet", "HAConfStructSet", "VEXOHAResetConf",
	"VEXOHACleanConfRemote", "VEXOHANodeTypeToConfType", "VEXOHAGenDrbdIP", "HAGetHeartbeatIF",
	"HAGetHAHostname", "HAGetOriginalHostname", "HASetHAHostname", "VEXOHAGetConfByIF", "HAGetIFConfInfo",
	"HASetIFConfInfo", "HAGetHANetinfo", "GetLocalHostname", "HAVEXOLnxGetHostname",
	"HAIsRunning", "HAIsActive", "HAIsUpgrading", "CrsyncIsRunning", "PcmkIsRunning", "HAIsRunningCoroPace",
	"HANodeStatusGet", "HANodeStatusStr", "HAStatusGet", "HANodeRoleTypeGet", "HANodeRoleGet",
	"HANodeNoResourceRun", "HAGetRelatedIFInfo", "BindingProgressGet", "BindingProgressSet", "HAIsBinding",
	"HASpaceExpandResizePre", "HANoSpaceFakeDRBDRoleSet", "HANoSpaceFakeDRBDRoleGet",
	"HANoSpaceFakeDRBDRoleClear", "HAEnvPathInit",
	"IsCrmItemPresent", "HACrmIsResourceRunningAt", "HACrmIsIPUnmanaged", "HACrmUnmanageIP", "HACrmManageIP",
	"HACrmRestartIP",
	"HACrmIsResourceConfigured", "HACrmHasFailedOp", "HACrmIsNodeExist", "HACrmIsDrbdUnmanaged", "HACrmUnmanageDrbd", "HACrmManageDrbd", "HACrmOnline", "HACrmStandby", "HACrmConfReset", "HACrmConfInit", "HACrmCleanState", "HAWaitCrmDone", "HACrmSetConstraint", "HACrmHasConstraint", "HACrmRemoveConstraint", "HACrmRemoveRemote",
	"SendAisMsg", "FileRemoveFirstLine", "HAChkAndSendGateway", "HASetDefaultGateway", "HAArpIgnore",
	"HAReadLogTotalCount", "HALogMessageRead", "HALogMessageClearAll", "HALogMessageWrite",
	"HAReceiveLogMessage", "HALogMessageSend",
	"_Z14HAFindLockType17HA_FILE_LOCK_TYPE", // HAFindLockType(HA_FILE_LOCK_TYPE)
	"_Z16GetLocalHostnameB5cxx11v",          // GetLocalHostname[abi:cxx11]()
	"_Z16HALogMessDBWritePK19_tag_HA_LOGMESSAGE_", // HALogMessDBWrite(_tag_HA_LOGMESSAGE_ const*)
	"_Z16HASendLogMessagePKc",                      // HASendLogMessage(char const*)
	"HASystemSyncGetEvents", "HASystemSyncGetAbondonedEvents", "HASystemSyncGetStatus",
	"HASystemSyncCheckConsistency", "HASystemSyncGenPWFile",
	"_Z7SendCmdcPcRi",                  // SendCmd(char, char*, int&)
	"_Z11GetDataPipeRi",                // GetDataPipe(int&)
	"_Z8ReadLineiPci",                  // ReadLine(int, char*, int)
	"_Z14SystemSyncInitcPcRiS0_S0_",    // SystemSyncInit(char, char*, int&, int&, int&)
	"_Z14SystemSyncExitii",             // SystemSyncExit(int, int)
	"_Z6ToBoolPc",                      // ToBool(char*)
	"_Z19HASystemSyncGetCommRSt6vectorI11LsyncdEventSaIS0_EEi", // HASystemSyncGetComm(std::vector<LsyncdEvent>&, int)
	"_ZN11LsyncdEventD1Ev", "_ZN11LsyncdEventD2Ev", // LsyncdEvent::~LsyncdEvent()
};

// The sets are compared for equality, so a helper that becomes visible by accident fails the test
// just as a lost name does. Adding or removing an export means changing kExported in the same
// step.
TEST(HacoreLibrary, DefinesExactlyTheClusterNames)
{
	// The path is in single quotes because popen passes the command to a shell, where a space in
	// the build folder's name would split it.
	const std::string cmd = std::string("nm -D --defined-only '") + HACORE_SO + "'";
	std::FILE *p = ::popen(cmd.c_str(), "r");
	ASSERT_NE(p, nullptr);
	std::set<std::string> defined;
	char line[512];
	while (std::fgets(line, sizeof line, p)) {
		// The widths in the format below are one less than these sizes, which leaves room for the
		// terminator.
		char addr[64], type[8], name[400];
		// Lines with fewer than three fields are skipped. A versioned symbol such as "name@@V1" is
		// cut to "name"; without an "@", find returns npos and substr keeps the whole name.
		if (std::sscanf(line, "%63s %7s %399s", addr, type, name) == 3)
			defined.insert(std::string(name).substr(0, std::string(name).find('@')));
	}
	// Checked before the sets are compared, so that a failed nm run is reported as such and not as
	// a long list of missing names.
	ASSERT_EQ(::pclose(p), 0);
	EXPECT_EQ(defined, kExported);
}

TEST(HacoreLibrary, ClientLoadsItAndFindsEveryName)
{
	// RTLD_NOW resolves the library's undefined functions during the load, so one that no
	// dependency provides fails here and not at its first call. RTLD_LOCAL keeps the library's
	// names out of the global scope.
	void *lib = ::dlopen(HACORE_SO, RTLD_NOW | RTLD_LOCAL);
	ASSERT_NE(lib, nullptr) << ::dlerror();
	for (const std::string &name : kExported)
		EXPECT_NE(::dlsym(lib, name.c_str()), nullptr) << name;
	// The lock table is the library's own data: ten rows, none held.
	auto *rows = static_cast<HA_FILE_LOCK_ENTRY *>(::dlsym(lib, "rgshalckList"));
	// An assertion and not an expectation, because the next lines read through the pointer. They
	// must also run before dlclose, which may unmap the table.
	ASSERT_NE(rows, nullptr);
	// Rows are checked by position: one inserted or removed further up would shift these two and
	// fail the test.
	EXPECT_STREQ(rows[8].szPath, "/tmp/ha/.ha.crm_operation.lock");
	EXPECT_EQ(rows[9].type, HA_FILE_LOCK_DISK_INFO);
	EXPECT_EQ(rows[0].fp, nullptr);
	::dlclose(lib);
}

TEST(HacoreRecords, KeepTheirFixedLayout)
{
	// Clients compile these offsets in, so a field that is added, resized or moved makes them read
	// the wrong bytes without any error at load time.
	EXPECT_EQ(sizeof(HA_CONF_STRUCT), 2608u);
	EXPECT_EQ(offsetof(HA_CONF_STRUCT, szHaIf), 448u);      // items 0..16 first
	// Twelve rows of 18 bytes, each enough for a MAC address as text (17 characters) and its
	// terminator. They start at 2416 - 216 = 2200 and end exactly where szBeginTime begins.
	EXPECT_EQ(offsetof(HA_CONF_STRUCT, szMac1), 2416u - 12 * 18);
	EXPECT_EQ(offsetof(HA_CONF_STRUCT, szBeginTime), 2416u); // items 17..22 after the rows
	EXPECT_EQ(offsetof(HA_CONF_STRUCT, szLanNum), 2600u);
	EXPECT_EQ(sizeof(HA_NETINFO), 60u);
	// Checked by the compiler, so a change in this size stops the build, while the other checks
	// fail only when the test runs.
	static_assert(sizeof(HA_LOGMESSAGE) == 2208);
	EXPECT_EQ(offsetof(HA_LOGMESSAGE, User), 96u);
	EXPECT_EQ(offsetof(HA_LOGMESSAGE, Datetime), 2144u);
	// The last 4 of the record's 60 bytes, so the size check above covers this field's end.
	EXPECT_EQ(offsetof(HA_NETINFO, reserved), 56u);
}

} // namespace

} // namespace vexo::test::hacore
