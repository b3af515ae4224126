// The workgroup, domain and LDAP settings of a configuration backup in an appliance root: what
// the export writes and the readers give back, the order and outcome of their restore as the
// stand-ins' journal and the event log show it, and the texts and tasks a backup may not carry
// into the system.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <json/value.h>

#include "confbkp_fixture.hpp"
#include "service_fixture.hpp"
#include "testkit/inside.hpp"
#include "testkit/kemu.hpp"
#include "testkit/log_lines.hpp"
#include "testkit/syslog_capture.hpp"
#include "testkit/syslog_sink.hpp"
#include "testkit/tempdir.hpp"
#include "vexobackup/confbkp_domain.h"
#include "vexobackup/restore_option.hpp"
#include "vexobackup/confbkp_export.h"
#include "vexocore/cipher.h"
#include "vexocore/file.h"
#include "vexocore/proc.h"
#include "util/sqlite.hpp"
#include "vexoos/ldap.h"
#include "vexoos/sched.h"
#include "vexoschedsetter.h"
#include "vexoscheduler/backend.h"
#include "vexoscheduler/list.h"
#include "vexosdk/net.h"
#include "vexosdk/nss.h"
#include "vexosdk/wins.h"

namespace vexo::test::backup {

namespace {

using sdk::lay;

const char kSmb[] = "/usr/vexo/etc/smb.conf";
const char kNslcd[] = "/usr/vexo/etc/nslcd.conf";
const char kJournal[] = "/var/lib/vexoos/journal";
// The domain update task is recognised by this command, so the tests compare and save exactly this
// text.
const char kUpdate[] = "/usr/vexo/sbin/vexowin -updateDomain";

// The events of the restore, each text naming its id.
const char kEvents[] = "[12100000]\n12100117=\"E12100117\"\n12100118=\"E12100118\"\n12100119=\"E12100119\"\n"
		       "12100123=\"E12100123\"\n[11500000]\n11502003=\"E11502003\"\n";

// Every call of a stand-in program appends "<name> [arg]..." to /tmp/fake/calls, prints
// out/<name>-<arg1>-<arg2> and exits with status/<name>-<arg1>-<arg2> (0 without it);
// "net setauthuser" also starts the domain user list rebuild, a process that lives until the
// restore has polled it once after its fixed pause.
const char kFake[] = R"SH(n=${0##*/}; d=/tmp/fake; mkdir -p $d
printf '%s' "$n" >> $d/calls; for a in "$@"; do printf ' [%s]' "$a" >> $d/calls; done; echo >> $d/calls
k="$n-$1-$2"; [ -f "$d/out/$k" ] && cat "$d/out/$k"
cat > /dev/null
if [ "$n $1" = "net setauthuser" ]; then
  sh -c 'until sed -n "/^sleep 5$/,\$p" /.testkit/kemu.trace 2>/dev/null | grep -qx "sleep 1"; do :; done' &
  echo $! > /tmp/domain_user.pid
fi
[ -f "$d/status/$k" ] && exit "$(cat "$d/status/$k")"
exit 0
)SH";

void appliance()
{
	lay(kSmb, "[global]\n\tworkgroup = OFFICE\n\tsecurity = user\n\tvexo sync dctime = no\n");
	lay("/usr/vexo/etc/smbinfo.conf", "[global]\n\tenable nt4 enum = yes\n\twinbind expand groups = 4\n");
	lay("/etc/vexoinfo.conf", "hostname=\"vexo\"\n");
	lay("/etc/resolv.conf", "nameserver 10.0.0.53\n");
	lay("/usr/vexo/vexosdk/texts/enu/events", kEvents);
	lay("/var/lib/vexoos/faults", "");
	lay("/etc/crontab", "");
}

std::string journal()
{
	return testkit::exists(kJournal) ? testkit::read_file(kJournal) : "";
}

// The journal's function names in call order.
std::vector<std::string> calls()
{
	// Keeps the part before the first tab. A line without a tab is kept whole.
	std::vector<std::string> out;
	for (const std::string &line : testkit::read_lines(kJournal))
		out.push_back(line.substr(0, line.find('\t')));
	return out;
}

// Gives names.size() for a function that was not called. Callers therefore test for less than the
// size before they trust a position, and a minimum of two positions picks the one that exists.
std::size_t first_of(const std::vector<std::string> &names, const std::string &name)
{
	return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
}

// The tests compare stored passwords with a fresh result of this function, which works because the
// same text is scrambled to the same output each time.
std::string scrambled(const char *plain)
{
	char buf[1369];
	EXPECT_NE(VLIBCryptSzEncrypt(plain, buf, sizeof buf), nullptr);
	return buf;
}

// A domain update task (or another command's) in the scheduler.
int save_task(const char *command)
{
	// All tasks get the same name on purpose, so only the command tells the domain update from
	// another task. The id is read after the save and before the structure is freed.
	VEXO_SCHED_TASK *t = VEXOSchedTaskAlloc();
	EXPECT_NE(t, nullptr);
	VEXOSchedCTaskSetCommand(t, command);
	VEXOSchedCTaskSetName(t, "domain update");
	EXPECT_EQ(VEXOSchedTaskSave(t), 0);
	const int id = t->id;
	VEXOSchedTaskFree(t);
	return id;
}

// "domain <name>" or "workgroup <name>" as smb.conf says.
std::string membership()
{
	// A failed query yields a word that equals no expected membership, so the comparison in the
	// calling test fails and shows it.
	char name[64] = "";
	int isDomain = -1;
	if (WINIQuery1(name, sizeof name, &isDomain, nullptr) != 0)
		return "unreadable";
	return std::string(isDomain ? "domain " : "workgroup ") + name;
}

std::vector<std::string> task_commands()
{
	// Copies the commands out before the list is freed. The count is not used, only that it is not
	// negative, as an empty scheduler is a valid state.
	VEXO_SCHED_TASK *list = nullptr;
	EXPECT_GE(VEXOSchedTaskListGet(&list, nullptr), 0);
	std::vector<std::string> out;
	for (VEXO_SCHED_TASK *t = list; t; t = VEXOSchedTaskNext(t))
		out.push_back(t->szCmd);
	VEXOSchedTaskListFree(&list);
	return out;
}

// A backup folder whose database is open for the whole test, in a laid-out appliance, with the log
// captured. Tests write rows through ctx and then run an import or a query on the same context.
class Domain : public BackupFolder {
protected:
	VEXO_CONFBKP *ctx = nullptr;
	// A member, so the capture begins when the fixture is constructed and already covers the
	// opening of the context in SetUp.
	testkit::SyslogCapture log{"/dev/log"};

