// Domain joins and leaves inside an appliance root, as the sequences of tool calls they make:
// net, nmblookup, wbinfo, kinit and the appliance's clock and controller tools are scripts that
// record their arguments, standard input and password variable and answer as a test scripts
// them; samba, nmbd and winbindd stand under the initctl stand-in; Samba's own parser reads what
// was written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <cctype>
#include <cstdio>
#include <map>
#include <sstream>
#include <poll.h>
#include <unistd.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "service_fixture.hpp"
#include "testkit/initctl_fake.hpp"
#include "testkit/inside.hpp"
#include "testkit/run.hpp"
#include "testkit/tempdir.hpp"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexosdk/wins.h"

namespace vexo::test::sdk {

namespace {

using Lines = std::vector<std::string>;

const char *const kSmb = "/usr/vexo/etc/smb.conf";
const char *const kPriv = "/usr/vexo/etc/private/";
// The script below spells this directory out as d=/tmp/fake, so the two must change together.
const std::string kFakes = "/tmp/fake/";

// Each call appends "<name> [arg]... PASSWD=<value>" to calls, keeps its standard input in
// stdin.<n> and the file after "-s" in copy.<n>; it answers with the first line of
// status/<name>-<arg1>-<arg2> (consumed), else default/<key>, else 0, printing out/<key> and
// err/<key> (on standard error).
const std::string kFake = R"(n=${0##*/}; d=/tmp/fake; k="$n-$1-$2"
i=$(( $(cat $d/count 2>/dev/null || echo 0) + 1 )); echo $i > $d/count
printf '%s' "$n" >> $d/calls; for a in "$@"; do printf ' [%s]' "$a" >> $d/calls; done
printf ' PASSWD=%s\n' "${PASSWD-}" >> $d/calls
cat > $d/stdin.$i
prev=; for a in "$@"; do [ "$prev" = -s ] && cp "$a" $d/copy.$i; prev=$a; done
st=0; f=$d/status/$k
if [ -s "$f" ]; then st=$(head -n 1 "$f"); sed -i 1d "$f"; elif [ -f "$d/default/$k" ]; then st=$(cat "$d/default/$k"); fi
[ -f "$d/out/$k" ] && cat "$d/out/$k"
[ -f "$d/err/$k" ] && cat "$d/err/$k" >&2
exit $st
)";

// The starting state is user security in HOUSE. The directories lie under /tmp/samba, where
// appliance() lays them out for Samba's parser, and [music] is there to show that a change of
// [global] leaves the shares in place.
const std::string kGlobal = "[global]\n\tworkgroup = HOUSE\n\tsecurity = user\n\tlock directory = /tmp/samba/lock\n"
			    "\tstate directory = /tmp/samba/state\n\tcache directory = /tmp/samba/cache\n"
			    "\tpid directory = /tmp/samba/run\n\tprivate dir = /tmp/samba/private\n"
			    "[music]\n\tpath = /volume1/music\n";

// kind is one of the script's subdirectories: "out" and "err" for text, "status" for exit codes
// used up line by line, "default" for one that is repeated. key is the program name and its first
// two arguments, as in net-ads-join.
void answer(const std::string &kind, const std::string &key, const std::string &text)
{
	lay(kFakes + kind + "/" + key, text);
}

void appliance()
{
	engine_init();
	// These three go into /usr/bin as bare script bodies; the tools below have paths of their own
	// and get the interpreter line and the execute permission here.
	testkit::fake_programs({{"net", kFake}, {"nmblookup", kFake}, {"wbinfo", kFake}}, "/usr/bin");
	for (const char *p : {"/usr/vexo/sbin/kinit", "/usr/vexo/bin/vexosyncdctime", "/usr/vexo/bin/vexodctest"}) {
		lay(p, "#!/bin/sh\n" + kFake);
		::chmod(p, 0755);
	}
	// Numbering starts from 0, so the first call writes stdin.1. The n-th line of calls therefore
	// belongs to stdin.n and copy.n, which the join test relies on.
	lay(kFakes + "count", "0\n");
	for (const char *d : {"/var/lib/samba/private", "/var/cache/samba", "/run/samba", "/tmp/samba/lock", "/tmp/samba/state", "/tmp/samba/cache", "/tmp/samba/run", "/tmp/samba/private"})
		lay(std::string(d) + "/.keep", "");
	lay(kSmb, kGlobal);
	lay(std::string(kPriv) + "workgroup", "Workgroup: OLD\n");
	lay(std::string(kPriv) + "domain_user", "OLD\\alice\n");
	lay(std::string(kPriv) + "domain_group", "OLD\\staff\n");
	lay(std::string(kPriv) + "domain_group_member", "OLD\\staff:alice\n");
	lay("/etc/nsswitch.conf", "passwd: files\nshadow: files\ngroup: files\n");
	lay("/etc/vexoinfo.conf", "hostname=\"vexo\"\n");
	for (const char *s : {"samba", "nmbd", "winbindd"})
		lay_service(s, "yes", {s}, "", "start/running");
	// The domain's answers.
	answer("out", "net-ads-info", "LDAP server: 10.0.0.1\nRealm: CORP.EXAMPLE\nWorkgroup: CORP\n");
	answer("out", "net-lookup-ldap", "10.0.0.1\n10.0.0.2\n");
	answer("out", "wbinfo--D", "Name              : CORP\nSID               : S-1-5-21-1-2-3\n");
}

Lines calls()
{
	return testkit::exists(kFakes + "calls") ? testkit::read_lines(kFakes + "calls") : Lines{};
}

// The calls of one program, with the given first arguments.
Lines calls_of(const std::string &prefix)
{
	Lines out;
	// rfind with position 0 tests for the prefix alone. The brackets belong to it: "net [ads]
	// [join]" can't match a call whose argument merely begins with join.
	for (auto &c : calls())
		if (c.rfind(prefix, 0) == 0)
			out.push_back(c);
	return out;
}

std::string joined(const Lines &lines)
{
	std::string out;
	for (auto &l : lines)
		out += l + "\n";
	return out;
}

std::string lower(std::string s)
{
	std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
	return s;
}

// testparm -s on the file: its exit status and the [global] values it read back.
struct Parsed {
	int status = -1;
	std::string err;
	// Reading a missing option with [] gives an empty string and adds the key, so the tests ask
	// for absence with count().
	std::map<std::string, std::string> global;
};

Parsed testparm(const std::string &path)
{
	testkit::RunResult r = testkit::run_program({"testparm", "-s", path});
	Parsed p;
	p.status = r.status;
	p.err = r.err;
	bool inGlobal = false;
	std::istringstream out(r.out);
	for (std::string line; std::getline(out, line);) {
		// A section header other than [global] ends the collecting, so options of shares don't mix
		// with the global ones.
		if (!line.empty() && line[0] == '[')
			inGlobal = line == "[global]";
		else if (inGlobal && line.size() > 1 && line[0] == '\t') {
			// For a tab and "workgroup = CORP" eq is 10: the name is the 9 characters after the
			// tab and the value starts at 13. The first " = " counts, so a value may contain
			// another.
			const size_t eq = line.find(" = ");
			if (eq != std::string::npos)
				p.global[line.substr(1, eq - 1)] = line.substr(eq + 3);
		}
	}
	return p;
}

// The domain, user and password are kept as pointers, so the caller's strings must outlive the
// record. The user name carries a domain on both sides, of which the join passes on only "Admin";
// the password holds a space, a semicolon and a dollar sign, which a shell would treat specially.
VEXOWINJOIN request(const char *domain, const char *dcs)
{
	VEXOWINJOIN r{};
	r.type = 1;
	r.szDomain = domain;
	r.szUser = "CORP\\Admin@corp.example";
	r.szPassword = "pa ss;word$1";
	std::snprintf(r.szDCList, sizeof r.szDCList, "%s", dcs);
	return r;
}

std::string state(const char *key)
{
	char v[256] = "";
	VLIBCFileGetKeyValue("/var/log/winlock.state", key, v, sizeof v, 0);
	return v;
}

void no_password_in_argv()
{
	// Each call line is cut at PASSWD=, because the variable may hold the password while the
	// arguments may not.
	for (auto &c : calls())
		EXPECT_EQ(c.substr(0, c.find(" PASSWD=")).find("pa ss;word"), std::string::npos) << c;
}

TEST(WinJoin, AdsJoinWritesTheDomainIntoGlobalAndSambaReadsIt)
{
	appliance();
	VEXOWINJOIN r = request("corp.example", "dc1.corp.example");
	ASSERT_EQ(VEXOWinJoin1(&r), 0) << state("winstate_func") << ": " << state("winstate_error") << "\n"
				       << joined(calls()) << "\n" << joined(testkit::initctl_calls());
	EXPECT_EQ(state("VEXOWinJoin1"), "success");

	// One join call means that the first try, without signing, was enough; this is why "client
	// ldap sasl wrapping" is absent below.
	const Lines joins = calls_of("net [ads] [join]");
	ASSERT_EQ(joins.size(), 1u);
	EXPECT_EQ(joins[0], "net [ads] [join] [-U] [Admin] [-s] [/usr/vexo/etc/smb.ads] PASSWD=pa ss;word$1");
	const Lines kinit = calls_of("kinit");
	ASSERT_FALSE(kinit.empty());
	// kinit gets the realm in capitals and an empty PASSWD: its password comes on standard input,
	// checked below.
	EXPECT_EQ(kinit[0], "kinit [Admin@CORP.EXAMPLE] PASSWD=");
	EXPECT_EQ(calls_of("vexosyncdctime")[0], "vexosyncdctime [CORP.EXAMPLE] PASSWD=");
	const Lines auth = calls_of("net [setauthuser]");
	ASSERT_EQ(auth.size(), 1u);
	EXPECT_EQ(auth[0], "net [setauthuser] [-U] [Admin] PASSWD=pa ss;word$1");
	no_password_in_argv();
	EXPECT_FALSE(testkit::exists("/usr/vexo/etc/smb.ads"));

	// The kinit call got the password on its standard input.
	int kinitCall = 0;
	// The last kinit line wins, and its index plus 1 is the call number in the name of the stdin
	// file.
	for (size_t i = 0; i < calls().size(); i++)
		if (calls()[i].rfind("kinit", 0) == 0)
			kinitCall = static_cast<int>(i) + 1;
	EXPECT_EQ(testkit::read_file(kFakes + "stdin." + std::to_string(kinitCall)), "pa ss;word$1\n");

	// The join configuration the tool got, and the result, as Samba reads them.
	int joinCall = 0;
	for (size_t i = 0; i < calls().size(); i++)
		if (calls()[i].rfind("net [ads] [join]", 0) == 0)
			joinCall = static_cast<int>(i) + 1;
	const std::string copy = kFakes + "copy." + std::to_string(joinCall);
	// The script copies the file after -s while the call runs. That copy is needed since smb.ads
	// is gone once the join returns.
	EXPECT_EQ(testkit::read_file(copy), "[global]\nsecurity=ads\nworkgroup=CORP\nrealm=CORP.EXAMPLE\n"
					    "password server=dc1.corp.example\n");
	Parsed ads = testparm(copy);
	EXPECT_EQ(ads.status, 0) << ads.err;
	EXPECT_EQ(lower(ads.global["security"]), "ads");
	EXPECT_EQ(ads.global["realm"], "CORP.EXAMPLE");
	Parsed conf = testparm(kSmb);
	EXPECT_EQ(conf.status, 0);
	EXPECT_EQ(lower(conf.global["security"]), "ads");
	EXPECT_EQ(conf.global["workgroup"], "CORP");
	EXPECT_EQ(conf.global["realm"], "CORP.EXAMPLE");
	EXPECT_EQ(conf.global["password server"], "dc1.corp.example");
	EXPECT_EQ(conf.global.count("client ldap sasl wrapping"), 0u) << "joined without signing";
	EXPECT_NE(testkit::read_file(kSmb).find("[music]"), std::string::npos);

	EXPECT_NE(testkit::read_file("/etc/nsswitch.conf").find("winbind"), std::string::npos);
	EXPECT_NE(testkit::read_file("/etc/vexoinfo.conf").find("domainjoined=\"yes\""), std::string::npos);
	const std::string krb5 = testkit::read_file("/etc/krb5.conf");
	EXPECT_NE(krb5.find("\tdefault_realm = CORP.EXAMPLE\n"), std::string::npos);
	EXPECT_NE(krb5.find("\t\tkdc = dc1.corp.example\n"), std::string::npos);
	// The file services were paused for the change and run again.
	Lines jobs;
	for (auto &c : testkit::initctl_calls())
		if (c.rfind("status ", 0) != 0 && c.rfind("emit", 0) != 0)
			jobs.push_back(c);
	// The order matters: all three are stopped before the first is started again, and they return
	// in the same order. Status queries and events are left out.
	EXPECT_EQ(jobs, (Lines{"stop samba", "stop nmbd", "stop winbindd", "start samba", "start nmbd", "start winbindd"}));

	// Leaving for a workgroup: back to user security, and Samba still reads the file.
	VEXOWINJOIN leave{};
	// type stays 0 here, where request() sets 1, and the credentials are empty strings. The name
	// is given in lower case and stored as HOUSE.
	leave.szDomain = "house";
	leave.szUser = "";
	leave.szPassword = "";
	ASSERT_EQ(VEXOWinJoin1(&leave), 0) << state("winstate_error");
	Parsed left = testparm(kSmb);
	EXPECT_EQ(left.status, 0);
	EXPECT_EQ(lower(left.global["security"]), "user");
	EXPECT_EQ(left.global["workgroup"], "HOUSE");
	EXPECT_EQ(left.global.count("password server"), 0u);
	EXPECT_NE(testkit::read_file("/etc/vexoinfo.conf").find("domainjoined=\"no\""), std::string::npos);
	EXPECT_EQ(testkit::read_file("/etc/nsswitch.conf").find("winbind"), std::string::npos);
}

// A kinit that exits before it reads the password must not take the caller down with SIGPIPE:
// a password longer than a pipe holds makes the write meet the closed pipe every time.
TEST(WinJoin, KinitLeavingItsInputUnreadDoesNotKillTheCaller)
{
	appliance();
	lay("/usr/vexo/sbin/kinit", "#!/bin/sh\nexit 0\n");
	const std::string longPassword(256 * 1024, 'p');
	VEXOWINJOIN r = request("corp.example", "dc1.corp.example");
	r.szPassword = longPassword.c_str();
	// Without VEXOWinJoin1 around it, WINIDoKrb5Login gets the realm and the short name from the
	// test.
	std::snprintf(r.szFQDN, sizeof r.szFQDN, "CORP.EXAMPLE");
	std::snprintf(r.szNetBIOS, sizeof r.szNetBIOS, "CORP");
	EXPECT_EQ(WINIDoKrb5Login(&r, 0), 0) << "kinit printed nothing on standard error";
	sigset_t pending;
	sigpending(&pending);
	// A blocked SIGPIPE doesn't kill at once but stays pending, and would end the process as soon
	// as it was unblocked. So surviving the call isn't enough; nothing may be left pending.
	EXPECT_EQ(sigismember(&pending, SIGPIPE), 0) << "the write's SIGPIPE is taken back";
}

TEST(WinJoin, AdsFailuresFallBackToRpcOverTheUsableControllers)
{
	appliance();
	answer("default", "net-ads-join", "1\n");
	VEXOWINJOIN r = request("corp", "dc3:389,dc 2,*");
	std::snprintf(r.szFQDN, sizeof r.szFQDN, "corp.example");
	ASSERT_EQ(VEXOWinJoin1(&r), 0) << state("winstate_func") << ": " << state("winstate_error");
	Lines servers;
	// The part common to the attempts is cut off, leaving the server choice: first none, then
	// dc3:389, and the same pair once more with signing.
	for (auto &c : calls_of("net [ads] [join]"))
		servers.push_back(c.substr(std::string("net [ads] [join] [-U] [Admin] [-s] [/usr/vexo/etc/smb.ads]").size()));
	EXPECT_EQ(servers, (Lines{" PASSWD=pa ss;word$1", " [-S] [dc3:389] PASSWD=pa ss;word$1",
				  " PASSWD=pa ss;word$1", " [-S] [dc3:389] PASSWD=pa ss;word$1"}))
		<< "without and with signing; the blank and \"*\" entries are never servers";
	// net rpc join has no scripted status and so returns 0, which lets the whole join succeed.
	const Lines rpc = calls_of("net [rpc] [join]");
	ASSERT_EQ(rpc.size(), 1u);
	EXPECT_EQ(rpc[0], "net [rpc] [join] [-U] [Admin] [-s] [/usr/vexo/etc/smb.ads] PASSWD=pa ss;word$1");
	no_password_in_argv();
	Parsed conf = testparm(kSmb);
	EXPECT_EQ(conf.status, 0);
	EXPECT_EQ(lower(conf.global["security"]), "domain");
	EXPECT_EQ(conf.global["workgroup"], "CORP");
	EXPECT_EQ(state("WINICheckAndJoinDomain"), "join domain fail");
}

TEST(WinJoin, AFailedJoinRestoresTheFilesByteForByte)
{
	appliance();
	answer("default", "net-ads-join", "1\n");
	answer("default", "net-rpc-join", "1\n");
	// ADS and RPC joins both fail here, so no fallback is left. The contents are read before the
	// join and compared as whole strings, so even a change in spacing shows.
	std::map<std::string, std::string> before;
	for (const std::string &f : {std::string(kSmb), std::string(kPriv) + "workgroup", std::string(kPriv) + "domain_user",
				    std::string(kPriv) + "domain_group", std::string(kPriv) + "domain_group_member"})
		before[f] = testkit::read_file(f);
	VEXOWINJOIN r = request("corp.example", "dc1");
	EXPECT_EQ(VEXOWinJoin1(&r), -1);
	for (auto &[f, text] : before)
		EXPECT_EQ(testkit::read_file(f), text) << f;
	EXPECT_EQ(state("winstate_func"), "WINICheckAndJoinDomain");
	EXPECT_EQ(state("winstate_error"), "join domain fail");
	EXPECT_FALSE(testkit::exists("/usr/vexo/etc/smb.ads"));
	// The controller test runs detached (a real wait: the pauses of this root are virtual).
	for (int i = 0; i < 250 && calls_of("vexodctest").empty(); i++)
		::poll(nullptr, 0, 20);
	EXPECT_EQ(calls_of("vexodctest"), (Lines{"vexodctest [CORP] [CORP.EXAMPLE] PASSWD="}));
}

TEST(WinJoin, BadRequestsChangeNothing)
{
	appliance();
	VEXOWINJOIN leave{};
	leave.szDomain = "HO/USE";
	leave.szUser = "";
	leave.szPassword = "";
	EXPECT_EQ(VEXOWinJoin1(&leave), -1);
	EXPECT_EQ(state("VEXOWinJoin1"), "Invalid workgroup name.");
	EXPECT_EQ(testkit::read_file(kSmb), kGlobal);
	EXPECT_TRUE(testkit::initctl_calls().empty() || calls().empty());
	VEXOWINJOIN bad = request("corp]\n[evil", "");
	// Written as is, the newline and bracket would open a new section in smb.conf, so this domain
	// has to be turned down.
	EXPECT_EQ(VEXOWinJoin1(&bad), -1);
	VEXOWINJOIN noUser = request("corp.example", "");
	noUser.szUser = nullptr;
	EXPECT_EQ(VEXOWinJoin1(&noUser), -1);
	EXPECT_EQ(state("VEXOWinJoin1"), "Error System.");
	EXPECT_EQ(VEXOWinJoin1(nullptr), -1);
	EXPECT_TRUE(calls().empty());
	EXPECT_EQ(testkit::read_file(kSmb), kGlobal);
}

TEST(WinJoin, AdsJoinNeedsTheRecentControllersSmbPort)
{
	appliance();
	// The entry has no ads:mtime, and a controller without a time counts as recent, so the join
	// tests port 445 of 127.0.0.1.
	lay(std::string(kPriv) + "domain_info", "ads:dc_name=127.0.0.1\n");
	const std::string before = testkit::read_file(kSmb);
	VEXOWINJOIN r = request("corp.example", "");
	EXPECT_EQ(VEXOWinJoin1(&r), -1) << "nothing listens on 445";
	EXPECT_EQ(state("VEXOWinJoin1"), "445/tcp is unreachable for DC. Please check the network and firewall settings.");
	EXPECT_EQ(testkit::read_file(kSmb), before);
	EXPECT_TRUE(calls_of("net [rpc]").empty()) << "no NT4-style join after it";

	const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_in a{};
	a.sin_family = AF_INET;
	a.sin_port = htons(445);
	a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a), 0) << errno;
	// The kernel completes connections to a listening socket by itself, so a connect to the port
	// succeeds although the test never calls accept.
	ASSERT_EQ(::listen(s, 4), 0);
	VEXOWINJOIN again = request("corp.example", "");
	EXPECT_EQ(VEXOWinJoin1(&again), 0) << state("winstate_error");
	::close(s);
}

