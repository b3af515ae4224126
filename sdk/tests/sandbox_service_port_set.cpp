// The port-file writers inside a fresh root: the conflict check before any write, the router
// tool's rules through a fake, the restarts, the file a section write created removed on a later
// failure, and the backup copies around a change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "disk_fixture.hpp"
#include "testkit/inside.hpp"
#include "vexocore/error.h"
#include "vexosdk/firewall.h"
#include "vexosdk/service_port.h"

namespace vexo::test::sdk {

namespace {

const char kFile[] = VEXO_SERVICE_CONF_DIR "/vexo_test.sc";
const std::string kFileText = "[global]\nversion=\"1\"\n"
			      "[test_tftp]\ntitle=\"TFTP\"\ndesc=\"TFTP\"\ndst.ports=\"41500/udp\"\n"
			      "[test_other]\ntitle=\"Other\"\ndesc=\"Other\"\ndst.ports=\"41600/tcp\"\n";

// The router tool writes each argument on a line of "/tmp/router.args" and answers the first
// line of "/tmp/router.out" ("OK" without it).
void fake_router()
{
	lay(VEXO_ROUTER_TOOL, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> /tmp/router.args\n"
			      "if [ -f /tmp/router.out ]; then cat /tmp/router.out; else echo OK; fi\n"
			      "[ -f /tmp/router.exit ] && exit $(cat /tmp/router.exit)\nexit 0\n");
	::chmod(VEXO_ROUTER_TOOL, 0755);
	lay(VEXO_FW_RELOAD_SCRIPT, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> /tmp/reload.args\n"
				   "[ -f /tmp/reload.exit ] && exit $(cat /tmp/reload.exit)\nexit 0\n");
	::chmod(VEXO_FW_RELOAD_SCRIPT, 0755);
}

std::string args(const char *file)
{
	const std::string text = testkit::exists(file) ? testkit::read_file(file) : "";
	::unlink(file);
	return text;
}

VEXO_SERVICE_CONF_REQUEST request(int flags, const char *file = "vexo_test.sc", const char *section = "test_tftp",
				  int location = 1)
{
	VEXO_SERVICE_CONF_REQUEST r{1, 1, 1, flags, "", "", location};
	std::snprintf(r.file, sizeof r.file, "%s", file);
	std::snprintf(r.section, sizeof r.section, "%s", section);
	return r;
}

struct Section {
	VEXO_SERVICE_CONF_PORT dst{1, 1, 1, 41700, 41710, nullptr};
	VEXO_SERVICE_CONF_SECTION s{};
	Section()
	{
		std::strcpy(s.name, "test_new");
		std::strcpy(s.title, "New");
		std::strcpy(s.desc, "A new service");
		std::strcpy(s.descSection, "svc");
		std::strcpy(s.descKey, "desc_new");
		s.portForward = 1;
		s.dstPorts = &dst;
	}
};

} // namespace

TEST(ServicePortSet, ChecksThenWritesTheKey)
{
	testkit::SyslogCapture log("/dev/log");
	lay(kFile, kFileText);
	VEXO_SERVICE_CONF_REQUEST r = request(VEXO_SERVICE_SET_WRITE_FILE);
	// 41600 is another firewall service's: nothing is written.
	VEXO_SERVICE_CONF_PORT taken{1, 0, 1, 41600, 0, nullptr};
	EXPECT_EQ(VEXOServiceConfPortsSet(&r, &taken), -1);
	EXPECT_EQ(testkit::read_file(kFile), kFileText);
	EXPECT_EQ(testkit::count_logged(log.messages(), "service_conf_ports_set.cpp:N Port conflict with existing ports! "
							"(port: 41600)[0x0D00 service_conf_ports_set.cpp:N]"),
		  1);
	// The section's own ports are no conflict.
	VEXO_SERVICE_CONF_PORT own{1, 0, 2, 41500, 0, nullptr};
	EXPECT_EQ(VEXOServiceConfPortsSet(&r, &own), 0);
	VEXO_SERVICE_CONF_PORT single{1, 0, 1, 41720, 0, nullptr}, range{1, 1, 1, 41700, 41710, &single};
	ASSERT_EQ(VEXOServiceConfPortsSet(&r, &range), 0);
	const std::string written = testkit::read_file(kFile);
	EXPECT_NE(written.find("dst.ports=\"41700:41710,41720/tcp\"\n"), std::string::npos);
	EXPECT_EQ(written.find("41500"), std::string::npos);
	EXPECT_EQ(written.substr(written.find("[test_other]")), kFileText.substr(kFileText.find("[test_other]")));
	VEXO_SERVICE_CONF_PORT src{0, 0, 1, 1024, 0, nullptr};
	ASSERT_EQ(VEXOServiceConfPortsSet(&r, &src), 0);
	EXPECT_NE(testkit::read_file(kFile).find("src.ports=\"1024/tcp\"\n"), std::string::npos);

	// Missing file or section, and requests out of range, change nothing.
	const std::string before = testkit::read_file(kFile);
	VEXO_SERVICE_CONF_REQUEST missing = request(VEXO_SERVICE_SET_WRITE_FILE, "vexo_none.sc");
	EXPECT_EQ(VEXOServiceConfPortsSet(&missing, &range), -1);
	VEXO_SERVICE_CONF_REQUEST noSection = request(VEXO_SERVICE_SET_WRITE_FILE, "vexo_test.sc", "test_none");
	EXPECT_EQ(VEXOServiceConfPortsSet(&noSection, &range), -1);
	for (VEXO_SERVICE_CONF_REQUEST bad : {request(0), request(32), request(4, ""), request(4, "../vexo_test.sc"),
					     request(4, ".."), request(4, "vexo_test.sc", ""), request(4, "vexo_test.sc", "test_tftp", 4),
					     request(4, "vexo_test.sc", "a\n[b]")}) {
		EXPECT_EQ(VEXOServiceConfPortsSet(&bad, &range), -1);
		EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	}
	EXPECT_EQ(testkit::read_file(kFile), before);
}

TEST(ServicePortSet, RouterRulesThroughTheTool)
{
	testkit::SyslogCapture log("/dev/log");
	fake_router();
	lay(kFile, kFileText);
	VEXO_SERVICE_CONF_REQUEST r = request(VEXO_SERVICE_SET_WRITE_FILE | VEXO_SERVICE_SET_ROUTER_RULE);
	r.restartMask = VEXO_SERVICE_RESTART_ROUTER;
	VEXO_SERVICE_CONF_PORT range{1, 1, 3, 41700, 41710, nullptr};
	ASSERT_EQ(VEXOServiceConfPortsSet(&r, &range), 0);
	EXPECT_EQ(args("/tmp/router.args"), "--set\ntest_tftp\n41700-41710\ntcp,udp\nyes\n");

	// Shell text in the section name reaches the tool as one argument, never run.
	Section s;
	VEXO_SERVICE_CONF_REQUEST odd = request(VEXO_SERVICE_SET_ROUTER_RULE, "vexo_test.sc", "we'b $(touch /tmp/ran) \"x\"");
	ASSERT_EQ(VEXOServiceConfSectionSet(&odd, &s.s), 0);
	EXPECT_EQ(args("/tmp/router.args"), "--set\nwe'b $(touch /tmp/ran) \"x\"\n41700-41710\ntcp\nno\n");
	EXPECT_FALSE(testkit::exists("/tmp/ran"));

	testkit::write_file("/tmp/router.out", "Exceed max router rule\n");
	EXPECT_EQ(VEXOServiceConfPortsSet(&r, &range), -1);
	EXPECT_EQ(testkit::count_logged(log.messages(), "service_conf_ports_set.cpp:N Exceed max router rules![0x0D00 "
							"service_conf_ports_set.cpp:N]"),
		  1);
	testkit::write_file("/tmp/router.out", "");
	EXPECT_EQ(VEXOServiceConfPortsSet(&r, &range), -1);
	::unlink("/tmp/router.out");
	args("/tmp/router.args");

	// A command longer than the tool's line is refused whole, never run cut short.
	VEXO_SERVICE_CONF_PORT *many = nullptr;
	for (int p = 20000; p < 20500; p++) {
		VEXO_SERVICE_CONF_PORT one{1, 0, 1, p, 0, nullptr};
		ASSERT_EQ(VEXOServiceComposePortInfo(&one, &many), 0);
	}
	VEXO_SERVICE_CONF_REQUEST router = request(VEXO_SERVICE_SET_ROUTER_RULE);
	EXPECT_EQ(VEXOServiceConfPortsSet(&router, many), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BUF_TOO_SMALL);
	EXPECT_EQ(args("/tmp/router.args"), "");
	VEXOServiceConfPortsFree(many);
}

TEST(ServicePortSet, RestartsTheFirewallRouterAndRelay)
{
	testkit::SyslogCapture log("/dev/log");
	fake_router();
	EXPECT_EQ(VEXOServiceConfServRestart(VEXO_SERVICE_RESTART_FIREWALL | VEXO_SERVICE_RESTART_ROUTER), 0);
	EXPECT_EQ(args("/tmp/reload.args"), "force-reload\n0\n/etc/firewall\n");
	EXPECT_EQ(args("/tmp/router.args"), "--hup\n");
	EXPECT_EQ(testkit::count_logged(log.messages(), "service_reload.cpp:N vexoservice: reload [vexorelayd]."), 1);
	// Bits 4 to 16 restart nothing.
	EXPECT_EQ(VEXOServiceConfServRestart(28), 0);
	EXPECT_EQ(args("/tmp/reload.args") + args("/tmp/router.args"), "");
	EXPECT_EQ(testkit::count_logged(log.messages(), "service_reload.cpp:N vexoservice: reload [vexorelayd]."), 1);
	for (int bad : {0, 32})
		EXPECT_EQ(VEXOServiceConfServRestart(bad), -1);

	testkit::write_file("/tmp/router.exit", "1\n");
	EXPECT_EQ(VEXOServiceConfServRestart(VEXO_SERVICE_RESTART_ROUTER), -1);
	testkit::write_file("/tmp/reload.exit", "2\n");
	EXPECT_EQ(VEXOServiceConfServRestart(VEXO_SERVICE_RESTART_FIREWALL | VEXO_SERVICE_RESTART_ROUTER), -1);
	EXPECT_EQ(args("/tmp/router.args"), "--hup\n"); // the failed reload ended it
	// A write whose restart fails still succeeds.
	lay(kFile, kFileText);
	VEXO_SERVICE_CONF_REQUEST r = request(VEXO_SERVICE_SET_WRITE_FILE);
	r.restartMode = 2;
	VEXO_SERVICE_CONF_PORT port{1, 0, 1, 41800, 0, nullptr};
	EXPECT_EQ(VEXOServiceConfPortsSet(&r, &port), 0);
	const auto msgs = log.messages();
	EXPECT_EQ(std::count_if(msgs.begin(), msgs.end(),
				[](const std::string &m) { return m.find("Restart service fail[") != std::string::npos; }),
		  1);
	EXPECT_NE(testkit::read_file(kFile).find("41800/tcp"), std::string::npos);
}

TEST(ServicePortSet, SectionWrittenWholeOrNotAtAll)
{
	fake_router();
	const char *const path = VEXO_SERVICE_CONF_LOCAL_DIR "/vexo_new.sc";
	Section s;
	VEXO_SERVICE_CONF_REQUEST r = request(VEXO_SERVICE_SET_WRITE_FILE, "vexo_new.sc", "test_new", 2);
	// A conflict, then a router tool that refuses the rule: the file this call made goes again.
	lay(kFile, kFileText);
	s.dst = {1, 0, 1, 41600, 0, nullptr};
	EXPECT_EQ(VEXOServiceConfSectionSet(&r, &s.s), -1);
	EXPECT_FALSE(testkit::exists(path));
	s.dst = {1, 1, 1, 41700, 41710, nullptr};
	testkit::write_file("/tmp/router.out", "Exceed max router rule\n");
	VEXO_SERVICE_CONF_REQUEST withRouter = r;
	withRouter.flags |= VEXO_SERVICE_SET_ROUTER_RULE;
	EXPECT_EQ(VEXOServiceConfSectionSet(&withRouter, &s.s), -1);
	EXPECT_FALSE(testkit::exists(path));
	::unlink("/tmp/router.out");

	ASSERT_EQ(VEXOServiceConfSectionSet(&r, &s.s), 0);
	const std::string made = testkit::read_file(path);
	for (const char *line : {"[test_new]\n", "port_forward=\"yes\"\n", "desc=\"A new service\"\n",
				 "desc_key=\"svc:desc_new\"\n", "title=\"New\"\n", "dst.ports=\"41700:41710/tcp\"\n"})
		EXPECT_NE(made.find(line), std::string::npos) << line;
	EXPECT_EQ(made.find("title_key"), std::string::npos);
	VEXO_SERVICE_CONF_SECTION *read = nullptr;
	ASSERT_EQ(VEXOServiceConfSectionGet(path, "test_new", &read), 0);
	EXPECT_STREQ(read->descKey, "desc_new");
	EXPECT_EQ(read->portForward, 1);
	VEXOServiceConfSectionFree(read);

	// A failure on a file that was there leaves it; replacing keeps keys of others' making.
	lay(path, "[test_new]\ntitle=\"Old\"\nextra=\"kept\"\n");
	EXPECT_EQ(VEXOServiceConfSectionSet(&withRouter, &s.s), 0);
	EXPECT_TRUE(testkit::exists(path));
	const std::string text = testkit::read_file(path);
	EXPECT_NE(text.find("extra=\"kept\""), std::string::npos);
	EXPECT_NE(text.find("title=\"New\""), std::string::npos);
	EXPECT_EQ(text.find("Old"), std::string::npos);

	// Texts that would end their quoted value early are refused before anything is written.
	const std::string before = testkit::read_file(path);
	for (const char *bad : {"two\nlines", "a \"quote\""}) {
		Section q;
		std::snprintf(q.s.title, sizeof q.s.title, "%s", bad);
		EXPECT_EQ(VEXOServiceConfSectionSet(&r, &q.s), -1);
		EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	}
	Section noDesc;
	noDesc.s.desc[0] = '\0';
	EXPECT_EQ(VEXOServiceConfSectionSet(&r, &noDesc.s), -1);
	EXPECT_EQ(testkit::read_file(path), before);
	// Modes 2 and 3 build the section and write nothing.
	r.sectionMode = 2;
	s.dst.to = 41790;
	EXPECT_EQ(VEXOServiceConfSectionSet(&r, &s.s), 0);
	EXPECT_EQ(testkit::read_file(path), before);
}

TEST(ServicePortSet, BackupRestoreAndRemove)
{
	testkit::SyslogCapture log("/dev/log");
	const std::string pid = std::to_string(::getpid());
	lay(kFile, kFileText);
	lay("/etc/firewall/eth0.conf", "[RULE_1]\n");
	lay("/etc/portforward/rule.conf", "[rule1]\n");
	VEXO_SERVICE_CONF_REQUEST r = request(VEXO_SERVICE_SET_WRITE_FILE | VEXO_SERVICE_SET_FW_CHECK |
					      VEXO_SERVICE_SET_ROUTER_RULE);
	lay("/etc/firewall.tmp." + pid + "/stale", "old copy");
	ASSERT_EQ(VEXOServiceConfBackup(&r), 0);
	EXPECT_EQ(testkit::read_file(VEXO_SERVICE_CONF_DIR ".tmp." + pid + "/vexo_test.sc"), kFileText);
	EXPECT_EQ(testkit::read_file("/etc/firewall.tmp." + pid + "/eth0.conf"), "[RULE_1]\n");
	EXPECT_FALSE(testkit::exists("/etc/firewall.tmp." + pid + "/stale"));
	EXPECT_EQ(testkit::read_file("/etc/portforward/rule.conf.tmp." + pid), "[rule1]\n");

	lay(kFile, "changed");
	lay("/etc/firewall/eth1.conf", "new");
	lay("/etc/portforward/rule.conf", "changed");
	ASSERT_EQ(VEXOServiceConfRestore(&r), 0);
	EXPECT_EQ(testkit::read_file(kFile), kFileText);
	EXPECT_FALSE(testkit::exists("/etc/firewall/eth1.conf"));
	EXPECT_EQ(testkit::read_file("/etc/portforward/rule.conf"), "[rule1]\n");
	EXPECT_FALSE(testkit::exists("/etc/firewall.tmp." + pid));

	ASSERT_EQ(VEXOServiceConfBackup(&r), 0);
	ASSERT_EQ(VEXOServiceConfBackupRemove(&r), 0);
	for (const char *p : {VEXO_SERVICE_CONF_DIR, "/etc/firewall", "/etc/portforward/rule.conf"})
		EXPECT_FALSE(testkit::exists(std::string(p) + ".tmp." + pid)) << p;

	// A source that is neither a folder nor a file fails the backup, and the copies made go.
	::unlink("/etc/portforward/rule.conf");
	ASSERT_EQ(::mkfifo("/etc/portforward/rule.conf", 0644), 0);
	EXPECT_EQ(VEXOServiceConfBackup(&r), -1);
	EXPECT_EQ(VLIBCErrGet(), 0x0600);
	EXPECT_FALSE(testkit::exists(VEXO_SERVICE_CONF_DIR ".tmp." + pid));
	EXPECT_FALSE(testkit::exists("/etc/firewall.tmp." + pid));
	EXPECT_EQ(testkit::count_logged(log.messages(), "service_conf_backup.cpp:N Source path is not valid (src path: "
							"/etc/portforward/rule.conf)[0x0600 service_conf_backup.cpp:N]"),
		  1);
	// With location 3 neither services folder is one of the paths.
	VEXO_SERVICE_CONF_REQUEST both = request(VEXO_SERVICE_SET_WRITE_FILE, "vexo_test.sc", "test_tftp", 3);
	ASSERT_EQ(VEXOServiceConfBackup(&both), 0);
	EXPECT_FALSE(testkit::exists(VEXO_SERVICE_CONF_DIR ".tmp." + pid));
}

} // namespace vexo::test::sdk