	// The base prepares the folder and database that open() needs, so it has to run first.
	void SetUp() override
	{
		BackupFolder::SetUp();
		appliance();
		ctx = open();
		ASSERT_NE(ctx, nullptr);
	}
	void TearDown() override
	{
		// A test that closes the context itself must set ctx to null, or it would be closed twice
		// here.
		if (ctx)
			close(ctx);
	}
	// Plain inserts: the table has no unique key, so giving a key again adds a second row. Tests
	// that want to change a value use an update, or delete first.
	void rows(const std::vector<std::pair<std::string, std::string>> &pairs)
	{
		for (const auto &[k, v] : pairs)
			ASSERT_EQ(CONFBKP_SQL_RUN(ctx, "insert into confbkp_config_tb values(?,?)", k, v), 0) << k;
	}
	// A workgroup (or domain) backup with the LDAP client off or on.
	void backup(int isDomain, int ldap, const std::string &name = "OFFICE")
	{
		// The LDAP rows are the same in both forms apart from the enable flag. The domain flag
		// also fills in the FQDN, user and password. The two passwords are distinctive texts that
		// later checks search for in journals and logs, and the profile name mine is none of the
		// known ones.
		rows({{"Ad_isDomain", std::to_string(isDomain)}, {"Ad_Name", name}, {"Ad_DNS", "10.0.0.1"},
		      {"Ad_DC_IP", "10.0.0.1"}, {"Ad_NetBIOS", "CORP"}, {"Ad_FQDN", isDomain ? "CORP.EXAMPLE" : ""},
		      {"Ad_isSyncNTP", "1"}, {"Ad_user", isDomain ? "Admin" : ""},
		      {"Ad_passwd", scrambled(isDomain ? "pa ss;word" : "")}, {"Ad_Schedule", ""}, {"Ad_Manage_Mode", "0"},
		      {"Ad_Nested_Groups", "3"}, {"Ad_Register_Nic", ""}, {"LDAP_isEnableLDAP", std::to_string(ldap)},
		      {"LDAP_isEnableCIFSsp", "1"}, {"LDAP_szServerAddr", "dir.example"}, {"LDAP_szEncrypt", "no"},
		      {"LDAP_szBaseDN", "dc=example"}, {"LDAP_szBindDN", "cn=reader,dc=example"},
		      {"LDAP_szPasswd", scrambled("b1nd-secret")}, {"LDAP_szProfile", "mine"},
		      {"LDAP_szUidmapMin", "1000"}, {"LDAP_szUidmapMax", "2000"}, {"LDAP_szGidmapMin", "0"},
		      {"LDAP_szGidmapMax", "0"}, {"LDAPFILTER_passwd", "(objectClass=person)"},
		      {"LDAPMAP_passwd uid", "sAMAccountName"}});
	}
	// Unlined records read as file:N and the text, so an expected message does not depend on where
	// in its source file it is logged.
	std::vector<std::string> messages() { return testkit::unlined(log.records()); }
	bool said(const std::string &line)
	{
		// Looks for the whole line, not for a part of it.
		const auto m = messages();
		return std::find(m.begin(), m.end(), line) != m.end();
	}
};

// Sets up the system's own files, exports, and checks twice: through the query on the open
// context, then with the sqlite3 tool once the close has made the rows durable.
TEST_F(Domain, ExportWritesEveryKeyInOrderWithThePasswordsScrambled)
{
	lay("/var/lib/vexoos/wbinfo_auth", "domain=\"OFFICE\"\nuser=\"joiner\"\npassword=\"j0in pw\"\n");
	lay(kNslcd, "uri ldaps://dir.example:636\nbase dc=example\nssl yes\nbinddn cn=reader,dc=example\n"
		    "uidmap_min 1000\nuidmap_max 2000\nprofile domino\nfilter passwd (objectClass=person)\n"
		    "map passwd uid sAMAccountName\n");
	lay("/usr/vexo/etc/nslcd.secret", "b1nd-secret\n");
	lay("/etc/vexoinfo.conf", "ldapbinded=\"yes\"\nldap_smb_support=\"pam\"\n");
	lay("/var/run/nslcd.pid", "1\n");
	// Saved first and under the same name as the update task, so the export finds the right one
	// only by its command.
	save_task("/usr/bin/other");
	const int id = save_task(kUpdate);

	ASSERT_EQ(VEXOConfbkpAdLdapExport(ctx), 0) << testkit::unlined(log.records()).size();
	CONFBKP_AD ad;
	// Read through the context that wrote the rows, which sees them although they are not
	// committed yet.
	ASSERT_EQ(VEXOConfbkpADQuery(ctx, &ad), 0);
	EXPECT_EQ(ad.isDomain, 0);
	EXPECT_STREQ(ad.szName, "OFFICE");
	EXPECT_STREQ(ad.szDNS, "10.0.0.53");
	EXPECT_STREQ(ad.szUser, "joiner");
	EXPECT_STREQ(ad.szPasswd, "j0in pw");
	EXPECT_EQ(ad.advConf.bEnableNt4Enum, 1);
	EXPECT_EQ(ad.advConf.winbindExpandGroups, 4);
	EXPECT_EQ(ad.manageMode, 0) << "trusted domains are on unless smb.conf says no";
	ASSERT_NE(std::string(ad.szSchedule), "");
	char json[81920];
	ASSERT_GE(VEXOSchedTaskConvertToJsonById(id, json, sizeof json), 0);
	// The schedule is stored as the scheduler's JSON for that task, so it equals a fresh
	// conversion of the same id.
	EXPECT_STREQ(ad.szSchedule, json) << "the update task, not the other one";
	VEXOConfbkpADDestory(&ad);
	close(ctx); // the rows are written when the backup is closed
	ctx = nullptr;
	// No order by, so the keys come as they were written, and the expected text fixes that order.
	const std::string got = sqlite3_tool(db, "select key from confbkp_config_tb where key like 'Ad%'");
	EXPECT_EQ(got, "Ad_isDomain\nAd_Name\nAd_DNS\nAd_DC_IP\nAd_NetBIOS\nAd_FQDN\nAd_isSyncNTP\nAd_user\nAd_passwd\n"
		       "Ad_Nested_Groups\nAd_Adv_Option\nAd_Register_Nic\nAd_RPC_Enum\nAd_Server_Signing\nAd_Schedule\n"
		       "Ad_Disable_Domain_Admins\nAd_Manage_Mode\n");
	// The address keeps its port but loses the ldaps scheme, and ssl yes becomes
	// LDAP_szEncrypt=yes. The gid range is not in nslcd.conf and is written as 0. The password is
	// left out here because its scrambled form is compared further down.
	EXPECT_EQ(sqlite3_tool(db, "select key||'='||value from confbkp_config_tb where key glob 'LDAP*' and key != "
				   "'LDAP_szPasswd'"),
		  "LDAP_isEnableLDAP=1\nLDAP_isEnableCIFSsp=1\nLDAP_szServerAddr=dir.example:636\nLDAP_szEncrypt=yes\n"
		  "LDAP_szBaseDN=dc=example\nLDAP_szBindDN=cn=reader,dc=example\nLDAP_szProfile=domino\n"
		  "LDAP_szUidmapMin=1000\nLDAP_szUidmapMax=2000\nLDAP_szGidmapMin=0\nLDAP_szGidmapMax=0\n"
		  "LDAPFILTER_passwd=(objectClass=person)\nLDAPMAP_passwd uid=sAMAccountName\n");
	EXPECT_EQ(sqlite3_tool(db, "select value from confbkp_config_tb where key='Ad_passwd'"), scrambled("j0in pw") + "\n");
	EXPECT_EQ(sqlite3_tool(db, "select value from confbkp_config_tb where key='LDAP_szPasswd'"),
		  scrambled("b1nd-secret") + "\n");
	// Searches all values for a piece of each clear password, so a copy under some other key would
	// be found as well.
	EXPECT_EQ(sqlite3_tool(db, "select count(*) from confbkp_config_tb where value like '%b1nd%' or value like "
				   "'%j0in%'"),
		  "0\n");

}

// Nothing was laid for the LDAP client, yet the export succeeds and the query gives defaults. What
// the query does need is the template of the standard profile, as its first call shows.
TEST_F(Domain, ABackupWithoutTheClientConfigurationHoldsNoServerAndNoEncryption)
{
	ASSERT_EQ(VEXOConfbkpLDAPExport(ctx), 0);
	CONFBKP_LDAP l;
	ASSERT_EQ(VEXOConfbkpLDAPQuery(ctx, &l), -1) << "the standard profile's template is missing";
	lay("/usr/vexo/etc.defaults/nslcd.conf.template", "filter passwd (objectClass=posixAccount)\n");
	ASSERT_EQ(VEXOConfbkpLDAPQuery(ctx, &l), 0);
	EXPECT_EQ(l.isEnableLDAP, 0);
	EXPECT_STREQ(l.szEncrypt, "no");
	EXPECT_STREQ(l.szServerAddr, "");
	EXPECT_STREQ(l.szPasswd, "") << "an empty password is stored and read back empty";
	EXPECT_STREQ(l.szProfile, "standard");
	// The backup holds no filter of its own, so this one comes from the template laid above.
	EXPECT_STREQ(VLIBCSzHashGetValue(l.pFilters, "passwd"), "(objectClass=posixAccount)");
	VEXOConfbkpLDAPDestory(&l);
	close(ctx);
	ctx = nullptr;
	// A row with an empty value prints a bare newline. Without the row the output would be empty,
	// so this shows that the key was stored.
	EXPECT_EQ(sqlite3_tool(db, "select value from confbkp_config_tb where key='LDAP_szPasswd'"), "\n");
}

// Each source has its own filter text, (std) for the template, (domino) for the profile file and
// (own) for the backup, so the text that comes back names the source.
TEST_F(Domain, TheProfileIsNormalisedAndChoosesWhereFiltersComeFrom)
{
	lay("/usr/vexo/etc.defaults/nslcd.conf.template", "filter passwd (std)\n");
	lay("/usr/vexo/etc/nslcd.profile/domino", "filter passwd (domino)\n");
	rows({{"LDAP_isEnableLDAP", "1"}, {"LDAPFILTER_passwd", "(own)"}, {"LDAPMAP_passwd uid", "cn"}});
	struct Case {
		const char *stored; // nullptr: no row
		const char *profile;
		const char *filter;
	};
	// A missing or empty profile means standard. Names are compared exactly: domino finds its
	// file, but Domino with a capital does not and counts as customized, which takes the filter
	// from the backup rows.
	for (const Case &c : {Case{nullptr, "standard", "(std)"}, Case{"", "standard", "(std)"},
			      Case{"standard", "standard", "(std)"}, Case{"domino", "domino", "(domino)"},
			      Case{"Domino", "customized", "(own)"}, Case{"anything", "customized", "(own)"}}) {
		// The row is removed before each case, as an insert would only add another beside it.
		SQLCmdExec(ctx, "delete from confbkp_config_tb where key='LDAP_szProfile'", nullptr);
		if (c.stored)
			rows({{"LDAP_szProfile", c.stored}});
		CONFBKP_LDAP l;
		ASSERT_EQ(VEXOConfbkpLDAPQuery(ctx, &l), 0) << (c.stored ? c.stored : "(none)");
		EXPECT_STREQ(l.szProfile, c.profile);
		EXPECT_STREQ(VLIBCSzHashGetValue(l.pFilters, "passwd"), c.filter) << l.szProfile;
		// The map is checked only here, because neither of the profile files laid above has a map
		// line.
		if (std::string(c.profile) == "customized") {
			EXPECT_STREQ(VLIBCSzHashGetValue(l.pMap, "passwd uid"), "cn");
		}
		VEXOConfbkpLDAPDestory(&l);
	}
	// A password that cannot be unscrambled makes the whole query fail, where an empty one is
	// accepted.
	rows({{"LDAP_szPasswd", "%%%not stored%%%"}});
	CONFBKP_LDAP l;
	EXPECT_EQ(VEXOConfbkpLDAPQuery(ctx, &l), -1);
	EXPECT_TRUE(said("confbkp_ldap.cpp:N Fail to decrpty"));
}

// A domain backup runs the LDAP step first, and a workgroup backup runs the workgroup step first,
// with the LDAP client on or off. Domain and LDAP together, or a domain flag other than 0 and 1,
// is refused before anything changes.
TEST_F(Domain, TheOrderFollowsTheBackupAndABackupWithBothIsRefused)
{
	lay("/usr/vexo/etc.defaults/nslcd.conf.template", "");
	struct Case {
		int domain, ldap;
		int result;
		bool ldapFirst;
	};
	for (const Case &c : {Case{1, 0, 0, true}, Case{0, 0, 0, false}, Case{0, 1, 0, false}, Case{1, 1, -1, false},
			      Case{2, 0, -1, false}}) {
		SCOPED_TRACE(std::to_string(c.domain) + "/" + std::to_string(c.ldap));
		// Rows and journal start empty in each case, so the positions compared below belong to
		// this run alone.
		SQLCmdExec(ctx, "delete from confbkp_config_tb", nullptr);
		testkit::write_file(kJournal, "");
		// The domain step fails before any join: its first change is refused.
		testkit::write_file("/var/lib/vexoos/faults", "VEXOWinsSetSectionKey 1 0x0B00\n");
		backup(c.domain, c.ldap);
		// Replaces the profile name that backup() writes, so the standard template laid at the top
		// is the one in use.
		SQLCmdExec(ctx, "update confbkp_config_tb set value='standard' where key='LDAP_szProfile'", nullptr);
		// The refused change in the domain step does not show in the result. Only a backup with a
		// wrong combination gives -1.
		EXPECT_EQ(VEXOConfbkpAdLdapImport(ctx), c.result);
		const auto names = calls();
		if (c.result != 0) {
			// Only the profile's template was read.
			EXPECT_EQ(std::count(names.begin(), names.end(), "VEXOLDAPNslcdProfileGet"),
				  static_cast<long>(names.size()))
				<< "nothing is changed";
			// A refused backup has no steps whose order could be compared.
			continue;
		}
		// The first call of each step marks its place. The domain step's call is journaled
		// although it is made to fail.
		const std::size_t domainAt = first_of(names, "VEXOWinsSetSectionKey");
		// Whether the client is unbound or bound depends on the LDAP flag. The call that was not
		// made counts as the journal's size, so the smaller position is the real one.
		const std::size_t ldapAt = std::min(first_of(names, "VEXOLDAPUnBind"), first_of(names, "VEXOLDAPClientCheckBindInfo"));
		ASSERT_LT(domainAt, names.size());
		ASSERT_LT(ldapAt, names.size());
		EXPECT_EQ(ldapAt < domainAt, c.ldapFirst);
	}
	EXPECT_TRUE(said("confbkp_adldap.cpp:N Wrong conf with doamin=[1], ldap=[1]"));
	EXPECT_TRUE(said("confbkp_adldap.cpp:N Wrong conf with doamin=[2], ldap=[0]"));
}

TEST_F(Domain, FailuresBecomeEventsAndTheRestoreGoesOn)
{
	testkit::SyslogSink sink("/var/run/syslog");
	lay("/usr/vexo/etc.defaults/nslcd.conf.template", "");
	struct Case {
		int domain, ldap;
		const char *faults;
		std::vector<std::string> events;
	};
	const Case cases[] = {
		// a workgroup that cannot be renamed; a domain whose time sync cannot be set
		{0, 0, "VEXOWorkgroupSet 1 0x0B00\n", {"E12100118"}},
		{1, 0, "VEXOWinsSetSectionKey 1 0x0B00\n", {"E12100117"}},
		// the LDAP client that cannot be unbound, or bound
		{0, 0, "VEXOLDAPUnBind 1 0x0B00\n", {"E12100119"}},
		{0, 1, "VEXOLDAPBind 1 0x0B00\n", {"E12100123", "E12100119"}},
	};
	// The sink keeps the events of all cases, so this counts those already checked and the new
	// ones start at that index.
	std::size_t seen = 0;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.faults);
		SQLCmdExec(ctx, "delete from confbkp_config_tb", nullptr);
		testkit::write_file(kJournal, "");
		testkit::write_file("/var/lib/vexoos/faults", c.faults);
		// The name differs from the laid workgroup OFFICE, since a rename to the same name would
		// not reach VEXOWorkgroupSet and its fault.
		backup(c.domain, c.ldap, "SALES");
		EXPECT_EQ(VEXOConfbkpAdLdapImport(ctx), 0);
		const auto texts = sink.texts(seen + c.events.size());
		// Compared with the exact total, so an event too many fails like a missing one. A failed
		// bind accounts for two, E12100123 and then E12100119.
		ASSERT_EQ(texts.size(), seen + c.events.size());
		for (std::size_t i = 0; i < c.events.size(); i++)
			EXPECT_NE(texts[seen + i].find(c.events[i]), std::string::npos) << texts[seen + i];
		seen = texts.size();
	}
	// Failing calls must not leave a password in the journal either. The loop below asks the same
	// of the captured log for the bind password.
	EXPECT_EQ(journal().find("b1nd-secret"), std::string::npos);
	EXPECT_EQ(journal().find("pa ss;word"), std::string::npos);
	for (const std::string &m : messages())
		EXPECT_EQ(m.find("b1nd-secret"), std::string::npos) << m;
}

