// Dynamic DNS settings: a provider's record with its decrypted password and the addresses its
// net mode selects, incomplete providers reported without touching a file, the reverse section
// list and removal from the three files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disk_fixture.hpp"
#include "testkit/log_lines.hpp"
#include "testkit/syslog_capture.hpp"
#include "testkit/tempdir.hpp"
#include "vexocore/cipher.h"
#include "vexosdk/ddns.h"

namespace vexo::test::sdk {

namespace {

// The text goes through a 256-byte buffer, and a failed encryption yields an empty string, so a
// section built from it would carry an empty passwd value instead of stopping the test here.
std::string cipher(const char *plain)
{
	char out[256];
	return VLIBCryptSzEncrypt(plain, out, sizeof out) ? out : "";
}

std::string section(const std::string &name, const std::string &keys)
{
	return "[" + name + "]\n" + keys;
}

// Extra keys follow the fixed ones, so each of them has to end in its own newline. The password is
// stored encrypted while the record is expected to give back the plain text.
std::string complete(const std::string &extra = "")
{
	return "hostname=nas.example.net\nusername=alice\npasswd=" + cipher("s3cret pass") + "\nenable_heartbeat=no\n" + extra;
}

// The noip provider has a status but no last-updated line on purpose: its record then has to show
// "-" as the time.
void daemon_files()
{
	lay("/tmp/ddns.info", "IPv4=203.0.113.9\nIPv6=2001:db8::9\n");
	lay("/tmp/ddns.status", "dynu=\"service_ok\"\nnoip=\"badauth\"\n");
	lay("/tmp/ddns.lastupdated", "dynu=\"2026-12-01 10:00\"\n");
}

TEST(Ddns, RecordOfAProvider)
{
	daemon_files();
	lay("/etc/vexoinfo.conf", "ddns_update=\"yes\"\nddns_select=\"dynu\"\n");
	// The dynu section has no service key, so its state comes from ddns_select. The noip section
	// states service=false itself, and its provider key replaces the section name as the provider
	// shown.
	lay("/etc/ddns.conf", section("dynu", complete()) + section("noip", complete("service=false\nprovider=No-IP\n")));
	VEXO_DDNS_CONF c;
	ASSERT_EQ(VEXODDNSConfigGet("dynu", &c), 1);
	EXPECT_STREQ(c.szEnable, "true");
	EXPECT_STREQ(c.szProvider, "dynu");
	EXPECT_STREQ(c.szHostname, "nas.example.net");
	EXPECT_STREQ(c.szUsername, "alice");
	EXPECT_STREQ(c.szPassword, "s3cret pass");
	EXPECT_STREQ(c.szNet, "DEFAULT");
	EXPECT_STREQ(c.szIP, "203.0.113.9");
	EXPECT_STREQ(c.szIPv6, "2001:db8::9");
	EXPECT_STREQ(c.szHeartbeat, "no");
	EXPECT_STREQ(c.szStatus, "service_ok");
	EXPECT_STREQ(c.szLastUpdated, "2026-12-01 10:00");

	ASSERT_EQ(VEXODDNSConfigGet("noip", &c), 1);
	EXPECT_STREQ(c.szEnable, "false");
	EXPECT_STREQ(c.szProvider, "No-IP");
	EXPECT_STREQ(c.szStatus, "badauth");
	EXPECT_STREQ(c.szLastUpdated, "-");

	// Another selected provider turns a provider without its own state off.
	lay("/etc/vexoinfo.conf", "ddns_update=\"yes\"\nddns_select=\"noip\"\n");
	ASSERT_EQ(VEXODDNSConfigGet("dynu", &c), 1);
	EXPECT_STREQ(c.szEnable, "false");
	// A name with no section is answered with 0, which callers can tell from the -1 of a section
	// that exists but is incomplete.
	EXPECT_EQ(VEXODDNSConfigGet("absent", &c), 0);

	// The section exists only in /tmp/ddns.tmp, so finding it shows that the lookup covers that
	// file as well as /etc/ddns.conf.
	lay("/tmp/ddns.tmp", section("Temp.Provider", complete("provider=Editing\n")));
	ASSERT_EQ(VEXODDNSConfigGet("Temp.Provider", &c), 1);
	EXPECT_STREQ(c.szProvider, "Editing");
}

TEST(Ddns, AddressesByNetMode)
{
	daemon_files();
	struct Case {
		const char *net;
		const char *ip, *ipv6;
	} cases[] = {
		{"DEFAULT", "203.0.113.9", "2001:db8::9"},
		{"MANUAL", "1.2.3.4", "fd00::4"},
		{"MANUAL_V4", "1.2.3.4", "2001:db8::9"},
		{"MANUAL_V6", "203.0.113.9", "fd00::4"},
	};
	for (const auto &c : cases) {
		lay("/etc/ddns.conf", section("dynu", complete(std::string("net=") + c.net + "\nip=1.2.3.4\nipv6=fd00::4\n")));
		VEXO_DDNS_CONF r;
		ASSERT_EQ(VEXODDNSConfigGet("dynu", &r), 1) << c.net;
		EXPECT_STREQ(r.szIP, c.ip) << c.net;
		EXPECT_STREQ(r.szIPv6, c.ipv6) << c.net;
	}
	// Manual addresses default to zero ones; current ones that the daemon has not seen read as
	// "0.0.0.0".
	::unlink("/tmp/ddns.info");
	lay("/etc/ddns.conf", section("dynu", complete("net=MANUAL_V4\n")));
	VEXO_DDNS_CONF r;
	testkit::SyslogCapture log("/dev/log");
	// The mode is MANUAL_V4, yet both current addresses are reported as failed: the record asks
	// for the two of them before the mode picks, so a missing daemon file is logged in manual
	// modes too.
	ASSERT_EQ(VEXODDNSConfigGet("dynu", &r), 1);
	EXPECT_STREQ(r.szIP, "0.0.0.0");
	EXPECT_STREQ(r.szIPv6, "0.0.0.0");
	EXPECT_EQ(testkit::unlined(log.messages()),
		  (std::vector<std::string>{"VEXODDNSIpGet(ddns_ip_get.cpp:N): Get [IPv4] IP failed\n",
					    "VEXODDNSIpGet(ddns_ip_get.cpp:N): Get [IPv6] IP failed\n"}));
	char ip[16];
	// Failure is 0 here, and the buffer still receives a usable text rather than staying unset.
	EXPECT_EQ(VEXODDNSIpGet("IPv4", ip, sizeof ip), 0);
	EXPECT_STREQ(ip, "0.0.0.0");
}

TEST(Ddns, IncompleteProvidersFailAndStayAsTheyAre)
{
	daemon_files();
	// The 7 is the length of "passwd=", so the whole old value is swapped for text that is no
	// cipher text. This relies on the encryption giving the same length for the same password on
	// each call.
	const std::string conf = section("bad", complete().replace(complete().find("passwd="), 7 + cipher("s3cret pass").size(),
								     "passwd=not*cipher*text")) +
				 section("nohost", "username=bob\npasswd=" + cipher("x") + "\nenable_heartbeat=no\n");
	lay("/etc/ddns.conf", conf);
	testkit::SyslogCapture log("/dev/log");
	// Zeroed so that the later look at szHostname reads an empty string if the failed calls left
	// the record alone.
	VEXO_DDNS_CONF r{};
	EXPECT_EQ(VEXODDNSConfigGet("bad", &r), -1);
	EXPECT_EQ(VEXODDNSConfigGet("nohost", &r), -1);
	const auto msgs = testkit::unlined(log.messages());
	ASSERT_EQ(msgs.size(), 2u);
	// Only the start is compared, because the error that ends the message depends on the cipher
	// code.
	EXPECT_EQ(msgs[0].rfind("VEXODDNSConfigGet(ddns_config_get.cpp:N): Failed to decrypt bad[passwd], error: ", 0), 0u) << msgs[0];
	EXPECT_EQ(msgs[1], "VEXODDNSConfigGet(ddns_config_get.cpp:N): Get nohost[hostname] = NULL\n");
	EXPECT_EQ(testkit::read_file("/etc/ddns.conf"), conf);
	EXPECT_EQ(testkit::read_file("/tmp/ddns.status"), "dynu=\"service_ok\"\nnoip=\"badauth\"\n");
	EXPECT_STREQ(r.szHostname, ""); // the caller's record is not filled
	EXPECT_EQ(VEXODDNSConfigGet(nullptr, &r), -1);
}

TEST(Ddns, SectionsInReverseAndRemoval)
{
	daemon_files();
	lay("/etc/ddns.conf", section("a", complete()) + section("b", complete()) + section("c", complete()));
	VEXO_DDNS_SECTION *list = nullptr;
	// The count is the return value, and the section read last stands first in the list. The
	// caller releases the list.
	ASSERT_EQ(VEXODDNSEnumSection("/etc/ddns.conf", &list), 3);
	std::vector<std::string> names;
	for (auto *n = list; n; n = n->pNext)
		names.push_back(n->szName);
	EXPECT_EQ(names, (std::vector<std::string>{"c", "b", "a"}));
	VEXODDNSSectionListFree(list);

	lay("/etc/ddns.conf", section("dynu", complete()) + section("noip", complete()));
	EXPECT_EQ(VEXODDNSConfigDel("dynu"), 1);
	// The expected section is built anew, so this holds only while encrypting the same password
	// gives the same text each time.
	EXPECT_EQ(testkit::read_file("/etc/ddns.conf"), section("noip", complete()));
	EXPECT_EQ(testkit::read_file("/tmp/ddns.status"), "noip=\"badauth\"\n");
	EXPECT_EQ(testkit::read_file("/tmp/ddns.lastupdated"), "");
	// Without the daemon's files only the section goes.
	::unlink("/tmp/ddns.status");
	::unlink("/tmp/ddns.lastupdated");
	EXPECT_EQ(VEXODDNSConfigDel("noip"), 1);
	EXPECT_EQ(VEXODDNSEnumSection("/etc/ddns.conf", &list), 0);
	// The variable was used for the earlier list, so an empty file has to reset it to null and not
	// just return 0.
	EXPECT_EQ(list, nullptr);
}

} // namespace

} // namespace vexo::test::sdk
