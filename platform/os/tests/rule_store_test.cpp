// The rule tables of the bandwidth and application privilege stand-ins, changed a row at a
// time: what they answer after many changes, after the table is compacted, and after someone
// else rewrote the file between two calls; and the account and exports lookups that keep their
// files split between calls. Runs inside an appliance root.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "testkit/accounts.hpp"
#include "testkit/kemu.hpp"
#include "testkit/tempdir.hpp"
#include "vexoos/account.h"
#include "vexoos/apppriv.h"
#include "vexoos/bandwidth.h"
#include "vexoos/nfs.h"
#include "vexocore/error.h"

namespace vexo::test::platform {

namespace {

constexpr char kBandwidth[] = "/var/lib/vexoos/bandwidth_rules";
constexpr char kAppPriv[] = "/var/lib/vexoos/app_privilege";

class RuleStore : public ::testing::Test {
protected:
	void SetUp() override
	{
		std::filesystem::remove_all("/var/lib/vexoos");
		std::filesystem::create_directories("/var/lib/vexoos");
		testkit::Accounts().passwd("amy", 1026).passwd("bob", 10260).group("users", 100).all_local().lay();
	}

	static int set(uint32_t id, int protocol, uint64_t up, const std::string &plan = "")
	{
		VEXOBANDWIDTHCONF c{};
		c.kind = VEXO_BANDWIDTH_USER;
		c.id = id;
		c.protocol = protocol;
		c.state = 1;
		c.uploadRate = up;
		plan.copy(c.schedulePlan, sizeof c.schedulePlan - 1);
		return VEXOBandwidthConfSetByID(&c);
	}
	// "state/up/plan" of the rule, or "error".
	static std::string get(uint32_t id, int protocol)
	{
		VEXOBANDWIDTHCONF c;
		if (VEXOBandwidthConfGetByID(VEXO_BANDWIDTH_USER, id, protocol, &c) != 0)
			return "error";
		return std::to_string(c.state) + "/" + std::to_string(c.uploadRate) + "/" + c.schedulePlan;
	}
	// The lines of a table that are not blanked.
	static std::vector<std::string> kept_lines(const char *path)
	{
		std::vector<std::string> out;
		for (const std::string &l : testkit::read_lines(path))
			if (l.find_first_not_of(' ', 1) != std::string::npos || l.empty() || l[0] != '#')
				out.push_back(l);
		return out;
	}

