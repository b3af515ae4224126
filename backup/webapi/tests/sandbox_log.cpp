// The log list through the framework's host, in an appliance root: the two logs as the log
// stand-in exports them, with lines the reader must split, skip or read in pieces; the filters,
// the counters, the order and the page; and the exported file gone after every request.
#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <json/reader.h>
#include <json/value.h>

#include "request_fixture.hpp"
#include "testkit/inside.hpp"
#include "testkit/syslog_capture.hpp"

namespace vexo::test::backupapi {

namespace {

using Lines = std::vector<std::string>;

const std::string kLong = "1\t9\t2026/12/07 07:00:00\tvx\tadmin\t" + std::string(5000 - 33, 'x');

// Backup log (5) and network backup log (7), in the exported form: level, id, time, host, user,
// event.
void lay_logs(bool backup = true, bool network = true)
{
	for (const char *d : {"/var/lib", "/var/lib/vexoos", "/var/lib/vexoos/log"})
		::mkdir(d, 0755);
	if (backup)
		testkit::write_file("/var/lib/vexoos/log/5.log",
				    "1\t1\t2026/12/01 10:00:00\tvx\tadmin\tBackup task Daily started\n"
				    "\t\t3\t\t2\t\t2026/12/02 11:00:00\tvx\t\tBob\tBackup task Daily failed\n"
				    "2\t3\t2026/12/03 12:00:00\tvx\tsystem\tVolume nearly full\n"
				    "4\t4\t2026/12/04 13:00:00\tvx\tadmin\n"
				    "1\t5\tshort line\n"
				    "1\t6\t2026/12/04 14:00:00\tvx\tsystem\t\xC7\xB0\xC7\xB0\xC7\xB0\xC7\xB0\xC7\xB0\xC7\xB0\xC7\xB0"
				    "\xC7\xB0\xC7\xB0\xC7\xB0 marker\n");
	if (network)
		testkit::write_file("/var/lib/vexoos/log/7.log",
				    "3\t1\t2026/12/05 09:00:00\tvx\tCarol\tNetwork backup of ADMIN denied\n"
				    "1\t2\t2026/12/06 08:00:00\tvx\trsync\tTask\twith\ttabs\n");
}

Json::Value list(const std::string &params)
{
	const std::string out = serve({"VEXO.Backup.Log", "1", "list", params});
	Json::Value answer;
	Json::Reader().parse(out, answer);
	EXPECT_TRUE(answer["success"].asBool()) << out;
	return answer["data"];
}

// The times of the page's entries, in order.
Lines times(const Json::Value &data)
{
	Lines out;
	for (const Json::Value &e : data["log_list"])
		out.push_back(e["time"].asString());
	return out;
}

// What is left of the exports in /tmp.
Lines exports_left()
{
	Lines out;
	if (DIR *d = ::opendir("/tmp")) {
		while (const dirent *e = ::readdir(d))
			if (std::string(e->d_name).rfind("vexolog", 0) == 0)
				out.push_back(e->d_name);
		::closedir(d);
	}
	return out;
}

// How often the message was logged, line number and all.
long logged(testkit::SyslogCapture &log, const std::string &message)
{
	const Lines messages = log.messages();
	return std::count(messages.begin(), messages.end(), message);
}

TEST(LogList, EntriesOfBothLogsSplitCountedAndSorted)
{
	lay_logs();
	const Json::Value all = list(R"({"offset":0,"limit":-1})");
	EXPECT_EQ(all["total"].asInt(), 7);
	EXPECT_EQ(all["offset"].asInt(), 7);
	EXPECT_EQ(all["info_count"].asInt(), 4) << "levels 1 and 4";
	EXPECT_EQ(all["warn_count"].asInt(), 1);
	EXPECT_EQ(all["error_count"].asInt(), 2);
	EXPECT_EQ(times(all), (Lines{"2026/12/06 08:00:00", "2026/12/05 09:00:00", "2026/12/04 14:00:00", "2026/12/04 13:00:00",
				     "2026/12/03 12:00:00", "2026/12/02 11:00:00", "2026/12/01 10:00:00"}))
		<< "newest first by default";
	Json::Value expected;
	Json::Reader().parse(R"([
		{"event":"Task\twith\ttabs","user":"rsync","time":"2026/12/06 08:00:00","log_type":"netbkplog","level":"info"},
		{"event":"Network backup of ADMIN denied","user":"Carol","time":"2026/12/05 09:00:00","log_type":"netbkplog","level":"err"}
	])",
			     expected);
	EXPECT_EQ(list(R"({"offset":0,"limit":2})")["log_list"], expected);
	const Json::Value bob = all["log_list"][5];
	EXPECT_EQ(bob["user"].asString(), "Bob") << "leading tabs and runs of tabs";
	EXPECT_EQ(bob["event"].asString(), "Backup task Daily failed");
	EXPECT_EQ(bob["level"].asString(), "err");
	EXPECT_EQ(all["log_list"][3]["event"].asString(), "") << "a line that ends with the user";
	EXPECT_EQ(all["log_list"][3]["level"].asString(), "info") << "level 4";