// A directory-service plug-in of the event: each run appends its argument and variables to
// /tmp/plug/events.
void dirsvs_plugin(const std::string &event)
{
	const std::string path = "/usr/libexec/" + event + "/rec";
	lay(path, "");
	// The version query is answered and ends the script before the echo, so it leaves no line
	// among the events. Mode 0755 makes the script executable.
	testkit::write_file(path,
			    "#!/bin/sh\n[ \"$1\" = --sdk-mod-ver ] && { echo 1.0; exit 0; }\n"
			    "echo \"" + event + " $1 TYPE=$TYPE DOMAIN=$DOMAIN RESULT=$RESULT\" >> /tmp/plug/events\n",
			    0755);
}

// The events recorded once n have come (they run detached), sorted.
Lines events(size_t n)
{
	// Waits about 5 seconds at most and then returns what there is, be it fewer or more than n
	// lines. Detached runs may finish in any order, hence the sort.
	const std::string f = "/tmp/plug/events";
	for (int i = 0; i < 250 && (!testkit::exists(f) || testkit::read_lines(f).size() < n); i++)
		::poll(nullptr, 0, 20);
	Lines out = testkit::exists(f) ? testkit::read_lines(f) : Lines{};
	std::sort(out.begin(), out.end());
	return out;
}

