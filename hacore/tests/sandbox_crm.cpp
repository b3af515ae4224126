// The resource manager's queries and the address resource control, with the tools as fakes and
// the pipelines run for real through sh, grep, the filter and wc.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cluster.hpp"

namespace vexo::test::hacore {

namespace {

using Args = std::vector<std::string>;

// Must match the logged query exactly, since the timeout message expected below is built from it.
constexpr char kUnmanagedQuery[] = "/usr/bin/crm_mon -1 | grep unmanaged | grep IP";
constexpr char kAgent[] = "/usr/vexo/vexoha/lib/ocf/resource.d/vexolith/IPaddr2";
// Holds both "unmanaged" and "IP", so it passes both greps and counts as one line.
const std::string kUnmanagedLine = " IP\t(ocf::vexolith:IPaddr2):\tStarted nodeA (unmanaged)\n";

TEST(HaCrmPresent, RunsTheQueryThroughTheFilterAndCountsItsLines)
{
	Cluster c;
	auto &res = c.sb.fake("/usr/bin/crm_resource").reply(0, "nodeA\n");
	EXPECT_EQ(c.rc({"runningat", "nodeA", "DRBD"}), 1);
	EXPECT_EQ(c.rc({"runningat", "nodeB", "DRBD"}), 0);
	// A host of "-" drops the host from the question: output of some kind is enough for 1, and the
	// empty reply further down gives 0.
	EXPECT_EQ(c.rc({"runningat", "-", "DRBD"}), 1);
	EXPECT_EQ(c.logged("libcrm",
			   "IsCrmItemPresent:/usr/bin/crm_resource -Q --resource \"DRBD\" --locate | vexohagrep nodeB | wc -l."),
		  1);
	// Of the three queries so far, only the one for nodeB found nothing.
	EXPECT_EQ(c.logged("libcrm", "IsCrmItemPresent:0."), 1);
	// The host is matched by the filter after the tool has run, so the tool runs for the query
	// that finds nothing too.
	ASSERT_EQ(res.calls().size(), 3u);
	// The quotes seen in the logged command are gone here, because the shell has taken them off.
	EXPECT_EQ(res.calls()[0].argv, (Args{"/usr/bin/crm_resource", "-Q", "--resource", "DRBD", "--locate"}));

	c.sb.fake("/usr/bin/crm_resource").reply(0, "");
	EXPECT_EQ(c.rc({"runningat", "-", "DRBD"}), 0);
	// The name is put in place of %s in the command given.
	EXPECT_EQ(c.rc({"present", "DRBD", "/usr/bin/crm_resource -Q --resource \"%s\" --locate"}), 0);
	EXPECT_EQ(c.rc({"runningat", "nodeA", "-"}), 0);

	c.sb.fake("/usr/bin/crm_mon").reply(0, "Online: [ nodeA ]\n" + kUnmanagedLine);
	EXPECT_EQ(c.rc({"ipunmanaged"}), 1);
	// The same resource without the unmanaged mark: the line fails the first grep although it
	// names IP.
	c.sb.fake("/usr/bin/crm_mon").reply(0, "Online: [ nodeA ]\n IP\t(ocf::vexolith:IPaddr2):\tStarted nodeA\n");
	EXPECT_EQ(c.rc({"ipunmanaged"}), 0);
}

TEST(HaCrmPresent, NothingRunsWhileHighAvailabilityDoesNot)
{
	// The second argument leaves high availability not running. The fake would answer nodeA, so a
	// 1 below could come only from a query that was really run.
	Cluster c("nodeA", false);
	auto &res = c.sb.fake("/usr/bin/crm_resource").reply(0, "nodeA\n");
	EXPECT_EQ(c.rc({"runningat", "nodeA", "DRBD"}), 0);
	EXPECT_EQ(c.rc({"ipunmanaged"}), 0);
	EXPECT_TRUE(res.calls().empty());
}

TEST(HaCrmPresent, NamesThatWouldChangeTheCommandAreRefused)
{
	Cluster c;
	auto &res = c.sb.fake("/usr/bin/crm_resource").reply(0, "nodeA\n");
	// In turn: a second command, format directives, a closing quote with an added option, an empty
	// name, a name one character too long, and a command substitution.
	for (const Args &a : {Args{"runningat", "x;touch /tmp/pwned", "DRBD"}, Args{"runningat", "%s%n", "DRBD"},
			      Args{"runningat", "nodeA", "DRBD\" --force \""}, Args{"runningat", "", "DRBD"},
			      Args{"runningat", std::string(64, 'n'), "DRBD"},
			      Args{"present", "$(touch /tmp/pwned)", "/usr/bin/crm_resource -Q --resource \"%s\" --locate"}})
		EXPECT_EQ(c.rc(a), 0) << a[1] << " " << a[2];
	// A query that finds nothing returns 0 as well, so only the missing calls show that the names
	// were refused before a shell saw them.
	EXPECT_TRUE(res.calls().empty());
	EXPECT_FALSE(c.sb.exists("/tmp/pwned"));
	// A name of 63 characters is still a name.
	c.sb.fake("/usr/bin/crm_resource").reply(0, std::string(63, 'n') + "\n");
	EXPECT_EQ(c.rc({"runningat", std::string(63, 'n'), "DRBD"}), 1);
}

TEST(HaCrmManage, SetsTheParameterAndWaitsUntilTheQueryShowsIt)
{
	Cluster c;
	auto &res = c.sb.fake("/usr/bin/crm_resource").reply(0);
	// Managed on the first two looks, unmanaged from the third.
	c.sb.fake("/usr/bin/crm_mon").reply(0, "").reply_nth(3, 0, kUnmanagedLine);
	EXPECT_EQ(c.rc({"unmanage"}), 0);
	EXPECT_EQ(c.logged("libcrm", "HA crm unmanage IP"), 1);
	const Args set = {"/usr/bin/crm_resource", "--resource", "IP", "--set-parameter", "is-managed", "--meta",
			  "--parameter-value", "false"};
	ASSERT_EQ(res.calls().size(), 2u); // the command, and again after the first miss
	// Unmanaging stores an explicit false, whereas managing again deletes the parameter instead of
	// storing true.
	EXPECT_EQ(res.calls()[0].argv, set);
	EXPECT_EQ(c.sleeps(3), 1);
	// Lock 8 was taken and is free again.
	EXPECT_TRUE(c.sb.exists("/tmp/ha/.ha.crm_operation.lock"));
	// With -n, flock fails at once if the lock is still held, so status 0 means that the call has
	// let go of it.
	auto r = c.sb.run({"flock", "-n", "-x", "/tmp/ha/.ha.crm_operation.lock", "true"});
	EXPECT_EQ(r.status, 0);
}

TEST(HaCrmManage, GivesUpAfterFiveChecksThreeSecondsApart)
{
	Cluster c;
	auto &res = c.sb.fake("/usr/bin/crm_resource").reply(0);
	c.sb.fake("/usr/bin/crm_mon").reply(0, kUnmanagedLine);
	// The list never stops showing the address as unmanaged, and the call still returns 0; the
	// timeout shows only in the log.
	EXPECT_EQ(c.rc({"manage"}), 0);
	EXPECT_EQ(c.logged("libcrm", std::string("check  in ") + kUnmanagedQuery + " timeout."), 1);
	// The first command and one repeat for each of the five failed checks: 1 + 5 = 6.
	ASSERT_EQ(res.calls().size(), 6u);
	EXPECT_EQ(res.calls()[5].argv, (Args{"/usr/bin/crm_resource", "--resource", "IP", "--delete-parameter", "is-managed", "--meta"}));
	// Pauses fall between checks, so five checks make four of them.
	EXPECT_EQ(c.sleeps(3), 4);
}

TEST(HaCrmManage, WithTheLockHeldElsewhereTheWorkIsDoneWithoutIt)
{
	Cluster c;
	// flock creates the lock file but not its directory, so the directory has to be there first.
	c.sb.dir("/tmp/ha");
	auto &res = c.sb.fake("/usr/bin/crm_resource").reply(0);
	c.sb.fake("/usr/bin/crm_mon").reply(0, "");
	// flock keeps the lock for as long as its child runs, and the child is the call under test, so
	// the lock cannot come free while the call waits for it.
	auto r = c.sb.run({"flock", "-x", "/tmp/ha/.ha.crm_operation.lock", HACORE_CALL, "manage"});
	EXPECT_EQ(r.out, "rc=0\n");
	EXPECT_EQ(c.logged("libcrm", "Failed to lock manage IP"), 1);
	// Eleven waits of one second pass before it gives up on the lock and carries on.
	EXPECT_EQ(c.sleeps(1), 11);
	// The empty list already shows the address as managed, so the first check passes and the
	// command is not repeated.
	EXPECT_EQ(res.calls().size(), 1u);
}

TEST(HaCrmRestartIp, StopsAndStartsTheAgentAndWaitsForEach)
{
	Cluster c;
	auto &res = c.sb.fake("/usr/bin/crm_resource").reply(0);
	// Unmanaged while the agent runs, managed once it is done.
	c.sb.fake("/usr/bin/crm_mon").script("[ -e /tmp/agent.start ] && [ ! -e /tmp/managed ] && printf '" +
					     kUnmanagedLine + "'\n[ -e /tmp/agent.start ] && touch /tmp/managed\nexit 0\n");
	c.sb.fake("/usr/bin/crm_mon").script("printf '" + kUnmanagedLine + "'\n", 1);
	// The stop leaves its mark only after a pause: left in the background, it would come
	// after the start's, or not at all by the time the call returns.
	auto &agent = c.sb.fake(kAgent)
			      .script("[ \"$1\" = stop ] && sleep 0.5; echo $1 >> /tmp/agent.log; echo noise; echo err >&2\n")
			      .record_env({"PATH", "OCF_ROOT"});
	// Gives the inherited search path a known value, so that the agent's full PATH can be compared
	// below: two directories are put in front of it and one behind.
	c.sb.env("PATH", "/usr/bin:/bin");
	EXPECT_EQ(c.rc({"restartip"}), 0);
	// The stop writes its mark late, so this order holds only if the start waits for the stop to
	// end. The agent's other output must not disturb the reply either.
	EXPECT_EQ(c.sb.read("/tmp/agent.log"), "stop\nstart\n");
	ASSERT_EQ(agent.calls().size(), 2u);
	EXPECT_EQ(agent.calls()[0].argv, (Args{kAgent, "stop"}));
	EXPECT_EQ(agent.calls()[1].env["OCF_ROOT"], "/usr/vexo/vexoha/lib/ocf/");
	EXPECT_EQ(agent.calls()[1].env["PATH"], "/usr/vexo/vexoha/bin:/usr/vexo/vexoha/sbin:/usr/bin:/bin:/usr/local/bin");
	// At least the unmanage and the manage; a check that misses adds repeats, so the exact number
	// is left open.
	ASSERT_GE(res.calls().size(), 2u);
	// Argument 3 is the operation. Deleting the parameter comes last, so the address is managed
	// again at the end.
	EXPECT_EQ(res.calls().back().argv[3], "--delete-parameter");
}

TEST(HaCrmRestartIp, AFailedStopLeavesTheAddressUnmanaged)
{
	for (const char *failing : {"stop", "start"}) {
		Cluster c;
		auto &res = c.sb.fake("/usr/bin/crm_resource").reply(0);
		c.sb.fake("/usr/bin/crm_mon").reply(0, kUnmanagedLine);
		auto &agent = c.sb.fake(kAgent).script(std::string("[ \"$1\" = ") + failing + " ] && exit 1\nexit 0\n");
		EXPECT_EQ(c.rc({"restartip"}), -1) << failing;
		EXPECT_EQ(c.logged("libcrm", std::string("Failed to ") + failing + " ip."), 1) << failing;
		// After a failed stop the start is not tried; when the start fails, the stop has already
		// run.
		EXPECT_EQ(agent.calls().size(), std::string(failing) == "stop" ? 1u : 2u);
		// No call may delete the parameter: after either failure the address stays unmanaged.
		for (auto &call : res.calls())
			EXPECT_EQ(call.argv[3], "--set-parameter") << failing;
	}
}

TEST(HaCrmRestartIp, SettingAnInterfaceRestartsTheAddress)
{
	Cluster c;
	c.conf(pair_conf());
	c.sb.fake("/usr/bin/crm_resource").reply(0);
	// An empty list never shows the address as unmanaged, yet the call below still runs the agent
	// twice and returns 0.
	c.sb.fake("/usr/bin/crm_mon").reply(0, "");
	auto &agent = c.sb.fake(kAgent).reply(0);
	// bond1 selects the keys ending in 1, and the last argument, 1, is stored as "true".
	EXPECT_EQ(c.rc({"setif", "bond1", "10.5.0.1", "255.255.0.0", "1"}), 0);
	const std::string conf = c.sb.read(kConf);
	for (const char *line : {"ha_bond_if1=\"bond1\"\n", "ha_bond_ip1=\"10.5.0.1\"\n", "ha_bond_netmask1=\"255.255.0.0\"\n",
				 "ha_bond_if_enabled1=\"true\"\n"})
		EXPECT_NE(conf.find(line), std::string::npos) << line;
	EXPECT_EQ(agent.calls().size(), 2u);

	EXPECT_EQ(c.rc({"setif", "eth0", "10.9.0.1", "255.0.0.0", "0"}), 0);
	EXPECT_NE(c.sb.read(kConf).find("ha_if_enabled0=\"false\"\n"), std::string::npos);
	EXPECT_NE(c.sb.read(kConf).find("ha_ip0=\"10.1.0.9\"\n"), std::string::npos); // kept

	// From here the agent fails, and that failure becomes the result of setting the interface.
	c.sb.fake(kAgent).reply(1);
	EXPECT_EQ(c.rc({"setif", "eth0", "10.9.0.1", "255.0.0.0", "0"}), -1);
	EXPECT_EQ(c.logged("conf", "Failed to restart ip."), 1);
}

} // namespace

} // namespace vexo::test::hacore
