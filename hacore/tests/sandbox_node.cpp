// Whether high availability runs, node status and roles from the resource manager's tools, the
// binding progress, the markers and the cluster addresses of the interfaces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cluster.hpp"

namespace vexo::test::hacore {

namespace {

// crm_resource's locate: the node of each resource, as "NAME=node" words ("" where it runs
// nowhere).
std::string locate_script(const std::string &placement)
{
	// The third argument of the call is the resource name. Each word is split at its first "=":
	// for "DUMMY_START=nodeA" and the name DUMMY_START the script prints nodeA. A word with
	// nothing after "=" prints nothing, and the exit code is 0 either way, so the caller has to
	// read "runs nowhere" from empty output.
	return "for p in " + placement + "; do\n"
	       "  [ \"${p%%=*}\" = \"$3\" ] && [ -n \"${p#*=}\" ] && echo \"${p#*=}\"\n"
	       "done\nexit 0\n";
}

TEST(HaRunning, MarkersFirstThenTheSettingsWithTheNegativeAnswerKept)
{
	Cluster c("nodeA", false);
	c.sb.file("/etc.defaults/vexoinfo.conf", "support_ha=\"yes\"\n");
	// Support alone is not enough without runha, and the negative answer is stored as a marker
	// file. That marker is looked at before the settings, so the later runha="yes" doesn't change
	// the answer while the marker exists.
	EXPECT_EQ(c.rc({"running"}), 0);
	EXPECT_TRUE(c.sb.exists("/tmp/.ha.not.running"));
	c.sb.file("/etc/vexoinfo.conf", "runha=\"yes\"\n");
	EXPECT_EQ(c.rc({"running"}), 0);

	Cluster on("nodeA", false);
	// Both settings are in place before the first call here, so no negative marker gets in the
	// way. The positive answer is not stored, as the missing /tmp/.ha.running shows.
	on.sb.file("/etc.defaults/vexoinfo.conf", "support_ha=\"yes\"\n").file("/etc/vexoinfo.conf", "runha=\"yes\"\n");
	EXPECT_EQ(on.rc({"running"}), 1);
	EXPECT_FALSE(on.sb.exists("/tmp/.ha.running"));
	// Running doesn't imply active: that takes the role marker as well.
	EXPECT_EQ(on.rc({"active"}), 0);
	on.sb.file("/tmp/ha_role_active", "");
	EXPECT_EQ(on.rc({"active"}), 1);

	// The negative marker is made by root in /tmp: never through a planted link.
	Cluster link("nodeA", false);
	// The link's target doesn't exist, so a plain create that follows links would make
	// /etc/planted.
	link.sb.symlink("/etc/planted", "/tmp/.ha.not.running");
	EXPECT_EQ(link.rc({"running"}), 0);
	EXPECT_FALSE(link.sb.exists("/etc/planted"));
}

TEST(HaRunning, BothDaemonsMustRun)
{
	Cluster c;
	EXPECT_EQ(c.rc({"coropace"}), 1);
	// The pid file is present but names no live process, so the file's existence alone must not
	// count as running. The log line tells which of the two daemons is down.
	c.sb.file("/usr/vexo/vexoha/var/run/pacemaker.pid", "999999\n");
	EXPECT_EQ(c.rc({"coropace"}), 0);
	EXPECT_EQ(c.logged("ha", "ERROR. corosync:1. pcmk:0."), 1);
	EXPECT_EQ(c.call({"status", "16"})["rc"], "1"); // standalone
	// With a daemon down the answers need no crm_mon, which this test doesn't fake: this node is
	// standalone (1), the peer gets 2 and the cluster as a whole 4.
	EXPECT_EQ(c.rc({"status", "2"}), 2);
	EXPECT_EQ(c.rc({"hastatus"}), 4);
}

TEST(HaNodeStatus, MapsTheStateWordsOfTheNode)
{
	struct Case {
		std::string lines;
		int status;
		const char *word;
	};
	// The words after the name are collected as flags and then judged together. STANDBY turns 3
	// into 4 and 6 into 5, UNCLEAN changes nothing for an offline node, and ONFAIL wins over
	// ONLINE. A node that isn't listed stays at 0.
	const std::vector<Case> cases = {
		{"nodeA: ONLINE\n", 3, "online"},
		{"nodeA: ONLINE STANDBY\n", 4, "warning_online"},
		{"nodeA: OFFLINE UNCLEAN\n", 6, "offline"},
		{"nodeA: OFFLINE\n", 6, "offline"},
		{"nodeA: OFFLINE STANDBY\n", 5, "warning_offline"},
		{"nodeA: ONLINE ONFAIL\n", 7, "error"},
		{"nodeA: ONLINE\nnodeA: PENDING\n", 4, "warning_online"}, // flags collect over lines
		{"nodeB: ONLINE\n", 0, "unknown"},
		{": ONLINE\nnodeA: ONLINE\n", 0, "unknown"}, // a line without a name ends the list
	};
	for (const auto &k : cases) {
		Cluster c;
		c.conf(pair_conf());
		c.sb.fake("/usr/bin/crm_mon").reply(0, k.lines);
		auto r = c.call({"status", "16"});
		EXPECT_EQ(r["rc"], std::to_string(k.status)) << k.lines;
		EXPECT_EQ(r["word"], k.word) << k.lines;
	}
}

TEST(HaNodeStatus, PicksTheNodeByTypeAndTheClusterStatusFollows)
{
	// Run as nodeB, so type 1 has to pick the second line and type 2 the first. A lookup that took
	// host0 for the local node would return these two values swapped.
	Cluster c("nodeB");
	c.conf(pair_conf());
	auto &mon = c.sb.fake("/usr/bin/crm_mon").reply(0, "nodeA: ONLINE\nnodeB: ONLINE STANDBY\n");
	EXPECT_EQ(c.rc({"status", "1"}), 4); // this node is nodeB
	EXPECT_EQ(c.rc({"status", "2"}), 3);
	// Types that select no node give 0, the same value as an unknown state.
	EXPECT_EQ(c.rc({"status", "0"}), 0);
	EXPECT_EQ(c.rc({"status", "64"}), 0);
	EXPECT_EQ(c.logged("node", "node:1. crmst:0x14."), 1);
	ASSERT_FALSE(mon.calls().empty());
	EXPECT_EQ(mon.calls()[0].argv, (std::vector<std::string>{"/usr/bin/crm_mon", "-1", "-S"}));
	// The cluster status is derived from both nodes: one in standby gives 2, both online 1, and a
	// failed node 3.
	EXPECT_EQ(c.rc({"hastatus"}), 2);

	c.sb.fake("/usr/bin/crm_mon").reply(0, "nodeA: ONLINE\nnodeB: ONLINE\n");
	EXPECT_EQ(c.rc({"hastatus"}), 1);
	c.sb.fake("/usr/bin/crm_mon").reply(0, "nodeA: ONLINE\nnodeB: ONFAIL\n");
	EXPECT_EQ(c.rc({"hastatus"}), 3);

	// This host name matches neither configured host, so type 1 can't be resolved to a node, and
	// the online nodeA must not be reported in its place.
	Cluster other("stranger");
	other.conf(pair_conf());
	other.sb.fake("/usr/bin/crm_mon").reply(0, "nodeA: ONLINE\n");
	EXPECT_EQ(other.rc({"status", "1"}), 0);
	EXPECT_EQ(other.logged("node", "Failed to check node 1."), 1);

	// host0 online, host1 not named.
	Cluster one("nodeA");
	// An empty host1 is a case of its own: the result is 5, not the 1 of a complete pair, although
	// the only named node is online.
	one.conf("host0=\"nodeA\"\nhost1=\"\"\n");
	one.sb.fake("/usr/bin/crm_mon").reply(0, "nodeA: ONLINE\n");
	EXPECT_EQ(one.rc({"hastatus"}), 5);
}

TEST(HaNodeRole, FollowsTheMarkersAndTheReplicatedResources)
{
	struct Case {
		std::string self;
		std::string node_type;
		std::string placement;
		int role;
	};
	// Holding both DUMMY markers gives role 1, holding just one gives 4. A node without the
	// markers is judged by the four other resources: all on it give 2, and one missing (DRBD in
	// the fourth row) or on the other node (INFO_SET in the fifth) gives 3. Type 4 selects no
	// node.
	const std::vector<Case> cases = {
		{"nodeA", "1", "DUMMY_START=nodeA DUMMY_END=nodeA", 1},
		{"nodeA", "1", "DUMMY_START=nodeA", 4},
		{"nodeA", "2", "DUMMY_START=nodeA DUMMY_END=nodeA CONF_SYNC=nodeB INFO_SET=nodeB CHECKPOINT_LAST=nodeB DRBD=nodeB", 2},
		{"nodeA", "2", "DUMMY_START=nodeA DUMMY_END=nodeA CONF_SYNC=nodeB INFO_SET=nodeB CHECKPOINT_LAST=nodeB", 3},
		{"nodeB", "1", "DUMMY_START=nodeA DUMMY_END=nodeA CONF_SYNC=nodeB INFO_SET=nodeA CHECKPOINT_LAST=nodeB DRBD=nodeB", 3},
		{"nodeA", "4", "DUMMY_START=nodeA DUMMY_END=nodeA", 0},
	};
	for (const auto &k : cases) {
		Cluster c(k.self);
		c.conf(pair_conf());
		// Both nodes are online in each case because a node that isn't gets no role, whatever the
		// placement says.
		c.sb.fake("/usr/bin/crm_mon").reply(0, "nodeA: ONLINE\nnodeB: ONLINE\n");
		c.sb.fake("/usr/bin/crm_resource").script(locate_script(k.placement));
		EXPECT_EQ(c.rc({"role", k.node_type}), k.role) << k.self << " " << k.node_type << " " << k.placement;
	}
}

TEST(HaNodeRole, NoRoleUnlessTheNodeIsOnlineAndNamedPlainly)
{
	Cluster off;
	off.conf(pair_conf());
	off.sb.fake("/usr/bin/crm_mon").reply(0, "nodeA: OFFLINE\n");
	// The placement would give nodeA role 1 if it were asked for, so both the result 0 and the
	// empty call list show that the node's state is checked first.
	auto &res = off.sb.fake("/usr/bin/crm_resource").script(locate_script("DUMMY_START=nodeA DUMMY_END=nodeA"));
	EXPECT_EQ(off.rc({"role", "1"}), 0);
	EXPECT_TRUE(res.calls().empty());

	// A peer name that would reach the shell as a command.
	Cluster bad;
	bad.conf("host0=\"nodeA\"\nhost1=\"x;touch /tmp/pwned\"\n");
	// crm_mon lists the odd name as online, so the state check can't be what stops the call; the
	// refusal has to come from the check of the name.
	bad.sb.fake("/usr/bin/crm_mon").reply(0, "nodeA: ONLINE\nx;touch /tmp/pwned: ONLINE\n");
	bad.sb.fake("/usr/bin/crm_resource").script(locate_script("DUMMY_START=nodeA DUMMY_END=nodeA"));
	EXPECT_EQ(bad.rc({"role", "2"}), 0);
	EXPECT_EQ(bad.logged("node", "Failed to get remote host name."), 1);
	EXPECT_FALSE(bad.sb.exists("/tmp/pwned"));
}

TEST(HaNodeRole, NoResourceRunUnlessAMarkerRunsHere)
{
	struct Case {
		std::string placement;
		int none;
		size_t queries;
	};
	// The start marker is asked first and a hit on this node settles it with one query. If it runs
	// on the other node, the end marker is asked too, which makes two.
	const std::vector<Case> cases = {
		{"DUMMY_START=nodeA", 0, 1},
		{"DUMMY_START=nodeB DUMMY_END=nodeA", 0, 2},
		{"DUMMY_START=nodeB DUMMY_END=nodeB", 1, 2},
		{"DUMMY_END=nodeA", 1, 1}, // the start marker runs nowhere: the end marker is not asked
	};
	for (const auto &k : cases) {
		Cluster c;
		c.conf(pair_conf());
		auto &res = c.sb.fake("/usr/bin/crm_resource").script(locate_script(k.placement));
		EXPECT_EQ(c.rc({"noresource"}), k.none) << k.placement;
		EXPECT_EQ(res.calls().size(), k.queries) << k.placement;
	}
}

TEST(HaBinding, ProgressIsKeptInTheStatusFile)
{
	Cluster c;
	EXPECT_EQ(c.rc({"isbinding"}), 0);
	auto r = c.call({"binding"});
	// Without a status file the read fails, but the progress is still set to 0.
	EXPECT_EQ(r["rc"], "-1");
	EXPECT_EQ(r["progress"], "0");
	EXPECT_EQ(c.rc({"binding", "3"}), 0);
	EXPECT_EQ(c.sb.read("/tmp/.ha.status"), "BINDING=\"3\"\n");
	EXPECT_EQ(c.rc({"isbinding"}), 1);
	// Progress 7 is stored and can be read back, yet it no longer counts as binding, while 3 did.
	EXPECT_EQ(c.rc({"binding", "7"}), 0);
	EXPECT_EQ(c.call({"binding"})["progress"], "7");
	EXPECT_EQ(c.rc({"isbinding"}), 0);
	// The passive node's marker is enough by itself: the status file still says 7 here.
	c.sb.file("/tmp/.ha_passive_is_binding", "");
	EXPECT_EQ(c.rc({"isbinding"}), 1);
}

TEST(HaMarkers, FakeDrbdRoleAndSpaceExpansion)
{
	Cluster c;
	c.sb.dir("/tmp/ha");
	EXPECT_EQ(c.rc({"fakeget"}), 0);
	EXPECT_EQ(c.rc({"fakeset", "1"}), 0);
	EXPECT_EQ(c.rc({"fakeget"}), 1);
	EXPECT_EQ(c.rc({"fakeset", "2"}), 0);
	// Setting one role removes the other's marker, so fakeget doesn't find two answers at once.
	EXPECT_FALSE(c.sb.exists("/tmp/ha/ha_fake_drbd_primary"));
	EXPECT_EQ(c.rc({"fakeget"}), 2);
	// A refused value leaves the marker for role 2 alone, which is why the first clear below still
	// finds something to remove. The second finds nothing and fails, so clearing twice is reported
	// as an error.
	EXPECT_EQ(c.rc({"fakeset", "3"}), -1);
	EXPECT_EQ(c.logged("ha", "parameter error"), 1);
	EXPECT_EQ(c.rc({"fakeclear"}), 0);
	EXPECT_EQ(c.rc({"fakeclear"}), -1);

	EXPECT_EQ(c.rc({"expand", "-"}), -1);
	// An old entry for another volume is there beforehand, to show that the new path replaces it
	// and isn't added after it.
	c.sb.file("/tmp/ha/ha_is_expanding_space", "[Information]\n\texpandSpace=/volume9\n");
	EXPECT_EQ(c.rc({"expand", "/volume1"}), 0);
	EXPECT_EQ(c.sb.read("/tmp/ha/ha_is_expanding_space"), "\n[Information]\n\texpandSpace=/volume1\n"); // the section writer opens with a blank line

	// Root makes these markers only in a root-owned "/tmp/ha".
	Cluster foreign;
	foreign.sb.dir("/tmp/ha", 0777, 1000, 1000);
	EXPECT_EQ(foreign.rc({"fakeset", "1"}), -1);
	EXPECT_EQ(foreign.logged("ha", "Failed to set fake drbd primary"), 1);
	EXPECT_EQ(foreign.rc({"expand", "/volume1"}), -1);
	EXPECT_FALSE(foreign.sb.exists("/tmp/ha/ha_is_expanding_space"));
}

TEST(HaEnvPath, AddsTheClusterFoldersOnce)
{
	Cluster c;
	// /usr/bin is already present and isn't repeated. The two cluster folders go to the front, so
	// their tools are found before others of the same name, and /usr/local/bin goes to the end.
	c.sb.env("PATH", "/bin:/usr/bin:/sbin");
	auto r = c.call({"envpath"});
	EXPECT_EQ(r["rc"], "0");
	EXPECT_EQ(r["PATH"], "/usr/vexo/vexoha/bin:/usr/vexo/vexoha/sbin:/bin:/usr/bin:/sbin:/usr/local/bin");
	EXPECT_EQ(r["OCF_ROOT"], "/usr/vexo/vexoha/lib/ocf/");
	// With /usr/bin missing it is put before the cluster folders; /bin and /sbin are not added.
	c.sb.env("PATH", "/opt");
	EXPECT_EQ(c.call({"envpath"})["PATH"], "/usr/bin:/usr/vexo/vexoha/bin:/usr/vexo/vexoha/sbin:/opt:/usr/local/bin");
}

TEST(HaRelatedIf, TheKernelsAddressOfTheAliasOnTheActiveNode)
{
	// Sets up a pair in which nodeA holds both markers. The addresses belong to the ":HA" aliases
	// and not to the interfaces themselves, and the ioctl trace is switched on for the count
	// below.
	auto active = [](Cluster &c, const std::string &extra) {
		c.conf(pair_conf() + "ha_if_main=\"eth1\"\nha_if_enabled1=\"true\"\nha_bond_if0=\"bond0\"\n" + extra);
		c.sb.fake("/usr/bin/crm_mon").reply(0, "nodeA: ONLINE\nnodeB: ONLINE\n");
		c.sb.fake("/usr/bin/crm_resource").script(locate_script("DUMMY_START=nodeA DUMMY_END=nodeA"));
		c.kemu_line("netif eth1:HA 10.1.1.100 255.255.255.0");
		c.kemu_line("netif bond0:HA 10.2.0.100 255.255.0.0");
		c.kemu_line("trace ioctl");
	};
	Cluster c;
	active(c, "ha_bond_if_enabled0=\"true\"\nha_if_enabled2=\"true\"\n");
	// "-" names no interface, and the one from ha_if_main, eth1, is used.
	for (const char *ifname : {"eth1", "-"}) {
		auto r = c.call({"relatedif", ifname});
		EXPECT_EQ(r["rc"], "0") << ifname;
		EXPECT_EQ(r["ip"], "10.1.1.100") << ifname;
		EXPECT_EQ(r["mask"], "255.255.255.0") << ifname;
	}
	EXPECT_EQ(c.call({"relatedif", "bond0"})["ip"], "10.2.0.100");
	int queries = 0;
	for (auto &l : c.sb.kemu_trace())
		queries += l == "ioctl netif eth1:HA SIOCGIFADDR" || l == "ioctl netif eth1:HA SIOCGIFNETMASK";
	// Two calls for eth1, each asking for the address and the mask, make 4. The bond0 call is not
	// matched, and a lower count would mean that an answer didn't come from the kernel.
	EXPECT_EQ(queries, 4);

	EXPECT_EQ(c.rc({"relatedif", "eth0"}), -1); // not enabled
	EXPECT_EQ(c.rc({"relatedif", "eth2"}), -1); // configured as eth2, no address on the alias
	EXPECT_EQ(c.logged("ha", "ioctl addr failed - eth2:HA"), 1);
	EXPECT_EQ(c.rc({"relatedif", "wlan0"}), -1);
	EXPECT_EQ(c.logged("ha", "Not support this device wlan0"), 1);
	// "ethx" has a supported prefix but no number after it, so it fails at a later step than wlan0
	// and with another message.
	EXPECT_EQ(c.rc({"relatedif", "ethx"}), -1);
	EXPECT_EQ(c.logged("ha", "Failed to get idx from interface ethx"), 1);

	Cluster passive("nodeB");
	// Settings and alias address are the same as on nodeA; only the role differs, so it alone
	// makes the call fail.
	active(passive, "");
	EXPECT_EQ(passive.rc({"relatedif", "eth1"}), -1);
}

} // namespace

} // namespace vexo::test::hacore
