// The handler fixture itself: it passes a handler that withstands every variant, names each
// mistake of the handlers that do not, and runs on rows of the module.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "handler_fixture.hpp"

namespace vexo::test::backupapi {

namespace {

using testkit::Sandbox;

HandlerRow fixture_row(const std::string &api)
{
	HandlerRow row{api, 1, "get", parse_json(R"({"name":"a","count":3})"), {"name", "count"}};
	row.path_parts = {"name"};
	row.module = FIXTURE_PLUGIN;
	return row;
}

bool any_holds(const std::vector<std::string> &faults, const std::string &text)
{
	return std::any_of(faults.begin(), faults.end(),
			   [&](const std::string &f) { return f.find(text) != std::string::npos; });
}

TEST(BackupApiHandlerFixture, TheVariantsOfARow)
{
	HandlerRow row = fixture_row("Fixture.Good");
	std::map<Bad, int> per_kind;
	for (const HandlerVariant &v : handler_variants(row))
		per_kind[v.bad]++;
	EXPECT_EQ(per_kind[Bad::Missing], 2);
	EXPECT_EQ(per_kind[Bad::WrongKind], 12); // six other kinds for each
	EXPECT_EQ(per_kind[Bad::Oversized], 4);  // one text, three numbers
	EXPECT_EQ(per_kind[Bad::PathName], 4);
	EXPECT_EQ(per_kind[Bad::Shell], 3);
	EXPECT_EQ(per_kind[Bad::Sql], 1);
	row.good = parse_json(R"({"names":["a","b"],"flag":true})");
	row.required = {};
	row.path_parts = {"names"};
	std::vector<Json::Value> names;
	for (const HandlerVariant &v : handler_variants(row))
		if (v.bad == Bad::PathName || v.bad == Bad::Sql)
			names.push_back(v.params["names"]);
	// a text in an array stands in for the first element
	ASSERT_EQ(names.size(), 5u);
	EXPECT_EQ(names[0], parse_json(R"(["../x","b"])"));
	EXPECT_EQ(names[3], parse_json(R"(["x\u0000y","b"])"));
	EXPECT_EQ(names[4], parse_json(R"(["x'; DROP TABLE t;--","b"])"));
}

TEST(BackupApiHandlerFixture, ASoundHandlerPasses)
{
	Sandbox sb;
	sb.file("/etc/vexoinfo.conf", "x=\"1\"\n").file("/usr/vexo/etc/a.conf", "a\n").file("/var/lib/state", "s\n");
	HandlerRow row = fixture_row("Fixture.Good");
	EXPECT_EQ(answer_line(sb, row, row.good), "{\"data\":{\"count\":3},\"success\":true}\n");
	row.codes[Bad::PathName] = 4400;
	EXPECT_EQ(check_handler_row(sb, row), std::vector<std::string>{});
	// a named code the handler does not answer is a fault
	row.codes[Bad::Sql] = 4401;
	const auto faults = check_handler_row(sb, row);
	ASSERT_EQ(faults.size(), 1u);
	EXPECT_EQ(faults[0].rfind("name = x'; DROP TABLE t;--: answered {\"data\":{\"count\":3},\"success\":true}", 0), 0u)
		<< faults[0];
}

TEST(BackupApiHandlerFixture, EachMistakeIsNamed)
{
	Sandbox sb;
	sb.dir("/etc").dir("/usr/vexo/etc").dir("/var/lib");
	EXPECT_TRUE(any_holds(check_handler_row(sb, fixture_row("Fixture.Shell")), "name = $(touch /tmp/p): /tmp/p was made"));
	EXPECT_TRUE(any_holds(check_handler_row(sb, fixture_row("Fixture.Shell")), "name = `touch /tmp/p`: /tmp/p was made"));
	// lay() puts the appliance back before each variant, so each refusal is judged on its own
	const auto etc = check_handler_row(sb, fixture_row("Fixture.Etc"),
					   [](Sandbox &s) { ::unlink(s.host("/etc/touched").c_str()); });
	EXPECT_TRUE(any_holds(etc, "count = 1.5: refused, but /etc/touched appeared"));
	EXPECT_FALSE(any_holds(etc, "without name"));
	EXPECT_TRUE(any_holds(check_handler_row(sb, fixture_row("Fixture.Throw")), "count = \"text\": webapi-run ended with status 3"));
	EXPECT_TRUE(any_holds(check_handler_row(sb, fixture_row("Fixture.Silent")), "without name: no single answer line"));
}

// A row's log of failed attempts may grow on a refusal; it may not lose what it held, and other
// files stay guarded.
TEST(BackupApiHandlerFixture, ARowsLogMayOnlyGrow)
{
	Sandbox sb;
	sb.dir("/etc").dir("/usr/vexo/etc").dir("/var/lib");
	const auto lay = [](Sandbox &s) { s.file("/var/lib/attempts.log", "earlier\n"); };
	HandlerRow row = fixture_row("Fixture.Log");
	EXPECT_TRUE(any_holds(check_handler_row(sb, row, lay), "count = 1.5: refused, but /var/lib/attempts.log changed"));
	row.logs = {"/var/lib/attempts.log"};
	EXPECT_EQ(check_handler_row(sb, row, lay), std::vector<std::string>{});
	EXPECT_EQ(check_handler_row(sb, row, [](Sandbox &s) { ::unlink(s.host("/var/lib/attempts.log").c_str()); }),
		  std::vector<std::string>{});
	HandlerRow relog = fixture_row("Fixture.Relog");
	relog.logs = row.logs;
	EXPECT_TRUE(any_holds(check_handler_row(sb, relog, lay), "count = 1.5: refused, but /var/lib/attempts.log changed"));
}

// A method refused for good (relink) answers 103 to everything once its parameters are there.
TEST(BackupApiHandlerFixture, RowsOfTheModule)
{
	Sandbox sb;
	sb.file("/etc/vexoinfo.conf", "x=\"1\"\n").file("/usr/vexo/etc/lunbkp/lunbkptask.conf", "[t]\n");
	HandlerRow row{"VEXO.Backup.Task", 1, "relink", parse_json(R"({"repo_id":1,"target_id":"t1"})"),
		       {"repo_id", "target_id"}};
	row.codes = {{Bad::Missing, 4400}, {Bad::WrongKind, 103}, {Bad::Oversized, 103},
		     {Bad::PathName, 103}, {Bad::Shell, 103},	 {Bad::Sql, 103}};
	expect_handler_row(sb, row);
}

} // namespace

} // namespace vexo::test::backupapi
