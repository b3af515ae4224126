// Time zone, NTP and date inside an appliance root: ntp.conf byte for byte with the run keys and
// service actions through the engine (jobs under the stateful initctl), single ntp.conf lines,
// and the zone set from copies of Debian's zone files laid below the read-only "/usr/share",
// with the kernel's time-zone call answered and traced by the preload.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <regex>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "disk_fixture.hpp"
#include "testkit/initctl_fake.hpp"
#include "testkit/inside.hpp"
#include "testkit/kemu.hpp"
#include "testkit/log_lines.hpp"
#include "testkit/syslog_capture.hpp"
#include "testkit/tempdir.hpp"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexosdk/datetime.h"
#include "vexosdk/service.h"

namespace vexo::test::sdk {

namespace {

// The settings file shared by the NTP and zone calls; the tests both seed it and read it back.
const std::string kInfo = "/etc/vexoinfo.conf";

std::string info(const char *key)
{
	// Starts empty, so a lookup that writes nothing gives empty text. A missing key and an empty
	// value therefore look the same to the tests.
	char v[256] = "";
	VLIBCFileGetKeyValue(kInfo.c_str(), key, v, sizeof v, 0);
	return v;
}

int run_key(const char *service)
{
	// Stays -1 if the call stores nothing, which matches neither 1 (on) nor 2 (off).
	int k = -1;
	VLIBServicecfgRunKeyGet(service, &k);
	return k;
}

std::string ntp_conf(const std::string &first, bool serverOn)
{
	// Only the first line and the on/off part vary: with serverOn the second line names
	// ntp-restrict-serveron.conf, otherwise ntp-restrict-serveroff.conf. The user's own include
	// comes last.
	return first + "\nincludefile /usr/share/ntp/ntp-restrict-server" + (serverOn ? "on" : "off") +
	       ".conf\nincludefile /usr/share/ntp/ntp-common.conf\nincludefile /etc/ntp.conf.user\n";
}

VEXONTPCONF ntp(int client, const char *server, int serverOn)
{
	// Zeroed first, so the period and any other field not set below is empty. The copies are
	// unbounded: server must not be null and must fit szServer.
	VEXONTPCONF c{};
	c.clientEnabled = client;
	std::strcpy(c.szServer, server);
	std::strcpy(c.szServerBackup, "time.backup.example");
	c.serverEnabled = serverOn;
	return c;
}

// The two NTP services, each with one upstart job at the given status, under the stateful
// initctl; pauses take no time.
void ntp_services(const char *clientKey, const char *clientJob, const char *serverKey, const char *serverJob)
{
	testkit::fake_initctl();
	::mkdir("/etc/init", 0755);
	testkit::kemu_configure("sleep virtual\n");
	// The job names must equal the service name plus "-job", since the service files laid below
	// refer to them that way.
	testkit::initctl_job("ntpd-client-job", clientJob);
	testkit::initctl_job("ntpd-server-job", serverJob);
	// Each service file ties the run key (auto_start) to the upstart job, so a test can set the
	// key and the running state separately.
	for (auto [name, key] : {std::pair{"ntpd-client", clientKey}, std::pair{"ntpd-server", serverKey}})
		lay(std::string("/usr/vexo/etc/vexoservice.d/") + name + ".cfg",
		    std::string("{\"auto_start\": \"") + key + "\", \"init_job_map\": {\"upstart\": [\"" + name + "-job\"]}}");
}

std::vector<std::string> initctl_actions()
{
	std::vector<std::string> out;
	// Keeps only starts and stops, dropping other recorded calls such as status queries. The
	// record grows until the file is removed, so a test that wants a fresh list unlinks it first.
	for (auto &l : testkit::read_lines("/.testkit/initctl/calls"))
		if (l.rfind("start ", 0) == 0 || l.rfind("stop ", 0) == 0)
			out.push_back(l);
	return out;
}

// The cases run one after another in the same root, so each call also has to replace the file and
// run keys left by the one before.
TEST(Ntp, ConfigurationFileAndRunKeys)
{
	ntp_services("no", "stop/waiting", "no", "stop/waiting");
	struct Case {
		VEXONTPCONF conf;
		std::string conf_text;
		// Expected run keys, 1 for on and 2 for off.
		int client, server;
	} cases[] = {
		{ntp(1, "time.example.com", 0), ntp_conf("server time.example.com minpoll 6 maxpoll 10 iburst prefer", false), 1, 2},
		{ntp(1, "pool.ntp.org", 1), ntp_conf("includefile /usr/share/ntp/pool.ntp.org.conf", true), 1, 1},
		{ntp(1, "pool.ntp.org.example", 0), ntp_conf("includefile /usr/share/ntp/pool.ntp.org.conf", false), 1, 2},
		{ntp(0, "time.example.com", 1), ntp_conf("server 127.127.1.0", true), 2, 1},
	};
	for (const auto &c : cases) {
		ASSERT_EQ(VEXONTPConfigSet(&c.conf), 0) << c.conf.szServer;
		EXPECT_EQ(testkit::read_file(VEXO_NTP_CONF), c.conf_text) << c.conf.szServer;
		// The server name is saved even when the client is off, as in the last case, where
		// ntp.conf itself gets only the local clock 127.127.1.0.
		EXPECT_EQ(info("ntpdate_server"), c.conf.szServer);
		EXPECT_EQ(info("ntpdate_server_backup"), "time.backup.example");
		EXPECT_EQ(run_key("ntpd-client"), c.client) << c.conf.szServer;
		EXPECT_EQ(run_key("ntpd-server"), c.server) << c.conf.szServer;
	}
	// Checks the raw form once, since the key lookup above would not show whether the value is
	// quoted.
	EXPECT_NE(testkit::read_file(kInfo).find("ntpdate_server=\"time.example.com\"\n"), std::string::npos);

	// A null configuration is accepted and means everything off: local clock, restricted server,
	// an empty saved name and both run keys at 2.
	ASSERT_EQ(VEXONTPConfigSet(nullptr), 0);
	EXPECT_EQ(testkit::read_file(VEXO_NTP_CONF), ntp_conf("server 127.127.1.0", false));
	EXPECT_EQ(info("ntpdate_server"), "");
	EXPECT_EQ(run_key("ntpd-client"), 2);
	EXPECT_EQ(run_key("ntpd-server"), 2);

	// A server name that would add a line of its own is refused before anything is written.
	const std::string before = testkit::read_file(VEXO_NTP_CONF), settings = testkit::read_file(kInfo);
	// A line break, a blank and a semicolon are each refused; both files are compared with the
	// copies taken above to show that neither was touched.
	for (const char *bad : {"time.example.com\nrestrict default", "a b", "x;y"}) {
		VEXONTPCONF c = ntp(1, bad, 0);
		VLIBCErrSet(0);
		EXPECT_EQ(VEXONTPConfigSet(&c), -1) << bad;
		EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	}
	EXPECT_EQ(testkit::read_file(VEXO_NTP_CONF), before);
	EXPECT_EQ(testkit::read_file(kInfo), settings);
}

TEST(Ntp, SettingsReadBackAndServicesFollow)
{
	ntp_services("yes", "start/running", "no", "stop/waiting");
	lay(kInfo, "ntpdate_period=\"daily\"\nntpdate_server=\"time.example.com\"\n");
	VEXONTPCONF got;
	// Filled with 'x', so the fields checked below must have been written by the call. The backup
	// has no key in the settings and has to come back empty.
	std::memset(&got, 'x', sizeof got);
	// Success is 1 here and for VEXONTPSet, while VEXONTPConfigSet returns 0.
	ASSERT_EQ(VEXONTPGet(&got), 1);
	EXPECT_EQ(got.clientEnabled, 1);
	EXPECT_EQ(got.serverEnabled, 0);
	EXPECT_STREQ(got.szPeriod, "daily");
	EXPECT_STREQ(got.szServer, "time.example.com");
	EXPECT_STREQ(got.szServerBackup, "");

	// The client stays on (restarted), the server is turned on (started).
	VEXONTPCONF c = ntp(1, "time.example.com", 1);
	ASSERT_EQ(VEXONTPSet(&c), 1);
	// The running client is stopped and started to take up the new configuration; the server was
	// not running, so it gets a start with no stop before it.
	EXPECT_EQ(initctl_actions(), (std::vector<std::string>{"stop ntpd-client-job", "start ntpd-client-job", "start ntpd-server-job"}));
	ASSERT_EQ(VEXONTPGet(&got), 1);
	EXPECT_EQ(got.serverEnabled, 1);
	// Both off: both stopped.
	::unlink("/.testkit/initctl/calls");
	c = ntp(0, "", 0);
	ASSERT_EQ(VEXONTPSet(&c), 1);
	// The record was removed just above, so these two stops are all the second call did.
	EXPECT_EQ(initctl_actions(), (std::vector<std::string>{"stop ntpd-client-job", "stop ntpd-server-job"}));
	EXPECT_EQ(VEXONTPGet(nullptr), -1);
	EXPECT_EQ(VEXONTPSet(nullptr), -1);
}

TEST(Ntp, SingleLines)
{
	lay(VEXO_NTP_CONF, "server 127.127.1.0\ndriftfile /var/lib/ntp/drift\n");
	// The first argument selects the line by its leading word; the line is replaced where it
	// stands and the others keep their order.
	EXPECT_EQ(VEXONTPConfLineUpdate("driftfile", "driftfile /volume1/@ntp/drift"), 0);
	EXPECT_EQ(testkit::read_file(VEXO_NTP_CONF), "server 127.127.1.0\ndriftfile /volume1/@ntp/drift\n");
	// No line starts with this word yet, so the new one is added at the end.
	EXPECT_EQ(VEXONTPConfLineUpdate("logfile", "logfile /var/log/ntp.log"), 0);
	EXPECT_EQ(testkit::read_file(VEXO_NTP_CONF), "server 127.127.1.0\ndriftfile /volume1/@ntp/drift\nlogfile /var/log/ntp.log\n");
	// A null text removes the line.
	EXPECT_EQ(VEXONTPConfLineUpdate("driftfile", nullptr), 0);
	EXPECT_EQ(testkit::read_file(VEXO_NTP_CONF), "server 127.127.1.0\nlogfile /var/log/ntp.log\n");
	VLIBCErrSet(0);
	EXPECT_EQ(VEXONTPConfLineUpdate(nullptr, "x"), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	// A text that would become two lines is refused and the file stays as it was.
	EXPECT_EQ(VEXONTPConfLineUpdate("logfile", "a\nb"), -1);
	EXPECT_EQ(testkit::read_file(VEXO_NTP_CONF), "server 127.127.1.0\nlogfile /var/log/ntp.log\n");
}

// Copies of Debian's zone files below "/usr/share/zoneinfo/Timezone/", a link among them, and
// the list of short forms.
void zones()
{
	// Kwajalein and Reykjavik have zone files but no entry here. The first is stored as Fiji and
	// so finds a short form; the second does not, and the tests use that.
	std::map<std::string, std::string> files = {
		{"Timezone/tzlist", "Amsterdam=\"CET-1CEST,M3.5.0,M10.5.0/3\"\nFiji=\"<+12>-12\"\nTokyo=\"JST-9\"\nUTC=\"UTC0\"\n"}};
	for (auto [name, real] : {std::pair{"Amsterdam", "Europe/Amsterdam"}, std::pair{"Fiji", "Pacific/Fiji"},
				  std::pair{"Tokyo", "Asia/Tokyo"}, std::pair{"Kwajalein", "Pacific/Kwajalein"},
				  std::pair{"Reykjavik", "Atlantic/Reykjavik"}, std::pair{"UTC", "Etc/UTC"}})
		files[std::string("Timezone/") + name] = testkit::read_file("/usr/share/zoneinfo/" + std::string(real));
	// Holland is laid as a link to Amsterdam, to show that a link is refused even when its target
	// is a valid zone.
	testkit::overlay_files("/usr/share/zoneinfo", files, {{"Timezone/Holland", "Amsterdam"}});
	testkit::kemu_configure("trace clock\n");
	::unsetenv("TZ");
	::mkdir("/etc/sysconfig", 0755);
	lay(kInfo, "timezone=\"Tokyo\"\n");
}

// The messages with line numbers as N, also in the "function (line)" form.
std::vector<std::string> spaced_lined(const std::vector<std::string> &msgs)
{
	std::vector<std::string> out;
	// The shared helper leaves the form with a blank before the bracket alone, so "VEXOZoneSet
	// (123) Failed" becomes "VEXOZoneSet (N) Failed" here.
	for (auto &m : testkit::unlined(msgs))
		out.push_back(std::regex_replace(m, std::regex(R"(^(\w+) \(\d+\))"), "$1 (N)"));
	return out;
}

std::vector<std::string> clock_calls()
{
	// Each entry loses its six-character "clock " prefix, leaving text such as "settimeofday tv=-
	// tz=0/0".
	std::vector<std::string> out;
	for (auto &l : testkit::read_lines("/.testkit/kemu.trace"))
		if (l.rfind("clock ", 0) == 0)
			out.push_back(l.substr(6));
	return out;
}

TEST(Zone, SetEverywhereWithTheFlagOfTheNewZone)
{
	zones();
	struct Case {
		// The kernel's zone counts minutes west of UTC, so zones to the east are negative: twelve
		// hours ahead is -720, one hour ahead is -60. The "-" for tv shows that the time itself is
		// not set.
		const char *zone, *stored, *tz, *utc, *kernel;
	} cases[] = {
		{"Amsterdam", "Amsterdam", "CET-1CEST,M3.5.0,M10.5.0/3\n", "true", "settimeofday tv=- tz=-60/0"},
		{"UTC", "UTC", "UTC0\n", "false", "settimeofday tv=- tz=0/0"},
		{"Kwajalein", "Fiji", "<+12>-12\n", "true", "settimeofday tv=- tz=-720/0"},
	};
	for (const auto &c : cases) {
		::unlink("/.testkit/kemu.trace");
		ASSERT_EQ(VEXOZoneSet(c.zone), 1) << c.zone;
		// Compared with the file of the stored zone: for Kwajalein these are Fiji's bytes.
		EXPECT_EQ(testkit::read_file(VEXO_LOCALTIME), testkit::read_file(std::string(VEXO_ZONEINFO_DIR) + c.stored));
		EXPECT_EQ(info("timezone"), c.stored);
		EXPECT_EQ(testkit::read_file(VEXO_TZ_FILE), c.tz);
		EXPECT_EQ(testkit::read_file(VEXO_CLOCK_FILE),
			  std::string("ZONE=Timezone/") + c.stored + "\nUTC=" + c.utc + "\nARC=false\n");
		EXPECT_FALSE(testkit::exists("/etc/sysconfig/clock.tmp"));
		// The trace is removed at the start of each round, so this proves exactly one kernel call
		// for each zone set.
		EXPECT_EQ(clock_calls(), (std::vector<std::string>{c.kernel})) << c.zone;
		int dst = -1;
		ASSERT_EQ(VEXOZoneIsDayLightSaving(&dst), 0);
		// The flag is read back from the UTC line of the clock file; it is 1 for Fiji although its
		// short form has no summer rule.
		EXPECT_EQ(dst, std::string(c.utc) == "true");
	}
	// A zone missing from the list keeps the old short form and logs it.
	testkit::SyslogCapture log("/dev/log");
	// The call still succeeds. The short form left in place is Fiji's, from the last case above,
	// so the order of the cases matters here.
	ASSERT_EQ(VEXOZoneSet("Reykjavik"), 1);
	EXPECT_EQ(testkit::read_file(VEXO_TZ_FILE), "<+12>-12\n");
	EXPECT_EQ(spaced_lined(log.messages()),
		  (std::vector<std::string>{"VEXOZoneSet (N) Failed to get the short zone [Reykjavik] from "
					    "[/usr/share/zoneinfo/Timezone/tzlist]"}));
}

TEST(Zone, RefusedZonesChangeNothing)
{
	zones();
	// Sets a valid zone first, so that there are files to compare. The trace is removed after it,
	// so that this call's own kernel request is not counted.
	ASSERT_EQ(VEXOZoneSet("Tokyo"), 1);
	const std::string localtime = testkit::read_file(VEXO_LOCALTIME), clock = testkit::read_file(VEXO_CLOCK_FILE);
	::unlink("/.testkit/kemu.trace");
	testkit::SyslogCapture log("/dev/log");
	// Besides the link and a missing name, these try a path that climbs out, an absolute path, a
	// line break and the empty name, which would stand for the directory itself.
	for (const char *bad : {"Holland", "Nowhere", "../Europe/Paris", "/etc/passwd", "Tok\nyo", "", "Timezone"}) {
		VLIBCErrSet(0);
		EXPECT_EQ(VEXOZoneSet(bad), -1) << bad;
		EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM) << bad;
	}
	EXPECT_EQ(VEXOZoneSet(nullptr), -1);
	// Only the first message is compared, the one for the link, which is reported as a failed
	// stat.
	EXPECT_EQ(testkit::unlined(log.messages())[0], "VEXOZoneSet(N): stat [/usr/share/zoneinfo/Timezone/Holland] failed");
	EXPECT_EQ(testkit::read_file(VEXO_LOCALTIME), localtime);
	EXPECT_EQ(testkit::read_file(VEXO_CLOCK_FILE), clock);
	EXPECT_EQ(info("timezone"), "Tokyo");
	EXPECT_EQ(clock_calls(), std::vector<std::string>{});
}

TEST(Zone, ReadBack)
{
	lay(kInfo, "timezone=\"Amsterdam\"\n");
	int needed = 0;
	// A null buffer of size 0 asks for the size only: "Amsterdam" has 9 characters and its NUL
	// makes 10.
	EXPECT_EQ(VEXOZoneGet(nullptr, 0, &needed), 0);
	EXPECT_EQ(needed, 10);
	char small[4], zone[32];
	VLIBCErrSet(0);
	EXPECT_EQ(VEXOZoneGet(small, sizeof small, &needed), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BUF_TOO_SMALL);
	EXPECT_EQ(VEXOZoneGet(zone, sizeof zone, &needed), 0);
	EXPECT_STREQ(zone, "Amsterdam");
	// Null is accepted only together with size 0, and the size pointer is required even when the
	// buffer is large enough.
	EXPECT_EQ(VEXOZoneGet(nullptr, 4, &needed), -1);
	EXPECT_EQ(VEXOZoneGet(zone, sizeof zone, nullptr), -1);
	lay(kInfo, "");
	EXPECT_EQ(VEXOZoneGet(zone, sizeof zone, &needed), -1);

	testkit::SyslogCapture log("/dev/log");
	int dst;
	// No clock file has been laid yet, so there is no UTC line to read and the call fails with a
	// message.
	EXPECT_EQ(VEXOZoneIsDayLightSaving(&dst), -1);
	// Upper case is read as true as well, although VEXOZoneSet writes the word in lower case.
	lay(VEXO_CLOCK_FILE, "ZONE=Timezone/Amsterdam\nUTC=TRUE\nARC=false\n");
	EXPECT_EQ(VEXOZoneIsDayLightSaving(&dst), 0);
	EXPECT_EQ(dst, 1);
	EXPECT_EQ(VEXOZoneIsDayLightSaving(nullptr), -1);
	EXPECT_EQ(testkit::unlined(log.messages()),
		  (std::vector<std::string>{"VEXOZoneIsDayLightSaving: fail to get UTC", "VEXOZoneIsDayLightSaving: parameter error"}));

	VEXODATE d;
	ASSERT_EQ(VEXODateGet(&d), 0);
	const time_t now = ::time(nullptr);
	struct tm tm;
	::localtime_r(&now, &tm);
	// VEXODATE holds calendar values, while struct tm counts years from 1900 and months from 0.
	EXPECT_EQ(d.year, tm.tm_year + 1900);
	EXPECT_EQ(d.month, tm.tm_mon + 1);
	EXPECT_EQ(d.day, tm.tm_mday);
}

} // namespace

} // namespace vexo::test::sdk
