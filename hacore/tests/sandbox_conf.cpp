// The cluster settings file and the local host name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cluster.hpp"

namespace vexo::test::hacore {

namespace {

// One lookup, run on its own cluster. The arguments stay text so that a row can hold refused
// numbers such as -1 as easily as good ones. A row with rc -1 leaves val empty, since val is
// compared only when rc is 0.
struct GetCase {
	std::string host; // this node
	std::vector<std::string> args; // item n size
	int rc;
	std::string val;
};

TEST(HaConf, GetResolvesItemsByThisNode)
{
	// Longer than the sizes asked of item 13 in this file, so each read of it has to cut: size 32
	// yields 31 characters here.
	const std::string custom(40, 'c');
	// Items 35 and 39 answer for this node, 36 and 40 for the other one. That is why item 40 on
	// nodeA and item 39 on nodeB give the same MAC, 00:11:32:00:00:b2. The rows with -1 cover an
	// absent key, item numbers -1 and 41, indexes -1 and 12, and sizes 0 and -8.
	const std::vector<GetCase> cases = {
		{"nodeB", {"35", "0", "64"}, 0, "nodeB"},
		{"nodeB", {"36", "0", "64"}, 0, "nodeA"},
		{"other", {"35", "0", "64"}, 0, "nodeB"}, // matching neither: host1
		{"nodeB", {"33", "0", "20"}, 0, "169.254.1.2"},
		{"nodeB", {"38", "0", "20"}, 0, "10.0.0.1"},
		{"nodeA", {"37", "0", "20"}, 0, "10.0.0.1"},
		{"nodeA", {"40", "2", "18"}, 0, "00:11:32:00:00:b2"},
		{"nodeB", {"39", "2", "18"}, 0, "00:11:32:00:00:b2"},
		{"nodeA", {"24", "1", "20"}, 0, "10.1.1.9"},
		{"nodeA", {"6", "0", "3"}, 0, "no"},                 // cut to size - 1
		{"nodeA", {"11", "2", "18"}, 0, "00:11:32:00:00:b2"}, // ha_mac is host1's interface 0
		{"nodeA", {"13", "0", "32"}, 0, custom.substr(0, 31)},
		{"nodeA", {"16", "0", "20"}, -1, ""},               // absent
		{"nodeA", {"41", "0", "20"}, -1, ""},
		{"nodeA", {"-1", "0", "20"}, -1, ""},
		{"nodeA", {"24", "12", "20"}, -1, ""},
		{"nodeA", {"24", "-1", "20"}, -1, ""},
		{"nodeA", {"39", "12", "20"}, -1, ""},
		{"nodeA", {"6", "0", "0"}, -1, ""},
		{"nodeA", {"6", "0", "-8"}, -1, ""},
	};
	for (const auto &k : cases) {
		// The host name is fixed when the cluster is built, so each row needs a new one; nothing a
		// row does can reach the next.
		Cluster c(k.host);
		c.conf(pair_conf() + "ha_sn_custom=\"" + custom + "\"\n");
		std::vector<std::string> args = {"get"};
		args.insert(args.end(), k.args.begin(), k.args.end());
		auto r = c.call(args);
		EXPECT_EQ(r["rc"], std::to_string(k.rc)) << k.args[0] << " " << k.args[1];
		if (k.rc == 0) {
			EXPECT_EQ(r["val"], k.val) << k.args[0];
		}
	}
}

TEST(HaConf, CustomSerialOf31BytesHasNoTerminator)
{
	Cluster c;
	c.conf("ha_sn_custom=\"" + std::string(40, 'c') + "\"\n");
	// With size 31 the value fills the whole buffer and no end byte follows, whereas size 32 in
	// the table above gives the same 31 characters cut to size - 1. A caller passing 31 has to
	// bound its own reads.
	auto r = c.call({"get", "13", "0", "31"});
	EXPECT_EQ(r["rc"], "0");
	EXPECT_EQ(r["val"], std::string(31, 'c'));
	EXPECT_EQ(r["terminated"], "0");
	// The settings hold nothing but the custom serial, so item 16 misses, and the log names the
	// key that was looked up.
	c.call({"get", "16", "0", "20"});
	EXPECT_EQ(c.logged("conf", "There is no key:ha_gateway"), 1);
}

TEST(HaConf, SetWritesTheKeyOfThisNodeAndRefusesBadNumbers)
{
	Cluster c("nodeB");
	c.conf(pair_conf());
	// Index 12 is one past the highest, 11, which is accepted further down. Items -3 and 41 lie
	// outside the range, and the last row has a good item and index but is refused for its value
	// "-".
	for (std::vector<std::string> bad : {std::vector<std::string>{"24", "12", "x"}, {"39", "12", "x"}, {"-3", "0", "x"},
					     {"41", "0", "x"}, {"24", "-1", "x"}, {"6", "0", "-"}})
		EXPECT_EQ(c.rc({"set", bad[0], bad[1], bad[2]}), -1) << bad[0];
	// Compared as a whole: a refused set must leave the file byte for byte as it was.
	EXPECT_EQ(c.sb.read(kConf), pair_conf());

	EXPECT_EQ(c.rc({"set", "35", "0", "nodeB2"}), 0); // this node is host1
	EXPECT_EQ(c.rc({"set", "40", "1", "aa"}), 0);     // the peer's MAC of interface 1
	EXPECT_EQ(c.rc({"set", "11", "0", "bb"}), 0);
	// The highest index still accepted; it becomes the suffix of the key, ha_bond_ip11.
	EXPECT_EQ(c.rc({"set", "28", "11", "10.9.9.9"}), 0);
	// Read once after the four sets, so each line found below has also survived the sets that came
	// after it.
	const std::string conf = c.sb.read(kConf);
	EXPECT_NE(conf.find("host1=\"nodeB2\"\n"), std::string::npos);
	EXPECT_NE(conf.find("host0=\"nodeA\"\n"), std::string::npos);
	// This node is host1, so the peer's keys carry a 0: item 40 with index 1 turns into mac0_1,
	// not mac1_1.
	EXPECT_NE(conf.find("mac0_1=\"aa\"\n"), std::string::npos);
	EXPECT_NE(conf.find("ha_mac=\"bb\"\n"), std::string::npos);
	EXPECT_NE(conf.find("ha_bond_ip11=\"10.9.9.9\"\n"), std::string::npos);
}

TEST(HaConf, RecordReadsWhatIsThereAndWritesItsItems)
{
	Cluster c;
	c.conf(pair_conf() + "ha_sn=\"SN1\"\nlan_num=\"4\"\nmac1_11=\"m11\"\nha_if3=\"eth3\"\n");
	// One call reads the record from the file and then writes it back, so the checks below cover
	// both the fields returned and the file left behind.
	auto r = c.call({"struct", "write"});
	EXPECT_EQ(r["rc"], "0");
	EXPECT_EQ(r["host0"], "nodeA");
	EXPECT_EQ(r["ha_mac"], "00:11:32:00:00:b0");
	EXPECT_EQ(r["ha_if3"], "eth3");
	EXPECT_EQ(r["mac1_11"], "m11");
	EXPECT_EQ(r["lan_num"], "4");
	EXPECT_EQ(r["mtu"], "kept"); // absent: the caller's field stays
	EXPECT_EQ(r["set"], "0");
	// A missing key is logged but does not fail the read: rc is 0 above even though several keys
	// are absent.
	EXPECT_GE(c.logged("conf", "There is no key:ha_if_enabled4"), 1);
	const std::string conf = c.sb.read(kConf);
	EXPECT_NE(conf.find("ha_sn=\"SN1\"\n"), std::string::npos);       // not one of the record's writes
	EXPECT_NE(conf.find("model0=\"" + std::string(64, 'M') + "\"\n"), std::string::npos); // bounded by its field
	// An item that was absent when read is written back as an empty value, so the write adds keys
	// to the file.
	EXPECT_NE(conf.find("ha_bond_if_enabled11=\"\"\n"), std::string::npos);
	EXPECT_NE(conf.find("mac1_11=\"m11\"\n"), std::string::npos);
	// Reading and writing the record must not bring this key into being.
	EXPECT_EQ(conf.find("drbd_mtu_origin"), std::string::npos);

	Cluster empty;
	EXPECT_EQ(empty.rc({"struct"}), -1); // no file: not one key read
}

TEST(HaConf, ResetEmptiesEveryValueAndCleanRemoteForgetsThePeer)
{
	Cluster c;
	// The unquoted foo shows that reset is not tied to known keys or to quoting: it comes back as
	// foo="".
	c.conf("host0=\"nodeA\"\nhost1=\"nodeB\"\nfoo=bar\n");
	EXPECT_EQ(c.rc({"reset"}), 0);
	const std::string conf = c.sb.read(kConf);
	EXPECT_NE(conf.find("host0=\"\"\n"), std::string::npos);
	EXPECT_NE(conf.find("host1=\"\"\n"), std::string::npos);
	EXPECT_NE(conf.find("foo=\"\"\n"), std::string::npos);

	// Run on nodeA, the peer is host1, so the keys with a 1 are emptied and those with a 0 stay.
	// drbd_ip1 is kept in spite of its 1, and is_hybrid is set to "false" instead of being
	// emptied.
	Cluster a("nodeA");
	a.conf(pair_conf());
	EXPECT_EQ(a.rc({"cleanremote"}), 0);
	const std::string after = a.sb.read(kConf);
	for (const char *line : {"is_hybrid=\"false\"\n", "host1=\"\"\n", "ip1=\"\"\n", "mac1_0=\"\"\n", "mac1_11=\"\"\n",
				 "host0=\"nodeA\"\n", "mac0_0=\"00:11:32:00:00:a0\"\n", "drbd_ip1=\"169.254.1.2\"\n"})
		EXPECT_NE(after.find(line), std::string::npos) << line;
}

TEST(HaConf, NodeTypesDrbdPairAndInterfaces)
{
	Cluster c;
	// Sets up three interfaces: eth0 and bond0 enabled, eth2 disabled but with a netmask. The
	// addresses of eth0 and eth2 come from pair_conf.
	c.conf(pair_conf() + "ha_if_enabled0=\"true\"\nha_netmask0=\"255.0.0.0\"\nha_bond_if0=\"bond0\"\n"
			     "ha_bond_ip0=\"10.2.0.9\"\nha_bond_netmask0=\"255.255.0.0\"\nha_bond_if_enabled0=\"true\"\n"
			     "ha_if_enabled2=\"false\"\nha_netmask2=\"255.0.0.0\"\n");
	// Each type maps to a settings item: 1 to this node's host name (35), 2 to the peer's (36). 48
	// is 16 and 32 together and gives 6, so 16 wins over 32. 0 and 4 match no type and give 42.
	const std::vector<std::pair<std::string, int>> types = {{"16", 6}, {"32", 7}, {"1", 35}, {"2", 36}, {"48", 6}, {"0", 42}, {"4", 42}};
	for (auto &[type, item] : types)
		EXPECT_EQ(c.rc({"nodeconf", type}), item) << type;

	// The result is the number of rows. eth2 has an address and a netmask but is disabled, so it
	// is left out and the count is 2.
	auto r = c.call({"netinfo"});
	EXPECT_EQ(r["rc"], "2");
	EXPECT_EQ(r["row0"], "eth0 10.1.0.9 255.0.0.0 0");
	EXPECT_EQ(r["row1"], "bond0 10.2.0.9 255.255.0.0 0");

	// The first argument picks the field, 1 for the address and 0 for the name. Field 4 fails for
	// a known interface, and an unknown interface fails for a good field.
	EXPECT_EQ(c.call({"byif", "1", "bond0"})["val"], "10.2.0.9");
	EXPECT_EQ(c.call({"byif", "0", "eth1"})["val"], "eth1");
	EXPECT_EQ(c.rc({"byif", "4", "eth1"}), -1);
	EXPECT_EQ(c.rc({"byif", "1", "wlan"}), -1);

	// Unlike netinfo, a query by name also answers for a disabled interface and reports that state
	// in enabled.
	r = c.call({"ifconf", "eth2"});
	EXPECT_EQ(r["rc"], "0");
	EXPECT_EQ(r["ip"], "10.1.2.9");
	EXPECT_EQ(r["mask"], "255.0.0.0");
	EXPECT_EQ(r["enabled"], "0");
	EXPECT_EQ(c.call({"ifconf", "bond0"})["enabled"], "1");
	EXPECT_EQ(c.rc({"ifconf", "usb0"}), -1);

	EXPECT_EQ(c.rc({"gendrbd"}), 0);
	const std::string conf = c.sb.read(kConf);
	// This mask leaves four addresses, two of them usable: one for each node of the pair.
	EXPECT_NE(conf.find("drbd_netmask=\"255.255.255.252\"\n"), std::string::npos);
}

TEST(HaLocalHostname, TheOriginalNameFirstThenTheKernelsUpToTheDot)
{
	// The two files in the order they are tried, the kernel's name, and the answer expected from
	// them.
	struct Case {
		std::string tmp_file, var_file; // "" : absent
		std::string kernel;
		int rc;
		std::string name;
	};
	// The first file that exists decides. If its line is empty or no host name, the kernel's name
	// is used and the second file is not tried: "\n" with orig2 gives kern. The read stops at 63
	// bytes, so 62 characters and a newline just fit, while 70 characters are cut to 63.
	const std::vector<Case> cases = {
		{"orig1", "orig2", "kern", 1, "orig1"},
		{"", "orig2", "kern", 1, "orig2"},
		{"\n", "orig2", "kern", 1, "kern"},          // an empty first line: the kernel's name
		{"nodeA\n", "orig2", "kern", 1, "nodeA"},    // the line's newline is no part of the name
		{"nodeA\r\n", "", "kern", 1, "kern"},       // only the newline goes: "nodeA\r" is no name
		{std::string(62, 'h') + "\n", "", "kern", 1, std::string(62, 'h')}, // the longest name and its newline
		{"a;reboot", "", "kern", 1, "kern"},         // not a host name
		{std::string(70, 'h'), "", "kern", 1, std::string(63, 'h')}, // 63 bytes as read
		{"", "", "kern.example.com", 1, "kern"},
	};
	for (const auto &k : cases) {
		Cluster c(k.kernel);
		// An empty string means that the file is not created at all, which is a different case
		// from a file with an empty line.
		if (!k.tmp_file.empty())
			c.sb.file("/tmp/.ha.hostname.original", k.tmp_file);
		if (!k.var_file.empty())
			c.sb.file("/var/lib/ha/ha.hostname.original", k.var_file);
		auto r = c.call({"localhost"});
		EXPECT_EQ(r["rc"], std::to_string(k.rc)) << k.tmp_file;
		EXPECT_EQ(r["name"], k.name) << k.tmp_file;
		// The name is reported in two forms, and both must agree.
		EXPECT_EQ(r["string"], k.name) << k.tmp_file;
	}
	// With neither file present, this query too gives the kernel's name.
	Cluster c("nodeA");
	auto r = c.call({"lnxhost"});
	EXPECT_EQ(r["rc"], "1");
	EXPECT_EQ(r["name"], "nodeA");
}

} // namespace

} // namespace vexo::test::hacore
