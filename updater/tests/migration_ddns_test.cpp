// The dynamic DNS migrations, each run from the real table inside an appliance root; the stored
// passwords computed here with the core's own cipher.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "migration_fixture.hpp"
#include "vexocore/cipher.h"

namespace vexo::test::updater {
namespace {

const std::string kDDNS = "/etc/ddns.conf";

bool Logged(const std::vector<std::string> &log, const std::string &line)
{
	return std::find(log.begin(), log.end(), line) != log.end();
}

std::string Stored(const std::string &plain)
{
	std::string out(4 * ((plain.size() + 2) / 3) + 1, '\0');
	EXPECT_NE(VLIBCryptSzEncrypt(plain.c_str(), out.data(), static_cast<int>(out.size())), nullptr);
	return out.c_str();
}

// A provider section with the keys the reader needs; passwd in its stored form.
std::string Provider(const std::string &name, const std::string &extra = "", bool heartbeat = true)
{
	return "[" + name + "]\n\thostname=" + name + ".example.net\n\tusername=user-" + name + "\n\tpasswd=" +
	       Stored("pw-" + name) + "\n" + (heartbeat ? "\tenable_heartbeat=no\n" : "") + extra;
}

void ExpectNoPassword(const std::vector<std::string> &log, const std::vector<std::string> &passwords)
{
	for (auto &l : log)
		for (auto &p : passwords) {
			EXPECT_EQ(l.find(p), std::string::npos) << l;
			EXPECT_EQ(l.find(Stored(p)), std::string::npos) << l;
		}
}

// ---- the maker's own service ----

TEST(DDNSMigration, HeartbeatForTheOwnServiceOnly)
{
	MigrationFixture fx;
	const std::string other = "[NoIP]\n\thostname=a.example.net\n";
	fx.lay({{kDDNS, other + "[Vexolith]\n\thostname=b.example.net\n\tusername=me\n", 0600}});
	EXPECT_EQ(fx.run_rows({17}), 0);
	fx.expect_after({{kDDNS, other + "[Vexolith]\n\thostname=b.example.net\n\tusername=me\n\tenable_heartbeat=yes\n", 0600}});

	MigrationFixture none;
	none.lay({{kDDNS, other}});
	EXPECT_EQ(none.run_rows({17}), 0);
	none.expect_after({});
}

// ---- DNSPod ----

TEST(DDNSMigration, DNSPodAccountMovesToItsChinaSection)
{
	const std::string intl = "[dnspod.com]\n\tprovider=dnspod.com\n\thostname=h.example.cn\n";
	const std::string china = "[dnspod.cn]\n\tprovider=dnspod.cn\n\thostname=c.example.cn\n";
	const std::string head = "[NoIP]\n\thostname=a.example.net\n";
	{
		MigrationFixture fx;
		fx.lay({{kDDNS, head + intl}});
		EXPECT_EQ(fx.run_rows({30}), 0);
		fx.expect_after({{kDDNS, head + "[dnspod.cn]\n\thostname=h.example.cn\n\tprovider=dnspod.cn\n"}});
		EXPECT_TRUE(Logged(fx.log(), "ddns.cpp:N Move DDNS account to [dnspod.cn]: Success"));
	}
	// Both sections there, or only the China one: nothing changes.
	for (const std::string &file : {head + intl + china, head + china, head}) {
		MigrationFixture fx;
		fx.lay({{kDDNS, file}});
		EXPECT_EQ(fx.run_rows({30}), 0);
		fx.expect_after({});
	}
	// A failed append keeps the international section.
	MigrationFixture fx;
	fx.lay({{kDDNS, head + intl}});
	fx.sb.kemu("fail write 1 ENOSPC path=/etc/ddns.conf\n");
	EXPECT_EQ(fx.run_rows({30}), 0);
	fx.expect_after({});
	EXPECT_TRUE(Logged(fx.log(), "ddns.cpp:N Move DDNS account to [dnspod.cn]: Failed"));
}

// ---- passwords ----

TEST(DDNSMigration, PasswordsStoredWhenTheirFormFits)
{
	const struct {
		std::string passwd;
		bool stored;
	} cases[] = {
		{"secret", true},
		{std::string(129, 'p'), true},
		{std::string(130, 'p'), false},
		{std::string(172, 'q'), false},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.passwd.size());
		MigrationFixture fx;
		const std::string other = "[NoIP]\n\thostname=a.example.net\n";
		fx.lay({{kDDNS, other + "[DynDNS]\n\thostname=h.example.net\n\tpasswd=" + c.passwd + "\n", 0600}});
		EXPECT_EQ(fx.run_rows({37}), 0);
		if (c.stored)
			fx.expect_after({{kDDNS, other + "[DynDNS]\n\thostname=h.example.net\n\tpasswd=" + Stored(c.passwd) + "\n", 0600}});
		else
			fx.expect_after({});
		ExpectNoPassword(fx.log(), {c.passwd});
	}
}

// ---- address mode ----

TEST(DDNSMigration, ManualModeRewritten)
{
	const struct {
		std::string net, after;
	} cases[] = {
		{"\tnet=MANUAL\n", "MANUAL_V4"},
		{"\tnet=MANUAL_V6\n", "DEFAULT"},
		{"\tnet=MANUAL_V4\n", "DEFAULT"},
		{"", "DEFAULT"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.net);
		MigrationFixture fx;
		fx.lay({{kDDNS, Provider("NoIP", c.net)}});
		EXPECT_EQ(fx.run_rows({80}), 0);
		// The section is written again from its pairs, in the order of their hash.
		fx.expect_after({{kDDNS, "[NoIP]\n\thostname=NoIP.example.net\n\tpasswd=" + Stored("pw-NoIP") + "\n\tnet=" +
						 c.after + "\n\tusername=user-NoIP\n\tenable_heartbeat=no\n"}});
	}
}

TEST(DDNSMigration, ManualWalkStopsAtAnUnreadableProvider)
{
	// Listed in reverse file order: c first, then b, which has no heartbeat setting.
	MigrationFixture fx;
	const std::string a = Provider("a", "\tnet=MANUAL\n");
	fx.lay({{kDDNS, a + Provider("b", "", false) + Provider("c", "\tnet=MANUAL\n")}});
	EXPECT_EQ(fx.run_rows({80}), 0);
	fx.expect_after({{kDDNS, a + Provider("b", "", false) + "[c]\n\thostname=c.example.net\n\tpasswd=" + Stored("pw-c") +
					 "\n\tnet=MANUAL_V4\n\tusername=user-c\n\tenable_heartbeat=no\n"}});
	EXPECT_TRUE(Logged(fx.log(), "ddns.cpp:N Failed to get DDNS config of [b]"));
}

TEST(DDNSMigration, StepsInTableOrderLeaveEveryProviderReadable)
{
	// Clear passwords, the own service without its heartbeat setting, the others with theirs.
	MigrationFixture fx;
	fx.lay({{kDDNS,
		 "[NoIP]\n\thostname=a.example.net\n\tusername=ua\n\tpasswd=PwNoIP-1\n\tenable_heartbeat=no\n\tnet=MANUAL\n"
		 "[Vexolith]\n\thostname=b.example.net\n\tusername=ub\n\tpasswd=PwOwn-22\n"
		 "[DynDNS]\n\thostname=c.example.net\n\tusername=uc\n\tpasswd=PwDyn-333\n\tenable_heartbeat=yes\n",
		 0600}});
	EXPECT_EQ(fx.run_rows({17, 30, 37, 80}), 0);
	// Every provider got its net, so the reader took each of them.
	fx.expect_after({{kDDNS,
			  "[NoIP]\n\thostname=a.example.net\n\tpasswd=" + Stored("PwNoIP-1") +
				  "\n\tnet=MANUAL_V4\n\tusername=ua\n\tenable_heartbeat=no\n"
				  "[Vexolith]\n\thostname=b.example.net\n\tpasswd=" + Stored("PwOwn-22") +
				  "\n\tnet=DEFAULT\n\tusername=ub\n\tenable_heartbeat=yes\n"
				  "[DynDNS]\n\thostname=c.example.net\n\tpasswd=" + Stored("PwDyn-333") +
				  "\n\tnet=DEFAULT\n\tusername=uc\n\tenable_heartbeat=yes\n",
			  0600}});
	const auto log = fx.log();
	for (auto &l : log)
		EXPECT_EQ(l.find("Failed to get DDNS config"), std::string::npos) << l;
	ExpectNoPassword(log, {"PwNoIP-1", "PwOwn-22", "PwDyn-333"});
}

} // namespace
} // namespace vexo::test::updater
