// Domain groups to gids through the domain-name module, a test-built one laid at
// "/lib/libnss_winbind.so.2" in a sandbox.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/log_lines.hpp"
#include "testkit/sandbox.hpp"
#include "testkit/tempdir.hpp"

namespace vexo::test::sdk {

namespace {

// The expected texts have N where the source line number stood, so edits that move a log call do
// not break the comparisons.
std::vector<std::string> messages(const testkit::Sandbox &sb)
{
	std::vector<std::string> out;
	for (auto &m : sb.syslog())
		out.push_back(testkit::unline(m));
	return out;
}

// One probe run covers both ways a domain group can fail as well as the two that succeed. ghost
// stops at the step from name to SID, orphans at the step from SID to gid; both give the same
// error code, so only the log tells them apart.
TEST(AclWinbind, DomainGroupsThroughTheModule)
{
	testkit::Sandbox sb;
	sb.file("/lib/libnss_winbind.so.2", testkit::read_file(WINBIND_MODULE), 0755);
	const auto r = sb.run({ACL_PROBE, "4", "CORP\\users", "CORP\\ghost", "CORP\\orphans", "users"});
	ASSERT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(r.out, "CORP\\users rc=0 id=200000 err=0x0000\n"
			 "CORP\\ghost rc=-1 id=0 err=0x1800\n"
			 "CORP\\orphans rc=-1 id=0 err=0x1800\n"
			 "users rc=0 id=100 err=0x0000\n");
	// Just the two failures log, in the order of the arguments.
	EXPECT_EQ(messages(sb), (std::vector<std::string>{"acl_ace_name_to_id.cpp:N name[CORP\\ghost] to sid fail\n",
							  "acl_ace_name_to_id.cpp:N sid to gid fail\n"}));
}

// Both cases give the caller the same result and error code. The difference is in the log: a
// module without a needed function is reported, while an absent module leaves the log empty.
TEST(AclWinbind, AModuleMissingACallOrNoneAtAll)
{
	testkit::Sandbox partial;
	partial.file("/lib/libnss_winbind.so.2", testkit::read_file(WINBIND_PARTIAL_MODULE), 0755);
	auto r = partial.run({ACL_PROBE, "4", "CORP\\users"});
	EXPECT_EQ(r.out, "CORP\\users rc=-1 id=0 err=0x1800\n");
	EXPECT_EQ(messages(partial), (std::vector<std::string>{"acl_ace_name_to_id.cpp:N dlsym failed."}));

	testkit::Sandbox none;
	r = none.run({ACL_PROBE, "4", "CORP\\users"});
	EXPECT_EQ(r.out, "CORP\\users rc=-1 id=0 err=0x1800\n");
	EXPECT_TRUE(none.syslog().empty());
}

} // namespace

} // namespace vexo::test::sdk
