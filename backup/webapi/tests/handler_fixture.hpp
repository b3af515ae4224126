// The requests every handler must withstand, run on one row of the table through webapi-run in
// an appliance root. From a request the handler accepts (good), each variant changes one
// parameter:
//   - Missing: each required parameter left out;
//   - WrongKind: each parameter of every other JSON kind (null, boolean, number, fraction, text,
//     array, object);
//   - Oversized: a text of 64 KiB, numbers past 2^40 (and their negatives), 1e300;
//   - PathName: for the parameters whose text becomes part of a path, "../x", "a/b", "..", and a
//     text holding NUL;
//   - Shell: "$(touch /tmp/p)", "`touch /tmp/p`" and "x;id|y&" in each text;
//   - Sql: "x'; DROP TABLE t;--" in each text.
// A text inside an array is changed in place of the array's first element.
//
// Each variant must end with one answer line and no exception; "/tmp/p" never appears; a
// refusal leaves "/etc", "/usr/vexo/etc" and "/var/lib" as they were, byte for byte with modes
// and link targets (but for lines added to the row's logs); and where the row names the code of
// a kind of variant, the answer is that error. A kind the row names no code for may be accepted
// or refused.
//
// A handler issue runs it in a few lines:
//
//   HandlerRow row{"VEXO.Backup.Task", 1, "backup", parse(R"({"task_id":5})"), {"task_id"}};
//   row.codes[Bad::WrongKind] = 4401;
//   expect_handler_row(sb, row, [](Sandbox &sb) { lay_tasks(sb); });
//
// A family of rows is one test per row, each in an appliance root of its own:
//
//   HANDLER_ROWS_TEST(TaskRows, task_rows, lay_tasks);
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <json/value.h>

#include "testkit/sandbox.hpp"

namespace vexo::test::backupapi {

enum class Bad { Missing, WrongKind, Oversized, PathName, Shell, Sql };

struct HandlerRow {
	HandlerRow(std::string api_, int version_, std::string method_, Json::Value good_,
		   std::vector<std::string> required_ = {}, std::set<std::string> path_parts_ = {})
		: api(std::move(api_)), version(version_), method(std::move(method_)), good(std::move(good_)),
		  required(std::move(required_)), path_parts(std::move(path_parts_))
	{
	}

	std::string api; // the full name, "VEXO.Backup.Task"
	int version = 1;
	std::string method;
	Json::Value good{Json::objectValue}; // a request the handler accepts
	std::vector<std::string> required;
	std::set<std::string> path_parts; // parameters whose text becomes part of a path
	// The error each kind of variant answers; a kind not named may be accepted.
	std::map<Bad, int> codes{{Bad::Missing, 4400}};
	bool demo = false;
	std::string module = BACKUPAPI_SO; // the module that serves the row
	// The handler may answer nothing of its own (the framework's "no_answer" line).
	bool may_stay_silent = false;
	// Logs a refused request may add lines to, where the handler records failed attempts (such
	// as "/var/lib/backup/log"); what they held before must stay.
	std::set<std::string> logs;
	// A row of many variants is checked in parts, each its own test: this one takes the
	// variants whose place in handler_variants() leaves `part` when divided by `parts`.
	int part = 0;
	int parts = 1;
};

// The rows, each row of more variants than one test should run split into parts.
std::vector<HandlerRow> in_parts(const std::vector<HandlerRow> &rows);

// How a row shows in a test's name and its failures.
void PrintTo(const HandlerRow &row, std::ostream *os);

using RowTest = ::testing::TestWithParam<HandlerRow>;

// The name of a row's own test: its API after "VEXO.Backup.", its version and its method, in
// the characters a test name may hold ("Storage_S3_Bucket_v1_create"), and its part when it
// has several ("Storage_S3_Bucket_v1_create_part2of3").
std::string row_test_name(const ::testing::TestParamInfo<HandlerRow> &info);

// The test Suite.WithstandTheBadParameters/<row> for each row that rows() gives, run on a new
// root with lay as the fixture.
#define HANDLER_ROWS_TEST(Suite, rows, lay)                                                       \
	class Suite : public ::vexo::test::backupapi::RowTest {};                                 \
	TEST_P(Suite, WithstandTheBadParameters)                                                  \
	{                                                                                         \
		::testkit::Sandbox sb;                                                            \
		::vexo::test::backupapi::expect_handler_row(sb, GetParam(), lay);                 \
	}                                                                                         \
	INSTANTIATE_TEST_SUITE_P(, Suite, ::testing::ValuesIn(::vexo::test::backupapi::in_parts(rows())), ::vexo::test::backupapi::row_test_name)

struct HandlerVariant {
	Bad bad;
	std::string what; // as shown in a failure
	Json::Value params;
};

// The answer line webapi-run prints for the row's request with these parameters (with its
// newline); a run that does not end with status 0 is a test failure and gives "".
std::string answer_line(testkit::Sandbox &sb, const HandlerRow &row, const Json::Value &params);

// The variants of a row, in the order above.
std::vector<HandlerVariant> handler_variants(const HandlerRow &row);

// Runs every variant (lay, when given, lays the fixture again before each) and gives what went
// wrong, one line each; empty when the handler withstood them all.
std::vector<std::string> check_handler_row(testkit::Sandbox &sb, const HandlerRow &row,
					   const std::function<void(testkit::Sandbox &)> &lay = {});

// The same as test expectations.
inline void expect_handler_row(testkit::Sandbox &sb, const HandlerRow &row,
			       const std::function<void(testkit::Sandbox &)> &lay = {})
{
	for (const std::string &fault : check_handler_row(sb, row, lay))
		ADD_FAILURE() << row.api << " " << row.version << " " << row.method << ": " << fault;
}

// The answer line of one request (params a JSON text; options such as "--demo" come before the
// API name); a run that does not end with status 0 is a test failure.
std::string request_line(testkit::Sandbox &sb, const std::string &api, int version, const std::string &method,
			 const std::string &params, const std::vector<std::string> &options = {});
// The answer line of an error with null data.
std::string error_line(int code);

// A JSON text as a value (a fault of the test's own text throws).
Json::Value parse_json(const std::string &text);

} // namespace vexo::test::backupapi