// Each stand-in call of a rename and a bind fails in turn: the restore always goes on, and the
// event log tells which side failed.
TEST_F(Domain, ASweepOfFailuresThroughTheWorkgroupAndLdapSteps)
{
	testkit::SyslogSink sink("/var/run/syslog");
	lay("/usr/vexo/etc.defaults/nslcd.conf.template", "filter passwd (std)\n");
	backup(0, 1, "SALES");
	// A run without faults comes first, and its journal gives the list of calls that can be made
	// to fail.
	ASSERT_EQ(VEXOConfbkpAdLdapImport(ctx), 0);
	std::vector<std::pair<std::string, int>> steps;
	std::map<std::string, int> seen;
	// Numbers the calls by function: a journal of A, B, A gives (A,1), (B,1), (A,2). That is the
	// form in which a fault names its call.
	for (const std::string &name : calls())
		steps.emplace_back(name, ++seen[name]);
	// A lower bound, so that a journal that is empty or cut short cannot turn the sweep into a
	// loop that checks nothing.
	ASSERT_GE(steps.size(), 12u);
	std::size_t events = 0;
	for (const auto &[name, n] : steps) {
		SCOPED_TRACE(name + " " + std::to_string(n));
		// Puts the workgroup back to OFFICE so that the rename happens again. It also empties the
		// fault list, so the new fault has to be written after it.
		appliance();
		testkit::write_file(kJournal, "");
		testkit::write_file("/var/lib/vexoos/faults", name + " " + std::to_string(n) + " 0x0B00\n");
		EXPECT_EQ(VEXOConfbkpAdLdapImport(ctx), 0);
		// The event expected for the failing call: E12100118 for the workgroup side, E12100119 for
		// the LDAP side, with E12100123 before it for a bind. A call that fits none of these, and
		// the first read of the profile, is expected to leave no event.
		std::vector<std::string> want;
		if (name == "VEXOWinsSetSectionKey" || name == "VEXOWorkgroupSet")
			want = {"E12100118"};
		else if (name == "VEXOLDAPBind")
			want = {"E12100123", "E12100119"};
		else if (name.rfind("VEXOLDAP", 0) == 0 && !(name == "VEXOLDAPNslcdProfileGet" && n == 1))
			want = {"E12100119"};
		// With nothing expected the total stays as it was, so an unexpected event that has arrived
		// makes the comparison fail.
		const auto texts = sink.texts(events + want.size());
		ASSERT_EQ(texts.size(), events + want.size());
		for (std::size_t i = 0; i < want.size(); i++)
			EXPECT_NE(texts[events + i].find(want[i]), std::string::npos) << texts[events + i];
		events = texts.size();
		EXPECT_EQ(journal().find("b1nd-secret"), std::string::npos);
	}
}

