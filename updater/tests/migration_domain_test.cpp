// The domain-membership query the boot-event steps use, in-process inside an appliance root
// with the syslog lines captured at /dev/log.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "migrations/steps.h"
#include "testkit/log_lines.hpp"
#include "testkit/syslog_capture.hpp"
#include "testkit/tempdir.hpp"

namespace vexo::test::updater {
namespace {

TEST(DomainMembership, FromTheSecurityOfSmbConf)
{
	testkit::SyslogCapture capture("/dev/log");
	const char kConf[] = "/usr/vexo/etc/smb.conf";
	const struct {
		const char *global;
		int member;
	} cases[] = {
		{"\tsecurity = ads\n\trealm = HOUSE.LAN\n", 1},
		{"\tsecurity = domain\n\tworkgroup = HOUSE\n", 1},
		{"\tsecurity = user\n\tworkgroup = HOUSE\n", 0},
	};
	std::filesystem::create_directories("/usr/vexo/etc");
	for (auto &c : cases) {
		SCOPED_TRACE(c.global);
		testkit::write_file(kConf, std::string("[global]\n") + c.global);
		EXPECT_EQ(UPDTDomainEnabledGet(), c.member);
	}
	EXPECT_TRUE(capture.messages().empty());
	// A query that fails reads as no membership, with the library's error logged.
	::unlink(kConf);
	EXPECT_EQ(UPDTDomainEnabledGet(), 0);
	const auto log = testkit::unlined(capture.messages());
	ASSERT_FALSE(log.empty());
	EXPECT_EQ(log.back(), "boot_events.cpp:N Failed to WINIQuery1.[0x0900 file_internal.cpp:N]");
}

} // namespace
} // namespace vexo::test::updater