	static void add_rule(int type, uint32_t id, const char *app, const char *allow)
	{
		VLIBCDLIST *list = VLIBAppPrivDListAlloc();
		VLIBAPPPRIV_RULE *r = VLIBAppPrivRuleAlloc();
		r->type = static_cast<RULE_TYPE>(type);
		r->id = id;
		r->szApp = ::strdup(app);
		VLIBCSzListPush(&r->pAllow, allow);
		VLIBCDListAppend(list, r);
		VLIBAppPrivRuleFree(r);
		EXPECT_EQ(VLIBAppPrivRuleSet(list), 0);
		VLIBCDListFree(list);
	}
	// "type/id/app/allow;" of every stored rule in stored order.
	static std::string listed()
	{
		VLIBCDLIST *list = VLIBAppPrivDListAlloc();
		std::string out;
		if (VLIBAppPrivRuleList(list) != 0)
			out = "error";
		for (const VLIBCDLIST_NODE *n = list->pHead; n; n = n->next) {
			const auto *r = static_cast<const VLIBAPPPRIV_RULE *>(n->pItem);
			out += std::to_string(r->type) + "/" + std::to_string(r->id) + "/" + r->szApp + "/" +
			       (r->pAllow->nItem ? VLIBCSzListGet(r->pAllow, 0) : "") + ";";
		}
		VLIBCDListFree(list);
		return out;
	}
};

TEST_F(RuleStore, ReplacedRulesLeaveOneRowEachInStoredOrderAlsoAfterCompaction)
{
	ASSERT_EQ(set(1, VEXO_BANDWIDTH_FTP, 1), 0);
	ASSERT_EQ(set(2, VEXO_BANDWIDTH_FTP, 2), 0);
	ASSERT_EQ(set(3, VEXO_BANDWIDTH_FTP, 3), 0);
	ASSERT_EQ(set(2, VEXO_BANDWIDTH_FTP, 20), 0);
	EXPECT_EQ(get(2, VEXO_BANDWIDTH_FTP), "1/20/");
	EXPECT_EQ(kept_lines(kBandwidth), (std::vector<std::string>{"1\t1\t4\t1\t1\t0\t0\t0\t", "1\t3\t4\t1\t3\t0\t0\t0\t",
								   "1\t2\t4\t1\t20\t0\t0\t0\t"}))
		<< "a replaced rule goes last, as a rewrite of the table put it";

	// Enough replacements of a long rule that the blanked lines outweigh the rows.
	const std::string plan(250, 'A');
	for (uint64_t i = 0; i < 400; i++)
		ASSERT_EQ(set(2, VEXO_BANDWIDTH_FTP, i, plan), 0);
	const auto lines = testkit::read_lines(kBandwidth);
	EXPECT_LT(lines.size(), 300u) << "the table was compacted";
	EXPECT_EQ(kept_lines(kBandwidth).size(), 3u);
	EXPECT_EQ(get(1, VEXO_BANDWIDTH_FTP), "1/1/");
	EXPECT_EQ(get(2, VEXO_BANDWIDTH_FTP), "1/399/" + plan);
	EXPECT_EQ(get(3, VEXO_BANDWIDTH_FTP), "1/3/");
	EXPECT_EQ(get(2, VEXO_BANDWIDTH_RSYNC), "0/0/") << "another protocol of the account has no rule";
}

TEST_F(RuleStore, AFileRewrittenBetweenTwoCallsIsReadAgain)
{
	ASSERT_EQ(set(1, VEXO_BANDWIDTH_FTP, 1), 0);
	EXPECT_EQ(get(1, VEXO_BANDWIDTH_FTP), "1/1/");
	// Another process's table, with a foreign line and no line feed at its end.
	testkit::write_file(kBandwidth, "not a rule\n1\t1\t4\t2\t7\t0\t0\t0\tB");
	EXPECT_EQ(get(1, VEXO_BANDWIDTH_FTP), "2/7/B");
	ASSERT_EQ(set(5, VEXO_BANDWIDTH_WEBDAV, 5), 0);
	EXPECT_EQ(kept_lines(kBandwidth), (std::vector<std::string>{"not a rule", "1\t1\t4\t2\t7\t0\t0\t0\tB",
								   "1\t5\t2\t1\t5\t0\t0\t0\t"}));
	std::filesystem::remove(kBandwidth);
	EXPECT_EQ(get(1, VEXO_BANDWIDTH_FTP), "0/0/");
	EXPECT_EQ(get(5, VEXO_BANDWIDTH_WEBDAV), "0/0/");
}

TEST_F(RuleStore, AnAccountsDeleteTakesItsOwnRulesOnly)
{
	add_rule(0, 1026, "VEXO.Audio", "0.0.0.0");
	add_rule(0, 10260, "VEXO.Audio", "10.0.0.1");
	add_rule(0, 1026, "VEXO.Download", "0.0.0.0");
	add_rule(1, 1026, "VEXO.Audio", "0.0.0.0");
	add_rule(0, 10260, "VEXO.Audio", "10.0.0.2");
	EXPECT_EQ(listed(), "0/1026/VEXO.Audio/0.0.0.0;0/1026/VEXO.Download/0.0.0.0;1/1026/VEXO.Audio/0.0.0.0;"
			    "0/10260/VEXO.Audio/10.0.0.2;");
	ASSERT_EQ(VLIBAppPrivUserDel("amy"), 0); // uid 1026: not the rules of uid 10260 nor of gid 1026
	EXPECT_EQ(listed(), "1/1026/VEXO.Audio/0.0.0.0;0/10260/VEXO.Audio/10.0.0.2;");

	// A rule without application names nothing to delete.
	VLIBCDLIST *list = VLIBAppPrivDListAlloc();
	VLIBAPPPRIV_RULE *r = VLIBAppPrivRuleAlloc();
	r->type = RULE_TYPE_USER;
	r->id = 10260;
	VLIBCDListAppend(list, r);
	VLIBAppPrivRuleFree(r);
	EXPECT_EQ(VLIBAppPrivRuleDel(list), 0);
	VLIBCDListFree(list);
	EXPECT_EQ(listed(), "1/1026/VEXO.Audio/0.0.0.0;0/10260/VEXO.Audio/10.0.0.2;");
	EXPECT_EQ(kept_lines(kAppPriv), (std::vector<std::string>{"1\t1026\tVEXO.Audio\t0.0.0.0\t",
								 "0\t10260\tVEXO.Audio\t10.0.0.2\t"}));
}

TEST_F(RuleStore, AnAccountLookupSeesTheAccountFileAsItIsNow)
{
	uint32_t uid = 0, gid = 0;
	ASSERT_EQ(VEXOUserGetUGID("AMY", &uid, &gid), 0);
	EXPECT_EQ(uid, 1026u);
	EXPECT_EQ(gid, 100u);
	// The same size at once after: only the text tells the change.
	testkit::write_file("/etc/passwd", "amy:x:1027:101::/:/bin/sh\nbob:x:10260:100::/:/bin/sh\n");
	ASSERT_EQ(VEXOUserGetUGID("amy", &uid, &gid), 0);
	EXPECT_EQ(uid, 1027u);
	EXPECT_EQ(gid, 101u);
	testkit::write_file("/etc/passwd", "bob:x:10260:100::/:/bin/sh\n");
	EXPECT_EQ(VEXOUserGetUGID("amy", &uid, &gid), -1);
	std::filesystem::remove("/etc/passwd");
	EXPECT_EQ(VEXOUserGetUGID("bob", &uid, &gid), -1);
}

// The hosts of a path's exports rules, "none", or "error" with the error state's code.
std::string export_hosts(const char *path)
{
	NFS_RULE_EXT *rule = nullptr;
	const int rc = VEXONFSRuleExtGet("/etc/exports", path, &rule);
	if (rc < 0)
		return "error " + std::to_string(VLIBCErrGet());
	std::string out = rc == 0 ? "none" : "";
	for (const NFS_OPTION_EXTEND *o = rule ? rule->pOptions : nullptr; o; o = o->next)
		out += std::string(out.empty() ? "" : ",") + o->szHost;
	VEXONFSRuleExtFree(rule);
	return out;
}

// An exports lookup answers as a scan from the top of the file: the first line of the path, a
// read error where a line that is no exports line comes first. The file is read once while it
// stays as it was, and again as soon as it changes, also at the same size.
TEST_F(RuleStore, AnExportsLookupKeepsTheFileWhileItIsUnchanged)
{
	const std::string readError = "error " + std::to_string(VLIBC_ERR_READ);
	testkit::write_file("/etc/exports", "# exports\n\"/volume1/a\" h1(rw,sync,secure,sec=sys) h2(ro)\n"
					    "\"/volume1/a\" h3(ro,async,secure,sec=sys)\nnot an exports line\n"
					    "\"/volume1/c\" h4(rw)\n");
	// Older than the clock's tick, so that the file is taken on its stamp.
	std::this_thread::sleep_for(std::chrono::milliseconds(30));
	EXPECT_EQ(export_hosts("/volume1/a"), "h1,h2");
	std::filesystem::remove("/.testkit/kemu.trace");
	testkit::kemu_configure("trace open\n");
	EXPECT_EQ(export_hosts("/volume1/c"), readError);
	EXPECT_EQ(export_hosts("/volume1/d"), readError);
	EXPECT_EQ(export_hosts("/volume1/a"), "h1,h2");
	testkit::kemu_configure("");
	for (const std::string &l : testkit::read_lines("/.testkit/kemu.trace"))
		EXPECT_EQ(l.find("/etc/exports"), std::string::npos) << l;

	testkit::write_file("/etc/exports", "# exports\n\"/volume1/a\" g1(rw,sync,secure,sec=sys) h2(ro)\n"
					    "\"/volume1/a\" h3(ro,async,secure,sec=sys)\n#ot an exports line\n"
					    "\"/volume1/c\" h4(rw)\n");
	EXPECT_EQ(export_hosts("/volume1/a"), "g1,h2");
	EXPECT_EQ(export_hosts("/volume1/c"), "h4");
	EXPECT_EQ(export_hosts("/volume1/d"), "none");
	std::filesystem::remove("/etc/exports");
	EXPECT_EQ(export_hosts("/volume1/a"), "none");
}

} // namespace

} // namespace vexo::test::platform
