// Firewall services, adapter rule files, the service check and the reload, inside a fresh root.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "../../core/tests/child_process.hpp"
#include "disk_fixture.hpp"
#include "testkit/inside.hpp"
#include "testkit/kemu.hpp"
#include "vexocore/error.h"
#include "vexosdk/firewall.h"

namespace vexo::test::sdk {

namespace {

// The built-in ids in table order.
const std::vector<std::string> kTable = {
	"telnet", "ssh", "admweb", "admweb_https", "mysql", "ups_server", "findhostd", "http", "https",
	"http_extra", "https_extra", "webdav_http", "webdavs_https", "nfs", "cifs", "afp", "ftp", "snmp",
	"surveillance_ipcam", "mfp", "iscsitrg", "bonjour", "camlink", "lpr", "ipp"};

struct Services {
	VEXO_FW_SERVICE *list = nullptr;
	int count = VEXOFwServiceEnum(&list);
	~Services() { VEXOFwServiceListFree(list); }

	std::vector<std::string> ids() const
	{
		std::vector<std::string> out;
		for (const VEXO_FW_SERVICE *s = list; s; s = s->next)
			out.push_back(s->id);
		return out;
	}
	const VEXO_FW_SERVICE *find(const char *id) const { return VEXOFwServiceFind(list, id); }
	// The destination port texts of the service; {"-"} when it is not listed.
	std::vector<std::string> dst(const char *id) const
	{
		const VEXO_FW_SERVICE *s = find(id);
		if (!s)
			return {"-"};
		std::vector<std::string> out;
		for (int i = 0; s->dst.pList && i < s->dst.pList->nItem; i++)
			out.push_back(s->dst.pList->pszItem[i]);
		return out;
	}
};

std::vector<std::string> reversed(std::vector<std::string> v)
{
	std::reverse(v.begin(), v.end());
	return v;
}

TEST(FwServiceEnum, TableInReverseWithTheirPorts)
{
	lay("/etc/vexoinfo.conf", "");
	lay("/etc.defaults/vexoinfo.conf", "supportmysql=\"yes\"\nsupportups=\"no\"\n");
	Services s;
	std::vector<std::string> want;
	for (auto &id : kTable)
		if (id != "http_extra" && id != "https_extra") // no extra HTTP or HTTPS port set
			want.push_back(id);
	EXPECT_EQ(s.count, 23);
	EXPECT_EQ(s.ids(), reversed(want));

	const VEXO_FW_SERVICE *cifs = s.find("cifs");
	ASSERT_NE(cifs, nullptr);
	EXPECT_EQ(cifs->dst.protocol, 1);
	EXPECT_EQ(s.dst("cifs"), (std::vector<std::string>{"137", "138", "139", "445"}));
	EXPECT_EQ(cifs->src.protocol, 2);
	ASSERT_NE(cifs->src.pList, nullptr);
	EXPECT_STREQ(cifs->src.pList->pszItem[0], "137");
	EXPECT_STREQ(cifs->titleSection, "firewall");
	EXPECT_STREQ(cifs->titleKey, "firewall_service_opt_smb");
	EXPECT_STREQ(cifs->descKey, "firewall_service_desc_smb");
	EXPECT_EQ(s.find("telnet")->src.pList, nullptr);
	EXPECT_STREQ(s.find("bonjour")->descKey, "firewall_service_opt_bonjour");
	EXPECT_STREQ(s.find("ups_server")->titleSection, "tree");

	EXPECT_EQ(s.find("mysql")->supported, 1);
	EXPECT_EQ(s.find("ups_server")->supported, 0);
	EXPECT_EQ(s.find("nfs")->supported, 0);
	EXPECT_EQ(s.find("telnet")->supported, 1);
	EXPECT_EQ(s.find("mfp")->portForward, 0);
	EXPECT_EQ(s.find("ssh")->portForward, 1);

	EXPECT_EQ(s.dst("ssh"), (std::vector<std::string>{"22"}));
	EXPECT_EQ(s.dst("admweb"), (std::vector<std::string>{"5000"}));
	EXPECT_EQ(s.dst("webdav_http"), (std::vector<std::string>{"5005"}));
	EXPECT_EQ(s.dst("webdavs_https"), (std::vector<std::string>{"5006"}));
	EXPECT_EQ(s.dst("nfs"), (std::vector<std::string>{"111", "892", "2049"}));
	EXPECT_EQ(s.find("nfs")->dst.protocol, 3);
	EXPECT_EQ(s.dst("ftp"), (std::vector<std::string>{"21"}));
	EXPECT_EQ(s.dst("surveillance_ipcam"), (std::vector<std::string>{"55900-55910"}));
	EXPECT_EQ(s.dst("mfp"), (std::vector<std::string>{"3240-3259"}));
	EXPECT_EQ(s.dst("findhostd"), (std::vector<std::string>{"1234", "9997", "9998", "9999"}));
	EXPECT_EQ(VEXOFwServiceEnum(nullptr), -1);
}

TEST(FwServiceEnum, GettersFollowTheSettings)
{
	const struct {
		const char *info;
		const char *id;
		std::vector<std::string> ports;
	} cases[] = {
		{"ssh_port=\"22\"\nsftpPort=\"22\"\n", "ssh", {"22"}},
		{"ssh_port=\"2222\"\nsftpPort=\"0\"\nrsync_sshd_port=\"2222\"\n", "ssh", {"2222", "22"}},
		{"ssh_port=\"2222\"\nsftpPort=\"2200\"\nrsync_sshd_port=\"70000\"\n", "ssh", {"2222", "2200", "22"}},
		{"admin_port=\"5080\"\nsecure_admin_port=\"5443\"\n", "admweb", {"5080"}},
		{"admin_port=\"5080\"\nsecure_admin_port=\"5443\"\n", "admweb_https", {"5443"}},
		{"addport=\"no\"\nhttpport=\"8080\"\n", "http_extra", {"-"}},
		{"addport=\"yes\"\nhttpport=\"8080\"\n", "http_extra", {"8080"}},
		{"addport=\"yes\"\n", "http_extra", {"-"}},
		{"httpsport=\"0\"\n", "https_extra", {"-"}},
		{"httpsport=\"8443\"\n", "https_extra", {"8443"}},
		{"WebDavPort=\"5105\"\nsecure_WebDavPort=\"5106\"\n", "webdavs_https", {"5106"}},
		{"ftpport=\"2121\"\nftplowport=\"50000\"\nftphighport=\"50100\"\n", "ftp", {"2121", "50000-50100"}},
		{"ftplowport=\"50000\"\n", "ftp", {"21"}},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(std::string(c.id) + " with " + c.info);
		lay("/etc/vexoinfo.conf", c.info);
		Services s;
		EXPECT_EQ(s.dst(c.id), c.ports);
	}
}

TEST(FwServiceEnum, FtpPassiveRangeFromTheConnections)
{
	lay("/etc/vexoinfo.conf", "ftplowport=\"0\"\nftphighport=\"55999\"\n");
	const struct {
		const char *defaults;
		const char *kemu;
		int last;
	} cases[] = {
		{"maxservices=\"1024\"\n", "", 55599},
		{"maxservices=\"2048\"\n", "", 55663},
		{"maxservices=\"4096\"\n", "", 55664},
		{"maxservices=\"0\"\n", "", 55537}, // none: taken as 32
		{"", "sysinfo totalram=536870912\n", 55543}, // 144 connections from 512 MiB
	};
	for (auto &c : cases) {
		SCOPED_TRACE(std::string(c.defaults) + c.kemu);
		lay("/etc.defaults/vexoinfo.conf", c.defaults);
		// The connection count stays with the process that computed it: each case asks in a child.
		EXPECT_EQ(core::result_in_child([&] {
				  testkit::kemu_configure(c.kemu);
				  VEXO_FTP_PASV_RANGE r{};
				  if (VEXOFTPDefaultPasvPortGet(&r) != 0 || r.first != 55536)
					  return -1;
				  Services s;
				  const std::vector<std::string> want = {"21", "55536-" + std::to_string(r.last)};
				  return s.dst("ftp") == want ? r.last : -2;
			  }),
			  c.last);
	}
	testkit::kemu_configure("");
	EXPECT_EQ(VEXOFTPDefaultPasvPortGet(nullptr), -1);
}

TEST(FwServiceEnum, NfsCustomPorts)
{
	testkit::SyslogCapture log("/dev/log");
	lay("/etc/vexoinfo.conf", "");
	lay("/etc/nfs/vexo_nfs_conf", "nfs_custom_port_enable=\"yes\"\nstatd_port=\"662\"\nnlm_port=\"32768\"\n");
	{
		Services s;
		EXPECT_EQ(s.dst("nfs"), (std::vector<std::string>{"111", "892", "2049", "662", "32768"}));
	}
	lay("/etc/nfs/vexo_nfs_conf", "nfs_custom_port_enable=\"no\"\nstatd_port=\"662\"\n");
	{
		Services s;
		EXPECT_EQ(s.dst("nfs"), (std::vector<std::string>{"111", "892", "2049"}));
	}
	lay("/etc/nfs/vexo_nfs_conf", "nfs_custom_port_enable=\"yes\"\nstatd_port=\"662\"\n");
	Services s;
	EXPECT_EQ(s.dst("nfs"), (std::vector<std::string>{"-"}));
	EXPECT_EQ(s.count, 22);
	const auto msgs = log.messages();
	EXPECT_EQ(testkit::count_logged(msgs, "firewall_internal.cpp:N Failed to get val of 'NFS nlm port', errno=0x2000"), 1);
	EXPECT_EQ(testkit::count_logged(msgs, "fw_service_enum.cpp:N Failed to enum dst ports in firewall services: nfs"), 1);
}

TEST(FwServiceEnum, PortFileServicesComeFirstLastReadFirst)
{
	testkit::SyslogCapture log("/dev/log");
	lay("/etc/vexoinfo.conf", "");
	lay("/etc.defaults/vexoinfo.conf", "supportweb=\"no\"\n");
	lay("/usr/vexo/etc/services.d/a.sc", "[global]\nsupport_key=\"supportweb\"\n"
					     "[web_one]\ntitle=\"One\"\ntitle_key=\"web:one\"\ndesc=\"First\"\n"
					     "port_forward=\"yes\"\nsrc.ports=\"1024/udp\"\ndst.ports=\"80,8080:8090/tcp\"\n"
					     "[web_two]\ntitle=\"Two\"\ndesc=\"Second\"\ndst.ports=\"81\"\n");
	lay("/usr/vexo/etc/services.d/b.sc", "[web_three]\ntitle=\"Three\"\ndesc=\"Third\"\ndst.ports=\"82/udp\"\n"
					     "[web_noports]\ntitle=\"None\"\ndesc=\"None\"\n");
	lay("/usr/local/etc/services.d/pkg.sc", "[pkg_svc]\ntitle=\"Pkg\"\ndesc=\"Package\"\ndst.ports=\"9000\"\n");
	Services s;
	const std::vector<std::string> ids = s.ids();
	ASSERT_EQ(s.count, 27);
	EXPECT_EQ(std::vector<std::string>(ids.begin(), ids.begin() + 5),
		  (std::vector<std::string>{"pkg_svc", "web_three", "web_two", "web_one", "ipp"}));
	EXPECT_EQ(ids.back(), "telnet");

	const VEXO_FW_SERVICE *one = s.find("web_one");
	EXPECT_EQ(one->supported, 0);
	EXPECT_EQ(one->portForward, 1);
	EXPECT_STREQ(one->title, "One");
	EXPECT_STREQ(one->titleSection, "web");
	EXPECT_STREQ(one->titleKey, "one");
	EXPECT_STREQ(one->desc, "First");
	EXPECT_EQ(one->dst.protocol, 1);
	EXPECT_EQ(s.dst("web_one"), (std::vector<std::string>{"8080-8090", "80"}));
	EXPECT_EQ(one->src.protocol, 2);
	EXPECT_STREQ(one->src.pList->pszItem[0], "1024");
	EXPECT_EQ(s.find("web_three")->supported, 1); // no support key
	EXPECT_EQ(s.find("web_two")->dst.protocol, 3);
	EXPECT_EQ(s.find("web_noports"), nullptr);
}

const char kEth0[] = "[ADAPTER_eth0]\n"
		     "policy=\"1\"\n"
		     "[RULE_1]\nports=\"SYS:ssh,nosuch:dest\"\nenabled=\"1\"\nsource=\"all\"\nprotocol=\"0\"\nallow=\"1\"\n"
		     "[RULE_2]\nports=\"RESERVED:nosuch,other\"\nenabled=\"1\"\nsource=\"all\"\nprotocol=\"3\"\nallow=\"0\"\n"
		     "[RULE_3]\nports=\"445,8080\"\nenabled=\"0\"\nsource=\"192.0.2.0/24\"\nprotocol=\"2\"\nallow=\"1\"\n"
		     "[RULE_4]\nports=\"SYS:cifs\"\nenabled=\"1\"\nsource=\"all\"\nallow=\"1\"\n"
		     "[RULE_x]\nports=\"SYS:ftp\"\nenabled=\"1\"\nsource=\"all\"\nprotocol=\"1\"\nallow=\"1\"\n"
		     "[RULE_5]\nports=\"RESERVED:ftp,admweb:src\"\nenabled=\"2\"\nsource=\"all\"\nprotocol=\"1\"\nallow=\"1\"\n"
		     "[EXTRA]\nkey=\"value\"\n";

std::vector<std::string> rules(const VEXO_FW_ADAPTER *a)
{
	std::vector<std::string> out;
	for (const VEXO_FW_RULES *r = a->rules; r; r = r->next)
		out.push_back(std::to_string(r->number) + " " + std::to_string(r->enabled) + " " + r->source + " " +
			      r->services + " " + std::to_string(r->protocol) + " " + std::to_string(r->allow));
	return out;
}

TEST(FwRules, AdapterFileFiltered)
{
	testkit::SyslogCapture log("/dev/log");
	lay("/etc/vexoinfo.conf", "");
	lay("/etc/firewall/eth0.conf", kEth0);
	VEXO_FW_ADAPTER *a = nullptr;
	ASSERT_EQ(VEXOFwRuleGetByAdapter("/etc/firewall", "eth0", &a), 3);
	EXPECT_STREQ(a->name, "eth0");
	EXPECT_EQ(a->policy, 1);
	EXPECT_EQ(rules(a), (std::vector<std::string>{"1 1 all SYS:ssh:dest 1 1", "3 0 192.0.2.0/24 445,8080 2 1",
						      "5 1 all RESERVED:ftp,admweb:src 1 1"}));
	VEXOFwRuleListFree(a);
	const auto msgs = log.messages();
	EXPECT_EQ(testkit::count_logged(msgs, "fw_rule_get_by_adapter.cpp:N Failed to get rule field"), 1);
	EXPECT_EQ(testkit::count_logged(msgs, "fw_rule_get_by_adapter.cpp:N Failed to parse id from 'RULE_x', ret = 0"), 1);
	EXPECT_EQ(testkit::count_logged(msgs, "fw_rule_get_by_adapter.cpp:N unknown section name=[EXTRA]"), 1);

	// A missing file is an empty rule set.
	a = nullptr;
	EXPECT_EQ(VEXOFwRuleGetByAdapter("/etc/firewall", "eth9", &a), 0);
	ASSERT_NE(a, nullptr);
	EXPECT_EQ(a->policy, 0);
	EXPECT_EQ(a->rules, nullptr);
	VEXOFwRuleListFree(a);
}

TEST(FwRules, ServiceCheckOverTheAdapters)
{
	lay("/etc/vexoinfo.conf", "");
	EXPECT_EQ(VEXOFwServiceCheckExist("ssh"), 0); // no rule folder
	lay("/etc/firewall/eth0.conf", kEth0);
	lay("/etc/firewall/eth1.conf", "[RULE_1]\nports=\"SYS:afp\"\nenabled=\"1\"\nsource=\"all\"\nprotocol=\"1\"\nallow=\"1\"\n");
	lay("/etc/firewall/notes.txt", "[RULE_1]\nports=\"SYS:lpr\"\nenabled=\"1\"\nsource=\"all\"\nprotocol=\"1\"\nallow=\"1\"\n");
	const struct {
		const char *id;
		int named;
	} cases[] = {{"ssh", 1}, {"afp", 1}, {"admweb", 1}, {"ftp", 1}, {"nosuch", 0}, {"lpr", 0}, {"445", 0}, {"ss", 0}};
	for (auto &c : cases) {
		SCOPED_TRACE(c.id);
		EXPECT_EQ(VEXOFwServiceCheckExist(c.id), c.named);
	}
	EXPECT_EQ(VEXOFwServiceCheckExist(nullptr), -1);
}

TEST(FwRules, BufferedRule)
{
	VEXO_FW_RULES *rule = nullptr;
	ASSERT_EQ(VEXOFwBufRuleInit(&rule), 0);
	EXPECT_STREQ(rule->services, "");
	EXPECT_EQ(rule->next, nullptr);
	EXPECT_EQ(VEXOFwBufRuleInit(&rule), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	VEXOFwRuleFree(rule);
	EXPECT_EQ(VEXOFwBufRuleInit(nullptr), -1);
}

TEST(FwRules, ReloadRunsTheScript)
{
	testkit::SyslogCapture log("/dev/log");
	lay(VEXO_FW_RELOAD_SCRIPT, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> /tmp/reload.args\n[ -f /tmp/reload.exit ] && exit $(cat /tmp/reload.exit)\nexit 0\n");
	::chmod(VEXO_FW_RELOAD_SCRIPT, 0755);
	int flag = 1;
	EXPECT_EQ(VEXOFwRulesReload("/etc/firewall", &flag), 0);
	flag = 0;
	EXPECT_EQ(VEXOFwRulesReload("/etc/firewall", &flag), 0);
	EXPECT_EQ(testkit::read_file("/tmp/reload.args"), "force-reload\n1\n/etc/firewall\nforce-reload\n0\n/etc/firewall\n");
	testkit::write_file("/tmp/reload.exit", "3\n");
	EXPECT_EQ(VEXOFwRulesReload("/etc/firewall", &flag), -1);
	EXPECT_EQ(testkit::count_logged(log.messages(), "fw_rules_reload.cpp:N Failed to do command "
							"'/usr/vexo/etc/rc.d/S01iptables.sh force-reload /etc/firewall'. ret=3"),
		  1);
	EXPECT_EQ(VEXOFwRulesReload(nullptr, &flag), -1);
}

TEST(FwPorts, ParseAndConvert)
{
	VLIBSZLIST *list = nullptr;
	EXPECT_EQ(VEXOFwServicePortsParse("137,138", &list), 0);
	ASSERT_NE(list, nullptr);
	EXPECT_EQ(list->nItem, 2);
	VLIBCSzListFree(list);
	for (const char *bad : {"", "137,", "13a", "1-2"}) {
		SCOPED_TRACE(bad);
		list = nullptr;
		EXPECT_EQ(VEXOFwServicePortsParse(bad, &list), -1);
		VLIBCSzListFree(list);
	}
	for (int p : {0, 4, -1})
		EXPECT_EQ(VEXOFwProtocolMask(p), 0);
	for (int p : {1, 2, 3})
		EXPECT_EQ(VEXOFwProtocolMask(p), p);
	EXPECT_EQ(VEXOFwServicePortsFromList(nullptr, nullptr), -1);
}

} // namespace

} // namespace vexo::test::sdk