TEST(WinJoin, PluginsHearOfDomainChangesButNotOfARejoin)
{
	appliance();
	lay("/tmp/plug/.keep", "");
	dirsvs_plugin("dirsvs_join");
	dirsvs_plugin("dirsvs_leave");
	VEXOWINJOIN r = request("corp.example", "");
	ASSERT_EQ(VEXOWinJoin1(&r), 0) << state("winstate_error");
	EXPECT_EQ(events(1), (Lines{"dirsvs_join --post TYPE=domain DOMAIN=CORP.EXAMPLE RESULT=0"}));
	ASSERT_EQ(VEXOWinJoin1(&r), 0) << state("winstate_error");
	::poll(nullptr, 0, 200);
	// One line is already there, so events(1) returns at once; the 200 ms pause before it gives an
	// unwanted second event time to arrive.
	EXPECT_EQ(events(1).size(), 1u) << "the same SID again";

	answer("out", "net-ads-info", "Realm: OTHER.EXAMPLE\nWorkgroup: OTHER\n");
	answer("out", "wbinfo--D", "SID : S-1-5-21-9\n");
	VEXOWINJOIN o = request("other.example", "");
	ASSERT_EQ(VEXOWinJoin1(&o), 0) << state("winstate_error");
	// The file is only appended to, so the first join's line is still in it. Moving from CORP to
	// OTHER adds two: a leave of the old domain and a join of the new.
	EXPECT_EQ(events(3), (Lines{"dirsvs_join --post TYPE=domain DOMAIN=CORP.EXAMPLE RESULT=0",
				    "dirsvs_join --post TYPE=domain DOMAIN=OTHER.EXAMPLE RESULT=0",
				    "dirsvs_leave --post TYPE=domain DOMAIN=CORP.EXAMPLE RESULT=0"}));
}

