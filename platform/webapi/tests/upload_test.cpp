// Uploads inside an appliance root: the file reaches the handler as a copy in a private folder
// under "/tmp/webapi_upload/", which goes when the request ends.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>

#include "testkit/run.hpp"
#include "testkit/tempdir.hpp"

namespace vexo::test::platform {

namespace {

TEST(WebapiUpload, HandsTheHandlerAPrivateCopyAndRemovesItAfterwards)
{
	std::filesystem::create_directories("/root");
	testkit::write_file("/root/in.qcf", "archive bytes");
	const auto r = testkit::run_program({WEBAPI_RUN, "--plugin", TEST_PLUGIN, "--upload", "archive=/root/in.qcf",
					     "Test.Upload", "1", "get", R"({"archive":"replaced"})"});
	ASSERT_EQ(r.status, 0) << r.err;
	// A folder of mode 0700 (448) of its own, the file under its own name.
	EXPECT_TRUE(std::regex_match(r.out, std::regex(R"(\{"data":\{"content":"archive bytes","folder_mode":448,)"
						       R"("path":"/tmp/webapi_upload/[^/"]+/in\.qcf"\},"success":true\}\n)")))
		<< r.out;
	EXPECT_TRUE(std::filesystem::is_empty("/tmp/webapi_upload"));
	EXPECT_EQ(testkit::read_file("/root/in.qcf"), "archive bytes");

	// A file that cannot be read serves nothing and leaves no folder.
	const auto bad = testkit::run_program({WEBAPI_RUN, "--plugin", TEST_PLUGIN, "--upload",
					       "archive=/root/missing", "Test.Upload", "1", "get"});
	EXPECT_EQ(bad.status, 2);
	EXPECT_EQ(bad.out, "");
	EXPECT_TRUE(std::filesystem::is_empty("/tmp/webapi_upload"));
}

} // namespace

} // namespace vexo::test::platform
