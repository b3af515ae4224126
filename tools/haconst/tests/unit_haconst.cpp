/*
 * Runs the built program once per case and judges it from outside, by exit status and by the text
 * on its two output streams. Each test passes arguments to haconst(), which puts the program's
 * path in front and returns the captured result. Successful lookups are compared with literal
 * strings, and cases that end in the usage text share expect_usage(). The cases hold no state in
 * common, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "testkit/run.hpp"

namespace vexo::test::tools {

namespace {

using Result = testkit::RunResult;

// Runs the built program with args, capturing both streams. With reader_gone, standard output
// is a pipe nobody reads, and SIGPIPE is ignored, so every write fails.
Result haconst(std::vector<std::string> args, bool reader_gone = false)
{
	unsetenv("POSIXLY_CORRECT"); // would stop option parsing at the first plain word
	// The vector is a copy, so callers can still use their own args[0] as the trace label after
	// the call.
	args.insert(args.begin(), HACONST_PATH);
	return testkit::run_program(args, "", reader_gone ? testkit::Output::Unread : testkit::Output::Collected);
}

// Compared byte for byte, including the order of the options and the blank line at the end. It
// lists fewer options than kTable: --status-offline, for example, works but is not shown here.
const char kUsageBody[] =
	"Usage: [OPTIONS]\n"
	"    --ais-reboot\n"
	"    --ais-poweroff\n"
	"    --ha-running\n"
	"    --ha-not-running\n"
	"    --crm-hostname-original\n"
	"    --crm-hostname-original-tmp\n"
	"    --ha-alias-name\n"
	"    --ha-serv-mon\n"
	"    --ha-serv-must\n"
	"    --conf-not-existing\n"
	"    --unbind-no-reboot\n"
	"    --unbind-with-reboot\n"
	"    --split-brain\n"
	"    --switchover-fail\n"
	"    --removed-from-ha\n"
	"    --space-not-synced\n"
	"    --ha-deactivated\n"
	"    --ha-tmp-dir\n"
	"    --help\n"
	"    --unbinding\n"
	"    --previous-role-active\n"
	"    --role-active\n"
	"    --role-passive\n"
	"    --role-prepare\n"
	"    --role-unknown\n"
	"    --status-online\n"
	"    --status-warning-online\n"
	"\n";

// The usage text: a banner of whole lines, then the fixed body, on standard output; status 1.
void expect_usage(const Result &r)
{
	EXPECT_EQ(r.status, 1);
	const std::string body = kUsageBody;
	// Strictly greater, so an empty banner fails too. Stopping here also protects the lines below:
	// with shorter output the unsigned subtraction would wrap, and back() needs a non-empty
	// string. The assertion leaves only this helper; the calling test goes on.
	ASSERT_GT(r.out.size(), body.size()) << r.out;
	const std::string banner = r.out.substr(0, r.out.size() - body.size());
	EXPECT_EQ(r.out.substr(banner.size()), body);
	// The body has to start on a line of its own.
	EXPECT_EQ(banner.back(), '\n');
	// The body begins with this word, so a usage text printed twice would leave its first copy in
	// the banner and fail here.
	EXPECT_EQ(banner.find("Usage:"), std::string::npos);
}

// One option and its expected output. The length is written by hand as a second check on the
// literal: "REBOOT  " is 6 letters and 2 spaces, so 8, and an edit that drops a padding space
// fails even if the program changed the same way.
struct Row {
	const char *option;
	const char *printed;
	size_t bytes;
};

// Option names stand without their dashes. The values carry no newline, so the program must not
// add one, and doubled slashes as in "/tmp/ha//ha.safemode.info" are part of the expected bytes.
const Row kTable[] = {
	{"ais-reboot", "REBOOT  ", 8},
	{"ais-poweroff", "POWEROFF", 8},
	{"ais-poweroff-for-ups", "PWOFFUPS", 8},
	{"ais-vexolog-req", "LOGREQ  ", 8},
	{"ais-vexolog-resp", "LOGRESP ", 8},
	{"ha-running", "/tmp/.ha.running", 16},
	{"ha-not-running", "/tmp/.ha.not.running", 20},
	{"crm-hostname-original", "/var/lib/ha/ha.hostname.original", 32},
	{"crm-hostname-original-tmp", "/tmp/.ha.hostname.original", 26},
	{"ha-alias-name", "HA", 2},
	{"ha-serv-mon", "/usr/vexo/vexoha/etc/serv.mon.conf", 34},
	{"ha-serv-must", "/usr/vexo/vexoha/etc.defaults/serv.must.conf", 44},
	{"ha-drbd-demote-err", "/var/lib/ha/ha.drbd.demote.error", 32},
	{"ha-upgrade-info", "/var/lib/ha/ha.upg", 18},
	{"ha-safemode-info", "/var/lib/ha//ha.safemode.info", 29},
	{"ha-serv-builtin", "builtin", 7},
	{"ha-serv-package", "package", 7},
	{"conf-not-existing", "necessary conf files not existing", 33},
	{"unbind-no-reboot", "noreboot", 8},
	{"unbind-with-reboot", "reboot", 6},
	{"split-brain", "Split Brain", 11},
	{"switchover-fail", "switch services failed", 22},
	{"removed-from-ha", "removed from High Availability cluster by active server", 55},
	{"space-not-synced", "the storage space is not matched with the other server", 54},
	{"ha-deactivated", "High Availability cluster is deactivated", 40},
	{"ha-tmp-dir", "/tmp/ha/", 8},
	{"unbinding", "/var/lib/ha/ha.unbind.processing", 32},
	{"ha-log-resp-result", "/tmp/ha/ha_vexolog_resp", 23},
	{"ais-infoset-req", "INFOREQ ", 8},
	{"previous-role-active", "/var/lib/ha/previous_role_active", 32},
	{"previous-role-passive", "/var/lib/ha/previous_role_passive", 33},
	{"role-active", "Active", 6},
	{"role-passive", "Passive", 7},
	{"role-prepare", "Prepare", 7},
	{"role-preactive", "Preactive", 9},
	{"role-unknown", "Unknown", 7},
	{"status-online", "online", 6},
	{"status-warning-online", "warning_online", 14},
	{"status-offline", "offline", 7},
	{"status-warning-offline", "warning_offline", 15},
	{"no-active", "no active in High Availability cluster", 38},
	{"drbd-discard-mydata", "/tmp/.ha.drbd.discard.mydata", 28},
	{"ais-passive-mac", "PAS_MAC ", 8},
	{"ais-run-sshd", "RUN_SSHD", 8},
	{"ais-stop-sshd", "STP_SSHD", 8},
	{"ais-run-safemode", "RUN_SAFE", 8},
	{"ais-check-safemode", "CHK_SAFE", 8},
	{"ais-check-safemode-reply", "RLY_SAFE", 8},
	{"rc-ha-start-done", "/tmp/ha/rc_ha_start_done", 24},
	{"role-active-file", "/tmp/ha_role_active", 19},
	{"serv-fail-file", "/tmp/ha//ha.serv_failed.", 24},
	{"ais-do-scrubbing", "SCRUBDO ", 8},
	{"ais-cancel-scrubbing", "SCRUBCNL", 8},
	{"network-failed", "/tmp/ha/ha_network_failed", 25},
	{"cib-info-remote-files",
	 "/tmp/ha/info_node.remote /tmp/ha/info_md.remote /tmp/ha/info_hd.remote /tmp/ha/info_if.remote",
	 93},
	{"oom-score-val", "-900", 4},
	{"oom-val", "-13", 3},
	{"sb-remote-in-safemode", "/tmp/ha/.ha.sb.remote.in.safemode", 33},
	{"sb-remote-not-in-safemode", "/tmp/ha/.ha.sb.remote.not.in.safemode", 37},
	{"ais-set-gateway-req", "SETGWREQ", 8},
	{"ais-arp-ignore-req", "ARPREQ  ", 8},
	{"vexotoken-path", "/tmp/.ha.VexoToken", 18},
	{"sxx-role-preactive", "/tmp/ha//ha_Sxx_role_preactive", 30},
	{"sxx-role-prepassive", "/tmp/ha//ha_Sxx_role_prepassive", 31},
	{"passive-is-binding", "/tmp/.ha_passive_is_binding", 27},
	{"ais-change-kyr-version", "CHKYRVER", 8},
};

TEST(Haconst, EveryOptionPrintsItsExactBytesAndExitsZero)
{
	for (const Row &row : kTable) {
		SCOPED_TRACE(row.option);
		const Result r = haconst({std::string("--") + row.option});
		EXPECT_EQ(r.status, 0);
		EXPECT_EQ(r.out, row.printed);
		EXPECT_EQ(r.out.size(), row.bytes);
		// Callers may capture both streams together, so a successful lookup must stay silent here.
		EXPECT_EQ(r.err, "");
	}
}

TEST(Haconst, UsageForHelpAndForNoOption)
{
	// "--he" is accepted as a unique beginning of "--help"; a new option starting with "he" would
	// make it ambiguous and move it to the refused cases. "--" ends option parsing, which leaves
	// no option at all.
	for (const auto &args : std::vector<std::vector<std::string>>{{}, {"--help"}, {"--he"}, {"--"}}) {
		// The first case is an empty vector, where args[0] would be out of range.
		SCOPED_TRACE(args.empty() ? "(none)" : args[0]);
		const Result r = haconst(args);
		expect_usage(r);
		EXPECT_EQ(r.err, "");
	}
}

// getopt_long reports these on standard error itself; then the usage text follows.
TEST(Haconst, RefusedOptionsGiveTheUsage)
{
	const std::vector<std::vector<std::string>> cases = {
		{"--bogus"},
		{"--ha-running=x"},  // takes no argument
		{"-h"},              // no short options exist
		{"--role-a"},        // role-active and role-active-file
		{"--status-warning"}, // status-warning-online and status-warning-offline
		{"--ais-check"},     // ais-check-safemode and ais-check-safemode-reply
		{"--sb-remote"},     // sb-remote-in-safemode and sb-remote-not-in-safemode
	};
	for (const auto &args : cases) {
		SCOPED_TRACE(args[0]);
		const Result r = haconst(args);
		expect_usage(r);
		// Only the presence of a message is checked, because its wording belongs to the C library.
		// The status is 1 for --help as well, so this is what sets a refusal apart.
		EXPECT_NE(r.err, "");
	}
}

TEST(Haconst, AbbreviationsWordsAndLaterOptions)
{
	struct Case {
		std::vector<std::string> args;
		const char *printed;
	};
	// The shortened names must stay unique among the program's options: "--oom-s" can only be
	// oom-score-val, while "--oom-" would also fit oom-val.
	const Case cases[] = {
		{{"--ais-reb"}, "REBOOT  "},
		{{"--oom-s"}, "-900"},
		{{"--ha-tmp"}, "/tmp/ha/"},
		// an exact name wins over the longer names it begins
		{{"--role-active"}, "Active"},
		{{"--ais-check-safemode"}, "CHK_SAFE"},
		{{"--ais-check-safemode-r"}, "RLY_SAFE"},
		{{"--crm-hostname-original"}, "/var/lib/ha/ha.hostname.original"},
		// plain words before the option are skipped; only the first option counts
		{{"word", "--ha-tmp-dir"}, "/tmp/ha/"},
		{{"--ha-running", "--ais-reboot"}, "/tmp/.ha.running"},
		{{"--oom-val", "--bogus"}, "-13"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.args[0]);
		const Result r = haconst(c.args);
		EXPECT_EQ(r.status, 0);
		EXPECT_EQ(r.out, c.printed);
		// For "--oom-val --bogus" this shows that parsing stopped at the first option, since
		// reading the second would have produced an error message.
		EXPECT_EQ(r.err, "");
	}
}

// A value that cannot be written must not pass for printed.
TEST(Haconst, FailedWriteIsNotSuccess)
{
	const Result r = haconst({"--ha-tmp-dir"}, true);
	// A plain exit with 1, not death by a signal. Eight bytes fit in a stdio buffer, so with
	// buffered output the error would show only at the flush, and that result has to reach the
	// exit status too.
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.err, "");
}

} // namespace

} // namespace vexo::test::tools
