// The network and wireless migrations, each run from the real table inside an appliance root
// with the real sh, mv, rm and mkdir; hostname and initctl faked.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "migration_fixture.hpp"
#include "vexocore/cipher.h"

namespace vexo::test::updater {
namespace {

// Compares whole lines, so an expected text has to be the complete message as log() returns it,
// with N in place of the source line number. Where a message ends in details a test does not want
// to fix, the test matches its beginning instead, as HostnameMissingOrRefused does.
bool Logged(const std::vector<std::string> &log, const std::string &line)
{
	return std::find(log.begin(), log.end(), line) != log.end();
}

// ---- host name ----

const std::string kNetwork = "/etc/sysconfig/network";

// Row 29 takes the HOSTNAME line out of the network file, puts the bare name into /etc/hostname
// and sets it on the running system. The quotes around box-1 must not survive: they are gone both
// from the file and from the argument given to hostname.
TEST(NetworkMigration, HostnameMoves)
{
	// The two passes differ in one thing, whether the syslog-ng program exists. With it the step
	// has to reload that service, without it initctl must stay unused.
	for (bool logDaemon : {true, false}) {
		SCOPED_TRACE(logDaemon ? "with initctl and syslog-ng" : "with initctl only");
		MigrationFixture fx;
		auto &hostname = fx.sb.fake("/bin/hostname");
		// Faked in both passes: an empty call list then shows that the step chose not to call
		// initctl, not that there was none to call.
		auto &initctl = fx.sb.fake("/sbin/initctl");
		if (logDaemon)
			fx.sb.fake("/usr/sbin/syslog-ng");
		fx.lay({{kNetwork, "NETWORKING=yes\nHOSTNAME=\"box-1\"\nGATEWAY=10.0.0.1\n"}, {"/etc/hostname", "old\n"}});
		EXPECT_EQ(fx.run_rows({29}), 0);
		// Both files are compared in full, so the lines before and after HOSTNAME must keep their
		// bytes and order, and the old name must be replaced, not added to.
		fx.expect_after({{kNetwork, "NETWORKING=yes\nGATEWAY=10.0.0.1\n"}, {"/etc/hostname", "box-1\n"}});
		const auto calls = hostname.calls();
		// Has to be an ASSERT, because the next line reads calls[0].
		ASSERT_EQ(calls.size(), 1u);
		EXPECT_EQ(calls[0].argv, (std::vector<std::string>{"/bin/hostname", "box-1"}));
		const auto reloads = initctl.calls();
		if (logDaemon) {
			ASSERT_EQ(reloads.size(), 1u);
			EXPECT_EQ(reloads[0].argv, (std::vector<std::string>{"/sbin/initctl", "reload", "syslog-ng"}));
		} else {
			EXPECT_TRUE(reloads.empty());
		}
	}
}

// Two ways for row 29 to fail: no HOSTNAME key at all, and a value starting with a dash. Neither
// may reach the hostname program or change a file, and each logs its own error code.
TEST(NetworkMigration, HostnameMissingOrRefused)
{
	const struct {
		// Just the start of the message, up to the space after the error code; what the library
		// puts behind the code is left open, hence starts_with below.
		std::string network, message;
	} cases[] = {
		{"NETWORKING=yes\n", "network.cpp:N failed to get HOSTNAME from /etc/sysconfig/network[0x2000 "},
		// A name that hostname would take for an option.
		{"HOSTNAME=-F/etc/shadow\n", "network.cpp:N failed to get HOSTNAME from /etc/sysconfig/network[0x0D00 "},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.network);
		MigrationFixture fx;
		auto &hostname = fx.sb.fake("/bin/hostname");
		// The relay file is there for row 61, not for the host name: its move is the visible sign
		// that the engine went on after row 29 had failed.
		fx.lay({{kNetwork, c.network},
			{"/etc/hostname", "old\n"},
			{"/usr/vexo/etc/vexorelayd.conf", "port=1\n"}});
		fx.touch_dir("/usr/vexo/etc/vexorelayd");
		// The failure is counted, and the row after it still runs.
		EXPECT_EQ(fx.run_rows({29, 61}), 1);
		// The network file and /etc/hostname are not named here, so expect_after requires them to
		// be exactly as before the run, which shows that a failed row 29 leaves both alone.
		fx.expect_after({{"/usr/vexo/etc/vexorelayd/vexorelayd.conf", "port=1\n"}},
				{"/usr/vexo/etc/vexorelayd.conf"});
		EXPECT_TRUE(hostname.calls().empty());
		const auto log = fx.log();
		EXPECT_TRUE(Logged(log, "migration.cpp:N failed to exec 3738"));
		EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](auto &l) { return l.starts_with(c.message); }))
			<< c.message;
	}
}

// ---- IPsec and relay folders ----

TEST(NetworkMigration, IpsecPaths)
{
	// Three things move independently: the program, the library folder and the libexec folder. For
	// each a pair of flags says whether the new place and the old place are filled before the run.
	const struct {
		const char *what;
		bool program, oldProgram, lib, oldLib, libexec, oldLibexec;
	} cases[] = {
		{"nothing at all", false, false, false, false, false, false},
		{"all in the old places", false, true, false, true, false, true},
		{"all in both places", true, true, true, true, true, true},
		{"all in the new places", true, false, true, false, true, false},
		{"mixed", true, true, false, true, true, false},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		MigrationFixture fx;
		// /usr/sbin shown as a folder of links to the host's programs, so that it can hold one.
		fx.sb.fake("/usr/sbin/ipsec");
		// The fake was needed for its folder alone. Left in place, it would make each case look as
		// if the new program were already installed, and c.program would decide nothing.
		std::filesystem::remove(fx.sb.host("/usr/sbin/ipsec"));
		// The contents, and for the two folders the file names too, differ between old and new.
		// The result thus tells which copy survived, and a merge of the two folders would show up
		// as libold.so or starter next to the new file.
		if (c.program)
			fx.lay({{"/usr/sbin/ipsec", "new\n", 0755}});
		if (c.oldProgram)
			fx.lay({{"/usr/local/sbin/ipsec", "old\n", 0755}});
		if (c.lib)
			fx.lay({{"/usr/vexo/ipsec/lib/libnew.so", "new\n"}});
		if (c.oldLib)
			fx.lay({{"/usr/local/lib/ipsec/libold.so", "old\n"}});
		if (c.libexec)
			fx.lay({{"/usr/vexo/ipsec/libexec/pluto", "new\n"}});
		if (c.oldLibexec)
			fx.lay({{"/usr/local/libexec/ipsec/starter", "old\n"}});
		// All six places are watched whatever the case laid, so a file turning up in a place that
		// began empty is noticed. A folder that does not exist yet is simply skipped when the
		// state is recorded.
		fx.touch_dir("/usr/sbin");
		fx.touch_dir("/usr/local/sbin");
		for (const char *d : {"/usr/vexo/ipsec/lib", "/usr/vexo/ipsec/libexec", "/usr/local/lib/ipsec",
				      "/usr/local/libexec/ipsec"})
			fx.touch_dir(d);
		EXPECT_EQ(fx.run_rows({34}), 0);

		// The expected result follows one rule, applied to each pair: the old copy always goes,
		// and it is moved only when the new place is empty. In the mixed case the old program is
		// dropped for the new one, the old library moves over, and the new libexec file stays as
		// it is.
		std::vector<FileSpec> after;
		std::vector<std::string> gone;
		if (c.oldProgram) {
			gone.push_back("/usr/local/sbin/ipsec");
			if (!c.program)
				after.push_back({"/usr/sbin/ipsec", "old\n", 0755});
		}
		if (c.oldLib) {
			gone.push_back("/usr/local/lib/ipsec/libold.so");
			if (!c.lib)
				after.push_back({"/usr/vexo/ipsec/lib/libold.so", "old\n"});
		}
		if (c.oldLibexec) {
			gone.push_back("/usr/local/libexec/ipsec/starter");
			if (!c.libexec)
				after.push_back({"/usr/vexo/ipsec/libexec/starter", "old\n"});
		}
		fx.expect_after(after, gone);
		// The new parent folder is made even when there was nothing to move, and the old folders
		// themselves go, not just the files in them.
		EXPECT_TRUE(std::filesystem::is_directory(fx.sb.host("/usr/vexo/ipsec")));
		EXPECT_FALSE(fx.sb.exists("/usr/local/lib/ipsec"));
		EXPECT_FALSE(fx.sb.exists("/usr/local/libexec/ipsec"));
		// A second run changes nothing.
		EXPECT_EQ(fx.run_rows({34}), 0);
		// run_rows records the folders afresh, so this compares the second run with the result of
		// the first, not with the files laid at the start.
		fx.expect_after({});
	}
}

