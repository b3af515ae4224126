// The handler entry through the framework's host: the first checks of a row in their order,
// and the guard's failure answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "request_fixture.hpp"

namespace vexo::test::backupapi {

namespace {

std::string serve_entry(const std::vector<std::string> &request, bool demo = false)
{
	return serve(request, demo, ENTRY_PLUGIN);
}

TEST(BackupApiEntry, TheFirstChecksComeInTheirOrder)
{
	const struct {
		std::string params;
		bool demo;
		std::string answer;
	} cases[] = {
		{"{}", false, error(4400)},
		// the required parameter is checked before demo mode
		{"{}", true, error(4400)},
		{R"({"name":"a"})", true, error(116)},
		// demo mode before the path component
		{R"({"name":"../a"})", true, error(116)},
		{R"({"name":"../a"})", false, error(4400)},
		{R"({"name":"a/b"})", false, error(4400)},
		{R"({"name":""})", false, error(4400)},
		{R"({"name":"a"})", false, "{\"data\":{\"name\":\"a\"},\"success\":true}\n"},
	};
	for (const auto &c : cases)
		EXPECT_EQ(serve_entry({"Entry.Echo", "1", "get", c.params}, c.demo), c.answer) << c.params << " " << c.demo;
}

TEST(BackupApiEntry, AFailureTheBodyDidNotSurviveAnswersTheRowsCode)
{
	EXPECT_EQ(serve_entry({"Entry.Throw", "1", "get"}), error(4401));
	EXPECT_EQ(serve_entry({"Entry.System", "1", "get"}), error(117));
	// the failure answer is the last word, also after an answer the body had given
	EXPECT_EQ(serve_entry({"Entry.Throw", "1", "get", R"({"answer_first":1})"}), error(4401));
}

} // namespace

} // namespace vexo::test::backupapi