TEST_F(Domain, AWorkgroupIsRenamedOnlyWhenItsNameDiffers)
{
	backup(0, 0, "OFFICE");
	lay("/usr/vexo/etc.defaults/nslcd.conf.template", "");
	// The name is the same, so the workgroup is not set again. The rest of this import still runs,
	// and it turns on the time sync that is checked further down.
	ASSERT_EQ(VEXOConfbkpADImport(ctx), 0);
	EXPECT_EQ(journal().find("VEXOWorkgroupSet"), std::string::npos);
	ASSERT_EQ(VEXOConfbkpWorkGroupImport(ctx), 0);
	EXPECT_EQ(journal().find("VEXOWorkgroupSet"), std::string::npos);

	SQLCmdExec(ctx, "update confbkp_config_tb set value='SALES' where key='Ad_Name'", nullptr);
	// The workgroup-only import changes the membership once the names differ, and records that no
	// domain is joined.
	ASSERT_EQ(VEXOConfbkpWorkGroupImport(ctx), 0);
	EXPECT_EQ(membership(), "workgroup SALES");
	EXPECT_NE(testkit::read_file("/etc/vexoinfo.conf").find("domainjoined=\"no\""), std::string::npos);
	EXPECT_NE(testkit::read_file(kSmb).find("vexo sync dctime = yes"), std::string::npos)
		<< "only the full import sets the time sync";

	// A domain backup leaves a workgroup-only platform as it is.
	SQLCmdExec(ctx, "update confbkp_config_tb set value='1' where key='Ad_isDomain'", nullptr);
	testkit::write_file(kJournal, "");
	ASSERT_EQ(VEXOConfbkpWorkGroupImport(ctx), 0);
	EXPECT_EQ(journal(), "");
}

