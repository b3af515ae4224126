// The helpers that need no appliance: the error-code maps over every listed number, its
// neighbours and defaults; the parameter readers over every JSON kind; the path-part checks.
#include <gtest/gtest.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <json/reader.h>

#include "error.h"
#include "param.h"
#include "util.h"

namespace vexo::test::backupapi {

namespace {

using Map = int (*)(int, int);

// Every number a map lists with its code; everything else gives the default.
void expect_map(Map map, const std::map<int, int> &listed, const char *what)
{
	for (const auto &[number, code] : listed) {
		// Two defaults are needed: in the general map 25 has code 4455, so with the default 4455
		// alone a missing entry would look right, and the call with 4401 exposes it.
		EXPECT_EQ(map(number, 4401), code) << what << " " << number;
		EXPECT_EQ(map(number, 4455), code) << what << " " << number;
		// Neighbours inside a range are listed themselves and skipped, so this catches a range
		// that reaches one number too far. Listed numbers must stay clear of the int limits, where
		// one step more overflows.
		for (int n : {number - 1, number + 1})
			if (!listed.count(n)) {
				EXPECT_EQ(map(n, 4401), 4401) << what << " " << n;
				EXPECT_EQ(map(n, 4455), 4455) << what << " " << n;
			}
	}
	for (int n : {-1, 0, 100000, INT32_MIN, INT32_MAX})
		EXPECT_EQ(map(n, 117), 117) << what << " " << n;
}

std::map<int, int> ranges(std::initializer_list<std::vector<int>> rows)
{
	// {first, last, code}: in order; {first, last, code, 0}: all onto code
	std::map<int, int> m;
	// Row {3, 6, 4420} maps 3 to 4420 and so on up to 6 to 4423. A fourth element has its presence
	// tested, not its value. Where rows overlap, the later one wins.
	for (const std::vector<int> &r : rows)
		for (int n = r[0]; n <= r[1]; ++n)
			m[n] = r[2] + (r.size() == 3 ? n - r[0] : 0);
	return m;
}

TEST(BackupApiErrorMaps, GeneralNumbers)
{
	const std::map<int, int> listed =
		ranges({{2, 2, 4400}, {24, 24, 4400}, {3, 6, 4420}, {7, 18, 4460}, {25, 27, 4455}, {29, 29, 4453},
			{30, 40, 4480}, {41, 41, 4418}, {42, 42, 4424}, {43, 50, 4440}, {1000, 1000, 4434},
			{1001, 1001, 4454}, {1002, 1002, 4459}, {1005, 1005, 4492}, {1101, 1101, 4433},
			{1201, 1201, 4433}});
	// Overlapping rows would share a key and lower this count, so it guards the table above rather
	// than the function under test.
	EXPECT_EQ(listed.size(), 49u);
	expect_map(WebApiErrGet, listed, "general");
	// 20 to 22 include a number more than one step from any listed one, which the neighbour checks
	// do not reach.
	for (int n : {1, 19, 20, 21, 22, 23, 28, 1003, 1004})
		EXPECT_EQ(WebApiErrGet(n, 4401), 4401) << n;
	// Worked out apart from ranges(): 18 is 11 past the start of its row at 7, so 4460 + 11 =
	// 4471.
	EXPECT_EQ(WebApiErrGet(18, 4401), 4471);
	EXPECT_EQ(WebApiErrGet(40, 4401), 4490);
	EXPECT_EQ(WebApiErrGet(50, 4401), 4447);
}

TEST(BackupApiErrorMaps, VersionAndTargetNumbers)
{
	expect_map(WebApiVersionErrGet,
		   {{3, 4418}, {4, 4419}, {5, 4425}, {7, 4448}, {8, 4449}, {9, 4454}, {10, 4459}}, "version");
	EXPECT_EQ(WebApiVersionErrGet(6, 4401), 4401);

	std::map<int, int> target = ranges({{8, 8, 4455, 0}, {10, 11, 4455, 0}, {18, 18, 4455, 0}, {26, 27, 4455, 0},
					    {30, 33, 4455, 0}, {35, 38, 4455, 0}});
	// insert keeps an existing entry, so a number already covered by a range above would stay at
	// 4455 without notice.
	target.insert({{16, 4469}, {28, 4411}, {29, 4453}, {34, 4484}, {44, 4441}, {48, 4445}, {1000, 4434},
		       {1001, 4454}, {1002, 4459}, {1005, 4492}});
	expect_map(WebApiTargetErrGet, target, "target");
	EXPECT_EQ(WebApiTargetErrGet(33, 4401), 4455);
	EXPECT_EQ(WebApiTargetErrGet(34, 4401), 4484);
	EXPECT_EQ(WebApiTargetErrGet(9, 4401), 4401);
}

TEST(BackupApiErrorMaps, NetworkFailuresNotWorthRetrying)
{
	for (int code = 4399; code <= 4499; ++code) {
		const bool no_retry = code == 4441 || code == 4444 || code == 4482 || code == 4483 || code == 4485;
		EXPECT_EQ(isNoRetryNetworkError(code), no_retry) << code;
	}
	EXPECT_FALSE(isNoRetryNetworkError(-4441));
}

Json::Value parse(const std::string &text)
{
	Json::CharReaderBuilder b;
	std::unique_ptr<Json::CharReader> r(b.newCharReader());
	Json::Value v;
	std::string err;
	// ASSERT_TRUE cannot be used in a function that returns a value, so a failed parse is reported
	// and the test goes on with v.
	EXPECT_TRUE(r->parse(text.data(), text.data() + text.size(), &v, &err)) << text << err;
	return v;
}

TEST(BackupApiParams, EveryKindReadsWithoutThrowing)
{
	struct Row {
		std::string json;
		int i;
		int64_t i64;
		uint32_t u;
		bool b;
		std::string s;
	};
	// An integer reader gives 0 for a number outside its range, without clamping: 2147483648 is 0
	// as int but 0x80000000 as unsigned. A negative that fits an int wraps to unsigned, -1 to
	// 0xFFFFFFFF, while -2147483649 gives 0. Fractions are cut toward zero. Truth does not depend
	// on range, so 1e300 is true. The digits expected for 2.9 come from printing a double with 17
	// significant digits.
	const std::vector<Row> rows = {
		{"null", 0, 0, 0, false, ""},
		{"true", 1, 1, 1, true, "true"},
		{"false", 0, 0, 0, false, "false"},
		{"7", 7, 7, 7, true, "7"},
		{"-1", -1, -1, 0xFFFFFFFFu, true, "-1"},
		{"-2147483648", INT32_MIN, INT32_MIN, 0x80000000u, true, "-2147483648"},
		{"2147483647", INT32_MAX, INT32_MAX, 0x7FFFFFFFu, true, "2147483647"},
		{"2147483648", 0, 2147483648LL, 0x80000000u, true, "2147483648"},
		{"4294967295", 0, 4294967295LL, 0xFFFFFFFFu, true, "4294967295"},
		{"4294967296", 0, 4294967296LL, 0, true, "4294967296"},
		{"-2147483649", 0, -2147483649LL, 0, true, "-2147483649"},
		{"1099511627777", 0, 1099511627777LL, 0, true, "1099511627777"},
		{"9223372036854775807", 0, INT64_MAX, 0, true, "9223372036854775807"},
		{"18446744073709551615", 0, 0, 0, true, "18446744073709551615"},
		{"-9223372036854775808", 0, INT64_MIN, 0, true, "-9223372036854775808"},
		{"2.9", 2, 2, 2, true, "2.8999999999999999"},
		{"-2.9", -2, -2, 0xFFFFFFFEu, true, "-2.8999999999999999"},
		{"1e300", 0, 0, 0, true, "1.0000000000000001e+300"},
		{"9.3e18", 0, 0, 0, true, "9.3e+18"},
		{"0.0", 0, 0, 0, false, "0.0"},
		{"\"12\"", 0, 0, 0, false, "12"},
		{"\"\"", 0, 0, 0, false, ""},
		{"\"x'; DROP TABLE t;--\"", 0, 0, 0, false, "x'; DROP TABLE t;--"},
		{"[1]", 0, 0, 0, false, ""},
		{"{\"a\":1}", 0, 0, 0, false, ""},
	};
	for (const Row &r : rows) {
		const Json::Value v = parse(r.json);
		EXPECT_EQ(JsonInt(v), r.i) << r.json;
		EXPECT_EQ(JsonInt64(v), r.i64) << r.json;
		EXPECT_EQ(JsonUInt(v), r.u) << r.json;
		EXPECT_EQ(JsonBool(v), r.b) << r.json;
		EXPECT_EQ(JsonString(v), r.s) << r.json;
	}
}

TEST(BackupApiParams, MembersReadTheirDefaultOnlyWhenAbsent)
{
	const Json::Value obj = parse(R"({"n":"abc","m":null,"k":5})");
	EXPECT_EQ(JsonInt(obj, "n", -1), 0); // present but no number: 0, not the default
	EXPECT_EQ(JsonInt(obj, "m", -1), 0);
	EXPECT_EQ(JsonInt(obj, "k", -1), 5);
	EXPECT_EQ(JsonInt(obj, "absent", -1), -1);
	EXPECT_EQ(JsonUInt(obj, "absent", 0xFFFFFFFFu), 0xFFFFFFFFu);
	EXPECT_EQ(JsonString(obj, "k", "d"), "5");
	EXPECT_EQ(JsonString(obj, "absent", "d"), "d");
	EXPECT_EQ(JsonBool(obj, "absent", true), true);
	EXPECT_EQ(JsonInt64(parse("[1,2]"), "k", 9), 9); // no object: every member is absent
}

TEST(BackupApiParams, NamesAndRelativePaths)
{
	using namespace std::string_literals;
	// The check concerns path parts: shell characters pass, so a true result does not make a name
	// fit for an unquoted command line.
	for (const std::string &ok : {"a"s, "a.b"s, "..."s, "x y"s, ".hidden"s, "$(id)"s, "x;id|y&"s})
		EXPECT_TRUE(IsSafeName(ok)) << ok;
	// The s suffix keeps the literal's full length, so "a\0b" reaches the check with its NUL
	// inside; as a plain C string it would end after the a.
	for (const std::string &bad : {""s, "."s, ".."s, "a/b"s, "/"s, "../x"s, "a\0b"s, "x/"s})
		EXPECT_FALSE(IsSafeName(bad)) << bad;
	// An empty path, a leading slash and a doubled slash pass. Dots are refused when a whole part
	// is "..", so "..a" and "...b" are accepted.
	for (const std::string &ok : {""s, "a"s, "a/b/c"s, "./a"s, "a/...b"s, "..a/b.."s, "/abs"s, "a//b"s})
		EXPECT_TRUE(IsSafeRelPath(ok)) << ok;
	for (const std::string &bad : {".."s, "../x"s, "a/../b"s, "a/.."s, "a/\0/b"s, "/.."s, "a//../b"s})
		EXPECT_FALSE(IsSafeRelPath(bad)) << bad;
}

TEST(BackupApiLists, ArraysAndListsOfTexts)
{
	const Json::Value array = parse(R"(["a", 7, "b", null, true])");
	EXPECT_TRUE(JsonArrayHas(array, "a"));
	EXPECT_TRUE(JsonArrayHas(array, "b"));
	EXPECT_FALSE(JsonArrayHas(array, "7")); // the number 7 is no text
	EXPECT_FALSE(JsonArrayHas(array, "c"));
	EXPECT_FALSE(JsonArrayHas(parse(R"({"a":"a"})"), "a"));
	EXPECT_FALSE(JsonArrayHas(Json::Value("a"), "a"));

	std::list<std::string> list = {"first"};
	// Appends after what the list already holds and converts each element to text, where
	// JsonArrayHas compares texts alone: 7 becomes "7" and null an empty string.
	JsonToStrList(array, list);
	EXPECT_EQ(list, (std::list<std::string>{"first", "a", "7", "b", "", "true"}));
	JsonToStrList(parse(R"({"x":"y"})"), list);
	EXPECT_EQ(list.size(), 6u);

	std::string text = "got: ";
	ListToString({}, text);
	EXPECT_EQ(text, "got: ");
	ListToString({"a", "b"}, text);
	EXPECT_EQ(text, "got: a, b");
	// The empty item is written as nothing, and the call adds ", c" in all.
	ListToString({"", "c"}, text);
	EXPECT_EQ(text, "got: a, b, c");
}

} // namespace

} // namespace vexo::test::backupapi