// Row 61 follows the rule of the IPsec move for two single files: an existing new file wins, and
// the old one goes in either case. Each name is tried alone, so handling one cannot depend on the
// other being present.
TEST(NetworkMigration, RelaydFiles)
{
	const std::string oldDir = "/usr/vexo/etc/";
	const std::string newDir = "/usr/vexo/etc/vexorelayd/";
	const struct {
		const char *what;
		bool old, now;
	} cases[] = {
		{"neither", false, false},
		{"the old one", true, false},
		{"both", true, true},
		{"the new one", false, true},
	};
	for (auto &c : cases) {
		for (const char *name : {"vexorelayd.conf", "vexorelayd.conf.bad"}) {
			SCOPED_TRACE(std::string(c.what) + " " + name);
			MigrationFixture fx;
			// A neighbour that must stay where it is. Laying it also marks the old folder as
			// touched in the cases that put no relay file there.
			fx.lay({{oldDir + "other.conf", "x\n"}});
			if (c.old)
				fx.lay({{oldDir + name, "old\n"}});
			if (c.now)
				fx.lay({{newDir + name, "new\n"}});
			// The trailing slash has to come off. The snapshot joins folder and name with a slash
			// of its own, so keeping it would record paths with a double slash that match no
			// expected path and be reported as files that appeared.
			fx.touch_dir(newDir.substr(0, newDir.size() - 1));
			EXPECT_EQ(fx.run_rows({61}), 0);
			std::vector<FileSpec> after;
			if (c.old && !c.now)
				after.push_back({newDir + name, "old\n"});
			// When both files exist the list of changes is empty and the old path is gone. The new
			// file is then checked as an unnamed one, which must still hold "new".
			fx.expect_after(after, c.old ? std::vector<std::string>{oldDir + name} : std::vector<std::string>{});
			EXPECT_TRUE(std::filesystem::is_directory(fx.sb.host(newDir)));
			EXPECT_EQ(fx.run_rows({61}), 0);
			fx.expect_after({});
		}
	}
}

// ---- VPN client profiles ----

TEST(NetworkMigration, OpenVPNClientProfiles)
{
	// Row 35 treats two kinds of profile differently. In ovpn_*.conf the plugin key is set,
	// replaced if present and added at the end if not. In client_o* an existing plugin line is
	// rewritten, written with a space and not an equals sign, and a profile without one stays as
	// it is.
	const std::string dir = "/usr/vexo/etc/vexovpnclient/openvpn/";
	const std::string plugin = "/lib/openvpn/openvpn-down-root.so /usr/vexo/etc.defaults/vexovpnclient/scripts/ip-down";
	// A name that makes the path exactly 99 characters, and one that makes it 100.
	const std::string fits = "ovpn_" + std::string(99 - dir.size() - 10, 'f') + ".conf";
	// The 10 stands for the five characters of "ovpn_" and the five of ".conf". The folder with
	// its slash has 36, so 54 letters give 36 + 5 + 54 + 5 = 100, one more than the longest path
	// the step accepts.
	const std::string longer = "ovpn_" + std::string(100 - dir.size() - 10, 'l') + ".conf";
	MigrationFixture fx;
	fx.lay({{dir + "ovpn_1.conf", "client\ndev tun\n", 0600},
		{dir + "ovpn_2.conf", "client\nplugin=/old.so\n"},
		{dir + "client_o1", "client\nplugin /old/down.so x\nremote a.example 1194\n"},
		{dir + "client_o2", "client\n"},
		{dir + "ovpn_1.conf.bak", "client\n"},
		{dir + "other", "plugin /old\n"},
		{dir + fits, "client\n"},
		{dir + longer, "client\n"}});
	// A folder whose name fits the pattern. The snapshot leaves folders out, so what is checked
	// here is that the row still succeeds with it in the way.
	fx.sb.dir(dir + "ovpn_dir.conf");
	EXPECT_EQ(fx.run_rows({35}), 0);
	// The files left out of this list must be unchanged: client_o2 without a plugin line, the .bak
	// copy, the file with another name and the one whose path is too long. The mode 0600 of the
	// first profile has to survive the rewrite.
	fx.expect_after({{dir + "ovpn_1.conf", "client\ndev tun\nplugin=" + plugin + "\n", 0600},
			 {dir + "ovpn_2.conf", "client\nplugin=" + plugin + "\n"},
			 {dir + "client_o1", "client\nplugin " + plugin + "\nremote a.example 1194\n"},
			 {dir + fits, "client\nplugin=" + plugin + "\n"}});
	EXPECT_TRUE(Logged(fx.log(), "network.cpp:N Skip " + dir.substr(0, dir.size() - 1) + "/" + longer +
					     ": the path is too long"));

	// A system without VPN profiles is no failure: the folder cannot be opened, which is logged,
	// and the row still returns success.
	MigrationFixture none;
	EXPECT_EQ(none.run_rows({35}), 0);
	EXPECT_TRUE(Logged(none.log(), "network.cpp:N Fail to open folder (/usr/vexo/etc/vexovpnclient/openvpn) "
				       "(No such file or directory)"));
}

// ---- port forwarding, the empty step ----

TEST(NetworkMigration, PortForwardRouterKeys)
{
	const std::string router = "/etc/portforward/router.conf";
	const std::string support = "/etc/portforward/router_upnp_support";
	const struct {
		const char *what;
		// An empty routerAfter means that router.conf keeps the text it had, not that it ends up
		// empty.
		std::string router, support, routerAfter;
		bool supportGone;
	} cases[] = {
		{"moved", "router=\"x\"\n", "support_router_upnp=yes\nsupport_router_natpmp=no\n",
		 "router=\"x\"\nsupport_router_upnp=\"yes\"\nsupport_router_natpmp=\"no\"\n", true},
		{"already there", "support_router_natpmp=\"yes\"\n", "support_router_upnp=no\nsupport_router_natpmp=no\n", "",
		 true},
		{"incomplete", "router=\"x\"\n", "support_router_upnp=yes\n", "", false},
	};
	// The values move only if the support file has both keys and router.conf has neither. One key
	// already in router.conf is enough to keep that file as it is, here with natpmp still "yes"
	// against a "no" in the support file, which is removed all the same. With just one key to
	// move, both files stay.
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		MigrationFixture fx;
		fx.lay({{router, c.router}, {support, c.support}});
		EXPECT_EQ(fx.run_rows({94}), 0);
		std::vector<FileSpec> after;
		if (!c.routerAfter.empty())
			after.push_back({router, c.routerAfter});
		fx.expect_after(after, c.supportGone ? std::vector<std::string>{support} : std::vector<std::string>{});
	}
	// Without router.conf there is nowhere to move the keys, so the support file stays and none is
	// created. Row 77 runs in the same call and must succeed without changing anything either.
	MigrationFixture alone;
	alone.lay({{support, "support_router_upnp=yes\nsupport_router_natpmp=no\n"}});
	EXPECT_EQ(alone.run_rows({94, 77}), 0);
	alone.expect_after({});
}