// The settings are lines in text files, so a newline or a quote in a backup value could start a
// setting of its own. The imports must refuse the whole step and write nothing.
TEST_F(Domain, TextsThatWouldBreakALineChangeNothing)
{
	// Written as it is, this name would add the line security = share to smb.conf.
	backup(0, 1, "BAD\nsecurity = share");
	lay("/usr/vexo/etc.defaults/nslcd.conf.template", "");
	const std::string smbBefore = testkit::read_file(kSmb);
	EXPECT_EQ(VEXOConfbkpADImport(ctx), -1);
	EXPECT_EQ(VEXOConfbkpWorkGroupImport(ctx), -1);
	EXPECT_EQ(testkit::read_file(kSmb), smbBefore);

	SQLCmdExec(ctx, "update confbkp_config_tb set value='dir.example\nuri ldap://evil' where key='LDAP_szServerAddr'",
		   nullptr);
	EXPECT_EQ(VEXOConfbkpLDAPImport(ctx), -1);
	EXPECT_EQ(journal(), "");
	EXPECT_FALSE(testkit::exists(kNslcd));

	// vexoinfo.conf stores values between double quotes. The backup is one of a workgroup, so the
	// DNS text is checked even where no domain is to be joined.
	SQLCmdExec(ctx, "update confbkp_config_tb set value='10.0.0.1\"x' where key='Ad_DNS'", nullptr);
	// The name is made valid again, which leaves the DNS text as the only reason for the refusal.
	SQLCmdExec(ctx, "update confbkp_config_tb set value='OFFICE' where key='Ad_Name'", nullptr);
	EXPECT_EQ(VEXOConfbkpADImport(ctx), -1) << "a quote would end the stored value";
	EXPECT_EQ(testkit::read_file("/etc/vexoinfo.conf").find("domain_dns"), std::string::npos);
}

