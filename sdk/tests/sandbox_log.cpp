// The system event log inside an appliance root: event texts and their per-process cache, the
// records at the syslog daemon's stream socket in both forms, byte for byte, and the event
// without a cluster.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

#include "service_fixture.hpp"
#include "testkit/accounts.hpp"
#include "testkit/inside.hpp"
#include "testkit/syslog_capture.hpp"
#include "testkit/syslog_sink.hpp"
#include "vexocore/error.h"
#include "vexosdk/log.h"

namespace vexo::test::sdk {

namespace {

const std::string kEvents = "/usr/vexo/vexosdk/texts/enu/events";

// UTC, the user admin, the texts of two sections.
void fixture()
{
	::setenv("TZ", "UTC0", 1);
	::tzset();
	::setenv("USERNAME", "admin", 1);
	lay(kEvents, "[12400000]\n12400018=\"Task @1 ended with @2\"\n12400019=\"@1@1@1 @5 @@2 mail@host\"\n"
		     "12400020=\"\"\n12400022=\"@1@1@1\"\n[13900000]\n13900001=\"Service [@1] started.\"\n");
}

std::string text(unsigned id, const char *s1, const char *s2 = nullptr, const char *lang = "enu")
{
	char *t = VEXOLogEventTextGet(id, lang, s1, s2, nullptr, nullptr);
	std::string out = t ? t : "(null)";
	std::free(t);
	return out;
}

std::string stamp(time_t t)
{
	char buf[32];
	struct tm tm;
	::gmtime_r(&t, &tm);
	std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
	return buf;
}

std::string host()
{
	char h[256] = "";
	::gethostname(h, sizeof h);
	return h;
}

// Sends through fn and returns the text of the record the sink got for it (checked to be 1024
// bytes, zeros after the text), with its time stamp at at (checked to be the time of the call)
// replaced by "TS"; "" when none came.
template <class Fn> std::string record(testkit::SyslogSink &sink, Fn fn, size_t at)
{
	const size_t seen = sink.records().size();
	const time_t before = ::time(nullptr);
	fn();
	const time_t after = ::time(nullptr);
	auto got = sink.records(seen + 1);
	if (got.size() != seen + 1)
		return "";
	std::string r = got.back();
	EXPECT_EQ(r.size(), 1024u);
	const size_t end = r.find('\0');
	EXPECT_EQ(r.find_first_not_of('\0', end), std::string::npos) << "zero bytes after the text";
	r.resize(end);
	const std::string ts = r.substr(at, 19);
	EXPECT_TRUE(ts == stamp(before) || ts == stamp(after)) << ts;
	return r.replace(at, 19, "TS");
}

TEST(EventText, SectionKeyPlaceholdersAndCache)
{
	fixture();
	testkit::SyslogCapture log("/dev/log");
	EXPECT_EQ(text(0x12400018, "backup", nullptr), "Task backup ended with @2") << "a missing argument keeps its mark";
	EXPECT_EQ(text(0x12400018, "backup", ""), "Task backup ended with @2");
	EXPECT_EQ(text(0x12400022, "abcd"), "abcdabcdab") << "copying stops when the buffer is full";
	EXPECT_EQ(text(0x12400019, "a", "x"), "aaa @5 @x mail@host");
	EXPECT_EQ(text(0x13900001, "ftp"), "Service [ftp] started.");

	EXPECT_EQ(text(0x12400021, "a"), "(null)");
	EXPECT_EQ(text(0x12400020, "a"), "(null)") << "an empty text is none";
	EXPECT_EQ(text(0x12500001, "a"), "(null)");
	EXPECT_EQ(testkit::count_logged(log.messages(), "event 12400021 not found in 12400000"), 1);
	EXPECT_EQ(testkit::count_logged(log.messages(), "section 12500000 not found in " + kEvents), 1);

	// Sections already read are not read again, a key found missing is kept missing, and the
	// first language serves every later one.
	lay(kEvents, "[12400000]\n12400018=\"changed\"\n12400021=\"late\"\n");
	EXPECT_EQ(text(0x12400018, "b", "c", "ger"), "Task b ended with c");
	EXPECT_EQ(text(0x12400021, "a"), "(null)");
	EXPECT_EQ(testkit::count_logged(log.messages(), "event 12400021 not found in 12400000"), 1);

	EXPECT_EQ(std::string(VEXOLogTimeStr(86400 + 3723)), "1970/01/02 01:02:03");
	char *e = VEXOLogEscapeQuote(R"(a "b" \c] d)");
	EXPECT_STREQ(e, R"(a \"b\" \\c\] d)");
	std::free(e);
	EXPECT_EQ(VEXOLogEscapeQuote(nullptr), nullptr);
}

TEST(EventSyslog, BsdAndIetfRecordsByteForByte)
{
	fixture();
	testkit::SyslogSink sink("/var/run/syslog");
	auto send = [](int type, int level, const char *t) { return [=] { EXPECT_EQ(VEXOLogSyslogSend(type, level, t), 0); }; };
	EXPECT_EQ(record(sink, send(1, 1, "Task done"), 4), ("<14>TS System admin:\tTask done"));

	lay("/etc/vexosyslog/client.conf", "server_format=\"ietf\"\n");
	EXPECT_EQ(record(sink, send(6, 3, R"(say "hi" \ [x])"), 6),
		  ("<11>1 TS " + host() +
			 R"( Jackclone - - [vexolog@32473 vexotype="Jackclone" luser="admin" event="say \"hi\" \\ [x\]"] )"
			 "\xEF\xBB\xBF" "admin:\tsay \"hi\" \\ [x]"));
	// The enterprise number is a setting; an unknown level and type give priority 7 and no name.
	lay("/etc.defaults/vexoinfo.conf", "syslog_enterprise_number=\"4242\"\n");
	EXPECT_EQ(record(sink, send(9, 5, "x"), 5),
		  ("<7>1 TS " + host() + R"(  - - [vexolog@4242 vexotype="" luser="admin" event="x"] )" "\xEF\xBB\xBF" "admin:\tx"));