// ---- guest network ----

const std::string kScripts = "/etc/sysconfig/network-scripts/";
const std::string kGuestConf = "/etc/dhcpd/dhcpd-gbr-gbr.conf";
const std::string kGuestInfo = "/etc/dhcpd/dhcpd-gbr-gbr.info";
const std::string kPciWifi = "support_pci_wifi=\"yes\"\n";

// The bridge file row 20 reads. The step takes IPADDR and NETMASK from it and derives the whole
// guest network from these two.
std::string LanBridge(const std::string &addr, const std::string &mask)
{
	return "DEVICE=lbr0\nBOOTPROTO=static\nIPADDR=" + addr + "\nNETMASK=" + mask + "\n";
}

// The complete DHCP configuration expected for the guest bridge, compared byte for byte. The DNS
// option ends in a comma with no server after it, and that is part of the expected text.
std::string GuestDhcp(const std::string &bridge, const std::string &start, const std::string &end,
		      const std::string &mask)
{
	return "interface=gbr\ndhcp-range=set:gbr," + start + "," + end + "," + mask +
	       ",86400\ndhcp-option=tag:gbr,option:router," + bridge + "\ndhcp-option=tag:gbr,option:dns-server,\n";
}

// What the step writes when there is no guest bridge file yet. If one exists, just its address and
// mask are set, as GuestNetFiles shows.
std::string GuestBridge(const std::string &bridge, const std::string &mask)
{
	return "DEVICE=gbr\nPRIMARY=gwlan\nTYPE=bridge\nLOCAL_LAN=yes\nIPADDR=" + bridge + "\nBOOTPROTO=static\nNETMASK=" + mask +
	       "\nONBOOT=no\n";
}

// The guest network is the block right after the LAN's own, with the same mask. For 1.200 with a
// mask ending in 128, the LAN block starts at 1.128 and the next at 2.0: the bridge gets 2.1, the
// range starts at 2.2 and ends at 2.126, as 2.127 is the broadcast address. With a mask ending in
// 192, address 0.77 lies in the block from 0.64, so the guest block starts at 0.128.
TEST(NetworkMigration, GuestNetFollowsTheLanBridge)
{
	const struct {
		std::string addr, mask, bridge, start, end;
	} cases[] = {
		{"192.168.1.5", "255.255.255.0", "192.168.2.1", "192.168.2.2", "192.168.2.254"},
		{"10.1.2.3", "255.255.0.0", "10.2.0.1", "10.2.0.2", "10.2.255.254"},
		{"10.1.2.3", "255.0.0.0", "11.0.0.1", "11.0.0.2", "11.255.255.254"},
		{"192.168.1.200", "255.255.255.128", "192.168.2.1", "192.168.2.2", "192.168.2.126"},
		{"172.16.0.77", "255.255.255.192", "172.16.0.129", "172.16.0.130", "172.16.0.190"},
		// The smallest subnet with room for the bridge and one address to lend.
		{"10.0.0.5", "255.255.255.252", "10.0.0.9", "10.0.0.10", "10.0.0.10"},
	};
	// In the last case the LAN block runs from .4 to .7 and the guest block from .8 to .11. After
	// the network address, the bridge and the broadcast address just .10 is left, so the range
	// starts and ends there.
	for (auto &c : cases) {
		SCOPED_TRACE(c.addr + "/" + c.mask);
		MigrationFixture fx;
		fx.lay({{"/etc.defaults/vexoinfo.conf", kPciWifi}, {kScripts + "ifcfg-lbr0", LanBridge(c.addr, c.mask)}});
		fx.touch_dir("/etc/dhcpd");
		EXPECT_EQ(fx.run_rows({20}), 0);
		// Not switched on before: the server's files are written and switched off.
		fx.expect_after({{kGuestConf, GuestDhcp(c.bridge, c.start, c.end, c.mask)},
				 {kGuestInfo, "enable=\"no\"\n"},
				 {kScripts + "ifcfg-gbr", GuestBridge(c.bridge, c.mask)}});
	}
}

// The step acts when at least one of the two guest files, the DHCP configuration and the bridge
// file, is missing, and then writes both. The enable word in the .info file is kept, and becomes
// "no" when there was none. An old DHCP configuration is replaced entirely, while an old bridge
// file keeps its other keys.
TEST(NetworkMigration, GuestNetFiles)
{
	const std::string lan = LanBridge("192.168.1.5", "255.255.255.0");
	const std::string dhcp = GuestDhcp("192.168.2.1", "192.168.2.2", "192.168.2.254", "255.255.255.0");
	const struct {
		const char *what;
		std::vector<FileSpec> before, after;
	} cases[] = {
		{"switched on", {{kGuestInfo, "enable=\"yes\"\n"}},
		 {{kGuestConf, dhcp}, {kGuestInfo, "enable=\"yes\"\n"},
		  {kScripts + "ifcfg-gbr", GuestBridge("192.168.2.1", "255.255.255.0")}}},
		{"switched off", {{kGuestInfo, "enable=\"no\"\n"}, {kGuestConf, "old\n"}},
		 {{kGuestConf, dhcp}, {kGuestInfo, "enable=\"no\"\n"},
		  {kScripts + "ifcfg-gbr", GuestBridge("192.168.2.1", "255.255.255.0")}}},
		// A bridge file already there keeps its other keys and gets the addresses.
		{"bridge file present", {{kScripts + "ifcfg-gbr", "DEVICE=gbr\nIPADDR=1.2.3.4\nONBOOT=yes\n"}},
		 {{kGuestConf, dhcp}, {kGuestInfo, "enable=\"no\"\n"},
		  {kScripts + "ifcfg-gbr", "DEVICE=gbr\nIPADDR=192.168.2.1\nONBOOT=yes\nNETMASK=255.255.255.0\n"}}},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		MigrationFixture fx;
		fx.lay({{"/etc.defaults/vexoinfo.conf", kPciWifi}, {kScripts + "ifcfg-lbr0", lan}});
		fx.lay(c.before);
		EXPECT_EQ(fx.run_rows({20}), 0);
		fx.expect_after(c.after);
	}
}

