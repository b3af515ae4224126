// The SMB and name-service migrations, each row run from the real table inside an appliance
// root with the real mkdir and mv; every smb.conf a step writes is read back by Samba's own
// testparm.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "migration_fixture.hpp"

namespace vexo::test::updater {
namespace {

const std::string kInfo = "/etc/vexoinfo.conf";

bool Logged(MigrationFixture &fx, const std::string &line)
{
	const auto log = fx.log();
	return std::find(log.begin(), log.end(), line) != log.end();
}

// ---- the SMB password file ----

const std::string kSmbPasswd = "/usr/vexo/etc/private/smbpasswd";
const std::string kHashes = "AAD3B435B51404EEAAD3B435B51404EE:31D6CFE0D16AE931B73C59D7E0C089C0:[U          ]:LCT-5F0A1B2C:";

TEST(SmbMigration, PasswdDropsTheSystemAccounts)
{
	const std::string kept = "# the appliance's SMB accounts\n"
				 "admin:1024:" + kHashes + "\n"
				 "\n"
				 "\r\n"
				 "   # an indented comment root:0:x\n"
				 "a line without a colon\n"
				 "bob:12x:" + kHashes + "\n"
				 "carol::" + kHashes + "\n"
				 "dave:-5:" + kHashes + "\n"
				 "erin:1023 :" + kHashes + "\n"
				 "frank:65534:" + kHashes + "\n"
				 "last:2000:" + kHashes; // no newline at the end
	const std::string dropped[] = {"root:0:" + kHashes + "\n", "http:1023:" + kHashes + "\n",
				       "  guest:99:" + kHashes + "\n", "\tsys:0001:" + kHashes + "\n"};
	// The dropped lines spread among the kept ones.
	std::string before;
	std::istringstream in(kept);
	size_t i = 0;
	for (std::string line; std::getline(in, line);) {
		if (i < std::size(dropped))
			before += dropped[i++];
		before += line + (in.eof() ? "" : "\n");
	}
	MigrationFixture fx;
	fx.lay({{kSmbPasswd, before, 0600}});
	EXPECT_EQ(fx.run_rows({9}), 0);
	fx.expect_after({{kSmbPasswd, kept, 0600}});
	EXPECT_EQ(fx.run_rows({9}), 0);
	fx.expect_after({});
}

TEST(SmbMigration, PasswdFailuresLeaveTheFileUntouched)
{
	const std::string before = "root:0:" + kHashes + "\nadmin:1024:" + kHashes + "\n";
	const struct {
		std::string fault, message;
	} cases[] = {
		{"fail write 1 ENOSPC path=smbpasswd.\n",
		 "smb.cpp:N write [/usr/vexo/etc/private/smbpasswd.XXXXXX] failed (No space left on device) 28"},
		{"fail fsync 1 EIO path=smbpasswd.\n",
		 "smb.cpp:N write [/usr/vexo/etc/private/smbpasswd.XXXXXX] failed (Input/output error) 5"},
		{"fail rename 1 EIO path=smbpasswd\n",
		 "smb.cpp:N rename [/usr/vexo/etc/private/smbpasswd.XXXXXX] to [/usr/vexo/etc/private/smbpasswd] failed "
		 "(Input/output error)"},
		{"fail open 1 EMFILE path=smbpasswd.\n", "smb.cpp:N mkstemp tmpfile failed, Too many open files"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.fault);
		MigrationFixture fx;
		fx.lay({{kSmbPasswd, before, 0600}});
		fx.sb.kemu(c.fault);
		EXPECT_EQ(fx.run_rows({9}), 1);
		fx.expect_after({});
		auto log = fx.log();
		for (auto &l : log)
			l = std::regex_replace(l, std::regex(R"(smbpasswd\.[A-Za-z0-9]{6})"), "smbpasswd.XXXXXX");
		EXPECT_NE(std::find(log.begin(), log.end(), c.message), log.end());
		// No line of the log shows a password hash.
		for (auto &l : log)
			EXPECT_EQ(l.find("AAD3B435"), std::string::npos) << l;
	}
	// Without a password file the step fails quietly and makes none.
	MigrationFixture fx;
	fx.touch_dir("/usr/vexo/etc/private");
	fx.sb.dir("/usr/vexo/etc/private");
	EXPECT_EQ(fx.run_rows({9}), 1);
	fx.expect_after({});
	EXPECT_EQ(fx.log(), (std::vector<std::string>{"migration.cpp:N update config for version: 2198",
						     "migration.cpp:N failed to exec 2198"}));
}

// ---- smb.conf ----

const std::string kSmbConf = "/usr/vexo/etc/smb.conf";
const std::string kSmbDefaults = "/usr/vexo/etc.defaults/smb.conf";

// An smb.conf split around its [global] section: the bytes before and after it, and its lines
// as a set (the rewrite writes them in the order of its hash).
struct SplitConf {
	std::string head, tail;
	std::multiset<std::string> global;
	bool operator==(const SplitConf &) const = default;
};

SplitConf Split(const std::string &text)
{
	SplitConf s;
	size_t at = text.find("[global]\n");
	if (at == std::string::npos) {
		s.head = text;
		return s;
	}
	at += 9;
	s.head = text.substr(0, at);
	size_t end = text.find("\n[", at - 1);
	end = end == std::string::npos ? text.size() : end + 1;
	std::istringstream lines(text.substr(at, end - at));
	for (std::string line; std::getline(lines, line);)
		s.global.insert(line);
	s.tail = text.substr(end);
	return s;
}

void PrintTo(const SplitConf &s, std::ostream *os)
{
	*os << "head:\n" << s.head << "global:\n";
	for (auto &l : s.global)
		*os << "  [" << l << "]\n";
	*os << "tail:\n" << s.tail;
}

// Samba's parser on a file in the root: its exit status, and the [global] parameters it reports
// as key = value.
struct Parsed {
	int status = -1;
	std::map<std::string, std::string> global;
	std::string err;
};

Parsed Testparm(MigrationFixture &fx, const std::string &conf)
{
	const auto r = fx.sb.run({"/usr/bin/testparm", "-s", "--suppress-prompt", conf});
	Parsed p;
	p.status = r.status;
	p.err = r.err;
	std::istringstream out(r.out);
	bool global = false;
	for (std::string line; std::getline(out, line);) {
		if (!line.empty() && line[0] == '[')
			global = line == "[global]";
		else if (global && line.size() > 1 && line[0] == '\t') {
			const size_t eq = line.find(" = ");
			p.global[line.substr(1, eq - 1)] = eq == std::string::npos ? "" : line.substr(eq + 3);
		}
	}
	return p;
}

// Samba keeps its state under these folders; the test's smb.conf points them into the root.
const std::string kGlobalKeys = "\tworkgroup = HOUSE\n\tlock directory = /run/samba/lock\n"
				"\tstate directory = /run/samba/state\n\tcache directory = /run/samba/cache\n"
				"\tpid directory = /run/samba/run\n\tprivate dir = /run/samba/private\n";
const std::string kShares = "[music]\n\tpath = /volume1/music\n\tcomment = max protocol = SMB2\n";

void LaySambaDirs(MigrationFixture &fx)
{
	for (const char *d : {"/run/samba/lock", "/run/samba/state", "/run/samba/cache", "/run/samba/run",
			      "/run/samba/private"})
		fx.sb.dir(d);
}

// From a build before 3186 the three steps run in build order: the key goes from both files,
// enable_smb2 gets "no", and the key comes back in smb.conf from it.
TEST(SmbMigration, MaxProtocolThroughTheThreeStepsInOrder)
{
	const std::string conf = "# made by the appliance\n[global]\n" + kGlobalKeys + "\tmax protocol = SMB2\n" + kShares;
	MigrationFixture fx;
	LaySambaDirs(fx);
	fx.lay({{kSmbConf, conf}, {kSmbDefaults, conf}, {kInfo, "configured=\"yes\"\n"}});
	EXPECT_EQ(fx.run_rows({24, 60, 84}, 3100), 0);
	fx.expect_after({{kInfo, "configured=\"yes\"\nenable_smb2=\"no\"\n"},
			 {kSmbConf, fx.sb.read(kSmbConf)},
			 {kSmbDefaults, fx.sb.read(kSmbDefaults)}});

	SplitConf defaults = {"# made by the appliance\n[global]\n", kShares,
			      {"\tworkgroup=HOUSE", "\tlock directory=/run/samba/lock", "\tstate directory=/run/samba/state",
			       "\tcache directory=/run/samba/cache", "\tpid directory=/run/samba/run",
			       "\tprivate dir=/run/samba/private"}};
	EXPECT_EQ(Split(fx.sb.read(kSmbDefaults)), defaults);
	SplitConf ours = {"# made by the appliance\n[global]\n", kShares,
			  {"workgroup = HOUSE ", "lock directory = /run/samba/lock ", "state directory = /run/samba/state ",
			   "cache directory = /run/samba/cache ", "pid directory = /run/samba/run ",
			   "private dir = /run/samba/private ", "max protocol = NT1 "}};
	EXPECT_EQ(Split(fx.sb.read(kSmbConf)), ours);

	for (const std::string &file : {kSmbConf, kSmbDefaults}) {
		SCOPED_TRACE(file);
		Parsed p = Testparm(fx, file);
		EXPECT_EQ(p.status, 0) << p.err;
		EXPECT_EQ(p.global["workgroup"], "HOUSE");
		if (file == kSmbConf)
			EXPECT_EQ(p.global["server max protocol"], "NT1");
		else
			EXPECT_EQ(p.global.count("server max protocol"), 0u);
	}
}

TEST(SmbMigration, MaxProtocolFromEnableSmb2)
{
	const struct {
		const char *info; // nullptr: no enable_smb2
		int status;
		const char *protocol; // nullptr: smb.conf stays as it was
		const char *samba;    // the level as Samba reports it
		const char *message;
	} cases[] = {
		{"enable_smb2=\"yes\"\n", 0, "SMB2_10", "SMB2", nullptr},
		{"enable_smb2=\"\"\n", 0, "SMB2_10", "SMB2", nullptr},
		{"enable_smb2=\"no\"\n", 0, "NT1", "NT1", nullptr},
		{"enable_smb2=\"maybe\"\n", 1, nullptr, nullptr, "smb.cpp:N Unexpect value for enable_smb2: maybe"},
		{"enable_smb2=\"YES\"\n", 1, nullptr, nullptr, "smb.cpp:N Unexpect value for enable_smb2: YES"},
		{"", 0, nullptr, nullptr, "smb.cpp:N enable_smb2 has already gone, pass"},
	};
	const std::string conf = "[global]\n" + kGlobalKeys + kShares;
	for (auto &c : cases) {
		SCOPED_TRACE(c.info);
		MigrationFixture fx;
		LaySambaDirs(fx);
		fx.lay({{kSmbConf, conf}, {kInfo, c.info}});
		EXPECT_EQ(fx.run_rows({84}), c.status);
		if (c.message) {
			EXPECT_TRUE(Logged(fx, c.message));
		}
		if (!c.protocol) {
			fx.expect_after({});
			continue;
		}
		// enable_smb2 stays.
		fx.expect_after({{kSmbConf, fx.sb.read(kSmbConf)}});
		const SplitConf s = Split(fx.sb.read(kSmbConf));
		EXPECT_EQ(s.global.count(std::string("max protocol = ") + c.protocol + " "), 1u);
		EXPECT_EQ(s.global.size(), 7u);
		Parsed p = Testparm(fx, kSmbConf);
		EXPECT_EQ(p.status, 0) << p.err;
		EXPECT_EQ(p.global["server max protocol"], c.samba);
	}
}

TEST(SmbMigration, MaxProtocolRemovalEdges)
{
	const std::string conf = "[global]\n" + kGlobalKeys + kShares;
	// Without the key nothing is written.
	{
		MigrationFixture fx;
		fx.lay({{kSmbConf, conf}, {kSmbDefaults, conf}});
		EXPECT_EQ(fx.run_rows({24}), 0);
		fx.expect_after({});
	}
	// A missing defaults file fails the step, and smb.conf is still done.
	{
		MigrationFixture fx;
		fx.touch_dir("/usr/vexo/etc.defaults");
		fx.lay({{kSmbConf, "[global]\n\tmax protocol = SMB2\n"}});
		EXPECT_EQ(fx.run_rows({24}), 1);
		fx.expect_after({{kSmbConf, "[global]\n"}});
		EXPECT_TRUE(Logged(fx, "smb.cpp:N VLIBCFileGetSection(/usr/vexo/etc.defaults/smb.conf, global) fail "
				       "(No such file or directory)[0x0900 file_internal.cpp:N]"));
	}
}

TEST(SmbMigration, EnableSmb2GetsNoOnlyWhenMissing)
{
	const struct {
		std::string before, after;
		int status;
	} cases[] = {
		{"a=\"1\"\n", "a=\"1\"\nenable_smb2=\"no\"\n", 0},
		{"enable_smb2=\"yes\"\n", "enable_smb2=\"yes\"\n", 0},
		{"enable_smb2=\"\"\n", "enable_smb2=\"\"\n", 0},
		// A value too long to read fails the step and changes nothing.
		{"enable_smb2=\"" + std::string(40, 'y') + "\"\n", "enable_smb2=\"" + std::string(40, 'y') + "\"\n", 1},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.before);
		MigrationFixture fx;
		fx.lay({{kInfo, c.before}});
		EXPECT_EQ(fx.run_rows({60}), c.status);
		fx.expect_after({{kInfo, c.after}});
	}
}

// ---- the state databases ----

TEST(SmbMigration, StateDatabasesMoveToVarLibSamba)
{
	const std::vector<std::string> dbs = {"winbindd_idmap.tdb", "account_policy.tdb", "group_mapping.tdb",
					      "registry.tdb", "share_info.tdb"};
	MigrationFixture fx;
	std::vector<FileSpec> before, after;
	std::vector<std::string> gone;
	for (auto &db : dbs) {
		for (const std::string &name : {db, db + ".bkp"}) {
			before.push_back({"/var/run/" + name, "tdb " + name + "\n", 0600});
			after.push_back({"/var/lib/samba/" + name, "tdb " + name + "\n", 0600});
			gone.push_back("/var/run/" + name);
		}
	}
	fx.lay(before);
	fx.lay({{"/var/run/other.tdb", "stays\n"}});
	fx.touch_dir("/var/lib/samba");
	EXPECT_EQ(fx.run_rows({76}), 0);
	fx.expect_after(after, gone);
	// A second run finds nothing to move.
	EXPECT_EQ(fx.run_rows({76}), 0);
	fx.expect_after({});
}

TEST(SmbMigration, StateDatabaseMoveFailures)
{
	// Only some databases present: the others are skipped. One whose place is taken by a folder
	// stops the step; the databases before it are moved, those after it stay.
	MigrationFixture fx;
	fx.lay({{"/var/run/account_policy.tdb", "a\n"}, {"/var/run/registry.tdb", "r\n"}, {"/var/run/share_info.tdb", "s\n"}});
	fx.sb.dir("/var/lib/samba/registry.tdb");
	fx.touch_dir("/var/lib/samba");
	EXPECT_EQ(fx.run_rows({76}), 1);
	fx.expect_after({{"/var/lib/samba/account_policy.tdb", "a\n"}}, {"/var/run/account_policy.tdb"});
	EXPECT_TRUE(Logged(fx, "smb.cpp:N [/var/run/registry.tdb] already exists. Failed to Relocate.[0x0000 (null):0]"));

	// The folder cannot be made: nothing moves.
	MigrationFixture noDir;
	noDir.sb.fake("/bin/mkdir").reply(1);
	noDir.lay({{"/var/run/registry.tdb", "r\n"}});
	EXPECT_EQ(noDir.run_rows({76}), 1);
	noDir.expect_after({});
	EXPECT_TRUE(Logged(noDir, "smb.cpp:N failed to mkdir /var/lib/samba [Success][0x0000 (null):0]"))
		<< ::testing::PrintToString(noDir.log());
}

// ---- the DNS server of a domain join ----

TEST(DomainMigration, DomainDnsBecomesTheDnsServer)
{
	const std::string resolv = "nameserver\t10.0.0.53\n";
	MigrationFixture fx;
	fx.lay({{kInfo, "a=\"1\"\ndomain_dns=\"10.0.0.53\"\nb=\"2\"\n"}, {"/etc/resolv.conf", "nameserver 8.8.8.8\n"}});
	EXPECT_EQ(fx.run_rows({16}), 0);
	fx.expect_after({{kInfo, "a=\"1\"\nb=\"2\"\ndns_mode=\"static\"\n"},
			 {"/etc/resolv.conf.static", resolv},
			 {"/etc/resolv.conf", resolv}});
	// The key is gone: a second run changes nothing.
	EXPECT_EQ(fx.run_rows({16}), 0);
	fx.expect_after({});
}

TEST(DomainMigration, DomainDnsRefusedOrMissing)
{
	const struct {
		std::string info;
		int status;
	} cases[] = {
		// A value that is no address (an empty one too) fails the step, and the key still goes.
		{"domain_dns=\"dc.example\"\nb=\"2\"\n", 1},
		{"domain_dns=\"\"\nb=\"2\"\n", 1},
		{"b=\"2\"\n", 0},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.info);
		MigrationFixture fx;
		fx.lay({{kInfo, c.info}, {"/etc/resolv.conf", "nameserver 8.8.8.8\n"}});
		EXPECT_EQ(fx.run_rows({16}), c.status);
		fx.expect_after({{kInfo, "b=\"2\"\n"}});
	}
}