	// A text longer than a record is cut, the record still 1024 bytes with a zero at its end.
	lay("/etc/vexosyslog/client.conf", "server_format=\"bsd\"\n");
	const std::string longText(2000, 'y');
	const std::string r = record(sink, send(5, 2, longText.c_str()), 4);
	EXPECT_EQ(r.substr(0, 23), "<12>TS Backup admin:\tyy");
	EXPECT_EQ(r.size(), 1023u - 19 + 2) << "cut before the record's last byte (TS stands for 19 characters)";
}

TEST(EventSyslog, FailuresAreReported)
{
	fixture();
	testkit::SyslogCapture log("/dev/log");
	VLIBCErrSet(0);
	EXPECT_EQ(VEXOLogSyslogSend(1, 1, nullptr), -1);
	EXPECT_EQ(VLIBCErrGet(), 0x0D00);
	EXPECT_EQ(VEXOLogSyslogSend(1, 1, "nobody listens"), -1);
	EXPECT_EQ(testkit::count_logged(log.messages(),
					"log_syslog_send.cpp:N Error connecting to target server: No such file or directory"), 1);
	VEXO_SYSLOG_MSG bad{};
	EXPECT_EQ(VEXOLogSyslogSocketWrite(0, &bad), -1);
	EXPECT_EQ(VLIBCErrGet(), 0x0D00);
	VEXO_SYSLOG_MSG ok{VEXO_SYSLOG_FORM_BSD, 1, 6, "now", "h", "System", "m", nullptr};
	EXPECT_EQ(VEXOLogSyslogSocketWrite(-1, &ok), -1);
	EXPECT_EQ(testkit::count_logged(log.messages(),
					"log_syslog_socket_write.cpp:N Fail to send syslog message to socket: Bad file descriptor"), 1);
}

TEST(EventSet1, TextUserAndSyslogWithoutCluster)
{
	fixture();
	testkit::SyslogCapture log("/dev/log");
	{
		testkit::SyslogSink sink("/var/run/syslog");
		EXPECT_EQ(VEXOLogSet1(1, 1, 0x12400018, "backup", nullptr, nullptr, nullptr), 0);
		EXPECT_EQ(VEXOLogSet1(1, 2, 0x12400018, "", "ok", nullptr, nullptr), 0);
		auto texts = sink.texts(2);
		ASSERT_EQ(texts.size(), 2u);
		EXPECT_EQ(texts[0].substr(23), " System admin:\tTask backup ended with @2");
		EXPECT_EQ(texts[1].substr(0, 4), "<12>");
		EXPECT_EQ(texts[1].substr(23), " System admin:\tTask   ended with ok") << "an empty argument shows as a space";
	}
	EXPECT_EQ(VEXOLogSet1(1, 1, 0x12400099, "x", nullptr, nullptr, nullptr), -1);
	EXPECT_EQ(testkit::count_logged(log.messages(), "log_set1.cpp:N Fail to convert event key."), 1);
	EXPECT_EQ(VEXOLogSet1(1, 1, 0x12400018, "x", nullptr, nullptr, nullptr), -1) << "no syslog daemon";
	EXPECT_EQ(testkit::count_logged(log.messages(), "log_set1.cpp:N Fail to send syslog to remote server."), 1);

	// Without USERNAME the name is the process's own account's.
	::unsetenv("USERNAME");
	testkit::Accounts().passwd("root", 0, 0, "root", "/root").passwd("ops", ::getuid()).lay();
	EXPECT_STREQ(VEXOLogUserNameGet(), ::getuid() == 0 ? "root" : "ops");
}

} // namespace

} // namespace vexo::test::sdk
