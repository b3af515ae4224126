// The request host against a module that uses every framework operation: what reaches the
// handler, the answer line for each kind of answer, downloads, a fork and a throw.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/run.hpp"
#include "testkit/tempdir.hpp"

namespace vexo::test::platform {

namespace {

// Runs the request host as a separate program and compares what it prints and the status it ends
// with. Tests reach it mostly through serve, which puts the program, the plugin option and the
// test module in front of the given arguments and passes the input on. Status 0 goes with an
// answered request, even when the answer is a failure, 2 with a refused one and 3 with an escaped
// exception. Answers are compared as exact text, so key order, blanks and the final newline all
// count.
testkit::RunResult serve(std::vector<std::string> args, const std::string &input = "")
{
	args.insert(args.begin(), {WEBAPI_RUN, "--plugin", TEST_PLUGIN});
	return testkit::run_program(args, input);
}

struct Case {
	// The loop below reads args[0] to args[2], so each row needs at least API, version and method.
	std::vector<std::string> args;
	std::string answer;
};

TEST(WebapiHost, AnswersEachRequestWithOneCompactLine)
{
	const std::string no_row = "{\"no_row\":true,\"success\":false}\n";
	const std::vector<Case> cases = {
		{{"Test.Param", "1", "get", R"({"name":"x","n":1})"},
		 R"({"data":{"all":{"n":1,"name":"x"},"has_empty":false,"has_name":true,"name":"x"},"success":true})"
		 "\n"},
		{{"Test.Param", "1", "get"},
		 R"({"data":{"all":{},"has_empty":false,"has_name":false,"name":"default"},"success":true})"
		 "\n"},
		{{"Test.Param", "1", "get", R"({"":"\u00e9"})"},
		 "{\"data\":{\"all\":{\"\":\"\xc3\xa9\"},\"has_empty\":true,\"has_name\":false,\"name\":\"default\"},"
		 "\"success\":true}\n"},
		{{"Test.Param", "2", "get"}, "{\"data\":[],\"success\":true}\n"},
		{{"Test.Answer", "1", "give", R"({"success":true,"data":{"a":"1026","b":1026}})"},
		 "{\"data\":{\"a\":\"1026\",\"b\":1026},\"success\":true}\n"},
		{{"Test.Answer", "1", "give", R"({"code":4400})"}, "{\"error\":{\"code\":4400},\"success\":false}\n"},
		{{"Test.Answer", "1", "give", R"({"code":4401,"data":"1026"})"},
		 "{\"error\":{\"code\":4401,\"data\":\"1026\"},\"success\":false}\n"},
		{{"Test.Answer", "1", "none"}, "{\"no_answer\":true,\"success\":false}\n"},
		// Near misses: another version, case, a trailing blank, a row past the end.
		{{"Test.Param", "3", "get"}, no_row},
		{{"Test.Param", "0", "get"}, no_row},
		{{"test.param", "1", "get"}, no_row},
		{{"Test.Param", "1", "GET"}, no_row},
		{{"Test.Param", "1", "get "}, no_row},
		{{"Test.Param ", "1", "get"}, no_row},
		{{"Test.After", "1", "end"}, no_row},
		{{"", "0", ""}, no_row},
	};
	for (const Case &c : cases) {
		const auto r = serve(c.args);
		// Even no_row ends with status 0: the success member, not the status, tells how the
		// request went.
		EXPECT_EQ(r.status, 0) << c.args[0] << " " << c.args[2] << r.err;
		EXPECT_EQ(r.out, c.answer) << c.args[0] << " " << c.args[1] << " '" << c.args[2] << "'";
	}
}

TEST(WebapiHost, PassesTheLoginLanguageAndDemoModeFromOptionsOrTheRequestObject)
{
	EXPECT_EQ(serve({"Test.Login", "1", "get"}).out,
		  "{\"data\":{\"demo\":false,\"lang\":\"enu\",\"uid\":0,\"user\":\"admin\"},\"success\":true}\n");
	const std::string alice =
		"{\"data\":{\"demo\":true,\"lang\":\"ger\",\"uid\":1026,\"user\":\"alice\"},\"success\":true}\n";
	EXPECT_EQ(serve({"--uid", "1026", "--user", "alice", "--lang", "ger", "--demo", "Test.Login", "1", "get"}).out,
		  alice);
	// With no arguments the request is taken from the input, and must give the same answer as the
	// options did.
	EXPECT_EQ(serve({}, R"({"api":"Test.Login","version":1,"method":"get","uid":1026,"user":"alice",
		"lang":"ger","demo":true})").out, alice);
	EXPECT_EQ(serve({}, R"({"api":"Test.Param","version":1,"method":"get","params":{"name":7}})").out,
		  R"({"data":{"all":{"name":7},"has_empty":false,"has_name":true,"name":7},"success":true})"
		  "\n");
}

TEST(WebapiHost, RefusesABadCommandLineOrRequestWithoutServingIt)
{
	// In order: a letter after the version, parameters that are no object, cut-off JSON, an
	// unknown option, a negative uid, no method, and an upload without "=" and a path.
	const std::vector<std::vector<std::string>> bad = {
		{"Test.Param", "1x", "get"}, {"Test.Param", "1", "get", "[1]"}, {"Test.Param", "1", "get", "{"},
		{"--frobnicate", "Test.Param", "1", "get"}, {"--uid", "-1", "Test.Param", "1", "get"},
		{"Test.Param", "1"}, {"--upload", "name", "Test.Param", "1", "get"},
	};
	for (const auto &args : bad) {
		const auto r = serve(args);
		EXPECT_EQ(r.status, 2) << args[0];
		EXPECT_EQ(r.out, "") << args[0];
		EXPECT_NE(r.err, "") << args[0];
	}
	for (const char *input : {"", "{}", R"({"api":"Test.Param","version":"1","method":"get"})",
				  R"({"api":"Test.Param","version":1,"method":"get","params":[]})",
				  R"({"api":"Test.Param","version":1,"method":"get","demo":1})",
				  R"({"api":"Test.Param","version":1,"method":"get"} {})"}) {
		const auto r = serve({}, input);
		EXPECT_EQ(r.status, 2) << input;
		EXPECT_EQ(r.out, "") << input;
	}
	// Calls run_program directly, since serve would put the working test module in front.
	const auto r = testkit::run_program({WEBAPI_RUN, "--plugin", "/nonexistent/module.so", "A", "1", "b"});
	EXPECT_EQ(r.status, 2);
	EXPECT_EQ(r.out, "");
}

TEST(WebapiHost, ADownloadWritesItsHeadersAndTheFileOrItsPath)
{
	testkit::TempDir dir;
	const std::string file = dir / "backup.qcf";
	// The length is given because byte 3 is zero; without it the string would end after "qcf".
	testkit::write_file(file, std::string("qcf\0bytes\n", 10));
	const std::string head = "Content-Type: application/octet-stream\n"
				 "content-disposition: attachment; filename=\"a b.qcf\"\n"
				 "Cache-Control: max-age=60\n";
	auto r = serve({"Test.File", "1", "download", R"({"body":true,"path":")" + file + "\"}"});
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.out, head + "\n" + std::string("qcf\0bytes\n", 10));
	r = serve({"Test.File", "1", "download", R"({"path":")" + file + "\"}"});
	EXPECT_EQ(r.out, head + "X-Sendfile: " + file + "\n\n");
	// A file that cannot be opened writes nothing of the download.
	r = serve({"Test.File", "1", "download", R"({"body":true,"path":")" + dir / "missing" + "\"}"});
	// The handler switches the response off before the download and on again when Output fails,
	// which lets error 117 through.
	EXPECT_EQ(r.out, "{\"error\":{\"code\":117},\"success\":false}\n");
}

TEST(WebapiHost, AChildReturningFromTheHandlerEndsSilentlyAndChildrenNeedNoWait)
{
	testkit::TempDir dir;
	const auto r = serve({"Test.Fork", "1", "start", R"({"mark":")" + dir / "mark" + "\"}"});
	// The output pipe stays open until the child has ended too, so both are done here.
	EXPECT_EQ(r.status, 0);
	// The child sets a success answer as well before it returns; only the parent's line may
	// appear.
	EXPECT_EQ(r.out, "{\"data\":{\"nocldwait\":true},\"success\":true}\n");
	EXPECT_EQ(testkit::read_file(dir / "mark"), "returned\n");
}

TEST(WebapiHost, AnEscapingExceptionIsReportedWithStatusThree)
{
	const auto r = serve({"Test.Throw", "1", "run"});
	EXPECT_EQ(r.status, 3);
	// The handler had already set the answer "lost" when it threw; the exception line takes its
	// place.
	EXPECT_EQ(r.out, "{\"exception\":\"broken handler\",\"success\":false}\n");
}

} // namespace

} // namespace vexo::test::platform