	EXPECT_EQ(times(list(R"({"offset":0,"limit":2,"sort_dir":"ASC"})")),
		  (Lines{"2026/12/01 10:00:00", "2026/12/02 11:00:00"}));
	EXPECT_EQ(times(list(R"({"offset":0,"limit":2,"sort_dir":"asc"})")),
		  (Lines{"2026/12/06 08:00:00", "2026/12/05 09:00:00"}))
		<< "only \"ASC\" sorts upwards";
	const Json::Value by_user = list(R"({"offset":0,"limit":3,"sort_by":"user","sort_dir":"ASC"})");
	EXPECT_EQ(by_user["log_list"][0]["user"].asString(), "Bob");
	EXPECT_EQ(by_user["log_list"][1]["user"].asString(), "Carol");
	EXPECT_EQ(by_user["log_list"][2]["user"].asString(), "admin");
	EXPECT_EQ(exports_left(), Lines{});
}

TEST(LogList, FiltersAndTheirCounters)
{
	lay_logs();
	struct Filter {
		std::string params;
		int total;
		int info, warn, error;
	};
	// 2026/12/02 00:00:00 is 1796169600; 2026/12/05 09:00:00 is 1796461200.
	const std::vector<Filter> filters = {
		{R"("filter_keyword":"admin")", 3, 2, 0, 1},	 // the user twice, the event in capitals once
		{R"("filter_keyword":"DAILY")", 2, 1, 0, 1},	 // the event in any case
		{R"("filter_keyword":"MARKER")", 1, 1, 0, 0}, // an event whose upper case grows past its length
		{R"("filter_level":"2,3")", 3, 0, 1, 2},
		{R"("filter_level":"")", 7, 4, 1, 2},
		{R"("filter_level":"4")", 1, 1, 0, 0},
		{R"("filter_date_from":1796169600)", 6, 3, 1, 2},
		{R"("filter_date_to":1796461200)", 6, 3, 1, 2},
		{R"("filter_date_from":1796169600,"filter_date_to":1796461200)", 5, 2, 1, 2},
		{R"("filter_date_from":6091136896)", 6, 3, 1, 2}, // 2^32 + 1796169600: the low 32 bits count
		{R"("filter_keyword":"admin","filter_level":"3")", 1, 0, 0, 1},
	};
	for (const Filter &f : filters) {
		const Json::Value d = list(R"({"offset":0,"limit":0,)" + f.params + "}");
		EXPECT_EQ(d["total"].asInt(), f.total) << f.params;
		EXPECT_EQ(d["info_count"].asInt(), f.info) << f.params;
		EXPECT_EQ(d["warn_count"].asInt(), f.warn) << f.params;
		EXPECT_EQ(d["error_count"].asInt(), f.error) << f.params;
		EXPECT_EQ(d["log_list"].size(), 0u) << "limit 0 shows none";
		EXPECT_EQ(d["offset"].asInt(), 0);
	}
}

