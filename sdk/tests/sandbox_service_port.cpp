// Service port files read inside a fresh root: port texts both ways, sections, files and the two
// services directories.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "disk_fixture.hpp"
#include "testkit/inside.hpp"
#include "vexocore/error.h"
#include "vexosdk/service_port.h"

namespace vexo::test::sdk {

namespace {

std::vector<std::string> entries(const VEXO_SERVICE_CONF_PORT *p)
{
	std::vector<std::string> out;
	for (; p; p = p->next)
		out.push_back(std::to_string(p->direction) + " " + std::to_string(p->protocol) + " " +
			      std::to_string(p->from) + (p->isRange ? ":" + std::to_string(p->to) : ""));
	return out;
}

std::vector<std::string> names(const VEXO_SERVICE_CONF_SECTION *s)
{
	std::vector<std::string> out;
	for (; s; s = s->next)
		out.push_back(s->name);
	return out;
}

const char kWeb[] = "[global]\n"
		    "version=\"2\"\n"
		    "support_key=\"supportweb\"\n"
		    "run_key=\"runweb\"\n"
		    "[smb share]\n"
		    "title=\"Bad\"\ndesc=\"Bad\"\ndst.ports=\"445/tcp\"\n"
		    "[web_main]\n"
		    "title=\"Web\"\n"
		    "title_key=\" web : title_main \"\n"
		    "desc=\"Web pages\"\n"
		    "desc_key=\"web:desc_main\"\n"
		    "port_forward=\" YES \"\n"
		    "src.ports=\"1024/tcp\"\n"
		    "dst.ports=\"80,8080:8090/tcp\"\n"
		    "[web_nodst]\n"
		    "title=\"No ports\"\ndesc=\"No ports\"\n"
		    "[web.mdns]\n"
		    "title=\"mDNS\"\ndesc=\"mDNS\"\nport_forward=\"no\"\ndst.ports=\"5353\"\n";

TEST(ServicePortText, ReadsInReverseAndRendersBack)
{
	VEXO_SERVICE_CONF_PORT *list = nullptr;
	ASSERT_EQ(VEXOServiceConfPortsGet(" 80 , 8080 : 8090 / TCP ", VEXO_SERVICE_PORT_DST, &list), 0);
	EXPECT_EQ(entries(list), (std::vector<std::string>{"1 1 8080:8090", "1 1 80"}));
	char ports[64], protocols[16];
	ASSERT_EQ(VEXOServiceConfPortsToStr(list, ports, sizeof ports, protocols, sizeof protocols), 0);
	EXPECT_STREQ(ports, "8080:8090,80");
	EXPECT_STREQ(protocols, "tcp");
	// Exactly the room the texts need, then one byte less.
	EXPECT_EQ(VEXOServiceConfPortsToStr(list, ports, 13, protocols, 4), 0);
	EXPECT_EQ(VEXOServiceConfPortsToStr(list, ports, 12, protocols, 4), -1);
	EXPECT_EQ(VLIBCErrGet(), 0xBF00);
	VEXOServiceConfPortsFree(list);

	list = nullptr;
	ASSERT_EQ(VEXOServiceConfPortsGet("5353", VEXO_SERVICE_PORT_SRC, &list), 0);
	EXPECT_EQ(entries(list), (std::vector<std::string>{"0 3 5353"}));
	ASSERT_EQ(VEXOServiceConfPortsToStr(list, ports, sizeof ports, protocols, sizeof protocols), 0);
	EXPECT_STREQ(protocols, "tcp,udp");
	// Entries of another protocol cannot share one text.
	VEXO_SERVICE_CONF_PORT udp{1, 0, VEXO_SERVICE_PROTO_UDP, 53, 0, list};
	EXPECT_EQ(VEXOServiceConfPortsToStr(&udp, ports, sizeof ports, protocols, sizeof protocols), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	VEXOServiceConfPortsFree(list);
}

TEST(ServicePortText, BadEntriesReadAsNothing)
{
	testkit::SyslogCapture log("/dev/log");
	for (const char *spec : {"65536/tcp", "8o", "80,/tcp", ",80", "", "90:/udp", "80/icmp", "80/tcp,"}) {
		SCOPED_TRACE(spec);
		VEXO_SERVICE_CONF_PORT *list = nullptr;
		EXPECT_EQ(VEXOServiceConfPortsGet(spec, VEXO_SERVICE_PORT_DST, &list), -1);
		EXPECT_EQ(list, nullptr);
	}
	// The empty entry after the comma is refused by name.
	EXPECT_EQ(testkit::count_logged(log.messages(), "service_conf_port_number_check.cpp:N illegal ports number, "
							"port=, vexoerr=[0x0D00 service_conf_port_number_check.cpp:N]"),
		  4);
	// A list that already holds entries is not added to.
	VEXO_SERVICE_CONF_PORT held{1, 0, 1, 80, 0, nullptr}, *list = &held;
	EXPECT_EQ(VEXOServiceConfPortsGet("81", VEXO_SERVICE_PORT_DST, &list), -1);
	EXPECT_EQ(list, &held);
}

TEST(ServicePortText, ProtocolsAndPortNumbers)
{
	const struct {
		const char *text;
		int mask;
	} protocols[] = {{nullptr, 3}, {"", 3}, {"tcp", 1}, {" UDP ", 2}, {"tcp, udp", 3}, {"udp,tcp", 3},
			 {"tcp,tcp", 1}, {"icmp", -1}, {"tcp,", -1}};
	for (auto &p : protocols) {
		SCOPED_TRACE(p.text ? p.text : "NULL");
		EXPECT_EQ(VEXOServiceConfProtocolGet(p.text), p.mask);
	}
	const struct {
		const char *text;
		int valid;
	} ports[] = {{"0", 1}, {"22", 1}, {"65535", 1}, {"65536", 0}, {"", 0}, {"8o", 0},
		     {"-1", 0}, {" 80", 0}, {"99999999999999999999", 0}};
	for (auto &p : ports) {
		SCOPED_TRACE(p.text);
		EXPECT_EQ(VEXOServiceConfPortNumberCheck(p.text), p.valid);
	}
	EXPECT_EQ(VEXOServiceConfPortNumberCheck(nullptr), 0);
}

TEST(ServicePortCompose, ChecksTemplatesAndCopiesDeep)
{
	const VEXO_SERVICE_CONF_PORT bad[] = {
		{2, 0, 1, 80, 0, nullptr}, {1, 2, 1, 80, 0, nullptr}, {1, 0, 4, 80, 0, nullptr}, {1, 1, 1, 90, 80, nullptr}};
	VEXO_SERVICE_CONF_PORT *list = nullptr;
	for (auto &t : bad) {
		EXPECT_EQ(VEXOServiceComposePortInfo(&t, &list), -1);
		EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	}
	EXPECT_EQ(list, nullptr);
	const VEXO_SERVICE_CONF_PORT single{1, 0, 1, 80, 0, nullptr}, range{1, 1, 1, 80, 90, nullptr};
	ASSERT_EQ(VEXOServiceComposePortInfo(&single, &list), 0);
	ASSERT_EQ(VEXOServiceComposePortInfo(&range, &list), 0);
	EXPECT_EQ(entries(list), (std::vector<std::string>{"1 1 80:90", "1 1 80"}));

	VEXO_SERVICE_CONF_SECTION tmpl{};
	std::strcpy(tmpl.name, "web");
	std::strcpy(tmpl.desc, "Web pages");
	tmpl.portForward = 1;
	tmpl.dstPorts = list;
	VEXO_SERVICE_CONF_SECTION *sections = nullptr;
	ASSERT_EQ(VEXOServiceComposeSectionInfo(&tmpl, &sections), 0);
	tmpl.dstPorts = nullptr;
	VEXOServiceConfPortsFree(list);
	ASSERT_NE(sections, nullptr);
	EXPECT_STREQ(sections->desc, "Web pages");
	EXPECT_EQ(sections->portForward, 1);
	EXPECT_EQ(entries(sections->dstPorts), (std::vector<std::string>{"1 1 80:90", "1 1 80"}));
	EXPECT_EQ(sections->srcPorts, nullptr);
	VEXOServiceConfSectionFree(sections);
}

TEST(ServicePortSsh, PortOrTwentyTwo)
{
	const struct {
		const char *info;
		unsigned port;
	} cases[] = {{"", 22}, {"ssh_port=\"2222\"\n", 2222}, {"ssh_port=\"0\"\n", 22},
		     {"ssh_port=\"70000\"\n", 22}, {"ssh_port=\"22a\"\n", 22}, {"ssh_port=\"65535\"\n", 65535}};
	for (auto &c : cases) {
		SCOPED_TRACE(c.info);
		lay("/etc/vexoinfo.conf", c.info);
		unsigned port = 0;
		EXPECT_EQ(VEXOServiceSSHPortGet(&port), 0);
		EXPECT_EQ(port, c.port);
	}
}

TEST(ServicePortFile, ReadsTheServiceSectionsThatParse)
{
	testkit::SyslogCapture log("/dev/log");
	lay("/usr/vexo/etc/services.d/web.sc", kWeb);
	VEXO_SERVICE_CONF *files = nullptr;
	ASSERT_EQ(VEXOServiceConfGet("/usr/vexo/etc/services.d/web.sc", &files), 0);
	ASSERT_NE(files, nullptr);
	EXPECT_EQ(files->version, 2);
	EXPECT_STREQ(files->supportKey, "supportweb");
	EXPECT_STREQ(files->runKey, "runweb");
	EXPECT_EQ(names(files->sections), (std::vector<std::string>{"web.mdns", "web_main"}));
	const VEXO_SERVICE_CONF_SECTION *mdns = files->sections, *web = mdns->next;
	EXPECT_EQ(mdns->portForward, 0);
	EXPECT_EQ(entries(mdns->dstPorts), (std::vector<std::string>{"1 3 5353"}));
	EXPECT_EQ(mdns->srcPorts, nullptr);
	EXPECT_STREQ(web->titleSection, "web");
	EXPECT_STREQ(web->titleKey, "title_main");
	EXPECT_STREQ(web->title, "Web");
	EXPECT_STREQ(web->descSection, "web");
	EXPECT_STREQ(web->descKey, "desc_main");
	EXPECT_STREQ(web->desc, "Web pages");
	EXPECT_EQ(web->portForward, 1);
	EXPECT_EQ(entries(web->srcPorts), (std::vector<std::string>{"0 1 1024"}));
	EXPECT_EQ(entries(web->dstPorts), (std::vector<std::string>{"1 1 8080:8090", "1 1 80"}));
	VEXOServiceConfFree(files);

	const auto msgs = log.messages();
	EXPECT_EQ(testkit::count_logged(msgs, "service_conf_get.cpp:N Section name format error (File: "
					      "/usr/vexo/etc/services.d/web.sc, Section Name: [smb share])! It can not be "
					      "empty, and just can composed of a~z, 0~9, `-`, '_', vexoerr=[0x0D00 "
					      "service_conf_get.cpp:N]"),
		  1);
	EXPECT_EQ(testkit::count_logged(msgs, "service_conf_section_get.cpp:N Service get port error, filepath: "
					      "/usr/vexo/etc/services.d/web.sc, section name: web_nodst, target: dstPort, "
					      "vexoerr=[0x2000 service_conf_section_get.cpp:N]"),
		  1);
}

TEST(ServicePortFile, RefusesFilesWithoutAServiceSection)
{
	testkit::SyslogCapture log("/dev/log");
	lay("/usr/vexo/etc/services.d/only_global.sc", "[global]\nversion=\"1\"\n");
	lay("/usr/vexo/etc/services.d/broken.sc", "[global]\nversion=\"1\"\n[svc]\ntitle=\"T\"\ndesc=\"D\"\n"
						  "dst.ports=\"8o/tcp\"\n");
	lay("/usr/vexo/etc/services.d/untitled.sc", "[svc]\ndesc=\"D\"\ndst.ports=\"80\"\n");
	lay("/usr/vexo/etc/services.d/empty.sc", "");
	for (const char *f : {"only_global.sc", "broken.sc", "untitled.sc", "empty.sc", "missing.sc"}) {
		SCOPED_TRACE(f);
		VEXO_SERVICE_CONF *files = nullptr;
		EXPECT_EQ(VEXOServiceConfGet((std::string("/usr/vexo/etc/services.d/") + f).c_str(), &files), -1);
		EXPECT_EQ(files, nullptr);
	}
	const auto msgs = log.messages();
	EXPECT_EQ(testkit::count_logged(msgs, "service_conf_get.cpp:N Configure file format error! (file: "
					      "/usr/vexo/etc/services.d/only_global.sc) Only [global] section, you should add "
					      "at least one service section in the file. vexoerr=[0x3100 service_conf_get.cpp:N]"),
		  1);
	EXPECT_EQ(testkit::count_logged(msgs, "service_conf_get.cpp:N Get service section fail. (file: "
					      "/usr/vexo/etc/services.d/broken.sc), vexoerr=[0x0D00 "
					      "service_conf_port_number_check.cpp:N]"),
		  1);
	EXPECT_EQ(testkit::count_logged(msgs, "service_conf_section_get.cpp:N Get key \"title\" fail! (file: "
					      "/usr/vexo/etc/services.d/untitled.sc, section name: svc), vexoerr=[0x2000 "
					      "service_conf_section_get.cpp:N]"),
		  1);
}

TEST(ServicePortDirs, BothDirectoriesInAlphabeticalOrder)
{
	auto file = [](const char *name, const char *port) {
		return std::string("[") + name + "]\ntitle=\"T\"\ndesc=\"D\"\ndst.ports=\"" + port + "\"\n";
	};
	lay("/usr/vexo/etc/services.d/b.sc", file("bee", "2"));
	lay("/usr/vexo/etc/services.d/a.sc", file("ant", "1"));
	lay("/usr/vexo/etc/services.d/c.sc", "[global]\n");
	lay("/usr/local/etc/services.d/pkg.sc", file("pkg", "3"));
	VEXO_SERVICE_CONF *files = nullptr;
	EXPECT_EQ(VEXOServiceConfDirEnum(&files, "/usr/vexo/etc/services.d"), 2);
	ASSERT_NE(files, nullptr);
	ASSERT_NE(files->next, nullptr);
	EXPECT_STREQ(files->sections->name, "bee"); // the last read comes first
	EXPECT_STREQ(files->next->sections->name, "ant");
	VEXOServiceConfFree(files);

	const struct {
		int mask, count;
		std::vector<std::string> first;
	} cases[] = {{1, 2, {"bee", "ant"}}, {2, 1, {"pkg"}}, {3, 3, {"pkg", "bee", "ant"}}};
	for (auto &c : cases) {
		SCOPED_TRACE(c.mask);
		files = nullptr;
		EXPECT_EQ(VEXOServiceConfEnum(&files, c.mask), c.count);
		std::vector<std::string> got;
		for (const VEXO_SERVICE_CONF *f = files; f; f = f->next)
			got.push_back(f->sections->name);
		EXPECT_EQ(got, c.first);
		VEXOServiceConfFree(files);
	}
	files = nullptr;
	EXPECT_EQ(VEXOServiceConfEnum(&files, 4), -1);
	EXPECT_EQ(VEXOServiceConfDirEnum(&files, "/usr/vexo/etc/none.d"), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_EXEC);
	// A directory that cannot be listed counts as none.
	::rename("/usr/local/etc/services.d", "/usr/local/etc/moved.d");
	EXPECT_EQ(VEXOServiceConfEnum(&files, 3), 2);
	VEXOServiceConfFree(files);
}

} // namespace

} // namespace vexo::test::sdk
