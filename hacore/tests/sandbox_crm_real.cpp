// The resource manager's commands run by the real tools of Debian's pacemaker-cli-utils, on a
// configuration kept in a file (CIB_file) instead of a running cluster: the fakes at the paths
// the library uses record each call and hand it to the real tool.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "cluster.hpp"
#include "testkit/accounts.hpp"

namespace vexo::test::hacore {

namespace {

constexpr char kCibFile[] = "/tmp/cib.xml";

// Two nodes and the resources the commands name; 2.1.5 refuses a newer feature set.
const char kFixture[] = "<cib crm_feature_set=\"3.16.1\" validate-with=\"pacemaker-3.8\" epoch=\"1\" num_updates=\"0\" admin_epoch=\"0\">\n"
			"  <configuration>\n    <crm_config/>\n    <nodes>\n"
			"      <node id=\"1\" uname=\"nodeA\"/>\n      <node id=\"2\" uname=\"nodeB\"/>\n    </nodes>\n"
			"    <resources>\n"
			"      <primitive id=\"DUMMY_START\" class=\"ocf\" provider=\"vexolith\" type=\"Dummy\"/>\n"
			"      <primitive id=\"IP\" class=\"ocf\" provider=\"vexolith\" type=\"IPaddr2\"/>\n"
			"    </resources>\n    <constraints/>\n  </configuration>\n  <status/>\n</cib>\n";

bool have_real_tools()
{
	return ::access("/usr/sbin/cibadmin", X_OK) == 0 && ::access("/usr/sbin/crm_resource", X_OK) == 0;
}

void real_tool(Cluster &c, const std::string &name)
{
	c.sb.fake("/usr/bin/" + name).script(std::string("CIB_file=") + kCibFile + " exec /usr/sbin/" + name + " \"$@\"\n");
}

TEST(HaCrmRealTools, ConstraintsAndManagedStateChangeTheConfiguration)
{
	if (!have_real_tools())
		GTEST_SKIP() << "pacemaker-cli-utils is not installed";
	Cluster c;
	c.conf(pair_conf());
	c.sb.file(kCibFile, kFixture);
	real_tool(c, "cibadmin");
	real_tool(c, "crm_resource");
	c.sb.fake("/usr/bin/crm_mon").reply(0, "");

	EXPECT_EQ(c.rc({"constraint", "1", "2", "4"}), 0);
	EXPECT_NE(c.sb.read(kCibFile).find("<rsc_location id=\"RULE_SB_nodeB\" node=\"nodeB\" rsc=\"DUMMY_START\" score=\"-INFINITY\"/>"),
		  std::string::npos);
	EXPECT_EQ(c.logged("libcrm", "check RULE_SB_nodeB in /usr/bin/cibadmin -Ql  | grep %s timeout."), 0);
	EXPECT_EQ(c.rc({"hasconstraint", "2"}), 1);
	EXPECT_EQ(c.rc({"hasconstraint", "1"}), 0);
	EXPECT_EQ(c.rc({"constraint", "0", "2", "4"}), 0);
	EXPECT_EQ(c.sb.read(kCibFile).find("RULE_SB_nodeB"), std::string::npos);
	EXPECT_EQ(c.rc({"hasconstraint", "2"}), 0);
	EXPECT_EQ(c.rc({"configured", "DUMMY_START"}), 1);

	// crm_mon is a fake here: the unmanaged query never shows the change, but the change is made.
	EXPECT_EQ(c.rc({"unmanage"}), 0);
	EXPECT_NE(c.sb.read(kCibFile).find("name=\"is-managed\" value=\"false\""), std::string::npos);
	EXPECT_EQ(c.rc({"manage"}), 0);
	EXPECT_EQ(c.sb.read(kCibFile).find("is-managed"), std::string::npos);
}

// What Debian's 2.1.5 does not take of the appliance's command lines, which stay as they are:
// crm_mon has no -S, and cibadmin neither --obj_type nor --crm_xml.
TEST(HaCrmRealTools, TheAppliancesOptionsThatDebiansToolsRefuse)
{
	if (!have_real_tools() || ::access("/usr/sbin/crm_mon", X_OK) != 0)
		GTEST_SKIP() << "pacemaker-cli-utils is not installed";
	Cluster c;
	c.sb.file(kCibFile, kFixture);
	c.sb.env("CIB_file", kCibFile);
	EXPECT_NE(c.sb.run({"/usr/sbin/crm_mon", "-1", "-S"}).status, 0);
	EXPECT_NE(c.sb.run({"/usr/sbin/cibadmin", "--delete", "--obj_type", "nodes", "--crm_xml", "<node uname=\"nodeB\"/>"}).status, 0);
	EXPECT_NE(c.sb.read(kCibFile).find("uname=\"nodeB\""), std::string::npos);
	EXPECT_EQ(c.sb.run({"/usr/sbin/cibadmin", "--delete", "--scope", "nodes", "--xml-text", "<node uname=\"nodeB\"/>"}).status, 0);
	EXPECT_EQ(c.sb.read(kCibFile).find("uname=\"nodeB\""), std::string::npos);
}

// The resource agents the configuration names, as far as the shell needs them: their meta-data.
void agents(Cluster &c)
{
	const std::string meta =
		"[ \"$1\" = meta-data ] || exit 0\ncat <<'XML'\n<?xml version=\"1.0\"?>\n"
		"<resource-agent name=\"stand-in\" version=\"1.0\"><version>1.1</version>"
		"<longdesc lang=\"en\">stand-in</longdesc><shortdesc lang=\"en\">stand-in</shortdesc><parameters>"
		"<parameter name=\"initscript\"><content type=\"string\"/></parameter>"
		"<parameter name=\"type\"><content type=\"string\"/></parameter>"
		"<parameter name=\"drbd_resource\"><content type=\"string\"/></parameter></parameters><actions>"
		"<action name=\"start\" timeout=\"30s\"/><action name=\"stop\" timeout=\"30s\"/>"
		"<action name=\"monitor\" timeout=\"300s\" interval=\"30s\"/><action name=\"promote\" timeout=\"300s\"/>"
		"<action name=\"demote\" timeout=\"300s\"/><action name=\"meta-data\" timeout=\"5s\"/></actions></resource-agent>\nXML\n";
	c.sb.dir("/usr/lib/ocf/resource.d/vexolith");
	for (const char *a : {"Dummy", "ocf_wrapper_serv", "ocf_wrapper_fs", "IPaddr2", "Confsync", "Infoset", "drbd", "Checkpoint_last"})
		c.sb.fake(std::string("/usr/lib/ocf/resource.d/vexolith/") + a).script(meta);
}

TEST(HaCrmRealTools, TheShellLoadsTheConfigurationAndErasesIt)
{
	if (!have_real_tools() || ::access("/usr/sbin/crm", X_OK) != 0)
		GTEST_SKIP() << "pacemaker-cli-utils or crmsh is not installed";
	Cluster c;
	c.conf(pair_conf());
	std::string empty = kFixture;
	empty.replace(empty.find("    <resources>"), empty.find("    <constraints/>") - empty.find("    <resources>"),
		      "    <resources/>\n");
	c.sb.file(kCibFile, empty);
	c.sb.env("HOME", "/tmp");
	// crmsh hands its log to the cluster's user and group.
	testkit::Accounts()
		.raw(testkit::AccountFile::Passwd, c.sb.read("/etc/passwd"))
		.passwd("hacluster", 90, 90, "", "/var/lib/pacemaker", "/bin/false")
		.raw(testkit::AccountFile::Group, c.sb.read("/etc/group"))
		.group("haclient", 90)
		.lay(c.sb);
	c.sb.dir("/var/log/crmsh");
	real_tool(c, "cibadmin");
	real_tool(c, "crm_resource");
	c.sb.fake("/usr/bin/crm").script(std::string("CIB_file=") + kCibFile + " /usr/sbin/crm \"$@\" 2>> /tmp/crm.err\n");
	c.sb.fake("/usr/bin/crm_mon").reply(0, "");
	agents(c);

	EXPECT_EQ(c.rc({"confinit", "0"}), 0) << (c.sb.exists("/tmp/crm.err") ? c.sb.read("/tmp/crm.err") : "");
	const std::string cib = c.sb.read(kCibFile);
	for (const char *id : {"id=\"DUMMY_START\"", "id=\"DUMMY_END\"", "id=\"SERV\"", "id=\"FS\"", "id=\"IP\"",
			       "id=\"CONF_SYNC_\"", "id=\"DRBD_\"", "id=\"CHECKPOINT_LAST_\"", "id=\"COLOCATION\"",
			       "id=\"ORDER\"", "name=\"stonith-enabled\" value=\"false\"", "name=\"resource-stickiness\" value=\"100\""})
		EXPECT_NE(cib.find(id), std::string::npos) << id;

	EXPECT_EQ(c.rc({"confreset", "0"}), 0);
	const std::string erased = c.sb.read(kCibFile);
	EXPECT_EQ(erased.find("<primitive"), std::string::npos);
	EXPECT_EQ(c.logged("libcrm", "CheckResourceCount timeout."), 0);
}

} // namespace

} // namespace vexo::test::hacore