// Binds from the backup over an older client configuration, then turns the flag off and imports
// again to see the client unbound.
TEST_F(Domain, TheLdapClientIsBoundWithTheBackedUpProfileAndMaps)
{
	// Neither of these lines may be left afterwards. The full comparison below shows that the file
	// is written anew and not merged.
	lay(kNslcd, "uri ldap://old\nfilter group (old)\n");
	lay("/var/lib/vexoos/ldap_server_type", "1\n");
	backup(0, 1);
	ASSERT_EQ(VEXOConfbkpLDAPImport(ctx), 0);
	// The profile mine is stored as customized, so the filter and map come from the backup. With
	// encryption no, the address gets the ldap scheme and ssl is no.
	EXPECT_EQ(testkit::read_file(kNslcd), "uri ldap://dir.example\nuidmap_min 1000\nuidmap_max 2000\ngidmap_min 0\n"
					      "gidmap_max 0\nprofile customized\nfilter passwd (objectClass=person)\n"
					      "map passwd uid sAMAccountName\nbase dc=example\nssl no\n"
					      "binddn cn=reader,dc=example\n");
	EXPECT_EQ(testkit::read_file("/usr/vexo/etc/nslcd.secret"), "b1nd-secret\n");
	EXPECT_EQ(VEXOLDAPIsBinded(nullptr), 1);
	EXPECT_EQ(VEXOLDAPIsSMBSupportEnable(), 1);
	EXPECT_NE(testkit::read_file("/etc/vexoinfo.conf").find("ldap_smb_support=\"ldapsam\""), std::string::npos)
		<< "a directory of Samba accounts serves the file service itself";
	EXPECT_EQ(journal().find("b1nd-secret"), std::string::npos);

	SQLCmdExec(ctx, "update confbkp_config_tb set value='0' where key='LDAP_isEnableLDAP'", nullptr);
	ASSERT_EQ(VEXOConfbkpLDAPImport(ctx), 0);
	EXPECT_EQ(VEXOLDAPIsBinded(nullptr), 0);
}

// A schedule in a backup is a whole task with a command. It is made again only if that command is
// the domain update, and another one is dropped without an error.
TEST_F(Domain, OnlyTheDomainUpdateItselfIsMadeAgainFromABackup)
{
	// The JSON is made by saving a real task, converting it and removing it again, so it has the
	// form that the export stores.
	const int id = save_task(kUpdate);
	char json[81920];
	ASSERT_GE(VEXOSchedTaskConvertToJsonById(id, json, sizeof json), 0);
	const std::string update = json;
	ASSERT_EQ(VEXOSchedTaskRemove(id, 0), 1);
	// Carries the same task name as the update, so the name cannot be what decides.
	const int other = save_task("/bin/rm -rf /volume1");
	ASSERT_GE(VEXOSchedTaskConvertToJsonById(other, json, sizeof json), 0);
	const std::string evil = json;
	ASSERT_EQ(VEXOSchedTaskRemove(other, 0), 1);
	save_task("/usr/bin/keep");

	// Returns 0 although no task is made, so a foreign command does not stop a restore.
	ASSERT_EQ(VEXOConfbkpADScheduleSet(evil.c_str()), 0);
	EXPECT_EQ(task_commands(), std::vector<std::string>{"/usr/bin/keep"});
	ASSERT_EQ(VEXOConfbkpADScheduleSet(update.c_str()), 0);
	ASSERT_EQ(VEXOConfbkpADScheduleSet(update.c_str()), 0) << "the task is replaced, never doubled";
	auto cmds = task_commands();
	// Sorted because the order of the scheduler's list is not what is tested.
	std::sort(cmds.begin(), cmds.end());
	EXPECT_EQ(cmds, (std::vector<std::string>{"/usr/bin/keep", kUpdate}));
	ASSERT_EQ(VEXOConfbkpADScheduleRemove(), 0);
	EXPECT_EQ(task_commands(), std::vector<std::string>{"/usr/bin/keep"});
	ASSERT_EQ(VEXOConfbkpADScheduleRemove(), 0) << "no task is no failure";
}

// The answers depend on two things, the services selected for the restore and what the backup
// holds. A context opened without a selection says 0 even for a domain backup.
TEST_F(Domain, RestoreQuestionsFollowTheSelection)
{
	backup(1, 0);
	EXPECT_EQ(ConfBkpIsRstDomain(ctx), 0) << "a context without a selection restores nothing";
	EXPECT_EQ(ConfBkpIsRstDomain(nullptr), 0);
	EXPECT_EQ(ConfBkpIsRstLdap(nullptr), 0);
	EXPECT_EQ(CheckBkpWorkgroupOrDomain(ctx), 1);
	EXPECT_TRUE(VEXO::Backup::VEXOConfbkpIsEnableDomain(ctx));
	// The close commits the rows, and only then can the second context on the same folder read
	// them.
	close(ctx);
	ctx = nullptr;
	VLIBSZLIST *selection = list_of({"workgroup_domain_ldap", "pure"});
	VEXO_CONFBKP *restore = ConfBkpAllocV3(dir.c_str(), selection, 0);
	VLIBCSzListFree(selection);
	ASSERT_NE(restore, nullptr);
	// The selection covers both the domain and LDAP, but the backup has the LDAP client off, so
	// only the first answer is 1.
	EXPECT_EQ(ConfBkpIsRstDomain(restore), 1);
	EXPECT_EQ(ConfBkpIsRstLdap(restore), 0);
	close(restore);
}

