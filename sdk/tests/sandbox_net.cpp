// Network interfaces: the kernel's interfaces by kind (the preload answers for the interfaces the
// sandbox lacks, the counters file is a fixture), the ifcfg and lease files under the host lock,
// bridge settings and the counters themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "disk_fixture.hpp"
#include "net_fixture.hpp"
#include "testkit/inside.hpp"
#include "testkit/kemu.hpp"
#include "testkit/syslog_capture.hpp"
#include "testkit/tempdir.hpp"
#include "vexocore/error.h"
#include "vexosdk/net.h"

namespace vexo::test::sdk {

namespace {

// The lines of a text in order: keys a rewrite appends come in the order of their hash.
std::vector<std::string> sorted_lines(const std::string &text)
{
	std::vector<std::string> out;
	for (size_t b = 0, e; b < text.size(); b = e + 1) {
		e = text.find('\n', b);
		out.push_back(text.substr(b, e - b));
	}
	// Sorting keeps duplicates, so a key written twice still makes a comparison fail.
	std::sort(out.begin(), out.end());
	return out;
}

std::vector<std::string> names(unsigned kind)
{
	IFREC recs[32];
	// A failure returns a negative number, the loop then does not run, and the caller sees an
	// empty list.
	const int n = VLIBNetGetInterfaceInfo(recs, 32, kind);
	std::vector<std::string> out;
	for (int i = 0; i < n; i++)
		out.push_back(recs[i].szName);
	return out;
}

// eth0 with a VLAN eth0.10, eth1 a bond slave of bond0, eth2 down, eth3 a bridge port, lo, a
// guest bridge and a monitor interface.
void interfaces()
{
	// The counters file names the interfaces, and the lines below give their addresses and flags.
	// In those flags 0x800 marks the slave eth1 and 0x400 the master bond0, while 0x1002 for eth2
	// lacks the up bit 0x1. The last two settings make sleeps virtual and write them to a trace,
	// which the lease test counts.
	counters(dev_line("lo", 1, 1, 1, 1) + dev_line("eth0", 100, 2, 300, 4) + dev_line("eth0.10", 5, 1, 6, 1) +
		 dev_line("eth1", 0, 0, 0, 0) + dev_line("bond0", 0, 0, 0, 0) + dev_line("eth2", 0, 0, 0, 0) +
		 dev_line("eth3", 0, 0, 0, 0) + dev_line("gbr0", 0, 0, 0, 0) + dev_line("mon.wlan0", 0, 0, 0, 0));
	testkit::kemu_configure("netif eth0 192.168.1.10 255.255.255.0 mac=00:11:32:aa:bb:cc\n"
				"netif eth0.10 10.0.10.2 255.255.255.0 vlan=eth0\n"
				"netif eth1 0.0.0.0 0.0.0.0 flags=0x1843\n"
				"netif bond0 192.168.2.5 255.255.255.0 flags=0x1443\n"
				"netif eth2 0.0.0.0 0.0.0.0 flags=0x1002\n"
				"netif eth3 0.0.0.0 0.0.0.0\n"
				"netif gbr0 10.9.9.9 255.0.0.0\n"
				"sleep virtual\ntrace sleep\n");
	// The brport entry is what makes eth3 a bridge port; its line above has nothing special.
	lay("/sys/class/net/eth3/brport/state", "3\n");
	// The presence of this module entry turns on the question of which card carries a VLAN.
	// ListedByKind removes it to see the other answer.
	lay("/sys/module/8021q/refcnt", "0\n");
}

TEST(NetInterfaces, ListedByKind)
{
	interfaces();
	EXPECT_EQ(names(VEXO_NET_KIND_ETHERNET), (std::vector<std::string>{"eth0", "eth1"}));
	// eth0 is missing because the VLAN eth0.10 runs on it, and eth1 because it is a slave of
	// bond0. The next kind drops only the slave, so eth0 comes back there.
	EXPECT_EQ(names(VEXO_NET_KIND_ADDRESSABLE), (std::vector<std::string>{"bond0", "eth0.10"}));
	EXPECT_EQ(names(VEXO_NET_KIND_NO_SLAVE), (std::vector<std::string>{"bond0", "eth0", "eth0.10"}));
	EXPECT_EQ(names(0x20), (std::vector<std::string>{"bond0", "eth0", "eth0.10", "eth1"}));
	// Without a buffer the call only counts, so a caller can learn the size first.
	EXPECT_EQ(VLIBNetGetInterfaceInfo(nullptr, 0, VEXO_NET_KIND_ADDRESSABLE), 2);
	VLIBCErrSet(0);
	// These two kinds cannot be combined. The error is cleared beforehand so that the code checked
	// next belongs to this call.
	EXPECT_EQ(VLIBNetGetInterfaceInfo(nullptr, 0, VEXO_NET_KIND_HEARTBEAT | VEXO_NET_KIND_HA_ADDR), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);

	// Without the VLAN module no VLAN relation is asked: eth0 counts as addressable.
	::rmdir("/sys/module/8021q/refcnt");
	::unlink("/sys/module/8021q/refcnt");
	::rmdir("/sys/module/8021q");
	EXPECT_EQ(names(VEXO_NET_KIND_ADDRESSABLE), (std::vector<std::string>{"bond0", "eth0", "eth0.10"}));
}

TEST(NetInterfaces, RecordsFromTheKernelAndTheFiles)
{
	interfaces();
	// The kernel side supplies address, link state and hardware address, but the static or DHCP
	// kind has to come from this file.
	lay("/etc/sysconfig/network-scripts/ifcfg-eth0", "DEVICE=eth0\nBOOTPROTO=static\nIPADDR=192.168.1.10\nNETMASK=255.255.255.0\n");
	IFREC rec;
	NETINFO info;
	ASSERT_EQ(VEXONetGetIfInfo("eth0", &rec, &info), 1);
	EXPECT_STREQ(rec.szIP, "192.168.1.10");
	EXPECT_STREQ(rec.szMask, "255.255.255.0");
	EXPECT_EQ(rec.linkState, VEXO_NET_LINK_RUNNING);
	const unsigned char mac[6] = {0x00, 0x11, 0x32, 0xaa, 0xbb, 0xcc};
	EXPECT_EQ(std::memcmp(rec.hwAddr, mac, 6), 0);
	EXPECT_EQ(std::memcmp(info.hwAddr, mac, 6), 0);
	EXPECT_EQ(info.confKind, VEXO_NET_CONF_STATIC);
	EXPECT_EQ(info.linkUp, 1);
	EXPECT_STREQ(info.szIP, "192.168.1.10");
	EXPECT_EQ(VEXONetGetIfInfo("eth2", &rec, nullptr), 0); // down

	// The card with a configured address, and by index among the addressable ones.
	lay("/etc/sysconfig/network-scripts/ifcfg-bond0", "BOOTPROTO=static\nIPADDR=192.168.2.5\nNETMASK=255.255.255.0\n");
	lay("/etc/sysconfig/network-scripts/ifcfg-eth0.10", "BOOTPROTO=static\nIPADDR=10.0.10.2\nNETMASK=255.255.255.0\n");
	NETINFO card{};
	// A given address selects the card by itself: index 0 would be bond0, yet eth0.10 is returned.
	// With no address the index counts through the sorted addressable cards, and one past the end
	// gives 0.
	EXPECT_EQ(VEXONetGetCard1(&card, 0, "10.0.10.2"), 1);
	EXPECT_STREQ(card.szName, "eth0.10");
	EXPECT_EQ(VEXONetGetCard1(&card, 0, nullptr), 1);
	EXPECT_STREQ(card.szName, "bond0");
	EXPECT_EQ(VEXONetGetCard1(&card, 5, nullptr), 0);
	EXPECT_EQ(VEXONetGetCard1(&card, 0, "10.1.1.1"), 0);
	char ip[20];
	EXPECT_EQ(VEXOILnxGetIP(&rec, ip, sizeof ip), 0); // eth2 is not addressable
	// Only the name changes here, and the answer is bond0's address, so the lookup goes by the
	// name and not by the address already in the record.
	std::strcpy(rec.szName, "bond0");
	EXPECT_EQ(VEXOILnxGetIP(&rec, ip, sizeof ip), 1);
	EXPECT_STREQ(ip, "192.168.2.5");
}

TEST(NetInterfaces, DhcpLeaseIsWaitedForInVirtualTime)
{
	interfaces();
	lay("/etc/sysconfig/network-scripts/ifcfg-eth0", "BOOTPROTO=dhcp\n");
	NETINFO info{};
	// No lease file exists yet. The call pauses for it, then gives up with 0 and an empty address:
	// a missing lease is not a failure.
	EXPECT_EQ(VEXONetGetIfIPConfig("eth0", &info), 0);
	EXPECT_EQ(info.confKind, VEXO_NET_CONF_DHCP);
	EXPECT_STREQ(info.szIP, "");
	int pauses = 0;
	// Each pause left a trace line starting with "sleep ". They are counted before the next calls,
	// so that only the first call's waiting is measured.
	for (auto &l : testkit::read_lines("/.testkit/kemu.trace"))
		pauses += l.rfind("sleep ", 0) == 0;
	EXPECT_EQ(pauses, 3);

	lay("/etc/dhcpc/dhcpcd-eth0.info", "IPADDR=192.168.1.77\nNETMASK=255.255.0.0\n");
	EXPECT_EQ(VEXONetGetIfIPConfig("eth0", &info), 0);
	EXPECT_STREQ(info.szIP, "192.168.1.77");
	EXPECT_STREQ(info.szMask, "255.255.0.0");
	lay("/etc/dhcpc/dhcpcd-eth0.info", "IPADDR=192.168.1.77\n");
	// A lease with an address but no mask is an error, unlike a lease that is missing altogether.
	EXPECT_EQ(VEXONetGetIfIPConfig("eth0", &info), -1);
	VLIBCErrSet(0);
	// The name becomes part of a file path, so one that would climb out of the folder is refused
	// as a bad parameter.
	EXPECT_EQ(VEXONetGetIfIPConfig("../../etc/passwd", &info), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
}

TEST(NetInterfaces, BootProtocolChecks)
{
	const std::string file = "/etc/sysconfig/network-scripts/ifcfg-eth0";
	lay(file, "DEVICE=eth0\n");
	testkit::SyslogCapture log("/dev/log");
	// This query can write: when the file has no BOOTPROTO it logs that, appends static and
	// answers 0. The file is therefore compared right after the call.
	EXPECT_EQ(BlVEXOLnxIsDHCP("eth0"), 0);
	EXPECT_EQ(testkit::read_file(file), "DEVICE=eth0\nBOOTPROTO=static\n");
	EXPECT_EQ(testkit::unlined(log.messages()), (std::vector<std::string>{"BlVEXOLnxIsDHCP(N) Get BOOTPROTO failed.(2000)"}));
	EXPECT_EQ(VEXONetIfIsStaticIP("eth0"), 1);
	lay(file, "BOOTPROTO=dhcp\n");
	EXPECT_EQ(BlVEXOLnxIsDHCP("eth0"), 1);
	EXPECT_EQ(VEXONetIfIsStaticIP("eth0"), 0);
}

TEST(NetInterfaces, HostNameUpToItsFirstDot)
{
	char name[64];
	ASSERT_EQ(VEXOLnxGetHostname(name), 1);
	char full[64];
	::gethostname(full, sizeof full);
	// For a name without a dot, find returns npos and substr then yields the whole name, so the
	// check holds for either kind of host name.
	EXPECT_EQ(std::string(name), std::string(full).substr(0, std::string(full).find('.')));
	// The length excludes the closing zero: nas.example.net has 15 characters.
	ASSERT_EQ(::sethostname("nas.example.net", 15), 0);
	ASSERT_EQ(VEXOLnxGetHostname(name), 1);
	EXPECT_STREQ(name, "nas");
	ASSERT_EQ(::sethostname("", 0), 0);
	// An empty host name gives 0 and also clears the buffer, which still held nas from the call
	// before.
	EXPECT_EQ(VEXOLnxGetHostname(name), 0);
	EXPECT_STREQ(name, "");
}

TEST(NetInterfaces, BridgeSettings)
{
	const std::string file = "/etc/sysconfig/network-scripts/ifcfg-eth0";
	// Holds each key that some kind must drop or replace, along with the address lines that a
	// plain change has to keep.
	const std::string old = "DEVICE=eth0\nTYPE=bridge\nPRIMARY=eth1\nLOCAL_LAN=yes\nIPADDR=1.2.3.4\nNETMASK=255.0.0.0\n";
	// info tells whether network settings are passed along, confKind is the boot protocol in them,
	// and after is the expected file. Without settings the old address lines stay, except that
	// TYPE, PRIMARY and LOCAL_LAN follow the kind. A member under DHCP loses its address lines,
	// and a static bridge gets the new ones.
	struct Case {
		int kind;
		bool info;
		int confKind;
		const char *after;
	} cases[] = {
		{VEXO_BR_PLAIN, false, 0, "DEVICE=eth0\nIPADDR=1.2.3.4\nNETMASK=255.0.0.0\n"},
		{VEXO_BR_MEMBER, true, VEXO_NET_CONF_DHCP, "DEVICE=eth0\nBRIDGE=br0\nONBOOT=yes\nBOOTPROTO=dhcp\n"},
		{VEXO_BR_BRIDGE, false, 0, "DEVICE=eth0\nTYPE=bridge\nPRIMARY=br0\nIPADDR=1.2.3.4\nNETMASK=255.0.0.0\n"},
		{VEXO_BR_BRIDGE_LAN, true, VEXO_NET_CONF_STATIC,
		 "DEVICE=eth0\nTYPE=bridge\nPRIMARY=br0\nLOCAL_LAN=yes\nIPADDR=10.0.0.2\nNETMASK=255.255.255.0\nONBOOT=yes\nBOOTPROTO=static\n"},
	};
	for (const auto &c : cases) {
		// The file is laid afresh for each kind, so no case builds on the one before and the saved
		// copy can be compared with the same old text.
		lay(file, old);
		BRREQ req{c.kind, "eth0", "br0"};
		// The address is filled in for the DHCP case too, which shows that it is not written to
		// the file there.
		NETINFO info{c.confKind, 1, "eth0", {}, "10.0.0.2", "255.255.255.0"};
		EXPECT_EQ(VEXONetSetBridgeConfig(&req, c.info ? &info : nullptr), 0) << c.kind;
		EXPECT_EQ(sorted_lines(testkit::read_file(file)), sorted_lines(c.after)) << c.kind;
		EXPECT_EQ(testkit::read_file(file + ".saved"), old) << c.kind;
	}
	// A device name is handed to the copy as one argument, and no name leaves the folder.
	BRREQ odd{VEXO_BR_PLAIN, "a;touch x", ""};
	lay("/etc/sysconfig/network-scripts/ifcfg-a;touch x", "DEVICE=a\n");
	EXPECT_EQ(VEXONetSetBridgeConfig(&odd, nullptr), 0);
	EXPECT_EQ(testkit::read_file("/etc/sysconfig/network-scripts/ifcfg-a;touch x.saved"), "DEVICE=a\n");
	// A shell would have taken the part after the semicolon as a second command and run touch.
	EXPECT_FALSE(testkit::exists("/x"));
	BRREQ escape{VEXO_BR_PLAIN, "../x", ""};
	EXPECT_EQ(VEXONetSetBridgeConfig(&escape, nullptr), -1);
	// eth0 still has its file, so the -1 comes from the kind, which is none of those in the table.
	BRREQ bad{5, "eth0", ""};
	EXPECT_EQ(VEXONetSetBridgeConfig(&bad, nullptr), -1);
}

// This node "vexo" active in a running cluster: the resource manager's fake tools place the
// role markers here; eth0 is a cluster interface with its address on "eth0:HA", eth1 the
// heartbeat interface.
void active_cluster()
{
	counters(dev_line("eth0", 0, 0, 0, 0) + dev_line("eth1", 0, 0, 0, 0) + dev_line("eth2", 0, 0, 0, 0));
	// eth0:HA has an address here but no line in the counters, so it is never listed as an
	// interface of its own. Its address is reached through eth0.
	testkit::kemu_configure("netif eth0 192.168.1.10 255.255.255.0\nnetif eth0:HA 192.168.1.100 255.255.0.0\n"
				"netif eth1 169.254.1.1 255.255.255.252\nnetif eth2 10.0.0.2 255.0.0.0\n");
	lay("/tmp/.ha.running", "");
	lay("/tmp/ha_role_active", "");
	// drbd_if names the heartbeat card, and the numbered pair makes eth0 a cluster interface. eth2
	// appears in neither, so it stays an ordinary card.
	lay("/usr/vexo/vexoha/etc/ha.conf", "host0=\"vexo\"\nhost1=\"peer\"\ndrbd_if=\"eth1\"\nha_if0=\"eth0\"\n"
					    "ha_if_enabled0=\"true\"\n");
	lay("/usr/vexo/vexoha/var/run/corosync.pid", "1\n");
	lay("/usr/vexo/vexoha/var/run/pacemaker.pid", "1\n");
	::mkdir("/tmp/ha", 0755);
	testkit::fake_programs({{"crm_mon", "echo 'vexo: ONLINE'; echo 'peer: ONLINE'\n"},
				{"crm_resource", "echo vexo\n"},
				{"vexohagrep", "grep -F -- \"$1\"\n"}});
}

TEST(NetInterfaces, ClusterAddressesReplaceTheInterfaces)
{
	active_cluster();
	// The heartbeat card is left out unless its own bit is added, as in the next check.
	EXPECT_EQ(names(VEXO_NET_KIND_ADDRESSABLE), (std::vector<std::string>{"eth0", "eth2"}));
	EXPECT_EQ(names(VEXO_NET_KIND_ADDRESSABLE | VEXO_NET_KIND_HEARTBEAT), (std::vector<std::string>{"eth0", "eth1", "eth2"}));
	IFREC recs[4];
	// Only eth0 has a cluster address. Its record keeps the plain name but carries the address and
	// mask of eth0:HA, and eth2 is dropped, so the count is 1.
	ASSERT_EQ(VLIBNetGetInterfaceInfo(recs, 4, VEXO_NET_KIND_ADDRESSABLE | VEXO_NET_KIND_HA_ADDR), 1);
	EXPECT_STREQ(recs[0].szName, "eth0");
	EXPECT_STREQ(recs[0].szIP, "192.168.1.100");
	EXPECT_STREQ(recs[0].szMask, "255.255.0.0");

	lay("/etc/sysconfig/network-scripts/ifcfg-eth0", "BOOTPROTO=static\nIPADDR=192.168.1.10\nNETMASK=255.255.255.0\n");
	IFREC rec;
	NETINFO info;
	ASSERT_EQ(VEXONetGetIfInfoHA("eth0", &rec, &info), 1);
	EXPECT_STREQ(rec.szIP, "192.168.1.100");
	EXPECT_STREQ(info.szIP, "192.168.1.100");
	EXPECT_STREQ(info.szMask, "255.255.0.0");
	ASSERT_EQ(VEXONetGetIfInfo("eth0", &rec, &info), 1);
	EXPECT_STREQ(info.szIP, "192.168.1.10");

	// No cluster address for any interface: the active node says so.
	lay("/usr/vexo/vexoha/etc/ha.conf", "host0=\"vexo\"\nhost1=\"peer\"\ndrbd_if=\"eth1\"\n");
	testkit::SyslogCapture log("/dev/log");
	// The result is an empty list, not an error, so the log line is the only sign that the cluster
	// is running without its address.
	EXPECT_EQ(VLIBNetGetInterfaceInfo(recs, 4, VEXO_NET_KIND_ADDRESSABLE | VEXO_NET_KIND_HA_ADDR), 0);
	EXPECT_EQ(testkit::count_logged(log.messages(), "net_get_interface_info.cpp:N HA is running but HA IP not ready (0)"), 1);
}

TEST(NetInterfaces, CountersSortedByName)
{
	// The order is mixed on purpose, one name has extra leading spaces, and the monitor interface
	// must be skipped: four lines give three records, eth0, eth1 and lo.
	counters(dev_line("  eth1", 1, 2, 3, 4) + dev_line("mon.wlan0", 9, 9, 9, 9) +
		 dev_line("eth0", 5000000000LL, 6, 7, 8) + dev_line("lo", 0, 0, 0, 0));
	NETSTAT *stats = VEXONetStatInit(8);
	ASSERT_NE(stats, nullptr);
	ASSERT_EQ(VEXONetStatGetAll(stats, 8), 3);
	EXPECT_STREQ(stats[0].szName, "eth0");
	// The count is above 4294967295, so a 32-bit counter anywhere on the way would change it.
	EXPECT_EQ(stats[0].rxBytes, 5000000000LL);
	EXPECT_EQ(stats[0].rxPackets, 6);
	EXPECT_EQ(stats[0].txBytes, 7);
	EXPECT_EQ(stats[0].txPackets, 8);
	EXPECT_STREQ(stats[1].szName, "eth1");
	EXPECT_STREQ(stats[2].szName, "lo");
	EXPECT_EQ(stats[2].valid, 1);
	// The size given limits the result: three interfaces are there, but one record is filled and
	// counted.
	EXPECT_EQ(VEXONetStatGetAll(stats, 1), 1);
	VEXONetStatFree(stats);
	EXPECT_EQ(VEXONetStatInit(0), nullptr);
}

} // namespace

} // namespace vexo::test::sdk
