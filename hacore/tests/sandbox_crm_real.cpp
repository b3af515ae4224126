// The resource manager's commands run by the real tools of Debian's pacemaker-cli-utils, on a
// configuration kept in a file (CIB_file) instead of a running cluster: the fakes at the paths
// the library uses record each call and hand it to the real tool.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "cluster.hpp"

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

} // namespace

} // namespace vexo::test::hacore