TEST_F(Domain, SummaryLinesOfADomainAndAnLdapClient)
{
	// Both parts are on, a combination that the import refuses. The summary still lists both.
	backup(1, 1, "CORP.EXAMPLE");
	// backup() has already written an empty Ad_Register_Nic, so the table now holds two rows for
	// that key. The expected summary shows the later one.
	rows({{"Ad_Server_Signing", "1"}, {"Ad_Register_Nic", "eth0,eth1"}});
	// An empty object is enough for the summary to call the update schedule enabled, since it is
	// no longer an empty text.
	SQLCmdExec(ctx, "update confbkp_config_tb set value='{}' where key='Ad_Schedule'", nullptr);
	Json::Value children(Json::arrayValue);
	VEXO::Backup::ServiceNode node(&children);
	EXPECT_EQ(VEXO::Backup::VEXOConfbkpAdLdapList(ctx, node), 0);
	// Flattens each item to text=value. An item without value has value_multi instead, which holds
	// the key of another text, and a ~ marks it in the expected lines.
	std::string lines;
	for (const Json::Value &info : children)
		lines += info["text"].asString() + "=" +
			 (info.isMember("value") ? info["value"].asString() : "~" + info["value_multi"].asString()) + "\n";
	EXPECT_EQ(lines, "network:wnds_domain=CORP.EXAMPLE\nnetwork:domain_option_dns=10.0.0.1\n"
			 "directory_service:domain_manage_mode=~directory_service:trust_domain_mode\n"
			 "network:domain_kdc_ip=10.0.0.1\nnetwork:domain_option_dc_netbios=CORP\n"
			 "network:domain_option_dc_fqdn=CORP.EXAMPLE\ndomain:dns_register_nic=eth0,eth1\n"
			 "directory_service:domain_update_period=~common:enabled\n"
			 "network:domain_options_sync_time_enable=~common:enabled\n"
			 "domain:enable_domain_server_signing=~common:enabled\n"
			 "domain:enable_rpc_enum_usergroup=~common:disabled\ndomain:disable_admin=~common:disabled\n"
			 "domain:domain_nested_group=3\nldap:enable_ldap_client=~common:enabled\n"
			 "ldap:ldap_server=dir.example\nldap:security_type=no\nldap:base_dn=dc=example\n"
			 "ldap:profile_title=~ldap:profile_customized\nldap:smb_support=~common:enabled\n"
			 "ldap:idmap_support=~common:enabled\n");

	Json::Value wg(Json::arrayValue);
	VEXO::Backup::ServiceNode wgNode(&wg);
	SQLCmdExec(ctx, "update confbkp_config_tb set value='0' where key='Ad_isDomain'", nullptr);
	EXPECT_EQ(VEXO::Backup::VEXOConfbkpAdList(ctx, wgNode), 0);
	// The rows for DNS, FQDN and the rest are still in the table, but a workgroup is summed up by
	// its name alone.
	ASSERT_EQ(wg.size(), 1u);
	EXPECT_EQ(wg[0]["text"].asString(), "network:wnds_group");
}

// Joins run the real domain join against stand-in Samba tools and services.
class DomainJoin : public Domain {
protected:
	// The files laid here build on the base's starting state, so the base runs first.
	void SetUp() override
	{
		Domain::SetUp();
		sdk::engine_init();
		testkit::kemu_configure("sleep virtual\ntrace sleep\n");
		// One script plays all programs and learns from its own file name which one it is.
		testkit::fake_programs({{"net", kFake}, {"nmblookup", kFake}, {"wbinfo", kFake}}, "/usr/bin");
		// These three are called by full path outside /usr/bin, so they are laid by hand with the
		// interpreter line in front and made executable.
		for (const char *p : {"/usr/vexo/sbin/kinit", "/usr/vexo/bin/vexosyncdctime", "/usr/vexo/bin/vexodctest"}) {
			lay(p, std::string("#!/bin/sh\n") + kFake);
			::chmod(p, 0755);
		}
		// The file name is the program and its first two arguments, so net ads info prints this
		// text and net lookup ldap the address below.
		lay("/tmp/fake/out/net-ads-info", "Realm: CORP.EXAMPLE\nWorkgroup: CORP\n");
		lay("/tmp/fake/out/net-lookup-ldap", "10.0.0.1\n");
		lay("/usr/vexo/etc/private/workgroup", "Workgroup: OFFICE\n");
		lay("/etc/nsswitch.conf", "passwd: files\nshadow: files\ngroup: files\n");
		for (const char *s : {"samba", "nmbd", "winbindd"})
			sdk::lay_service(s, "yes", {s}, "", "start/running");
		lay("/usr/vexo/etc.defaults/nslcd.conf.template", "");
	}
};