TEST(LogList, PagesAndOffsets)
{
	lay_logs();
	struct Page {
		std::string params;
		unsigned shown;
		Json::UInt64 offset;
	};
	for (const Page &p : std::vector<Page>{
		     {R"({"offset":2,"limit":-1})", 5, 7},
		     {R"({"offset":2,"limit":3})", 3, 5},
		     {R"({"offset":6,"limit":3})", 1, 7},
		     {R"({"offset":7,"limit":3})", 0, 7},
		     {R"({"offset":100,"limit":-1})", 0, 100},
		     {R"({"offset":1099511627776,"limit":9223372036854775807})", 0, 1099511627776ull},
		     {R"({"offset":1,"limit":9223372036854775807})", 6, 7},
		     {R"({"offset":0,"limit":-2})", 0, 0},
	     }) {
		const Json::Value d = list(p.params);
		EXPECT_EQ(d["log_list"].size(), p.shown) << p.params;
		EXPECT_EQ(d["offset"].asUInt64(), p.offset) << p.params;
		EXPECT_EQ(d["total"].asInt(), 7) << p.params;
	}
	EXPECT_EQ(serve({"VEXO.Backup.Log", "1", "list", R"({"offset":-1,"limit":5})"}), error(4400));
	EXPECT_EQ(serve({"VEXO.Backup.Log", "1", "list", R"({"offset":0})"}), error(4400));
	EXPECT_EQ(serve({"VEXO.Backup.Log", "1", "list", R"({"limit":5})"}), error(4400));
}

// A line of more than 4095 bytes comes in pieces, each taken as a line; lines of fewer than five
// fields are logged and skipped.
TEST(LogList, LongAndShortLines)
{
	testkit::SyslogCapture log("/dev/log");
	lay_logs(false, false);
	testkit::write_file("/var/lib/vexoos/log/5.log", kLong + "\n1\t1\t2026/12/01 10:00:00\tvx\tadmin\tafter\n");
	const Json::Value d = list(R"({"offset":0,"limit":-1,"sort_dir":"ASC"})");
	ASSERT_EQ(d["total"].asInt(), 2);
	EXPECT_EQ(d["log_list"][1]["event"].asString(), std::string(4095 - 33, 'x')) << "the first piece";
	EXPECT_EQ(d["log_list"][0]["event"].asString(), "after");
	const std::string rest(5000 - 4095, 'x');
	EXPECT_EQ(logged(log, "log.cpp:150 Wrong log: " + rest), 1);

	lay_logs();
	list(R"({"offset":0,"limit":-1})");
	EXPECT_EQ(logged(log, "log.cpp:150 Wrong log: 1\t5\tshort line"), 1);
}

TEST(LogList, MissingLogsAndFailedExports)
{
	// no log at all
	Json::Value d = list(R"({"offset":0,"limit":-1})");
	EXPECT_EQ(d["total"].asInt(), 0);
	EXPECT_EQ(d["log_list"], Json::Value(Json::arrayValue));
	// only the network backup log: both are asked for, the missing one adds nothing
	lay_logs(false, true);
	d = list(R"({"offset":0,"limit":-1})");
	EXPECT_EQ(d["total"].asInt(), 2);
	const std::string journal = testkit::read_file("/var/lib/vexoos/journal");
	EXPECT_NE(journal.find("VEXOLogGet1\t5\t/tmp/vexolog"), std::string::npos) << journal;
	EXPECT_NE(journal.find("VEXOLogGet1\t7\t/tmp/vexolog"), std::string::npos) << journal;
	EXPECT_EQ(exports_left(), Lines{});
	// an export that fails: that log adds nothing, and its file goes all the same
	lay_logs();
	testkit::write_file("/var/lib/vexoos/faults", "VEXOLogGet1 3 0x0B00\n");
	d = list(R"({"offset":0,"limit":-1})");
	EXPECT_EQ(d["total"].asInt(), 2) << "the backup log's export failed";
	EXPECT_EQ(exports_left(), Lines{});
}

} // namespace

} // namespace vexo::test::backupapi