TEST(WinJoin, OnlySafePidFilesOfRealBuildersAreSignalled)
{
	appliance();
	// None of these may be signalled: as a target for kill, 1 is init, 0 the caller's own process
	// group and -1 nearly every process. The leave must succeed and remove the file in each case.
	struct Case {
		std::string content;
		unsigned mode;
	} cases[] = {{"1\n", 0644}, {"0\n", 0644}, {"junk\n", 0644}, {"-1\n", 0644}};
	for (const auto &c : cases) {
		lay("/tmp/domain_user.pid", c.content);
		::chmod("/tmp/domain_user.pid", c.mode);
		VEXOWINJOIN leave{};
		leave.szDomain = "HOUSE";
		leave.szUser = "";
		leave.szPassword = "";
		leave.noServiceRestart = 1;
		ASSERT_EQ(VEXOWinJoin1(&leave), 0) << c.content;
		EXPECT_FALSE(testkit::exists("/tmp/domain_user.pid")) << c.content;
	}
	// A builder of this root stops; one named by a file others may write goes on.
	for (unsigned mode : {0644u, 0666u}) {
		// The child gets its own process group, set in both processes so that it exists whichever
		// runs first. It loops in pause() and ends only by a signal.
		const pid_t pid = ::fork();
		if (pid == 0) {
			::setpgid(0, 0);
			for (;;)
				::pause();
		}
		::setpgid(pid, pid);
		lay("/tmp/domain_group.pid", std::to_string(pid) + "\n");
		::chmod("/tmp/domain_group.pid", mode);
		VEXOWINJOIN leave{};
		leave.szDomain = "HOUSE";
		leave.szUser = "";
		leave.szPassword = "";
		leave.noServiceRestart = 1;
		ASSERT_EQ(VEXOWinJoin1(&leave), 0);
		int status = 0;
		if (mode == 0644u) {
			// Ended by the signal (reaped here, or already by the join's wait).
			const pid_t done = ::waitpid(pid, &status, 0);
			// The leave may have reaped the child already; waitpid then fails with ECHILD.
			// Otherwise the status must show SIGTERM.
			EXPECT_TRUE(done == -1 ? errno == ECHILD : WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
		} else {
			// With WNOHANG, waitpid returns 0 while the child runs, so 0 proves that it wasn't
			// ended. The test then kills and reaps it itself.
			const pid_t done = ::waitpid(pid, &status, WNOHANG);
			EXPECT_EQ(done, 0) << "left alone";
			::kill(pid, SIGKILL);
			::waitpid(pid, &status, 0);
		}
	}
}

} // namespace

} // namespace vexo::test::sdk
