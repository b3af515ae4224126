// Port ranges, the port-conflict check against each of its sources, the user virtual hosts and
// the port-file writers with their router rules, restarts and backups, inside a fresh root.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "disk_fixture.hpp"
#include "testkit/inside.hpp"
#include "vexocore/error.h"
#include "vexosdk/service_port.h"

namespace vexo::test::sdk {

namespace {

using Items = std::vector<std::string>;

// Goes by isRange and not by comparing the ends, so a wrong flag shows in the text: port 80
// flagged as a range would read "80:80". A null head gives an empty list.
Items ranges(const VEXO_SERVICE_CONF_PORT *p)
{
	Items out;
	for (; p; p = p->next)
		out.push_back(p->isRange ? std::to_string(p->from) + ":" + std::to_string(p->to) : std::to_string(p->from));
	return out;
}

// The range's invariant: sorted, from <= to, a gap between entries, isRange exactly for ranges,
// count right.
void expect_sound(const VLIB_PORT_RANGE *r)
{
	int n = 0;
	for (const VEXO_SERVICE_CONF_PORT *p = r->head; p; p = p->next, n++) {
		EXPECT_LE(p->from, p->to);
		EXPECT_EQ(p->isRange, p->from != p->to);
		EXPECT_EQ(p->direction, 0);
		EXPECT_EQ(p->protocol, 0);
		if (p->next) {
			// Neighbours that touch must have been merged: after 80:82 an entry at 83 fails (83 <
			// 83), one at 84 passes.
			EXPECT_LT(p->to + 1, p->next->from);
		}
	}
	EXPECT_EQ(n, r->count);
}

// Frees the range even when an ASSERT leaves the test early. Do not copy one: both copies would
// free the same pointer.
struct Range {
	VLIB_PORT_RANGE *p = VLIBPortRangeCreate();
	~Range() { VLIBPortRangeDestory(p); }
};

// Holds the conflict list for the length of a scope, so it is released whether the check succeeded
// or failed.
struct Conflicts {
	VEXO_SERVICE_CONF_PORT *p = nullptr;
	~Conflicts() { VEXOServiceConfPortsFree(p); }
};

// A TCP socket listening on 127.0.0.1:port (0: any), closed at the end.
struct Listener {
	int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	// Stays 0 when bind, listen or getsockname fails; the constructor reports nothing else, so
	// callers must test it.
	int port = 0;
	explicit Listener(int want = 0)
	{
		sockaddr_in a{};
		a.sin_family = AF_INET;
		a.sin_port = htons(static_cast<uint16_t>(want));
		a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		socklen_t len = sizeof a;
		// bind to port 0 leaves the choice to the kernel, so the real port has to be read back
		// with getsockname.
		if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(fd, 1) == 0 &&
		    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
			port = ntohs(a.sin_port);
	}
	~Listener() { ::close(fd); }
};

const char kPortFile[] = VEXO_SERVICE_CONF_DIR "/vexo_test.sc";

// The services use ports from 41000 up, while the tests put forward rules at 42000 and settings at
// 43000, so the port in a conflict tells which source it came from.
void lay_services()
{
	lay(kPortFile, "[global]\nversion=\"1\"\n"
		       "[test_web]\ntitle=\"Web\"\ndesc=\"Web\"\ndst.ports=\"41000:41010,41020/tcp\"\n"
		       "[test_dns]\ntitle=\"DNS\"\ndesc=\"DNS\"\ndst.ports=\"41100/udp\"\n");
}

int check(const char *skip, const char *ports, const char *protocols, int mask, Items *out = nullptr)
{
	// Owns the list; the texts are copied to out before it is freed on return.
	Conflicts c;
	const int rc = VLIBIsPortConflict(skip, ports, protocols, mask, &c.p);
	// Done whatever rc is, since a failed check can still leave conflicts that a test wants to
	// see. Each call replaces what out held.
	if (out)
		*out = ranges(c.p);
	return rc;
}

} // namespace

TEST(PortRange, AddImportJoinOverlapKeepTheInvariant)
{
	// Entries may come in any order, split by commas or spaces, and with their ends reversed. In
	// "5,1:3,4,10:20,21,9" the 4 closes the gap between 1:3 and 5, and 9 and 21 touch 10:20 on
	// either side, which leaves 1:5 and 9:21.
	const struct {
		const char *text;
		Items want;
	} imports[] = {{"80,81,82", {"80:82"}},
		       {"8000:8010,8005:8020", {"8000:8020"}},
		       {"90:80", {"80:90"}},
		       {"100 , 300 200", {"100", "200", "300"}},
		       {"300,100,200:299", {"100", "200:300"}},
		       {"5,1:3,4,10:20,21,9", {"1:5", "9:21"}},
		       {"", {}}};
	for (auto &c : imports) {
		SCOPED_TRACE(c.text);
		Range r;
		ASSERT_EQ(VLIBPortRangeImport(r.p, c.text), 0);
		EXPECT_EQ(ranges(r.p->head), c.want);
		expect_sound(r.p);
	}
	// A single-port entry is read by its from alone, and the caller's entry is made whole.
	Range r;
	// The to of 7 lies below the port and must be ignored, then overwritten with 80. The other
	// nonzero values must not reach the range either: expect_sound wants direction and protocol 0
	// there.
	VEXO_SERVICE_CONF_PORT single{1, 0, 3, 80, 7, nullptr};
	ASSERT_EQ(VLIBPortRangeAdd(r.p, &single), 0);
	EXPECT_EQ(single.to, 80);
	VEXO_SERVICE_CONF_PORT next{0, 0, 0, 81, 0, nullptr};
	ASSERT_EQ(VLIBPortRangeAdd(r.p, &next), 0);
	EXPECT_EQ(ranges(r.p->head), (Items{"80:81"}));
	expect_sound(r.p);
	EXPECT_EQ(VLIBPortRangeAdd(nullptr, &next), -1);
	EXPECT_EQ(VLIBPortRangeAdd(r.p, nullptr), -1);

	Range a, b, out;
	ASSERT_EQ(VLIBPortRangeImport(a.p, "1:100"), 0);
	ASSERT_EQ(VLIBPortRangeImport(b.p, "50:60,90:200"), 0);
	// 50:60 lies wholly inside 1:100 and is kept; 90:200 is cut at 100.
	ASSERT_EQ(VLIBPortRangeOverlap(a.p, b.p, out.p), 0);
	EXPECT_EQ(ranges(out.p->head), (Items{"50:60", "90:100"}));
	ASSERT_EQ(VLIBPortRangeOverlap(b.p, a.p, out.p), 0); // the same stretches merge
	EXPECT_EQ(ranges(out.p->head), (Items{"50:60", "90:100"}));
	// The join widens 90:100 to 90:200; importing 61:89 then fills the gap after 50:60, so all of
	// it becomes 50:200, with 300 left apart.
	ASSERT_EQ(VLIBPortRangeJoin(out.p, b.p), 0);
	ASSERT_EQ(VLIBPortRangeImport(out.p, "61:89,300"), 0);
	EXPECT_EQ(ranges(out.p->head), (Items{"50:200", "300"}));
	expect_sound(out.p);
	EXPECT_EQ(VLIBPortRangeOverlap(a.p, nullptr, out.p), -1);
	EXPECT_EQ(VLIBPortRangeJoin(nullptr, a.p), -1);
	EXPECT_STREQ(VEXOPortFwdRulePathGet(), "/etc/portforward/rule.conf");
}

TEST(PortConflict, EachSourceByItsMask)
{
	lay_services();
	lay("/etc/portforward/rule.conf", "[rule1]\nservice_id=\"test_fwd\"\nprotocol name=\"tcp\"\n"
					  "s_port=\"42000-42010\"\nr_port=\"42100\"\n"
					  "[rule2]\nprotocol name=\"udp\"\ns_port=\"42200\"\nr_port=\"42300-42305\"\n");
	// The two ftp keys are the ends of one range, 43000 to 43010, so a request for 43005:43200
	// meets 43005:43010 of it, and httpport besides.
	lay("/etc/vexoinfo.conf", "admin_port=\"5000\"\nftplowport=\"43000\"\nftphighport=\"43010\"\n"
				  "httpport=\"43100\"\n");
	// Mask bits add up: 2 asks the forward rules, 4 the firewall services, 8 the settings, so 12
	// asks the last two. The second forward rule is UDP, yet TCP requests conflict with it, so the
	// protocol does not narrow that source. It has no service_id either, so skipping test_fwd
	// leaves it in.
	const struct {
		const char *skip, *ports, *protocols;
		int mask, rc;
		Items conflicts;
	} cases[] = {
		// forward rules: both port texts, in the order found (each pushed at the head)
		{"", "42005 42100", "tcp", 2, 1, {"42100", "42005"}},
		{"", "42300:42400", "tcp", 2, 1, {"42300:42305"}},
		{"test_fwd", "42005", "tcp", 2, 0, {}},
		{"test_fwd", "42190:42210", "tcp", 2, 1, {"42200"}},
		// firewall services of the protocols asked for
		{"", "41005:41030", "tcp", 4, 1, {"41005:41010", "41020"}},
		{"", "41100", "tcp", 4, 0, {}},
		{"", "41100", "udp", 4, 1, {"41100"}},
		{"test_web", "41005", "tcp", 4, 0, {}},
		// settings keys; the conflict list becomes one merged range list
		{"", "5000", "tcp", 8, 1, {"5000"}},
		{"admweb", "5000", "tcp", 8, 0, {}},
		{"", "43005:43200", "tcp", 8, 1, {"43005:43010", "43100"}},
		{"ftp,http", "43005:43200", "tcp", 8, 0, {}},
		{"", "41005:41006,41007,43000", "tcp", 12, 1, {"41005:41007", "43000"}},
		// port 412 whatever the mask
		{"", "412", "tcp", 1, 1, {}},
		{"", "412", "tcp", 8, 1, {}},
		{"", "4120", "tcp", 1, 0, {}},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(std::string(c.skip) + " / " + c.ports + " / " + std::to_string(c.mask));
		Items got;
		EXPECT_EQ(check(c.skip, c.ports, c.protocols, c.mask, &got), c.rc);
		// Compared apart from rc because the two can differ: port 412 is a conflict with an empty
		// list.
		EXPECT_EQ(got, c.conflicts);
	}
	// Mask 0 picks no source, and 32 has none of the bits 1 to 16 used by the other tests.
	for (int mask : {0, 32}) {
		EXPECT_EQ(check("", "80", "tcp", mask), -1);
		EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	}
	// An empty skip text means that nothing is skipped; a null one is an error.
	EXPECT_EQ(VLIBIsPortConflict(nullptr, "80", "tcp", 2, nullptr), -1);
}

TEST(PortConflict, FailuresKeepWhatWasFound)
{
	testkit::SyslogCapture log("/dev/log");
	lay_services();
	// A rule without "r_port" fails the check; the firewall conflicts found before stay.
	lay("/etc/portforward/rule.conf", "[rule1]\nprotocol name=\"tcp\"\ns_port=\"42000\"\n");
	Items got;
	EXPECT_EQ(check("", "41020", "tcp", 2, &got), -1);
	EXPECT_EQ(check("", "41020", "tcp", 6, &got), -1);
	lay("/etc/portforward/rule.conf", "");
	lay("/etc/vexoinfo.conf", "admin_port=\"50x\"\n");
	EXPECT_EQ(check("", "41020", "tcp", 12, &got), -1);
	// What the last check left: the firewall service gave 41020 before the unreadable admin_port
	// failed the call.
	EXPECT_EQ(got, (Items{"41020"}));
	EXPECT_EQ(testkit::count_logged(log.messages(), "is_port_conflict.cpp:N Failed to GetAllNonSkipServicePort()"), 1);
	// A bad requested entry is an error for the sources that compare texts.
	EXPECT_EQ(check("", "80a", "tcp", 4), -1);
	EXPECT_EQ(check("", "0", "tcp", 16), -1);
}

TEST(PortConflict, PortsInUseLessTheSkippedServices)
{
	auto any = std::make_unique<Listener>();
	ASSERT_NE(any->port, 0);
	const std::string port = std::to_string(any->port);
	EXPECT_EQ(check("", port.c_str(), "tcp", 16), 1);
	EXPECT_EQ(check("", port.c_str(), "udp", 16), 0);
	// Reversed ends and an upper-case protocol are accepted: with port 40000 the text is
	// "40000:39995" and still covers 40000.
	EXPECT_EQ(check("", (port + ":" + std::to_string(any->port - 5)).c_str(), "TCP", 16), 1);

	// The user web hosts' Listen ports: struck for the id of their kind, a conflict for another.
	lay(VEXO_VHOST_HTTP_PATH, "Listen " + port + "\n");
	EXPECT_EQ(check("http", port.c_str(), "tcp", 16), 0);
	// "http_extra" stands for the HTTP host file as well, but "https" does not, so comparing only
	// the first four letters would be wrong.
	EXPECT_EQ(check("http_extra", port.c_str(), "tcp", 16), 0);
	EXPECT_EQ(check("https", port.c_str(), "tcp", 16), 1);
	lay("/etc/vexoinfo.conf", "maxvhost=\"0\"\n");
	EXPECT_EQ(check("http", port.c_str(), "tcp", 16), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	// Clears maxvhost="0", which would make the checks below fail.
	lay("/etc/vexoinfo.conf", "");
	::unlink(VEXO_VHOST_HTTP_PATH);
	any.reset();

	// Three ports in use at base, base+50 and base+100; a skipped service of "base-(base+100)"
	// strikes them all.
	std::vector<std::unique_ptr<Listener>> held;
	int base = 0;
	// The step of 997 is wider than the 101 ports of a stretch, so no two tries overlap. The loop
	// ends at the first stretch where all three listeners got their port.
	for (int b = 20000; b < 60000 && !base; b += 997) {
		held.clear();
		// A stretch nobody else uses.
		if (check("", (std::to_string(b) + ":" + std::to_string(b + 100)).c_str(), "tcp", 16) != 0)
			continue;
		for (int off : {0, 50, 100}) {
			held.push_back(std::make_unique<Listener>(b + off));
			if (!held.back()->port)
				break;
		}
		// A listener that failed is still in the list when the loop breaks, so three entries alone
		// prove nothing; the last must have a port too.
		if (held.size() == 3 && held.back()->port)
			base = b;
	}
	ASSERT_NE(base, 0);
	const std::string lo = std::to_string(base), hi = std::to_string(base + 100);
	const std::string ports = lo + ":" + hi;
	lay(kPortFile, "[global]\n[test_mine]\ntitle=\"T\"\ndesc=\"T\"\ndst.ports=\"" + lo + ":" + hi + "/tcp\"\n");
	EXPECT_EQ(check("test_mine", ports.c_str(), "tcp", 16), 0);
	EXPECT_EQ(check("", ports.c_str(), "tcp", 16), 1);
	// A port in use outside the service's own ports still conflicts.
	lay(kPortFile, "[global]\n[test_mine]\ntitle=\"T\"\ndesc=\"T\"\ndst.ports=\"" + lo + ":" +
			       std::to_string(base + 60) + "/tcp\"\n");
	// The service now ends at base+60, which covers the listeners at base and base+50 but not the
	// one at base+100.
	EXPECT_EQ(check("test_mine", ports.c_str(), "tcp", 16), 1);
	// With the listener at base+100 closed, what is still in use belongs to the skipped service.
	held[2].reset();
	EXPECT_EQ(check("test_mine", ports.c_str(), "tcp", 16), 0);
}

TEST(VHost, ListenPortsAndHosts)
{
	testkit::SyslogCapture log("/dev/log");
	lay(VEXO_VHOST_HTTP_PATH, "Listen 8080\n  Listen\t8081 \nListen\nNameVirtualHost *:8080\n"
				  "<VirtualHost *:8080>\nServerName web.example:8080\nDocumentRoot \"/volume1/web/site\"\n"
				  "</VirtualHost>\n"
				  "<VirtualHost *:8081>\nServerName *\nDocumentRoot /volume1/web/any\n</VirtualHost>\n"
				  "# a host without a root\n<VirtualHost *:8082>\nServerName noroot\n</VirtualHost>\n");
	lay(VEXO_VHOST_HTTPS_PATH, "<VirtualHost *:443>\nServerName secure\nDocumentRoot /volume1/web/s\n</VirtualHost>\n");
	int ports[2];
	// Room for exactly two is enough: the bare "Listen" is logged and passed over, and leading
	// blanks or a tab before the port do no harm.
	EXPECT_EQ(VEXOVHostPortGet(VEXO_VHOST_HTTP_PATH, ports, 2), 2);
	EXPECT_EQ(ports[0], 8080);
	EXPECT_EQ(ports[1], 8081);
	EXPECT_EQ(testkit::count_logged(log.messages(), "vhost_port_get.cpp:N The line format is wrong!! szLine=Listen."), 1);
	// Too little room is a failure, not a shortened list.
	EXPECT_EQ(VEXOVHostPortGet(VEXO_VHOST_HTTP_PATH, ports, 1), -1);
	// A file that does not exist holds no ports and is no error.
	EXPECT_EQ(VEXOVHostPortGet("/etc/httpd/none", ports, 2), 0);

	VEXO_VHOST *hosts = nullptr;
	// Four hosts are laid and two come back: the one whose ServerName is "*" and the one without a
	// DocumentRoot are left out.
	ASSERT_EQ(VEXOVHostInfoALLGet(&hosts), 2);
	ASSERT_NE(hosts, nullptr);
	ASSERT_NE(hosts->next, nullptr);
	EXPECT_EQ(hosts->kind, 0);
	EXPECT_EQ(hosts->port, 8080);
	EXPECT_STREQ(hosts->serverName, "web.example");
	EXPECT_STREQ(hosts->documentRoot, "volume1/web/site\"");
	EXPECT_EQ(hosts->next->kind, 1);
	EXPECT_STREQ(hosts->next->serverName, "secure");
	EXPECT_EQ(hosts->next->next, nullptr);
	VEXOVHostFree(hosts);

	// In turn: a host opened inside another, a name and a root outside any host, a root without a
	// slash, a close with nothing open, and an address without a colon. The list must stay null
	// each time, even after a block that was closed properly.
	for (const char *bad : {"<VirtualHost *:1>\n<VirtualHost *:2>\n", "ServerName x\n", "DocumentRoot /x\n",
				"<VirtualHost *:1>\nDocumentRoot none\n", "<VirtualHost *:1>\n</VirtualHost>\n</VirtualHost>\n",
				"<VirtualHost 1>\n"}) {
		SCOPED_TRACE(bad);
		lay("/etc/httpd/bad.conf", bad);
		VEXO_VHOST *list = nullptr;
		EXPECT_EQ(VEXOVHostInfoGet("/etc/httpd/bad.conf", 0, &list), -1);
		EXPECT_EQ(list, nullptr);
	}
	VEXO_VHOST *a = VEXOVHostCreate(), *b = VEXOVHostCreate();
	EXPECT_EQ(VEXOVHostJoin(a, b), 0);
	EXPECT_EQ(a->next, b);
	EXPECT_EQ(VEXOVHostJoin(nullptr, b), -1);
	// Since the join b hangs on a, so it is not freed on its own.
	VEXOVHostFree(a);
}

} // namespace vexo::test::sdk
