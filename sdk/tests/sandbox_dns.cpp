// The resolver file in both modes, name lookups (numeric, localhost, the NetBIOS fallback through
// a fake and through the real nmblookup), the connection test and the ports in use against real
// sockets on the loopback interface, and the DHCP server's files, each also parsed by dnsmasq.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "disk_fixture.hpp"
#include "testkit/inside.hpp"
#include "testkit/kemu.hpp"
#include "testkit/run.hpp"
#include "testkit/syslog_capture.hpp"
#include "testkit/tempdir.hpp"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexosdk/net.h"

namespace vexo::test::sdk {

namespace {

// A file that cannot be examined gives 0, which no expected mode in these tests equals.
mode_t mode_of(const char *path)
{
	struct stat st;
	return ::stat(path, &st) == 0 ? st.st_mode & 07777 : 0;
}

// The buffer starts empty, so a missing key or file reads as an empty mode.
std::string dns_mode()
{
	char v[32] = "";
	VLIBCFileGetKeyValue("/etc/vexoinfo.conf", "dns_mode", v, sizeof v, 0);
	return v;
}

// A failed read gives an empty vector, the same as a file without servers, so tests that care
// about the difference check the return code themselves. The getter receives the list's address,
// and l is read only after it returns.
std::vector<std::string> servers()
{
	VLIBSZLIST *l = VLIBCSzListAlloc(512);
	std::vector<std::string> out;
	if (VEXONetDNSListGet(&l) == 0)
		for (int i = 0; i < l->nItem; i++)
			out.push_back(l->pszItem[i]);
	VLIBCSzListFree(l);
	return out;
}

// No file of the folder is a rewrite's temporary ("<file>.XXXXXX").
void no_temporaries(const std::string &dir)
{
	// The word "static" has six letters itself, so the administrator's resolv.conf.static would
	// look like a temporary and has to be left out of the search.
	const auto r = testkit::run_program({"/usr/bin/find", dir, "-regex", ".*\\.[A-Za-z0-9]\\{6\\}", "!", "-name", "*.static"});
	EXPECT_EQ(r.out, "") << dir;
}

TEST(NetDns, ServersAreRead)
{
	lay("/etc/resolv.conf", "# generated\nsearch example.com\nnameserver 8.8.8.8\nnameserver\t1.1.1.1\nnameservers x\n");
	// The last line of the file says "nameservers", and its x still counts: the keyword is matched
	// by its beginning, and the value is not checked to be an address.
	EXPECT_EQ(servers(), (std::vector<std::string>{"8.8.8.8", "1.1.1.1", "x"}));
	char first[8];
	EXPECT_EQ(VEXONetDNSGet(first, sizeof first), 0);
	EXPECT_STREQ(first, "8.8.8.8");
	lay("/etc/resolv.conf", "search example.com\n");
	// A file without servers is a success with an empty text; only a file that cannot be opened
	// gives -1.
	EXPECT_EQ(VEXONetDNSGet(first, sizeof first), 0);
	EXPECT_STREQ(first, "");
	::unlink("/etc/resolv.conf");
	testkit::SyslogCapture log("/dev/log");
	EXPECT_EQ(VEXONetDNSGet(first, sizeof first), -1);
	EXPECT_EQ(testkit::unlined(log.messages()),
		  (std::vector<std::string>{"net_dns_list_get.cpp:N Failed to open /etc/resolv.conf. (No such file or directory)"}));
	VLIBCErrSet(0);
	EXPECT_EQ(VEXONetDNSGet(first, 0), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
}

TEST(NetDns, StaticServersAreWrittenAndTheFileRegenerated)
{
	lay("/etc/vexoinfo.conf", "dns_mode=\"auto\"\n");
	lay("/etc/resolv.conf", "nameserver 9.9.9.9\n");
	VLIBCErrSet(0);
	// The address is checked first, so a bad one leaves no static file behind and the mode stays
	// automatic.
	EXPECT_EQ(VEXONetDNSSet("8.8.8.x"), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	EXPECT_FALSE(testkit::exists("/etc/resolv.conf.static"));
	EXPECT_EQ(dns_mode(), "auto");

	VLIBSZLIST *l = VLIBCSzListAlloc(512);
	VLIBCSzListPush(&l, "1.1.1.1");
	VLIBCSzListPush(&l, "::1");
	// One call does three things: it stores the list in the static file, switches the mode to
	// static and regenerates resolv.conf from it.
	EXPECT_EQ(VEXONetDNSListSet(l), 0);
	const std::string expected = "nameserver\t1.1.1.1\nnameserver\t::1\n";
	EXPECT_EQ(testkit::read_file("/etc/resolv.conf.static"), expected);
	EXPECT_EQ(testkit::read_file("/etc/resolv.conf"), expected);
	EXPECT_EQ(mode_of("/etc/resolv.conf"), 0644u);
	EXPECT_EQ(dns_mode(), "static");
	EXPECT_EQ(servers(), (std::vector<std::string>{"1.1.1.1", "::1"}));
	// An empty item refuses the whole list.
	VLIBCSzListPush(&l, "");
	// The two good addresses are still in front of the empty one, so writing item by item would
	// have changed the file. The whole list has to be checked before the first write.
	EXPECT_EQ(VEXONetDNSListSet(l), -1);
	VLIBCSzListFree(l);
	EXPECT_EQ(testkit::read_file("/etc/resolv.conf.static"), expected);

	EXPECT_EQ(VEXONetDNSSet("8.8.4.4"), 0);
	EXPECT_EQ(testkit::read_file("/etc/resolv.conf"), "nameserver\t8.8.4.4\n");
	no_temporaries("/etc");
	// Only a known mode is stored; after a refusal the setting keeps its old value.
	EXPECT_EQ(VEXONetDNSModeSet("dhcp"), -1);
	EXPECT_EQ(dns_mode(), "static");
}

TEST(NetDns, AutomaticModeJoinsTheNetworkScriptsFiles)
{
	lay("/etc/vexoinfo.conf", "dns_mode=\"static\"\n");
	lay("/etc/resolv.conf", "nameserver 9.9.9.9\n");
	// Static mode without the administrator's list leaves the file alone.
	EXPECT_EQ(VEXONetDNSUpdate(), 0);
	EXPECT_EQ(testkit::read_file("/etc/resolv.conf"), "nameserver 9.9.9.9\n");
	// Automatic mode without any of the three files leaves it alone too.
	EXPECT_EQ(VEXONetDNSModeSet("auto"), 0);
	EXPECT_EQ(testkit::read_file("/etc/resolv.conf"), "nameserver 9.9.9.9\n");

	::chmod("/etc/resolv.conf", 0600);
	lay(VEXO_SEARCH_AUTO, "search lan\n");
	// The file was set to 0600 just before, so 0644 afterwards shows that the update sets the mode
	// itself and does not carry over the old one.
	EXPECT_EQ(VEXONetDNSUpdate(), 0);
	EXPECT_EQ(testkit::read_file("/etc/resolv.conf"), "search lan\n");
	EXPECT_EQ(mode_of("/etc/resolv.conf"), 0644u);
	// The IPv6 file is written before the IPv4 one, yet the result lists IPv4, IPv6 and then the
	// search line: the order is fixed and does not follow the files' age.
	lay(VEXO_RESOLV6_AUTO, "nameserver fd00::1\n");
	lay(VEXO_RESOLV4_AUTO, "nameserver 10.0.0.1\n");
	EXPECT_EQ(VEXONetDNSUpdate(), 0);
	EXPECT_EQ(testkit::read_file("/etc/resolv.conf"), "nameserver 10.0.0.1\nnameserver fd00::1\nsearch lan\n");
}

TEST(NetDns, AFailedRegenerationLeavesTheOldFile)
{
	lay("/etc/vexoinfo.conf", "dns_mode=\"static\"\n");
	lay("/etc/resolv.conf.static", "nameserver\t1.1.1.1\n");
	// The rules break one step each: writing the new file, flushing it, renaming it over the old
	// one and reading the static list. After each of them the old content must stand whole and no
	// temporary may remain.
	for (const char *rule : {"fail write 1 ENOSPC path=/etc/resolv.conf.\n", "fail fsync 1 EIO path=/etc/resolv.conf.\n",
				 "fail rename 1 EIO path=/etc/resolv.conf\n", "fail read 1 EIO path=/etc/resolv.conf.static\n"}) {
		lay("/etc/resolv.conf", "nameserver 9.9.9.9\n");
		testkit::kemu_configure(rule);
		EXPECT_EQ(VEXONetDNSUpdate(), -1) << rule;
		// Cleared before the checks, so that the test's own reads run without the rule.
		testkit::kemu_configure("");
		EXPECT_EQ(testkit::read_file("/etc/resolv.conf"), "nameserver 9.9.9.9\n") << rule;
		no_temporaries("/etc");
	}
	// With the rules gone the same call succeeds, so the failures above came from them and not
	// from the settings.
	EXPECT_EQ(VEXONetDNSUpdate(), 0);
	EXPECT_EQ(testkit::read_file("/etc/resolv.conf"), "nameserver\t1.1.1.1\n");
}

TEST(NetLookup, NumericNamesAndLocalhost)
{
	ADDRTEXT a[4];
	ASSERT_EQ(VEXONetHostAddrGet("127.0.0.1", a, 4, 0), 1);
	EXPECT_STREQ(a[0].szAddr, "127.0.0.1");
	EXPECT_EQ(a[0].family, AF_INET);
	ASSERT_EQ(VEXONetHostAddrGetEx("::1", 80, a, 4, 0), 1);
	EXPECT_STREQ(a[0].szAddr, "::1");
	EXPECT_EQ(a[0].family, AF_INET6);
	const int n = VEXONetHostAddrGet("localhost", a, 4, 0);
	ASSERT_GE(n, 1);
	bool v4 = false;
	for (int i = 0; i < n; i++)
		v4 = v4 || std::string(a[i].szAddr) == "127.0.0.1";
	EXPECT_TRUE(v4);
	// Counting on past the end leaves the items beyond it alone.
	EXPECT_EQ(VEXONetHostAddrGet("127.0.0.1", a, 0, 1), 1);
	// The last argument is the number of entries already held and the one before it the capacity.
	// With no room the count comes back as it went in: 1 above, 0 here.
	EXPECT_EQ(VEXONetHostAddrGet("127.0.0.1", a, 0, 0), 0);
}

// The arguments are appended one per line, so a name split by a shell would show as several lines.
// The output mixes two answers with a heading and a failure line that the parser has to skip.
const char kNmbFake[] = "printf '%s\\n' \"$@\" >> /tmp/nmblookup.argv\n"
			"echo 'querying NASBOX on 192.168.1.255'\n"
			"echo '192.168.1.20 NASBOX<00>'\n"
			"echo '10.0.0.7 NASBOX<00>'\n"
			"echo 'name_query failed to find name OTHER'\n";

TEST(NetLookup, NetbiosFallbackHandsTheNameOverAsOneArgument)
{
	testkit::fake_programs({{"nmblookup", kNmbFake}});
	ADDRTEXT a[4];
	ASSERT_EQ(VEXONetHostAddrGet("NASBOX", a, 4, 0), 2);
	EXPECT_STREQ(a[0].szAddr, "192.168.1.20");
	EXPECT_STREQ(a[1].szAddr, "10.0.0.7");
	EXPECT_EQ(a[1].family, AF_INET);
	EXPECT_EQ(testkit::read_file("/tmp/nmblookup.argv"), "NASBOX\n");
	::unlink("/tmp/nmblookup.argv");
	// The fake prints its NASBOX answers whatever it is asked, so 0 shows that an answer counts
	// only if it carries the requested name.
	EXPECT_EQ(VEXONetHostAddrGet("x;touch /tmp/owned", a, 4, 0), 0);
	EXPECT_EQ(testkit::read_file("/tmp/nmblookup.argv"), "x;touch /tmp/owned\n");
	EXPECT_FALSE(testkit::exists("/tmp/owned"));
	::unlink("/tmp/nmblookup.argv");
	// Names with a dot or colon, and names the tool would read as options, are not asked.
	EXPECT_EQ(VEXONetHostAddrGet("-d10", a, 4, 0), 0);
	EXPECT_EQ(VEXONetHostAddrGet("no.such.host.invalid", a, 4, 0), 0);
	// The recorded arguments were removed above, so a missing file proves that the tool was not
	// started for either name.
	EXPECT_FALSE(testkit::exists("/tmp/nmblookup.argv"));
}

TEST(NetLookup, RealNmblookupFindsNothingOnLoopback)
{
	ADDRTEXT a[2];
	EXPECT_EQ(VEXONetHostAddrGet("NOSUCHVEXOHOST", a, 2, 0), 0);
	// The test never fills the array, so the empty address has to come from the lookup, even
	// though it found nothing.
	EXPECT_STREQ(a[0].szAddr, "");
}

// A TCP socket listening on 127.0.0.1 at port (0: any); its port.
int listener(int &fd, int port, int type = SOCK_STREAM)
{
	// Close-on-exec keeps the socket out of the programs the tests start. The descriptor is handed
	// out through fd even if a later step fails, and closing it is up to the caller.
	fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
	sockaddr_in sin{};
	sin.sin_family = AF_INET;
	sin.sin_port = htons(static_cast<uint16_t>(port));
	sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	// A datagram socket only needs the bind; listen applies to the stream kind alone.
	if (::bind(fd, reinterpret_cast<sockaddr *>(&sin), sizeof sin) != 0 || (type == SOCK_STREAM && ::listen(fd, 4) != 0))
		return -1;
	// With port 0 the kernel picks a free port, so the real number has to be read back from the
	// socket.
	socklen_t len = sizeof sin;
	::getsockname(fd, reinterpret_cast<sockaddr *>(&sin), &len);
	return ntohs(sin.sin_port);
}

TEST(NetReach, ConnectionTestAndPortsInUse)
{
	int fd;
	const int port = listener(fd, 0);
	ASSERT_GT(port, 0);
	EXPECT_EQ(VEXONetIsConnected("127.0.0.1", port, 2), 1);
	int closedFd;
	// Opening and closing a listener yields a port number that was free a moment ago and that
	// nothing listens on now.
	const int closed = listener(closedFd, 0);
	::close(closedFd);
	EXPECT_EQ(VEXONetIsConnected("127.0.0.1", closed, 2), 0);
	testkit::SyslogCapture log("/dev/log");
	// A null host returns 0 just like a refused connection; only the log line tells the two apart.
	EXPECT_EQ(VEXONetIsConnected(nullptr, port, 2), 0);
	EXPECT_EQ(testkit::unlined(log.messages()), (std::vector<std::string>{"net_is_connected.cpp:N bad parameter, szHost is NULL"}));

	int ports[4];
	// On the way in n is the capacity of ports, on the way out the number found, so it is set
	// again before each call.
	int n = 4;
	ASSERT_EQ(VEXONetGetPortUsedInRange(ports, &n, 445, 445, 1), 0);
	EXPECT_EQ(n, 0);
	int smb;
	// Ports below 1024 normally need privileges to bind, so this step relies on the rights the
	// sandbox gives the test.
	ASSERT_EQ(listener(smb, 445), 445);
	n = 4;
	ASSERT_EQ(VEXONetGetPortUsedInRange(ports, &n, 445, 445, 1), 0);
	ASSERT_EQ(n, 1);
	EXPECT_EQ(ports[0], 445);
	n = 4;
	// The last argument picks the protocol, 1 for TCP and 0 for UDP. The listener on 445 is TCP,
	// so the UDP query finds nothing.
	ASSERT_EQ(VEXONetGetPortUsedInRange(ports, &n, 445, 445, 0), 0);
	EXPECT_EQ(n, 0);
	int udp;
	ASSERT_EQ(listener(udp, 5353, SOCK_DGRAM), 5353);
	n = 4;
	// The whole range is searched, so the count of 1 holds only while no other UDP socket is open
	// in the sandbox.
	ASSERT_EQ(VEXONetGetPortUsedInRange(ports, &n, 1, 65535, 0), 0);
	ASSERT_EQ(n, 1);
	EXPECT_EQ(ports[0], 5353);
	// The capacity bounds the count.
	n = 1;
	// Two TCP listeners are open, on 445 and on the port the kernel chose, but there is room for
	// only one.
	ASSERT_EQ(VEXONetGetPortUsedInRange(ports, &n, 1, 65535, 1), 0);
	EXPECT_EQ(n, 1);
	n = -1;
	// A negative capacity is refused as a bad argument.
	EXPECT_EQ(VEXONetGetPortUsedInRange(ports, &n, 1, 65535, 1), -1);
	::close(fd);
	::close(smb);
	::close(udp);
}

// The record starts zeroed, and the texts are copied without a length check, so an argument must
// fit its field. The lease of 86400 seconds is one day and ends up as the last value of the
// dhcp-range line.
DHCPDCONF dhcp(const char *domain, const char *dns2)
{
	DHCPDCONF c{};
	c.leaseTime = 86400;
	std::strcpy(c.szStart, "192.168.1.100");
	std::strcpy(c.szEnd, "192.168.1.200");
	std::strcpy(c.szIfname, "eth0");
	std::strcpy(c.szDomain, domain);
	std::strcpy(c.szDns1, "192.168.1.1");
	std::strcpy(c.szDns2, dns2);
	std::strcpy(c.szMask, "255.255.255.0");
	std::strcpy(c.szRouter, "192.168.1.254");
	std::strcpy(c.szTag, "lan1");
	return c;
}

TEST(NetDhcpd, FilesByteForByteAndParsedByDnsmasq)
{
	// An empty domain drops the domain-search line altogether, and an empty second server leaves a
	// single address without a trailing comma.
	struct Case {
		const char *domain;
		const char *dns2;
		std::string conf;
	} cases[] = {
		{"", "", "interface=eth0\ndhcp-range=set:lan1,192.168.1.100,192.168.1.200,255.255.255.0,86400\n"
			 "dhcp-option=tag:lan1,option:router,192.168.1.254\ndhcp-option=tag:lan1,option:dns-server,192.168.1.1\n"},
		{"example.com", "8.8.8.8",
		 "interface=eth0\ndhcp-range=set:lan1,192.168.1.100,192.168.1.200,255.255.255.0,86400\n"
		 "dhcp-option=tag:lan1,option:router,192.168.1.254\ndhcp-option=tag:lan1,option:domain-search,example.com\n"
		 "dhcp-option=tag:lan1,option:dns-server,192.168.1.1,8.8.8.8\n"},
	};
	for (const auto &c : cases) {
		DHCPDCONF conf = dhcp(c.domain, c.dns2);
		// Success is 1 and failure 0 here, unlike the resolver calls above, which use 0 and -1.
		ASSERT_EQ(VEXONetSetDhcpdConfigFiles(&conf, 1), 1);
		EXPECT_EQ(testkit::read_file("/etc/dhcpd/dhcpd-eth0-lan1.info"), "enable=\"yes\"\n");
		EXPECT_EQ(testkit::read_file("/etc/dhcpd/dhcpd-eth0-lan1.conf"), c.conf);
		// With --test dnsmasq only checks the syntax and exits, so a status of 0 means that the
		// real parser accepts the file.
		const auto r = testkit::run_program({"/usr/sbin/dnsmasq", "--test", "--conf-file=/etc/dhcpd/dhcpd-eth0-lan1.conf"});
		EXPECT_EQ(r.status, 0) << r.out << r.err;
	}
	DHCPDCONF conf = dhcp("", "");
	// Switching the server off writes "no" to the info file, which is what tells the two states
	// apart.
	ASSERT_EQ(VEXONetSetDhcpdConfigFiles(&conf, 0), 1);
	EXPECT_EQ(testkit::read_file("/etc/dhcpd/dhcpd-eth0-lan1.info"), "enable=\"no\"\n");
	no_temporaries("/etc/dhcpd");

	// A setting that would add a line of its own to the server's configuration, or a name that
	// leaves the folder, is refused before anything is written.
	::unlink("/etc/dhcpd/dhcpd-eth0-lan1.conf");
	// Written as it stands, the newline in the domain would turn the rest into a dhcp-script
	// directive on a line of its own.
	conf = dhcp("example.com\ndhcp-script=/tmp/x", "");
	EXPECT_EQ(VEXONetSetDhcpdConfigFiles(&conf, 1), 0);
	EXPECT_FALSE(testkit::exists("/etc/dhcpd/dhcpd-eth0-lan1.conf"));
	conf = dhcp("", "");
	// The tag is part of the file names, as in dhcpd-eth0-lan1.conf, so slashes in it would lead
	// the path out of /etc/dhcpd.
	std::strcpy(conf.szTag, "../../x");
	EXPECT_EQ(VEXONetSetDhcpdConfigFiles(&conf, 1), 0);
	testkit::SyslogCapture log("/dev/log");
	EXPECT_EQ(VEXONetSetDhcpdConfigFiles(nullptr, 1), 0);
	EXPECT_EQ(testkit::unlined(log.messages()), (std::vector<std::string>{"net_set_dhcpd_config_files.cpp:N Bad parameters."}));
}

} // namespace

} // namespace vexo::test::sdk