// ---- the name-service switch ----

const std::string kNsswitch = "/etc/nsswitch.conf";
const std::string kNssBase = "passwd: files\nshadow: files\ngroup: files\nhosts:      files dns\n";

TEST(NssMigration, AccountSourcesFollowLdapOverTheDomain)
{
	const struct {
		std::string info, after;
	} cases[] = {
		{"ldapbinded=\"yes\"\ndomainjoined=\"yes\"\n",
		 "passwd: files ldap winbind\nshadow: files ldap winbind\ngroup: files ldap winbind\nhosts:      files dns\n"},
		{"ldapbinded=\"no\"\ndomainjoined=\"yes\"\n",
		 "passwd: files winbind ldap\nshadow: files winbind ldap\ngroup: files winbind ldap\nhosts:      files dns\n"},
		{"ldapbinded=\"no\"\ndomainjoined=\"no\"\n", kNssBase},
		{"", kNssBase},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.info);
		MigrationFixture fx;
		fx.lay({{kNsswitch, kNssBase}, {kInfo, c.info}});
		EXPECT_EQ(fx.run_rows({21}), 0);
		fx.expect_after({{kNsswitch, c.after}});
	}
	// A switch that cannot be made fails the step with the file named.
	MigrationFixture fx;
	fx.lay({{kNsswitch, "hosts: files\n"}, {kInfo, "domainjoined=\"yes\"\n"}});
	EXPECT_EQ(fx.run_rows({21}), 1);
	fx.expect_after({});
	EXPECT_TRUE(Logged(fx, "smb.cpp:N Failed to set winbind to [/etc/nsswitch.conf]"));
}

TEST(NssMigration, WinsAddedOnlyToTheExactHostsLine)
{
	const struct {
		std::string before, after;
	} cases[] = {
		{"passwd: files\nhosts:      files dns\nnetworks: files\n",
		 "passwd: files\nhosts:      files dns wins\nnetworks: files\n"},
		{"hosts:      files dns wins\n", "hosts:      files dns wins\n"},
		{"hosts: files dns\n", "hosts: files dns\n"},
		{"hosts:      files dns mdns\n", "hosts:      files dns mdns\n"},
		{"#hosts:      files dns\n", "#hosts:      files dns\n"},
		// At most one line.
		{"hosts:      files dns\nhosts:      files dns\n", "hosts:      files dns wins\nhosts:      files dns\n"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.before);
		MigrationFixture fx;
		fx.lay({{kNsswitch, c.before}});
		EXPECT_EQ(fx.run_rows({91}), 0);
		fx.expect_after({{kNsswitch, c.after}});
	}
}

} // namespace
} // namespace vexo::test::updater