// Each case stops row 20 before it writes anything, and each counts as success: a model or setting
// that does not allow a guest network must not hold up an upgrade.
TEST(NetworkMigration, GuestNetLeftAlone)
{
	const struct {
		const char *what;
		std::string defaults, lan;
		std::vector<FileSpec> guest;
		// Empty means that the log is not checked for this case, not that the log must be empty.
		std::string message;
	} cases[] = {
		{"no PCI card", "support_pci_wifi=\"no\"\n", LanBridge("192.168.1.5", "255.255.255.0"), {}, ""},
		{"both guest files there", kPciWifi, LanBridge("192.168.1.5", "255.255.255.0"),
		 {{kGuestConf, "old\n"}, {kScripts + "ifcfg-gbr", "DEVICE=gbr\n"}}, ""},
		{"no address", kPciWifi, "NETMASK=255.255.255.0\n", {},
		 "network.cpp:N Failed to get key IPADDR from file /etc/sysconfig/network-scripts/ifcfg-lbr0."},
		{"no mask", kPciWifi, "IPADDR=192.168.1.5\n", {},
		 "network.cpp:N Failed to get key NETMASK from file /etc/sysconfig/network-scripts/ifcfg-lbr0."},
		{"loopback address", kPciWifi, LanBridge("127.0.0.1", "255.0.0.0"), {}, ""},
		{"multicast address", kPciWifi, LanBridge("224.0.0.1", "255.255.255.0"), {}, ""},
		{"holes in the mask", kPciWifi, LanBridge("192.168.1.5", "255.0.255.0"), {}, ""},
		{"empty mask", kPciWifi, LanBridge("192.168.1.5", "0.0.0.0"), {}, ""},
		// No room for a bridge and a range after it.
		{"/31", kPciWifi, LanBridge("192.168.1.5", "255.255.255.254"), {},
		 "network.cpp:N Failed to get dhcp config value of Guest Net"},
		{"/32", kPciWifi, LanBridge("192.168.1.5", "255.255.255.255"), {},
		 "network.cpp:N Failed to get dhcp config value of Guest Net"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		MigrationFixture fx;
		fx.lay({{"/etc.defaults/vexoinfo.conf", c.defaults}, {kScripts + "ifcfg-lbr0", c.lan}});
		fx.lay(c.guest);
		// Needed because expect_after names no file here: without it a guest file wrongly written
		// to /etc/dhcpd would go unnoticed in the cases that lay nothing there.
		fx.touch_dir("/etc/dhcpd");
		EXPECT_EQ(fx.run_rows({20}), 0);
		fx.expect_after({});
		if (!c.message.empty()) {
			EXPECT_TRUE(Logged(fx.log(), c.message)) << c.message;
		}
	}
}

// ---- gateway database ----

const std::string kGatewayDb = "/etc/iproute2/config/gateway_database";

std::string StaticIf(const std::string &dev, const std::string &addr, const std::string &mask)
{
	return "DEVICE=" + dev + "\nBOOTPROTO=static\nIPADDR=" + addr + "\nNETMASK=" + mask + "\n";
}

// Row 88 builds one section per interface. The gateway goes to the interface whose subnet contains
// it, the first nameserver to the static ones, and an interface that would get neither has no
// section.
TEST(NetworkMigration, GatewayDatabaseSections)
{
	// Just eth0 and bond0 may appear in the result. eth1 has no static address, and lbr0 and lo
	// are passed over although they have one, lbr0 even in the gateway's subnet.
	const std::vector<FileSpec> ifaces = {
		{kScripts + "ifcfg-eth0", StaticIf("eth0", "192.168.1.10", "255.255.255.0")},
		{kScripts + "ifcfg-eth1", "DEVICE=eth1\nBOOTPROTO=dhcp\n"},
		{kScripts + "ifcfg-bond0", StaticIf("bond0", "10.0.0.2", "255.0.0.0")},
		{kScripts + "ifcfg-lbr0", StaticIf("lbr0", "192.168.1.11", "255.255.255.0")},
		{kScripts + "ifcfg-lo", StaticIf("lo", "127.0.0.1", "255.0.0.0")},
	};
	const struct {
		const char *what;
		// db is the expected text with the sections in alphabetical order for convenience; an
		// empty one means that no database file may be created.
		std::string gateway, resolv, db;
	} cases[] = {
		// bond0 lies in another subnet than the gateway: the DNS server only.
		{"gateway and DNS", "GATEWAY=192.168.1.1\n", "nameserver 8.8.8.8\n",
		 "\n[bond0]\n\tdns=8.8.8.8\n[eth0]\n\tdns=8.8.8.8\n\tgateway=192.168.1.1\n"},
		{"gateway only", "GATEWAY=192.168.1.1\n", "", "\n[eth0]\n\tgateway=192.168.1.1\n"},
		{"DNS only", "", "nameserver 8.8.4.4\nnameserver 1.1.1.1\n",
		 "\n[bond0]\n\tdns=8.8.4.4\n[eth0]\n\tdns=8.8.4.4\n"},
		{"gateway elsewhere", "GATEWAY=172.16.0.1\n", "", ""},
		{"neither", "", "", ""},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		MigrationFixture fx;
		fx.lay(ifaces);
		fx.lay({{kNetwork, "NETWORKING=yes\n" + c.gateway}, {"/etc/resolv.conf", c.resolv}});
		fx.touch_dir("/etc/iproute2/config");
		EXPECT_EQ(fx.run_rows({88}), 0);
		if (c.db.empty()) {
			fx.expect_after({});
			continue;
		}
		// Sections come in the folder's order: compare them one by one.
		const std::string db = fx.sb.read(kGatewayDb);
		for (const char *dev : {"bond0", "eth0"}) {
			const size_t at = c.db.find(std::string("[") + dev + "]");
			if (at == std::string::npos) {
				EXPECT_EQ(db.find(std::string("[") + dev + "]"), std::string::npos) << dev;
				continue;
			}
			// For the last section the inner find returns npos, so the length becomes a huge
			// number, which substr cuts to the end of the text.
			const std::string section = c.db.substr(at, c.db.find('[', at + 1) - at);
			EXPECT_NE(db.find(section), std::string::npos) << db << "\nlacks\n" << section;
		}
		// The loop shows that the wanted sections are present; equal length then rules out
		// anything besides them, such as a section for lbr0 or a second copy.
		EXPECT_EQ(db.size(), c.db.size()) << db;
		// The text was checked above and is passed back as its own expectation. What this adds is
		// the mode and owner of the file, and that nothing else in the touched folders changed.
		fx.expect_after({{kGatewayDb, db}});
		// An interface that gets both values is logged under its gateway alone, so the DNS wording
		// is expected just where no gateway is set.
		EXPECT_TRUE(Logged(fx.log(), "network.cpp:N [eth0] " +
						     std::string(c.gateway.empty() ? "update dns" : "update gateway") +
						     " to gateway database"));
	}
}

// A section is replaced as a whole: old=x disappears and the gateway changes, while the section
// keeps its place between its neighbours. Those have no interface file here and must still stay
// untouched.
TEST(NetworkMigration, GatewayDatabaseSectionReplacedInPlace)
{
	MigrationFixture fx;
	fx.lay({{kScripts + "ifcfg-eth0", StaticIf("eth0", "192.168.1.10", "255.255.255.0")},
		{kNetwork, "GATEWAY=192.168.1.1\n"},
		{"/etc/resolv.conf", "nameserver 8.8.8.8\n"},
		{kGatewayDb, "[bond0]\n\tgateway=10.0.0.1\n[eth0]\n\told=x\n\tgateway=192.168.1.254\n[wlan0]\n\tdns=1.1.1.1\n"}});
	EXPECT_EQ(fx.run_rows({88}), 0);
	fx.expect_after({{kGatewayDb,
			  "[bond0]\n\tgateway=10.0.0.1\n[eth0]\n\tdns=8.8.8.8\n\tgateway=192.168.1.1\n[wlan0]\n\tdns=1.1.1.1\n"}});
	// A second run finds the section there and leaves it as it is.
	EXPECT_EQ(fx.run_rows({88}), 0);
	fx.expect_after({});

	// Without the interface folder the step fails; the rows after it still run.
	MigrationFixture none;
	none.lay({{kNetwork, "GATEWAY=192.168.1.1\n"}});
	EXPECT_EQ(none.run_rows({88, 94}), 1);
	EXPECT_TRUE(Logged(none.log(), "network.cpp:N failed to open /etc/sysconfig/network-scripts"));
	EXPECT_TRUE(Logged(none.log(), "migration.cpp:N failed to exec 4962"));
}

// ---- wireless ----

const std::string kWifi = "/usr/vexo/etc/wifi/";
// The default of both schedule fields in ApDefaults. Two tests give other values to show when an
// old schedule is carried over.
const std::string kWhole(168, '1');

// Expected files are built with this and compared byte for byte, so the tests depend on the cipher
// giving the same text for the same input each time.
std::string Enc(const std::string &plain)
{
	char out[1024];
	EXPECT_NE(VLIBCryptSzEncrypt(plain.c_str(), out, sizeof out), nullptr);
	return out;
}

std::string Dec(const std::string &stored)
{
	char out[1024];
	EXPECT_NE(VLIBCryptSzDecrypt(stored.c_str(), out, sizeof out), nullptr);
	return out;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Writes the pairs in the order given, so the lists in these tests fix the order of the keys in
// the file as well as their values.
std::string SectionText(const std::string &name, const Pairs &pairs)
{
	std::string text = "[" + name + "]\n";
	for (auto &[k, v] : pairs)
		text += "\t" + k + "=" + v + "\n";
	return text;
}

// The key=value pairs of the lines of a section (the first one when none is named).
std::map<std::string, std::string> Keys(const std::string &text, const std::string &section = "")
{
	std::map<std::string, std::string> keys;
	// seen makes the first match final: once a section has been entered, a later one of the same
	// name is not read, and with no name given reading ends at the second header.
	bool in = false, seen = false;
	size_t pos = 0;
	while (pos < text.size()) {
		// On a last line without a newline eol is npos; substr then takes the rest of the text,
		// and pos is set to the end so that the loop stops.
		const size_t eol = text.find('\n', pos);
		const std::string line = text.substr(pos, eol - pos);
		pos = eol == std::string::npos ? text.size() : eol + 1;
		if (line.starts_with("[")) {
			in = !seen && (section.empty() || line == "[" + section + "]");
			seen = seen || in;
			continue;
		}
		// The line is split at its first equals sign, so a value may contain more of them. Lines
		// that do not start with a tab are left out.
		const size_t eq = line.find('=');
		if (in && line.starts_with("\t") && eq != std::string::npos)
			keys[line.substr(1, eq - 1)] = line.substr(eq + 1);
	}
	return keys;
}

std::string Defaults(bool pci, const std::string &more = "")
{
	return std::string("support_pci_wifi=\"") + (pci ? "yes" : "no") + "\"\n" + more;
}

// Row 53 turns each section of the old client file into one with fourteen keys, in the old order,
// and then removes the old file. The sections range from a full one to an empty one, so each key
// is seen both taken over and filled in.
TEST(WirelessMigration, ClientProfiles)
{
	MigrationFixture fx;
	fx.lay({{"/etc.defaults/vexoinfo.conf", Defaults(true)},
		{"/usr/vexo/etc/wireless.conf",
		 "[home]\nAUTH=WPA2PSK\nESSID=HomeNet\nKEY=secret pass\n"
		 "[office]\nAUTH=WEPAUTO\nIPADDR=192.168.1.9\nNETMASK=255.255.0.0\nMODE=Managed\nENCRYPT=TKIP\n"
		 "ACCESS_TIME=5\nGATEWAY=192.168.1.1\nBSSID=00:11:22:33:44:55\nESSID=Office\nUSER=bob\nKEY=k\n"
		 "[bare]\n"
		 "[dhcp]\nIPADDR=DHCP\nAUTH=WPAEAP\n"
		 "[other]\nAUTH=WPA2EAP\nIPADDR=10.0.0.2\n"
		 "[open]\nAUTH=SHARED\n"}});
	EXPECT_EQ(fx.run_rows({53}), 0);
	const auto row = [](const std::string &netmask, const std::string &opmode, const std::string &security,
			    const std::string &ip, const std::string &encryption, const std::string &access,
			    const std::string &gateway, const std::string &bssid, const std::string &essid,
			    const std::string &user, const std::string &key, const std::string &dhcp) {
		// channel and hwmode are the same for every profile, which is why they are not parameters.
		// The key is given in the clear and enciphered here.
		return Pairs{{"netmask", netmask}, {"opmode", opmode},   {"security", security},
			     {"ip", ip},           {"encryption", encryption}, {"access_time", access},
			     {"gateway", gateway}, {"bssid", bssid},    {"channel", "0"},
			     {"hwmode", "bgn"},    {"essid", essid},    {"user", user},
			     {"password", Enc(key)}, {"is_dhcp", dhcp}};
	};
	const std::string u = "255.255.255.255", m = "255.255.255.0";
	// A missing value gets its default, and a missing BSSID the section's own name. is_dhcp is
	// "no" only where IPADDR holds an address: "home" has no IPADDR and "dhcp" has the word DHCP,
	// which stays in the ip field, so both read "yes". AUTH is translated, WPA2PSK to
	// PERSONAL_WPA2 for instance, and both SHARED and no AUTH at all give "disabled".
	const std::string expected =
		SectionText("home", row(m, "Master", "PERSONAL_WPA2", u, "AES", "0", u, "home", "HomeNet", "user",
					"secret pass", "yes")) +
		SectionText("office", row("255.255.0.0", "Managed", "WEP", "192.168.1.9", "TKIP", "5", "192.168.1.1",
					  "00:11:22:33:44:55", "Office", "bob", "k", "no")) +
		SectionText("bare", row(m, "Master", "disabled", u, "AES", "0", u, "bare", "Cairnbox", "user", "123", "yes")) +
		SectionText("dhcp", row(m, "Master", "ENTERPRISE_WPA", "DHCP", "AES", "0", u, "dhcp", "Cairnbox", "user",
					"123", "yes")) +
		SectionText("other", row(m, "Master", "ENTERPRISE_WPA2", "10.0.0.2", "AES", "0", u, "other", "Cairnbox",
					 "user", "123", "no")) +
		SectionText("open", row(m, "Master", "disabled", u, "AES", "0", u, "open", "Cairnbox", "user", "123", "yes"));
	// The file holds keys: root's alone.
	fx.expect_after({{kWifi + "wifi_client_obsolete", expected, 0600}}, {"/usr/vexo/etc/wireless.conf"});
	// Every stored key deciphers back.
	const std::string file = fx.sb.read(kWifi + "wifi_client_obsolete");
	EXPECT_EQ(Dec(Keys(file, "home").at("password")), "secret pass");
	EXPECT_EQ(Dec(Keys(file, "office").at("password")), "k");
	EXPECT_EQ(Dec(Keys(file, "bare").at("password")), "123");
}

// A profile without KEY gets a placeholder: the value of wifi_default_client_key if the defaults
// file has it, otherwise 123 as in ClientProfiles. The model here has no PCI card, so client
// profiles are converted without one too.
TEST(WirelessMigration, ClientKeyPlaceholderIsASetting)
{
	MigrationFixture fx;
	fx.lay({{"/etc.defaults/vexoinfo.conf", Defaults(false, "wifi_default_client_key=\"xyz\"\n")},
		{"/usr/vexo/etc/wireless.conf", "[bare]\n"}});
	EXPECT_EQ(fx.run_rows({53}), 0);
	const auto keys = Keys(fx.sb.read(kWifi + "wifi_client_obsolete"));
	EXPECT_EQ(Dec(keys.at("password")), "xyz");
}

// The access point's record, with every default, for a section holding only what is given.
Pairs ApDefaults(const std::string &bssid, const std::string &guestBssid, bool pci)
{
	// The order is that of the written file. is_pci_interface and guest_support follow the model.
	// The two passwords are stored enciphered even when empty, whereas the shared secret of the
	// authentication server stands in the clear.
	return {{"bssid", bssid},
		{"driver", "nl80211"},
		{"enabled", "yes"},
		{"ssid", "Cairnbox"},
		{"display_ssid", "yes"},
		{"mode", "gn"},
		{"bandwidth", "20_40MHZ"},
		{"channel", "6"},
		{"tx_power", "high"},
		{"max_num_client", "256"},
		{"wmm_enabled", "yes"},
		{"schedule_enabled", "no"},
		{"is_pci_interface", pci ? "yes" : "no"},
		{"schedule", kWhole},
		{"security", "disabled"},
		{"encryption", "AES"},
		{"auth_server_ip", "255.255.255.255"},
		{"auth_server_Port", "1812"},
		{"auth_server_shared_secret", ""},
		{"password", Enc("")},
		{"guest_support", pci ? "yes" : "no"},
		{"guest_enabled", "no"},
		{"guest_ssid", "CairnboxGuest"},
		{"guest_display_ssid", "yes"},
		{"guest_bssid", guestBssid},
		{"guest_max_num_client", "256"},
		{"guest_security", "disabled"},
		{"guest_encryption", "AES"},
		{"guest_password", Enc("")},
		{"guest_allow_access_guest", "yes"},
		{"guest_allow_access_lan", "no"},
		{"guest_allow_access_http_https_only", "no"},
		{"guest_schedule_enabled", "no"},
		{"guest_schedule", kWhole},
		{"mac_filter_policy", "deny"}};
}

// Changes values in place and keeps the order. A key that is not among the pairs is passed over,
// not added, so the record keeps its fixed set of keys.
void Set(Pairs &pairs, const std::map<std::string, std::string> &changes)
{
	for (auto &[k, v] : pairs)
		if (changes.count(k))
			v = changes.at(k);
}

// The address in the old file becomes that of the guest network, and the main network takes the
// one below it, which also names the new file: cd gives cc. Only the last byte is written anew, in
// lower case; the others keep the case they had.
TEST(WirelessMigration, AccessPointDefaultsAndBssid)
{
	for (bool pci : {true, false}) {
		SCOPED_TRACE(pci ? "PCI card" : "USB radio");
		MigrationFixture fx;
		fx.lay({{"/etc.defaults/vexoinfo.conf", Defaults(pci)},
			{"/usr/vexo/etc/wireless_ap.conf",
			 "[radio0]\nbssid=02:00:00:aa:bb:cd\nguest_net_sched=" + std::string(168, '0') +
				 "\n[radio1]\nbssid=02:00:00:AA:BB:00\n"}});
		EXPECT_EQ(fx.run_rows({53}), 0);
		// The old guest schedule is carried over only on a model with the PCI card. On the other
		// the same input leaves the default of all ones.
		Pairs first = ApDefaults("02:00:00:aa:bb:cc", "02:00:00:aa:bb:cd", pci);
		if (pci)
			Set(first, {{"guest_schedule", std::string(168, '0')}});
		// A last byte of 00 wraps to ff.
		const Pairs second = ApDefaults("02:00:00:AA:BB:ff", "02:00:00:AA:BB:00", pci);
		fx.expect_after({{kWifi + "wifi_ap_02:00:00:aa:bb:cc", SectionText("general", first), 0600},
				 {kWifi + "wifi_ap_02:00:00:AA:BB:ff", SectionText("general", second), 0600}},
				{"/usr/vexo/etc/wireless_ap.conf"});
	}
}

// Each case adds a few old keys to one access point and lists just the fields that then differ
// from ApDefaults; all the others must keep their defaults, so a side effect on an unrelated field
// is caught too.
TEST(WirelessMigration, AccessPointSecurity)
{
	// The old encryption number picks the family: 1 is WEP, 2 personal, 3 enterprise. In the last
	// two wpa picks the version and wpa_encrypt_type the cipher, and missing or unknown numbers
	// fall back to WPA and TKIP: wpa=7 with type 9 gives PERSONAL_WPA with TKIP. 22 matches no
	// family and leaves security disabled. For the guest network 5 copies the main network's
	// security, cipher and password.
	const struct {
		const char *what;
		std::string section;
		std::map<std::string, std::string> changes; // password fields in the clear
	} cases[] = {
		{"WEP", "encryption=1\nwep_key0=abcde\n", {{"security", "WEP"}, {"password", "abcde"}}},
		{"WEP without key", "encryption=1\n", {{"security", "WEP"}, {"password", "12345"}}},
		{"WPA mixed", "encryption=2\nwpa=3\nwpa_encrypt_type=3\nwpa_passphrase=long pass phrase\n",
		 {{"security", "PERSONAL_WPA_MIXED"}, {"encryption", "TKIP_AES"}, {"password", "long pass phrase"}}},
		{"WPA defaults", "encryption=2\n",
		 {{"security", "PERSONAL_WPA"}, {"encryption", "TKIP"}, {"password", "123456789"}}},
		{"WPA2 AES", "encryption=2\nwpa=2\nwpa_encrypt_type=2\nwpa_passphrase=p\n",
		 {{"security", "PERSONAL_WPA2"}, {"encryption", "AES"}, {"password", "p"}}},
		{"unknown words", "encryption=2\nwpa=7\nwpa_encrypt_type=9\nwpa_passphrase=p\n",
		 {{"security", "PERSONAL_WPA"}, {"encryption", "TKIP"}, {"password", "p"}}},
		{"enterprise", "encryption=3\nwpa=2\nauth_server_addr=10.0.0.5\nauth_server_port=1645\n"
			       "auth_server_shared_secret=radius secret\n",
		 {{"security", "ENTERPRISE_WPA2"},
		  {"encryption", "TKIP"},
		  {"auth_server_ip", "10.0.0.5"},
		  {"auth_server_Port", "1645"},
		  {"auth_server_shared_secret", "radius secret"}}},
		{"enterprise defaults", "encryption=3\n",
		 {{"security", "ENTERPRISE_WPA"},
		  {"encryption", "TKIP"},
		  {"auth_server_ip", "11.11.11.11"},
		  {"auth_server_shared_secret", "123456789"}}},
		{"not one character", "encryption=22\nwpa_passphrase=p\n", {}},
		{"guest WEP", "guest_net_encryption=1\n", {{"guest_security", "WEP"}, {"guest_password", "12345"}}},
		{"guest WPA", "guest_net_encryption=2\nguest_net_wpa=2\nguest_net_wpa_encrypt_type=3\n"
			      "guest_net_wpa_passphrase=guestpass\n",
		 {{"guest_security", "PERSONAL_WPA2"}, {"guest_encryption", "TKIP_AES"}, {"guest_password", "guestpass"}}},
		{"guest like the main network", "encryption=2\nwpa=2\nwpa_passphrase=mainpass\nguest_net_encryption=5\n",
		 {{"security", "PERSONAL_WPA2"},
		  {"encryption", "TKIP"},
		  {"password", "mainpass"},
		  {"guest_security", "PERSONAL_WPA2"},
		  {"guest_encryption", "TKIP"},
		  {"guest_password", "mainpass"}}},
		{"switches", "unblock=no\nssid=S\nignore_broadcast_ssid=1\nchannel=11\nwifi_sched_enabled=1\n"
			     "wifi_sched=01\nguest_net_enable=1\nguest_net_ssid=G\nguest_net_ignore_broadcast_ssid=1\n"
			     "ap_isolate=1\nguest_net_lan_block=1\nguest_net_internet_block=1\nguest_net_sched_enable=1\n",
		 {{"enabled", "no"},
		  {"ssid", "S"},
		  {"display_ssid", "no"},
		  {"channel", "11"},
		  {"schedule_enabled", "yes"},
		  {"schedule", "01"},
		  {"guest_enabled", "yes"},
		  {"guest_ssid", "G"},
		  {"guest_display_ssid", "no"},
		  {"guest_allow_access_guest", "no"},
		  {"guest_allow_access_lan", "yes"},
		  {"guest_allow_access_http_https_only", "yes"},
		  {"guest_schedule_enabled", "yes"}}},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		MigrationFixture fx;
		fx.lay({{"/etc.defaults/vexoinfo.conf", Defaults(true)},
			{"/usr/vexo/etc/wireless_ap.conf", "[radio0]\nbssid=02:00:00:aa:bb:cd\n" + c.section}});
		EXPECT_EQ(fx.run_rows({53}), 0);
		Pairs expected = ApDefaults("02:00:00:aa:bb:cc", "02:00:00:aa:bb:cd", true);
		// A copy, because the plain passwords in c.changes are needed again below, after the ones
		// here have been replaced by their stored form.
		auto changes = c.changes;
		// Both passwords are set in each case, an absent one as the stored form of the empty
		// string, which is also what ApDefaults holds.
		for (const char *k : {"password", "guest_password"})
			changes[k] = Enc(changes.count(k) ? changes[k] : "");
		Set(expected, changes);
		const std::string file = kWifi + "wifi_ap_02:00:00:aa:bb:cc";
		fx.expect_after({{file, SectionText("general", expected), 0600}}, {"/usr/vexo/etc/wireless_ap.conf"});
		// Every stored key deciphers back.
		const auto keys = Keys(fx.sb.read(file));
		EXPECT_EQ(Dec(keys.at("password")), c.changes.count("password") ? c.changes.at("password") : "");
		EXPECT_EQ(Dec(keys.at("guest_password")),
			  c.changes.count("guest_password") ? c.changes.at("guest_password") : "");
	}
}

// The placeholders for missing keys can be set in the defaults file. The passphrase serves both as
// the shared secret of an enterprise network, in the clear, and as a guest password, enciphered;
// the WEP key has a setting of its own.
TEST(WirelessMigration, AccessPointPlaceholdersAreSettings)
{
	MigrationFixture fx;
	fx.lay({{"/etc.defaults/vexoinfo.conf",
		 Defaults(true, "wifi_default_wep_key=\"fghij\"\nwifi_default_passphrase=\"other pass\"\n")},
		{"/usr/vexo/etc/wireless_ap.conf", "[r0]\nbssid=02:00:00:00:00:02\nencryption=3\n"
						   "[r1]\nbssid=02:00:00:00:00:04\nencryption=1\nguest_net_encryption=2\n"}});
	EXPECT_EQ(fx.run_rows({53}), 0);
	const auto first = Keys(fx.sb.read(kWifi + "wifi_ap_02:00:00:00:00:01"));
	EXPECT_EQ(first.at("auth_server_shared_secret"), "other pass");
	const auto second = Keys(fx.sb.read(kWifi + "wifi_ap_02:00:00:00:00:03"));
	EXPECT_EQ(Dec(second.at("password")), "fghij");
	EXPECT_EQ(Dec(second.at("guest_password")), "other pass");
}

// A bssid that is no hardware address never names a file: its section is skipped with a log
// line. A section without one is the model's own radio, whose address the kernel gives (none
// in this root, so it is skipped too); any other section without one is left out.
TEST(WirelessMigration, AccessPointsSkipped)
{
	MigrationFixture fx;
	fx.lay({{"/etc.defaults/vexoinfo.conf", Defaults(false)},
		{"/tmp/wireless.info", "PRODUCT=RT1\n"},
		{"/usr/vexo/etc/wireless_ap.conf", "[evil]\nbssid=../../../etc/x:00\n[short]\nbssid=02:00:00:aa:bb\n"
						   "[RT1]\nenable=yes\n[RT2]\nssid=x\n[ok]\nbssid=02:00:00:aa:bb:02\n"}});
	// A path built from the first bssid could lead out of the wifi folder, so /etc is watched as
	// well. It is also where the step writes the topology.
	fx.touch_dir("/etc");
	fx.touch_dir("/usr/vexo/etc/wifi");
	EXPECT_EQ(fx.run_rows({53}), 0);
	// The one good section must still be converted, so a bad neighbour does not stop the row. RT1
	// is skipped as an access point, yet as the model's enabled radio it still decides the
	// topology, and the file for that is created.
	const auto files = fx.expect_after({{"/etc/vexoinfo.conf", "net_topology=\"router\"\n"}},
					   {"/usr/vexo/etc/wireless_ap.conf"}, {kWifi + "wifi_ap_02:00:00:aa:bb:01"});
	// The pattern merely allows the file to appear. The count is what requires it.
	EXPECT_EQ(files.size(), 1u);
	const auto log = fx.log();
	EXPECT_TRUE(Logged(log, "wireless.cpp:N Skip access point [evil]: bad bssid [../../../etc/x:00]"));
	EXPECT_TRUE(Logged(log, "wireless.cpp:N Skip access point [short]: bad bssid [02:00:00:aa:bb]"));
	EXPECT_TRUE(Logged(log, "wireless.cpp:N Skip access point [RT1]: bad bssid []"));
	// Three lines for four sections that yield no file: RT2, which is neither the model's radio
	// nor has a bssid, is dropped without a message.
	EXPECT_EQ(std::count_if(log.begin(), log.end(), [](auto &l) { return l.find("Skip") != std::string::npos; }), 3);
	EXPECT_FALSE(fx.sb.exists("/etc/x:00"));
}

// An access point file without a single section is an error, unlike a missing one. The old file is
// not listed among the removed ones below, so it must still be there, unchanged, after the
// failure.
TEST(WirelessMigration, EmptyAccessPointFileFailsAndStays)
{
	MigrationFixture fx;
	fx.lay({{"/etc.defaults/vexoinfo.conf", Defaults(true)},
		{"/usr/vexo/etc/wireless_ap.conf", "# nothing\n"},
		{"/usr/vexo/etc/wireless.conf", "[p]\nKEY=k\n"},
		{"/etc/dhcpd/dhcpd-lbr0-lbr0.info", "enable=\"yes\"\n"}});
	// The starting build lies just below 4403, the number under which the failure is logged, and
	// the row still has to run.
	EXPECT_EQ(fx.run_rows({53}, 4400), 1);
	const auto log = fx.log();
	EXPECT_TRUE(Logged(log, "wireless.cpp:N Failed to read ap record"));
	EXPECT_TRUE(Logged(log, "migration.cpp:N failed to exec 4403"));
	// The removals and the client conversion before it stay done.
	fx.expect_after({{kWifi + "wifi_client_obsolete", R"(\[p\]\n(\t.*\n){14})", 0600, 0, 0, true}},
			{"/usr/vexo/etc/wireless.conf", "/etc/dhcpd/dhcpd-lbr0-lbr0.info"});
}

TEST(WirelessMigration, OldWirelessFilesRemoved)
{
	// What the guest network step of older upgrades wrote goes too, with the rest of the old setup.
	const std::vector<std::string> old = {
		"/etc/hostapd/mac_filter/mf.conf",	    "/etc/hostapd/mac_filter/mf.info",
		"/etc/parental/timectrl.conf",		    "/etc/parental/timectrl.info",
		"/etc/sysconfig/network-scripts/ifcfg-wlan0", "/etc/sysconfig/network-scripts/ifcfg-lbr0",
		"/etc/sysconfig/network-scripts/ifcfg-br0",   "/etc/sysconfig/network-scripts/ifcfg-gbr",
		"/etc/sysconfig/network-scripts/ifcfg-gwlan", "/etc/dhcpd/dhcpd-gbr-gbr.conf",
		"/etc/dhcpd/dhcpd-gbr-gbr.info",	    "/etc/dhcpd/dhcpd-lbr0-lbr0.conf",
		"/etc/dhcpd/dhcpd-lbr0-lbr0.info",
	};
	MigrationFixture fx;
	// Neighbours with similar names in the same folders. They must stay, so the removal has to go
	// by exact names or prefixes and not clear out whole folders.
	std::vector<FileSpec> files = {{"/etc/sysconfig/network-scripts/ifcfg-eth0", "DEVICE=eth0\n"},
				       {"/usr/vexo/etc/vexoinfo.conf.bak", "x\n"},
				       {"/etc/dhcpd/dhcpd-eth0-eth0.conf", "x\n"}};
	for (auto &p : old)
		files.push_back({p, "old\n"});
	fx.lay(files);
	fx.touch_dir("/usr/vexo/etc/wifi");
	EXPECT_EQ(fx.run_rows({53}), 0);
	fx.expect_after({}, old);
	// The new folder is made even though there is neither a client nor an access point file to
	// convert.
	EXPECT_TRUE(std::filesystem::is_directory(fx.sb.host(kWifi)));
}

// With the PCI card the old word is translated: sta becomes client, ap becomes bridge, and router
// stays. Without it the old word is ignored and the model's own section decides: enable=yes gives
// router, anything else client. If the product name or its section is missing the row fails and
// the word stays; with no wireless information at all it stays too, but the row succeeds.
TEST(WirelessMigration, TopologyWords)
{
	const struct {
		const char *what;
		bool pci;
		std::string info, ap, topology, after;
		int status;
	} cases[] = {
		{"PCI: sta", true, "", "", "sta", "client", 0},
		{"PCI: ap", true, "", "", "ap", "bridge", 0},
		{"PCI: router kept", true, "", "", "router", "router", 0},
		{"router model, radio on", false, "PRODUCT=RT1\n", "[RT1]\nenable=yes\n", "x", "router", 0},
		{"router model, radio off", false, "PRODUCT=RT1\n", "[RT1]\nenable=no\n", "x", "client", 0},
		{"router model, no enable", false, "PRODUCT=RT1\n", "[RT1]\nssid=s\n", "x", "client", 0},
		{"router model, no section", false, "PRODUCT=RT1\n", "[RT2]\nenable=yes\n", "x", "x", 1},
		{"router model, no product", false, "MODEL=RT1\n", "[RT1]\nenable=yes\n", "x", "x", 1},
		{"no wireless information", false, "", "[RT1]\nenable=yes\n", "x", "x", 0},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		MigrationFixture fx;
		fx.lay({{"/etc.defaults/vexoinfo.conf", Defaults(c.pci)},
			{"/etc/vexoinfo.conf", "a=\"1\"\nnet_topology=\"" + c.topology + "\"\n"}});
		// An empty text means that the file is not laid at all, which is not the same case as an
		// empty file.
		if (!c.info.empty())
			fx.lay({{"/tmp/wireless.info", c.info}});
		if (!c.ap.empty())
			fx.lay({{"/usr/vexo/etc/wireless_ap.conf", c.ap}});
		EXPECT_EQ(fx.run_rows({53}), c.status);
		// The first line is part of the comparison, since the rewrite must change net_topology and
		// leave the other settings alone.
		EXPECT_EQ(fx.sb.read("/etc/vexoinfo.conf"), "a=\"1\"\nnet_topology=\"" + c.after + "\"\n");
		if (c.status) {
			EXPECT_TRUE(Logged(fx.log(), "wireless.cpp:N Failed to read topology"));
		}
	}
}

// On a model with the PCI card, row 20 writes the guest network and row 53, which sets up the
// wireless service anew, removes it again with the rest of the old setup.
TEST(WirelessMigration, GuestNetThenWirelessInTableOrder)
{
	// The order matters: row 20 reads the LAN bridge file that row 53 deletes, so the other way
	// round there would be nothing to derive a guest network from.
	MigrationFixture fx;
	fx.lay({{"/etc.defaults/vexoinfo.conf", Defaults(true)},
		{kScripts + "ifcfg-lbr0", LanBridge("192.168.1.5", "255.255.255.0")},
		{"/usr/vexo/etc/wireless_ap.conf", "[radio0]\nbssid=02:00:00:aa:bb:cd\n"}});
	fx.touch_dir("/etc/dhcpd");
	fx.touch_dir("/usr/vexo/etc/wifi");
	EXPECT_EQ(fx.run_rows({20, 53}), 0);
	fx.expect_after({{kWifi + "wifi_ap_02:00:00:aa:bb:cc",
			  SectionText("general", ApDefaults("02:00:00:aa:bb:cc", "02:00:00:aa:bb:cd", true)), 0600}},
			{kScripts + "ifcfg-lbr0", "/usr/vexo/etc/wireless_ap.conf"});
	// These files come and go within one run and so were not there when the folders were recorded.
	// Naming them here states the point of the test directly.
	for (const std::string &p : {kGuestConf, kGuestInfo, kScripts + "ifcfg-gbr"})
		EXPECT_FALSE(fx.sb.exists(p)) << p;
}

// The model's own radio, which has no bssid of its own in the old file, takes the address the
// kernel gives wlan0.
TEST(WirelessMigration, AccessPointOfTheModelsRadio)
{
	MigrationFixture fx;
	// Gives the emulated interface a hardware address; AccessPointsSkipped has none, and there the
	// same section is skipped.
	fx.sb.kemu("netif wlan0 0.0.0.0 0.0.0.0 mac=02:00:00:aa:bb:05\n");
	fx.touch_dir("/etc");
	fx.lay({{"/etc.defaults/vexoinfo.conf", Defaults(false)},
		{"/tmp/wireless.info", "PRODUCT=RT1\n"},
		{"/usr/vexo/etc/wireless_ap.conf", "[RT1]\nenable=yes\nssid=Home\n[RT2]\nssid=x\n"}});
	fx.touch_dir("/usr/vexo/etc/wifi");
	EXPECT_EQ(fx.run_rows({53}), 0);
	// The kernel's address is used as it is, ending in 05. The step down by one, cd to cc in the
	// other tests, applies to addresses read from the old file.
	const auto keys = Keys(fx.sb.read(kWifi + "wifi_ap_02:00:00:aa:bb:05"));
	EXPECT_EQ(keys.at("bssid"), "02:00:00:aa:bb:05");
	EXPECT_EQ(keys.at("ssid"), "Home");
	// The file's own text is the expectation, so this checks its mode and owner and that no other
	// file was written, for RT2 for instance.
	fx.expect_after({{kWifi + "wifi_ap_02:00:00:aa:bb:05", fx.sb.read(kWifi + "wifi_ap_02:00:00:aa:bb:05"), 0600},
			 {"/etc/vexoinfo.conf", "net_topology=\"router\"\n"}},
			{"/usr/vexo/etc/wireless_ap.conf"});

	// An interface that tells no hardware address (all zeros) names no access point.
	MigrationFixture zero;
	zero.sb.kemu("netif wlan0 0.0.0.0 0.0.0.0\n");
	zero.lay({{"/etc.defaults/vexoinfo.conf", Defaults(false)},
		  {"/tmp/wireless.info", "PRODUCT=RT1\n"},
		  {"/usr/vexo/etc/wireless_ap.conf", "[RT1]\nenable=yes\n"}});
	zero.touch_dir("/usr/vexo/etc/wifi");
	EXPECT_EQ(zero.run_rows({53}), 0);
	EXPECT_TRUE(Logged(zero.log(), "wireless.cpp:N Skip access point [RT1]: bad bssid []"));
	// The folder is created before the access points are looked at, so it exists but must hold
	// nothing.
	EXPECT_TRUE(std::filesystem::is_empty(zero.sb.host(kWifi)));
}

} // namespace
} // namespace vexo::test::updater