TEST_F(DomainJoin, AJoinSetsDnsAndTheUpdateTaskAndWaitsForTheDomainLists)
{
	const int id = save_task(kUpdate);
	char json[81920];
	ASSERT_GE(VEXOSchedTaskConvertToJsonById(id, json, sizeof json), 0);
	// Removed again, so that the task found after the import can only have come from the backup.
	ASSERT_EQ(VEXOSchedTaskRemove(id, 0), 1);
	backup(1, 0, "CORP.EXAMPLE");
	// The JSON is full of quotes, so it is bound as a parameter and not written into the
	// statement.
	ASSERT_EQ(CONFBKP_SQL_RUN(ctx, "update confbkp_config_tb set value=? where key='Ad_Schedule'", json), 0);

	ASSERT_EQ(VEXOConfbkpAdLdapImport(ctx), 0) << testkit::read_file("/tmp/fake/calls");
	EXPECT_EQ(membership(), "domain CORP.EXAMPLE");
	char dns[16];
	ASSERT_EQ(VEXONetDNSGet(dns, sizeof dns), 0);
	EXPECT_STREQ(dns, "10.0.0.1");
	EXPECT_EQ(testkit::read_file("/etc/vexoinfo.conf").find("domain_dns"), std::string::npos);
	EXPECT_EQ(task_commands(), std::vector<std::string>{kUpdate});
	// The rebuild that the join started has ended before the restore went on.
	const int pid = std::atoi(testkit::read_file("/tmp/domain_user.pid").c_str());
	ASSERT_GT(pid, 0);
	EXPECT_EQ(VLIBCProcAlive(pid), 0);
	const std::string trace = testkit::read_file("/.testkit/kemu.trace");
	const std::size_t pause = trace.find("sleep 5\n");
	ASSERT_NE(pause, std::string::npos) << trace;
	// Searched from the five-second pause onwards, so a one-second sleep before it does not count
	// as the poll.
	EXPECT_NE(trace.find("sleep 1\n", pause), std::string::npos) << "it was polled while it lived";
	const std::string fakeCalls = testkit::read_file("/tmp/fake/calls");
	EXPECT_EQ(fakeCalls.find("pa ss;word"), std::string::npos) << "passwords travel in the environment";
	// The appliance was laid with no for this setting.
	char sync[8] = "";
	ASSERT_EQ(VLIBCFileGetSectionValue(kSmb, "global", "vexo sync dctime", sync, sizeof sync), 0);
	EXPECT_STREQ(sync, "yes");
}

TEST_F(DomainJoin, AFailedJoinPutsTheDnsBackAndTheLdapStepStillRuns)
{
	testkit::SyslogSink sink("/var/run/syslog");
	backup(1, 0, "CORP.EXAMPLE");
	// Makes net ads join end with status 1. The rpc form below fails too, so that no second way of
	// joining is left to succeed.
	lay("/tmp/fake/status/net-ads-join", "1\n");
	lay("/tmp/fake/status/net-rpc-join", "1\n");
	EXPECT_EQ(VEXOConfbkpAdLdapImport(ctx), 0);
	char dns[16];
	ASSERT_EQ(VEXONetDNSGet(dns, sizeof dns), 0);
	EXPECT_STREQ(dns, "10.0.0.53");
	// The system's DNS is the old one again, but the address from the backup stays recorded here.
	// After a join that succeeds this key is absent.
	EXPECT_NE(testkit::read_file("/etc/vexoinfo.conf").find("domain_dns=\"10.0.0.1\""), std::string::npos);
	const auto texts = sink.texts(2);
	ASSERT_EQ(texts.size(), 2u);
	// The event of the join itself comes first, and the restore's own event for the domain step
	// follows it.
	EXPECT_NE(texts[0].find("E11502003"), std::string::npos) << texts[0];
	EXPECT_NE(texts[1].find("E12100117"), std::string::npos) << texts[1];
	const auto names = calls();
	EXPECT_LT(first_of(names, "VEXOLDAPUnBind"), names.size()) << "the LDAP step runs after the domain step";
	EXPECT_TRUE(said("confbkp_ad_import.cpp:N fail to join domain"));
	EXPECT_TRUE(said("confbkp_ad_import.cpp:N fail to SetToDomain"));
}

TEST_F(DomainJoin, AStepBeforeTheJoinThatFailsLeavesTheMembershipAndDnsAsTheyWere)
{
	testkit::SyslogSink sink("/var/run/syslog");
	backup(1, 0, "CORP.EXAMPLE");
	// This fault hits the management mode, which is set before DNS and membership are touched.
	testkit::write_file("/var/lib/vexoos/faults", "VEXOWinSetTrustDomain 1 0x0B00\n");
	EXPECT_EQ(VEXOConfbkpAdLdapImport(ctx), 0);
	EXPECT_EQ(membership(), "workgroup OFFICE");
	char dns[16];
	ASSERT_EQ(VEXONetDNSGet(dns, sizeof dns), 0);
	EXPECT_STREQ(dns, "10.0.0.53");
	EXPECT_FALSE(testkit::exists("/tmp/fake/calls")) << "no Samba tool ran";
	const auto texts = sink.texts(1);
	ASSERT_EQ(texts.size(), 1u);
	EXPECT_NE(texts[0].find("E12100117"), std::string::npos) << texts[0];
	EXPECT_TRUE(said("confbkp_ad_import.cpp:N fail to set Manage Mode"));
}

TEST_F(DomainJoin, AWorkgroupBackupOnADomainMemberLeavesTheDomainAndItsUpdateTask)
{
	// Replaces the laid workgroup state by that of a joined member, with its realm and server.
	lay(kSmb, "[global]\n\tworkgroup = CORP\n\tsecurity = ads\n\trealm = CORP.EXAMPLE\n\tpassword server = 10.0.0.1\n");
	lay("/etc/vexoinfo.conf", "domainjoined=\"yes\"\ndomain_dns=\"10.0.0.1\"\n");
	save_task(kUpdate);
	// A second task that must survive: leaving the domain removes the update task by its command
	// and no other.
	save_task("/usr/bin/keep");
	backup(0, 0, "OFFICE");
	ASSERT_EQ(VEXOConfbkpADImport(ctx), 0) << testkit::read_file("/tmp/fake/calls");
	EXPECT_EQ(membership(), "workgroup OFFICE");
	EXPECT_EQ(task_commands(), std::vector<std::string>{"/usr/bin/keep"});
	const std::string info = testkit::read_file("/etc/vexoinfo.conf");
	// Both traces of the membership have to go: the recorded domain DNS is removed, and the joined
	// flag turns from yes to no.
	EXPECT_EQ(info.find("domain_dns"), std::string::npos) << info;
	EXPECT_NE(info.find("domainjoined=\"no\""), std::string::npos) << info;
}

} // namespace

} // namespace vexo::test::backup
