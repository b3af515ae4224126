// The resource manager's configuration, node, constraint and peer-removal control, with the
// tools as fakes, the pipelines run for real, and the waits in virtual time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cluster.hpp"

namespace vexo::test::hacore {

namespace {

using Args = std::vector<std::string>;

constexpr char kCrm[] = "/usr/bin/crm";
constexpr char kCib[] = "/usr/bin/cibadmin";
constexpr char kMon[] = "/usr/bin/crm_mon";
constexpr char kRes[] = "/usr/bin/crm_resource";

// crm_mon answering the node status listing (-S) with status, and every other call with list.
void monitor(Cluster &c, const std::string &status, const std::string &list = "")
{
	// The choice rests on the second argument alone. Both texts end up inside a single-quoted
	// printf format, so callers write a newline as \\n and must avoid single quotes and percent
	// signs.
	c.sb.fake(kMon).script("if [ \"$2\" = -S ]; then printf '" + status + "'; else printf '" + list + "'; fi\n");
}

// Reduces the recorded calls to their arguments, so that one comparison covers the number of
// calls, their order and each argument.
std::vector<Args> argvs(const testkit::FakeProgram &f)
{
	std::vector<Args> out;
	for (auto &call : f.calls())
		out.push_back(call.argv);
	return out;
}

// Compared byte for byte with the file handed to crm, so even the double spaces count. Names
// ending in an underscore are the primitives that the ms lines turn into master and slave pairs:
// two clones, at most one master. DUMMY_END stands last in the order, so it starts after the rest.
// The commit has to precede the exit for the changes to be applied.
const char *const kConfText =
	"configure\n"
	"property stonith-enabled=false\n"
	"property no-quorum-policy=ignore\n"
	"rsc_defaults resource-stickiness=100\n"
	"primitive DUMMY_START ocf:vexolith:Dummy\n"
	"primitive DUMMY_END ocf:vexolith:Dummy\n"
	"primitive SERV ocf:vexolith:ocf_wrapper_serv op start interval=\"0\" timeout=\"4800s\" op stop interval=\"0\" timeout=\"600s\" op monitor interval=\"30s\" timeout=\"300s\"  meta migration-threshold=1\n"
	"primitive FS ocf:vexolith:ocf_wrapper_fs params initscript=/usr/vexo/vexoha/etc.defaults/rc.volume type=FS op start interval=\"0\" timeout=\"1200s\" op stop interval=\"0\" timeout=\"600s\" op monitor interval=\"30s\" timeout=\"300s\"  meta migration-threshold=1\n"
	"primitive IP ocf:vexolith:IPaddr2 op start interval=\"0\" timeout=\"1200s\" op stop interval=\"0\" timeout=\"600s\" op monitor interval=\"30s\" timeout=\"300s\"  meta migration-threshold=1\n"
	"primitive CONF_SYNC_ ocf:vexolith:Confsync op monitor role=\"Master\" interval=\"29s\" timeout=\"300s\" op monitor role=\"Slave\" interval=\"31s\" timeout=\"300s\"  op start interval=\"0\" timeout=\"300s\" op stop interval=\"0\" timeout=\"300s\" op promote timeout=\"300s\" op demote timeout=\"300s\" meta migration-threshold=1\n"
	"primitive INFO_SET_ ocf:vexolith:Infoset op monitor role=\"Master\" interval=\"29s\" timeout=\"300s\" op monitor role=\"Slave\" interval=\"31s\" timeout=\"300s\"  op start interval=\"0\" timeout=\"30s\" op stop interval=\"0\" timeout=\"30s\" op promote timeout=\"300s\" op demote timeout=\"300s\" meta migration-threshold=1\n"
	"primitive DRBD_ ocf:vexolith:drbd params drbd_resource=drbd op monitor role=\"Master\" interval=\"29s\" timeout=\"300s\" op monitor role=\"Slave\" interval=\"31s\" timeout=\"300s\"  op start interval=\"0\" timeout=\"300s\" op stop interval=\"0\" timeout=\"300s\" op promote timeout=\"300s\" op demote timeout=\"300s\" meta migration-threshold=1\n"
	"primitive CHECKPOINT_LAST_ ocf:vexolith:Checkpoint_last op monitor role=\"Master\" interval=\"29s\" timeout=\"300s\" op monitor role=\"Slave\" interval=\"31s\" timeout=\"300s\"  op start interval=\"0\" timeout=\"30s\" op stop interval=\"0\" timeout=\"30s\" op promote timeout=\"300s\" op demote timeout=\"300s\" meta migration-threshold=1\n"
	"ms CONF_SYNC CONF_SYNC_ meta master-max=1 master-node-max=1 clone-max=2 clone-node-max=1 notify=true\n"
	"ms CHECKPOINT_LAST CHECKPOINT_LAST_ meta master-max=1 master-node-max=1 clone-max=2 clone-node-max=1 notify=true\n"
	"ms INFO_SET INFO_SET_  meta master-max=1 master-node-max=1 clone-max=2 clone-node-max=1 notify=true\n"
	"ms DRBD DRBD_ meta master-max=1 master-node-max=1 clone-max=2 clone-node-max=1 notify=true\n"
	"colocation COLOCATION INFINITY: DUMMY_START DRBD:Master FS IP CONF_SYNC:Master SERV INFO_SET:Master CHECKPOINT_LAST:Master DUMMY_END\n"
	"order ORDER mandatory: DUMMY_START DRBD:promote FS:start IP CONF_SYNC:promote SERV INFO_SET:promote CHECKPOINT_LAST:promote DUMMY_END\n"
	"commit\n"
	"exit\n";

TEST(HaCrmConstraint, AddsAndRemovesTheLocationRuleOfANode)
{
	Cluster c;
	c.conf(pair_conf());
	auto &cib = c.sb.fake(kCib).reply(0, "<rsc_location id=\"RULE_SB_nodeB\" node=\"nodeB\" score=\"-INFINITY\"/>\n");
	// The arguments are add (1) or remove (0), the node type, and the rule number. Type 2 is the
	// peer, nodeB here, and rule 4 carries the host name in its id.
	EXPECT_EQ(c.rc({"constraint", "1", "2", "4"}), 0);
	EXPECT_EQ(c.logged("libcrm", "HACrmSetConstraint. 1.2.4."), 1);
	// The rule is created and then looked up, so one change costs two calls.
	EXPECT_EQ(argvs(cib), (std::vector<Args>{
				      {kCib, "--create", "-X",
				       "<configuration ><constraints ><rsc_location id=\"RULE_SB_nodeB\" node=\"nodeB\" "
				       "rsc=\"DUMMY_START\" score=\"-INFINITY\"/></constraints></configuration>"},
				      {kCib, "-Ql"}}));
	// Any of the five ids naming the host in quotes.
	EXPECT_EQ(c.rc({"hasconstraint", "2"}), 1);
	EXPECT_EQ(c.rc({"hasconstraint", "1"}), 0);
	// The first grep keeps lines with one of the rule ids, the second those naming the host. The
	// quotes around the host matter: without them nodeB would also match inside RULE_SB_nodeB or a
	// longer name such as nodeB2.
	EXPECT_EQ(c.logged("libcrm", "IsCrmItemPresent:/usr/bin/cibadmin -Ql  | grep -e \"RULE_SYNC_DONE\" -e "
				     "\"RULE_SPACE_SYNC\" -e \"RULE_SERV_FAIL\" -e \"RULE_MEMSIZE\" -e \"RULE_SB_nodeB\" | "
				     "grep '\"nodeB\"' | wc -l."),
		  1);

	// Removing a rule other than 4 needs no host name; a rule outside 0..4 runs nothing.
	Cluster bare;
	// This cluster has no settings, so no node type can be turned into a host name.
	auto &cib2 = bare.sb.fake(kCib).reply(0, "");
	EXPECT_EQ(bare.rc({"constraint", "0", "2", "0"}), 0);
	EXPECT_EQ(argvs(cib2), (std::vector<Args>{{kCib, "--delete", "--xpath", "//rsc_location[@id='RULE_SYNC_DONE']"},
						  {kCib, "-Ql"}}));
	EXPECT_EQ(bare.rc({"constraint", "1", "1", "5"}), -1);
	// Adding a rule needs the host for its node attribute, and removing rule 4 needs it for the
	// id. Both fail here, and each logs the missing name once.
	EXPECT_EQ(bare.rc({"constraint", "1", "2", "0"}), -1);
	EXPECT_EQ(bare.rc({"constraint", "0", "2", "4"}), -1);
	EXPECT_EQ(bare.logged("libcrm", "Failed to get host name:2."), 2);
	// Still the two calls of the one good removal: the three refused requests never got as far as
	// the tool.
	EXPECT_EQ(cib2.calls().size(), 2u);
	EXPECT_EQ(bare.rc({"rmconstraint", "2"}), 0);
	// Two calls from before and two for each of four rules: 2 + 4 * 2 = 10. Rule 4 is left out, as
	// its id cannot be built without the name.
	EXPECT_EQ(cib2.calls().size(), 10u); // rules 0 to 3, each deleted and looked up
}

TEST(HaCrmQueries, NodeAndResourceQueriesLookForTheNodesHostName)
{
	Cluster c;
	c.conf(pair_conf());
	c.sb.fake(kMon).reply(0, "Online: [ nodeA nodeB ]\n DRBD\t(ocf::vexolith:drbd):\tMaster nodeA (unmanaged)\n");
	EXPECT_EQ(c.rc({"nodeexist", "2"}), 1);
	EXPECT_EQ(c.rc({"nodeexist", "64"}), 0); // a type without a host
	EXPECT_EQ(c.rc({"drbdunmanaged"}), 1);
	// The only unmanaged line is that of DRBD and holds no "IP", so the same output answers the
	// two questions differently.
	EXPECT_EQ(c.rc({"ipunmanaged"}), 0);
	EXPECT_EQ(c.rc({"failedop", "2"}), 0);
	// The failure names nodeB alone. nodeA is in the online list but not in the failed action, so
	// the query for type 1 below must give 0.
	c.sb.fake(kMon).reply(0, "Online: [ nodeA nodeB ]\nFailed actions:\n    DRBD_monitor_0 (node=nodeB, call=5, "
				 "rc=1, status=complete): unknown error\n");
	EXPECT_EQ(c.rc({"failedop", "2"}), 1);
	EXPECT_EQ(c.rc({"failedop", "1"}), 0);
	// Only the online and standby lines count, and not an unmanaged resource's.
	c.sb.fake(kMon).reply(0, "OFFLINE: [ nodeB ]\n IP\t(ocf::vexolith:IPaddr2):\tStarted nodeB (unmanaged)\n");
	EXPECT_EQ(c.rc({"nodeexist", "2"}), 0);

	// The stored id is that of the primitive, with its underscore, and it still counts for
	// CONF_SYNC.
	auto &cib = c.sb.fake(kCib).reply(0, "<primitive id=\"CONF_SYNC_\" class=\"ocf\"/>\n");
	EXPECT_EQ(c.rc({"configured", "CONF_SYNC"}), 1);
	EXPECT_EQ(c.rc({"configured", "SERV"}), 0);
	for (const char *bad : {"-", "x;touch /tmp/pwned", "$(id)"})
		EXPECT_EQ(c.rc({"configured", bad}), 0) << bad;
	// One call for each of the two proper names; the refused ones started nothing.
	EXPECT_EQ(cib.calls().size(), 2u);
}

TEST(HaCrmManage, TheDrbdResourceIsUnmanagedAndManagedAgain)
{
	Cluster c;
	auto &res = c.sb.fake(kRes).reply(0);
	// Already shows the state asked for, so the first check succeeds. The list is emptied before
	// managing again for the same reason.
	c.sb.fake(kMon).reply(0, " DRBD\t(ocf::vexolith:drbd):\tMaster nodeA (unmanaged)\n");
	EXPECT_EQ(c.rc({"unmanagedrbd"}), 0);
	c.sb.fake(kMon).reply(0, "");
	EXPECT_EQ(c.rc({"managedrbd"}), 0);
	// The command is sent even if the list already shows the wanted state, and just once for each
	// direction.
	EXPECT_EQ(argvs(res), (std::vector<Args>{
				      {kRes, "--resource", "DRBD", "--set-parameter", "is-managed", "--meta", "--parameter-value", "false"},
				      {kRes, "--resource", "DRBD", "--delete-parameter", "is-managed", "--meta"}}));
	EXPECT_EQ(c.logged("libcrm", "HA crm unmanage DRBD"), 1);
	EXPECT_EQ(c.logged("libcrm", "HA crm manage DRBD"), 1);
	EXPECT_EQ(c.sleeps(3), 0);
}

TEST(HaCrmConfInit, LoadsTheConfigurationFromAPrivateFileAndRemovesIt)
{
	// Both outcomes of crm, since the file has to be removed after a failed load as well.
	for (int status : {0, 1}) {
		Cluster c;
		c.conf(pair_conf());
		c.sb.fake(kCib).reply(0, "");
		// The file is gone by the time the call returns, so the fake copies it and notes its mode
		// while crm would be reading it.
		auto &crm = c.sb.fake(kCrm).script("[ \"$1\" = -f ] && cp \"$2\" /tmp/kept.conf && ls -l \"$2\" > /tmp/kept.ls\nexit " +
						    std::to_string(status) + "\n");
		// With status 1 the erase fails too, and the load is still tried: two calls are expected
		// either way.
		EXPECT_EQ(c.rc({"confinit", "0"}), status == 0 ? 0 : -1);
		EXPECT_EQ(c.sb.read("/tmp/kept.conf"), kConfText);
		// Readable and writable by the owner only.
		EXPECT_EQ(c.sb.read("/tmp/kept.ls").substr(0, 10), "-rw-------");
		const auto calls = argvs(crm);
		ASSERT_EQ(calls.size(), 2u);
		EXPECT_EQ(calls[0], (Args{kCrm, "configure", "erase"}));
		ASSERT_EQ(calls[1].size(), 3u);
		// Searching backwards from position 0 makes this a test for the prefix; the rest of the
		// name varies.
		EXPECT_EQ(calls[1][2].rfind("/tmp/crm_conf.", 0), 0u);
		EXPECT_FALSE(c.sb.exists(calls[1][2]));
		EXPECT_FALSE(c.sb.exists("/tmp/crm_conf.xml"));
		EXPECT_EQ(c.sleeps(10), 1);
		EXPECT_EQ(c.logged("libcrm", "Failed to init default conf."), status == 0 ? 0 : 1);
	}
}

TEST(HaCrmConfReset, WithStandbyErasesBetweenStandbysAndWaitsForTheResourcesToGo)
{
	Cluster c;
	c.conf(pair_conf());
	// This reply always lists a resource, so the count never drops to zero and the wait runs to
	// its end.
	auto &cib = c.sb.fake(kCib).reply(0, "<primitive id=\"IP\" class=\"ocf\">\n");
	auto &crm = c.sb.fake(kCrm).reply(0);
	monitor(c, "nodeA: ONLINE\\nnodeB: ONLINE\\n", "");
	// Running out of time is logged but does not fail the reset.
	EXPECT_EQ(c.rc({"confreset", "1"}), 0);
	const auto calls = argvs(crm);
	ASSERT_EQ(calls.size(), 5u);
	// The peer goes to standby before this node, and both do so before the erase. The peer is then
	// sent to standby again after it.
	EXPECT_EQ(calls[0], (Args{kCrm, "node", "standby", "nodeB"}));
	EXPECT_EQ(calls[1], (Args{kCrm, "node", "standby", "nodeA"}));
	EXPECT_EQ(calls[2], (Args{kCrm, "configure", "erase"}));
	EXPECT_EQ(calls[3], (Args{kCrm, "node", "standby", "nodeB"}));
	EXPECT_EQ(cib.calls().size(), 33u); // the erase, and 32 counts
	EXPECT_EQ(cib.calls()[0].argv, (Args{kCib, "--erase", "--force"}));
	// One pause between each two counts: 32 counts, 31 seconds.
	EXPECT_EQ(c.sleeps(1), 31);
	EXPECT_EQ(c.logged("libcrm", "CheckResourceCount timeout."), 1);
}

TEST(HaCrmStandby, RepeatsUntilTheNodeLeavesTheOnlineListThenMarksTheFailure)
{
	Cluster c;
	c.conf(pair_conf());
	// The failure mark is a file in this directory, so the directory has to exist beforehand.
	c.sb.dir("/var/lib/ha");
	auto &crm = c.sb.fake(kCrm).reply(0);
	// The peer never leaves the online list, which forces the full number of tries.
	monitor(c, "", "Online: [ nodeA nodeB ]\\n");
	// Here 0 means failure and 1 success, the reverse of the 0 and -1 that the reset above
	// returns.
	EXPECT_EQ(c.rc({"standby", "2"}), 0);
	const auto calls = argvs(crm);
	// 22 standby commands and, once they have run out, one that clears the node's state. The last
	// standby is therefore at index 21.
	ASSERT_EQ(calls.size(), 23u);
	EXPECT_EQ(calls[21], (Args{kCrm, "node", "standby", "nodeB"}));
	EXPECT_EQ(calls[22], (Args{kCrm, "-F", "node", "clearstate", "nodeB"}));
	// Pauses fall between the 22 tries: 21 * 30 = 630 seconds, passed in virtual time.
	EXPECT_EQ(c.sleeps(30), 21);
	EXPECT_TRUE(c.sb.exists("/var/lib/ha/ha_standby_failed-nodeB"));
	EXPECT_EQ(c.logged("libcrm", "crm standby timeout (nodeB)"), 1);

	// Gone from the list at the third look.
	Cluster d;
	d.conf(pair_conf());
	auto &crm2 = d.sb.fake(kCrm).reply(0);
	d.sb.fake(kMon).reply(0, "Online: [ nodeA nodeB ]\n").reply_nth(3, 0, "Online: [ nodeA ]\n");
	EXPECT_EQ(d.rc({"standby", "2"}), 1);
	// Each try sends the command and then looks, so success at the third look means three
	// commands.
	EXPECT_EQ(crm2.calls().size(), 3u);

	// Without high availability nothing is present: done after the first look.
	Cluster off("nodeA", false);
	off.conf(pair_conf());
	auto &crm3 = off.sb.fake(kCrm).reply(0);
	EXPECT_EQ(off.rc({"standby", "2"}), 1);
	EXPECT_EQ(crm3.calls().size(), 1u);
	// Type 64 stands for no host, so there is no node to put in standby.
	EXPECT_EQ(off.rc({"standby", "64"}), 0);
}

TEST(HaCrmOnline, AnOfflineNodeIsClearedAndPutOnlineUntilItsStatusSettles)
{
	Cluster c;
	c.conf(pair_conf());
	auto &crm = c.sb.fake(kCrm).reply(0);
	// The status never changes, so the retries run out.
	monitor(c, "nodeB: OFFLINE\\n");
	// The result is 1 even though the node never came online; only the log line checked below
	// tells the two apart.
	EXPECT_EQ(c.rc({"online", "2"}), 1);
	const auto calls = argvs(crm);
	// One call to clear the state, then five attempts to go online with four pauses between them.
	ASSERT_EQ(calls.size(), 6u);
	EXPECT_EQ(calls[0], (Args{kCrm, "-F", "node", "clearstate", "nodeB"}));
	for (size_t i = 1; i < calls.size(); i++)
		EXPECT_EQ(calls[i], (Args{kCrm, "node", "online", "nodeB"}));
	EXPECT_EQ(c.sleeps(10), 4);
	EXPECT_EQ(c.logged("libcrm", "node online timeout:6."), 1);

	// Online after the first try, and still online ten seconds later.
	Cluster d;
	d.conf(pair_conf());
	// Going online leaves a mark that the status fake reads, so the status changes because of the
	// command. The call that clears the state has "node" as its second argument and leaves no
	// mark.
	auto &crm2 = d.sb.fake(kCrm).script("[ \"$2\" = online ] && touch /tmp/on\nexit 0\n");
	d.sb.fake(kMon).script("[ -e /tmp/on ] && echo 'nodeB: ONLINE' || echo 'nodeB: OFFLINE'\n");
	EXPECT_EQ(d.rc({"online", "2"}), 1);
	EXPECT_EQ(crm2.calls().size(), 2u);
	// The pause before the second look; a node that dropped out again within it would not count as
	// online.
	EXPECT_EQ(d.sleeps(10), 1);

	// Already online: nothing runs.
	EXPECT_EQ(d.rc({"online", "2"}), 1);
	EXPECT_EQ(crm2.calls().size(), 2u);
	EXPECT_EQ(d.logged("libcrm", "Remote node online."), 1);
}

TEST(HaCrmWaitDone, WaitsForTheEndMarkerThenForTheReplicatedResourcesHere)
{
	Cluster c;
	c.conf(pair_conf());
	// An empty answer means that no resource is located on a node, so both waits run to their
	// limit.
	auto &res = c.sb.fake(kRes).reply(0, "");
	// This node is reported online, so the attempt to bring it online again ends at once and sends
	// no crm command.
	monitor(c, "nodeA: ONLINE\\n");
	EXPECT_EQ(c.rc({"waitdone"}), 0);
	// The 162 looks for the end marker have 161 pauses between them, and the 12 later ones have
	// 11. The first wait alone lasts 161 * 30 = 4830 seconds, a little more than the 4800s that
	// SERV is given to start.
	EXPECT_EQ(res.calls().size(), 162u + 1u + 12u);
	EXPECT_EQ(c.sleeps(30), 161 + 11);
	EXPECT_EQ(c.logged("libcrm", "Failed to check dummy end"), 1);
	EXPECT_EQ(c.logged("libcrm", "Failed to check all end, try to online again"), 1);
	EXPECT_EQ(c.logged("libcrm", "Remote node online."), 1);

	Cluster d;
	d.conf(pair_conf());
	auto &res2 = d.sb.fake(kRes).reply(0, "nodeA\n");
	EXPECT_EQ(d.rc({"waitdone"}), 1);
	// With the resources found here, each wait is over at its first look, and no time passes.
	EXPECT_EQ(res2.calls().size(), 2u);
	EXPECT_EQ(d.sleeps(30), 0);
}

TEST(HaCrmCleanState, DeletesEachLeftoverUnderTheLock)
{
	Cluster c;
	auto &crm = c.sb.fake(kCrm).reply(0);
	auto &res = c.sb.fake(kRes).reply(0);
	c.sb.fake(kCib).reply(0, "");
	EXPECT_EQ(c.rc({"cleanstate"}), 0);
	// These ids are the ones crm_resource gives to the location rules it creates when a resource
	// is moved by hand; while such a rule stays, it goes on steering the placement.
	EXPECT_EQ(argvs(crm), (std::vector<Args>{{kCrm, "configure", "delete", "cli-standby-DUMMY_START"},
						 {kCrm, "configure", "delete", "cli-prefer-DUMMY_START"}}));
	const auto calls = argvs(res);
	// The target-role settings go first, INFO_SET at the start and DRBD fourth, followed by the
	// is-managed setting of DRBD.
	ASSERT_EQ(calls.size(), 5u);
	EXPECT_EQ(calls[0], (Args{kRes, "--resource", "INFO_SET", "--delete-parameter", "target-role", "--meta"}));
	EXPECT_EQ(calls[3], (Args{kRes, "--resource", "DRBD", "--delete-parameter", "target-role", "--meta"}));
	EXPECT_EQ(calls[4], (Args{kRes, "--resource", "DRBD", "--delete-parameter", "is-managed", "--meta"}));
	EXPECT_TRUE(c.sb.exists("/tmp/ha/.ha.crm_operation.lock"));
}

TEST(HaCrmRemoveRemote, UnbindsWaitsAndDeletesEveryTraceOfThePeer)
{
	// One direction of the removal: the node the call runs on, the peer it removes, and the peer's
	// number in the cluster.
	struct Case {
		const char *self;
		const char *peer;
		const char *id;
	};
	for (const Case &k : {Case{"nodeA", "nodeB", "33685161"}, Case{"nodeB", "nodeA", "16907945"}}) {
		Cluster c(k.self);
		c.conf(pair_conf());
		const std::string peer = k.peer;
		// The peer is offline and missing from the online list, so the checks that it has gone can
		// succeed.
		monitor(c, std::string(k.self) + ": ONLINE\\n" + peer + ": OFFLINE\\n", "Online: [ " + std::string(k.self) + " ]\\n");
		auto &node = c.sb.fake(kNodeTool).reply(0, "");
		auto &crm = c.sb.fake(kCrm).reply(0);
		auto &cib = c.sb.fake(kCib).reply(0, "");
		auto &objctl = c.sb.fake("/usr/bin/corosync-objctl").reply(0);
		EXPECT_EQ(c.rc({"rmremote"}), 0) << k.self;
		const auto nodes = argvs(node);
		ASSERT_GE(nodes.size(), 2u);
		// Tags are eight characters long, hence the two spaces after UNBIND. The message goes out
		// first, ahead of the steps that remove the peer from the cluster.
		EXPECT_EQ(nodes[0], (Args{kNodeTool, "--node=" + peer, "--mesg=UNBIND  "}));
		EXPECT_EQ(nodes[1], (Args{kNodeTool, "-l"}));
		// Searched for instead of expected at a fixed place, because the number of listings before
		// it is not part of this test.
		bool removed = false;
		for (auto &a : nodes)
			removed = removed || a == Args{kNodeTool, "-R", k.id, "--force"};
		EXPECT_TRUE(removed) << k.self;
		// The order counts: the peer is fenced and its state cleared before the node entry is
		// deleted.
		EXPECT_EQ(argvs(crm), (std::vector<Args>{{kCrm, "-F", "node", "fence", peer},
							 {kCrm, "-F", "node", "clearstate", peer},
							 {kCrm, "node", "delete", peer}}));
		const auto cibs = argvs(cib);
		ASSERT_GE(cibs.size(), 2u);
		// The peer has an entry among the nodes and another in the status section. Both are
		// deleted by name, so neither is left to bring the peer back into the listings.
		EXPECT_EQ(cibs[0], (Args{kCib, "--delete", "--obj_type", "nodes", "--crm_xml", "<node uname=\"" + peer + "\"/>"}));
		EXPECT_EQ(cibs[1], (Args{kCib, "--delete", "--obj_type", "status", "--crm_xml", "<node_state uname=\"" + peer + "\"/>"}));
		EXPECT_EQ(cibs.back(), (Args{kCib, "-Ql"}));
		// Rule 4 is the last to go, and its lookup is the final call. Its id contains the peer's
		// name, so the name must still be known at this point.
		EXPECT_EQ(cibs[cibs.size() - 2], (Args{kCib, "--delete", "--xpath", "//rsc_location[@id='RULE_SB_" + peer + "']"}));
		// The membership key ends in the same number that was passed to the node tool.
		EXPECT_EQ(argvs(objctl), (std::vector<Args>{{"/usr/bin/corosync-objctl", "-d",
								 std::string("runtime.totem.pg.mrp.srp.members.") + k.id}}));
		EXPECT_EQ(c.sleeps(30), 1); // the second look that the peer is gone
	}

	// No peer: nothing is unbound, but the constraints that need no name still go.
	Cluster bare;
	// host1 is present but empty, which counts as having no peer.
	bare.conf("host0=\"nodeA\"\nhost1=\"\"\n");
	auto &node = bare.sb.fake(kNodeTool).reply(0, "");
	auto &cib = bare.sb.fake(kCib).reply(0, "");
	EXPECT_EQ(bare.rc({"rmremote"}), -1);
	EXPECT_EQ(bare.logged("libcrm", "No remote already."), 1);
	EXPECT_TRUE(node.calls().empty());
	// Rules 0 to 3, each deleted and looked up: 4 * 2 = 8. No node, status or rule 4 entry is
	// touched, as these need the peer's name.
	EXPECT_EQ(cib.calls().size(), 8u);
}

} // namespace

} // namespace vexo::test::hacore
