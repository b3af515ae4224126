// The notification settings and stored-password migrations, each run from the real table inside
// an appliance root; the expected stored forms computed here with the core's own cipher.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "migration_fixture.hpp"
#include "migrations/steps.h"
#include "vexocore/base64.h"
#include "vexocore/cipher.h"

namespace vexo::test::updater {
namespace {

const std::string kInfo = "/etc/vexoinfo.conf";
const std::string kSms = "/usr/vexo/etc/vexosms.conf";
const std::string kSmtp = "/usr/vexo/etc/vexosmtp.conf";

bool Logged(const std::vector<std::string> &log, const std::string &line)
{
	return std::find(log.begin(), log.end(), line) != log.end();
}

// The ciphered bytes of a text.
std::string Ciphered(const std::string &plain)
{
	std::string out(plain.size(), '\0');
	int cb = static_cast<int>(out.size());
	EXPECT_EQ(VEXOBufCrypt(plain.data(), static_cast<int>(plain.size()), out.data(), &cb), 0);
	return out;
}

std::string Base64(const std::string &bytes)
{
	std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
	VEXOEncodingBase64Encode(bytes.data(), bytes.size(), out.data(), static_cast<int64_t>(out.size()), 0);
	return out.c_str();
}

// The old stored form: the ciphered bytes up to the first zero byte, as Base64.
std::string OldForm(const std::string &plain)
{
	return Base64(Ciphered(plain).c_str());
}

std::string PresentForm(const std::string &plain)
{
	std::string out(4 * ((plain.size() + 2) / 3) + 1, '\0');
	EXPECT_NE(VLIBCryptSzEncrypt(plain.c_str(), out.data(), static_cast<int>(out.size())), nullptr);
	return out.c_str();
}

std::string Decrypted(const std::string &stored)
{
	std::string out(3 * ((stored.size() + 3) / 4) + 1, '\0');
	EXPECT_NE(VLIBCryptSzDecrypt(stored.c_str(), out.data(), static_cast<int>(out.size())), nullptr);
	return out.c_str();
}

// A password whose ciphered bytes hold a zero byte at index 5 (found by trying the last
// character: a byte's cipher depends on its value and position only).
std::string PasswordWithZeroCipher()
{
	for (int c = 1; c < 256; c++) {
		const std::string pw = std::string("Mail5") + static_cast<char>(c) + "tail";
		const std::string bytes = Ciphered(pw);
		if (bytes[5] == '\0' && bytes.substr(0, 5).find('\0') == std::string::npos)
			return pw;
	}
	ADD_FAILURE() << "no byte ciphers to 0 at index 5";
	return "";
}

// A password of n characters whose ciphered bytes hold no zero byte.
std::string PasswordWithoutZeroCipher(size_t n)
{
	std::string pw(n, 'a');
	const std::string bytes = Ciphered(pw);
	for (size_t i = 0; i < n; i++)
		if (bytes[i] == '\0')
			pw[i] = 'b';
	EXPECT_EQ(Ciphered(pw).find('\0'), std::string::npos);
	return pw;
}

// Whether any log line shows one of the texts.
void ExpectNotLogged(const std::vector<std::string> &log, const std::vector<std::string> &secrets)
{
	for (auto &l : log)
		for (auto &s : secrets)
			EXPECT_EQ(l.find(s), std::string::npos) << l;
}

const std::string kInfoHead = "hostname=\"vexo\"\n";
const std::string kInfoTail = "eventsmtp=\"smtp.example.com\"\n";

// ---- stored passwords ----

TEST(NotifyMigration, PasswordStagesToThePresentForm)
{
	const std::string clean = "s3cr3t-Mail";
	ASSERT_EQ(Ciphered(clean).find('\0'), std::string::npos);
	const std::string zero = PasswordWithZeroCipher();
	const std::string smsPlain = "SmsPass77";
	const struct {
		const char *what;
		std::string pass, back; // the password, and what the stored form gives back
	} cases[] = {
		{"no zero byte in the ciphered bytes", clean, clean},
		// The old form lost what followed the zero byte: that much comes back.
		{"a zero byte in the ciphered bytes", zero, zero.substr(0, 5)},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		MigrationFixture fx;
		fx.lay({{kInfo, kInfoHead + "eventpass=\"" + c.pass + "\"\n" + kInfoTail},
			{kSms, "[vexosms]\nserver=\"clickatell\"\nuser=\"me\"\npasswd=\"" + OldForm(smsPlain) +
				       "\"\n[other]\nx=\"1\"\n"}});
		EXPECT_EQ(fx.run_rows({8, 11, 12}), 0);
		const std::string stored = PresentForm(c.back);
		EXPECT_EQ(Decrypted(stored), c.back);
		// The section is written again from its pairs, in the order of their hash.
		fx.expect_after({{kInfo, kInfoHead + kInfoTail + "eventpasscrypted=\"" + stored + "\"\n"},
				 {kSms, "[vexosms]\npasswd=\"" + PresentForm(smsPlain) +
						"\"\nserver=\"clickatell\"\nuser=\"me\"\n[other]\nx=\"1\"\n"}});
		ExpectNotLogged(fx.log(), {c.pass, c.back, OldForm(c.pass), stored, smsPlain, OldForm(smsPlain),
					   PresentForm(smsPlain)});
	}
}

TEST(NotifyMigration, PasswordStagesWithoutPasswords)
{
	// Nothing to convert is no failure, and nothing is written.
	const std::vector<FileSpec> files[] = {
		{{kInfo, kInfoHead}, {kSms, "[vexosms]\nserver=\"clickatell\"\n"}},
		{{kInfo, kInfoHead + "eventpass=\"\"\n"}, {kSms, "[other]\npasswd=\"x\"\n"}},
	};
	for (auto &f : files) {
		MigrationFixture fx;
		fx.lay(f);
		EXPECT_EQ(fx.run_rows({8, 11, 12}), 0);
		fx.expect_after({});
	}
	MigrationFixture none;
	none.touch_dir("/etc");
	none.touch_dir("/usr/vexo/etc");
	EXPECT_EQ(none.run_rows({8, 11, 12}), 0);
	none.expect_after({});
}

TEST(NotifyMigration, FailedPasswordStageKeepsTheOldValue)
{
	const std::string pass = "KeepMe-42";
	const std::string mail = kInfoHead + "eventpass=\"" + pass + "\"\n";
	const std::string crypted = kInfoHead + "eventpasscrypted=\"" + OldForm(pass) + "\"\n";
	const std::string sms = "[vexosms]\npasswd=\"" + OldForm(pass) + "\"\n";
	const struct {
		int row, build;
		std::string file, bytes, fault, message;
	} cases[] = {
		{8, 2178, kInfo, mail, "fail rename 1 EIO path=vexoinfo.conf\n", "notification.cpp:N VLIBCFileSetKeyValue failed"},
		{8, 2178, kInfo, mail, "fail write 1 ENOSPC path=/etc/vexoinfo.conf.\n",
		 "notification.cpp:N VLIBCFileSetKeyValue failed"},
		{11, 2205, kInfo, crypted, "fail rename 1 EIO path=vexoinfo.conf\n",
		 "notification.cpp:N VLIBCFileSetKeyValue failed"},
		{11, 2205, kInfo, kInfoHead + "eventpasscrypted=\"not base64!\"\n", "",
		 "notification.cpp:N VEXOEncodingBase64Decode failed"},
		{11, 2205, kInfo, kInfoHead + "eventpasscrypted=\"QUJD=QUJD\"\n", "",
		 "notification.cpp:N VEXOEncodingBase64Decode failed"},
		{12, 2205, kSms, sms, "fail rename 1 EIO path=vexosms.conf\n", "notification.cpp:N VLIBCFileSetKeyValue failed"},
		{12, 2205, kSms, "[vexosms]\npasswd=\"%%%%\"\n", "", "notification.cpp:N VEXOEncodingBase64Decode failed"},
		// Longer than the old form's encoder takes: never stored cut.
		{8, 2178, kInfo, kInfoHead + "eventpass=\"" + PasswordWithoutZeroCipher(2302) + "\"\n", "",
		 "notification.cpp:N VEXOEncodingBase64EncodeSz failed"},
		// Longer than a stored SMS password may be: never read cut.
		{12, 2205, kSms, "[vexosms]\npasswd=\"" + std::string(4095, 'A') + "\"\n", "",
		 "notification.cpp:N passwd of [vexosms] in /usr/vexo/etc/vexosms.conf is too long"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.bytes + c.fault);
		MigrationFixture fx;
		fx.lay({{c.file, c.bytes, 0600}});
		if (!c.fault.empty())
			fx.sb.kemu(c.fault);
		EXPECT_EQ(fx.run_rows({c.row}), 1);
		fx.expect_after({});
		const auto log = fx.log();
		EXPECT_TRUE(Logged(log, c.message));
		EXPECT_TRUE(Logged(log, "migration.cpp:N failed to exec " + std::to_string(c.build)));
		ExpectNotLogged(log, {pass, OldForm(pass)});
	}

	// The clear password is dropped only once its ciphered form is stored: a failed removal
	// leaves both.
	MigrationFixture fx;
	fx.lay({{kInfo, mail}});
	fx.sb.kemu("fail rename 2 EIO path=vexoinfo.conf\n");
	EXPECT_EQ(fx.run_rows({8}), 1);
	fx.expect_after({{kInfo, mail + "eventpasscrypted=\"" + OldForm(pass) + "\"\n"}});
	EXPECT_TRUE(Logged(fx.log(), "notification.cpp:N VLIBCFileRemoveKey failed"));
}

TEST(NotifyMigration, BufCryptStringNeedsRoomForTheTerminator)
{
	char buf[8];
	EXPECT_EQ(BufCryptString("1234567", buf, sizeof buf), 0);
	EXPECT_EQ(std::string(buf, 7), Ciphered("1234567"));
	EXPECT_EQ(buf[7], '\0');
	EXPECT_EQ(BufCryptString("12345678", buf, sizeof buf), -1);
}

// ---- SMS provider ----

TEST(NotifyMigration, SMSProviderOrangeDropped)
{
	const std::string orange = "[Orange]\nurl=\"http://sms.example\"\n";
	const struct {
		const char *what;
		std::string before, after;
	} cases[] = {
		{"server Orange", "[vexosms]\nsms_enable=\"yes\"\nserver=\"Orange\"\nuser=\"bob\"\npasswd=\"AbCd\"\n" + orange,
		 "[vexosms]\n\tpasswd=\"\"\n\tsms_enable=\"no\"\n\tserver=\"clickatell\"\n\tuser=\"\"\n"},
		{"server clickatell", "[vexosms]\nsms_enable=\"yes\"\nserver=\"clickatell\"\nuser=\"bob\"\npasswd=\"AbCd\"\n" + orange,
		 "[vexosms]\nsms_enable=\"yes\"\nserver=\"clickatell\"\nuser=\"bob\"\npasswd=\"AbCd\"\n"},
		{"no Orange section", "[vexosms]\nserver=\"clickatell\"\nuser=\"bob\"\n",
		 "[vexosms]\nserver=\"clickatell\"\nuser=\"bob\"\n"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		MigrationFixture fx;
		fx.lay({{kSms, c.before}});
		EXPECT_EQ(fx.run_rows({31}), 0);
		fx.expect_after({{kSms, c.after}});
	}

	MigrationFixture fx;
	fx.lay({{kSms, orange}});
	EXPECT_EQ(fx.run_rows({31}), 1);
	fx.expect_after({{kSms, ""}});
	EXPECT_TRUE(Logged(fx.log(), "notification.cpp:N Failed to get section value [server] from vexosms in "
				     "/usr/vexo/etc/vexosms.conf[0x2200 file_internal.cpp:N]"));
}

// ---- mail ----

TEST(NotifyMigration, SmtpMailEnabledSet)
{
	const struct {
		std::string settings, after;
	} cases[] = {
		{"eventsmtp=\"smtp.example.com\"\neventmail1=\"a@example.com\"\n", "smtp_mail_enabled=\"yes\"\n"},
		{"eventsmtp=\"smtp.example.com\"\neventmail1=\"\"\n", "smtp_mail_enabled=\"no\"\n"},
		{"eventsmtp=\"\"\neventmail1=\"a@example.com\"\n", "smtp_mail_enabled=\"no\"\n"},
		// Set before: kept as it is.
		{"eventsmtp=\"smtp.example.com\"\neventmail1=\"a@example.com\"\nsmtp_mail_enabled=\"no\"\n", ""},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.settings);
		MigrationFixture fx;
		fx.lay({{kInfo, c.settings}});
		EXPECT_EQ(fx.run_rows({57}), 0);
		fx.expect_after({{kInfo, c.settings + c.after}});
	}
	// A setting missing fails the step; the rows after it still run.
	for (const std::string settings : {"eventmail1=\"a@example.com\"\n", "eventsmtp=\"smtp.example.com\"\n"}) {
		MigrationFixture fx;
		fx.lay({{kInfo, settings}});
		EXPECT_EQ(fx.run_rows({57, 78}), 1);
		fx.expect_after({{kInfo, settings + "pkg_source_trust_level=\"0\"\n"}});
		const auto log = fx.log();
		EXPECT_TRUE(Logged(log, settings.starts_with("eventmail1")
						? "notification.cpp:N failed to get SMTP server setting.[0x2000 file_get_key_value.cpp:N]"
						: "notification.cpp:N failed to get mail 1 setting.[0x2000 file_get_key_value.cpp:N]"));
		EXPECT_TRUE(Logged(log, "migration.cpp:N failed to exec 4431"));
	}
}

const std::string kMailSettings = "eventsmtp=\"smtp.example.com\"\neventport=\"587\"\neventauth=\"yes\"\n"
				  "eventuser=\"mailer\"\neventpasscrypted=\"U2VjcmV0U3RvcmVk\"\neventusessl=\"yes\"\n"
				  "eventmail1=\"a@example.com\"\neventsubjectprefix=\"[NAS]\"\n"
				  "smtp_from_name=\"Vexo NAS\"\n";

TEST(NotifyMigration, SmtpSettingsMoved)
{
	// eventmail2 and smtp_from_mail are missing: they move as empty values.
	MigrationFixture fx;
	fx.lay({{kInfo, kInfoHead + kMailSettings + "timezone=\"UTC\"\n"}, {kSmtp, "[other]\nx=\"1\"\n", 0644}});
	EXPECT_EQ(fx.run_rows({96}), 0);
	// In the order of the hash the settings were read into.
	const std::string section = "[smtp]\neventuser=\"mailer\"\neventport=\"587\"\nsmtp_from_mail=\"\"\n"
				    "eventmail1=\"a@example.com\"\neventauth=\"yes\"\neventmail2=\"\"\n"
				    "eventsubjectprefix=\"[NAS]\"\nsmtp_from_name=\"Vexo NAS\"\neventusessl=\"yes\"\n"
				    "eventpasscrypted=\"U2VjcmV0U3RvcmVk\"\neventsmtp=\"smtp.example.com\"\n";
	fx.expect_after({{kInfo, kInfoHead + "timezone=\"UTC\"\n"}, {kSmtp, "[other]\nx=\"1\"\n" + section, 0600}});
	ExpectNotLogged(fx.log(), {"U2VjcmV0U3RvcmVk"});

	// A new file is made readable by root alone.
	MigrationFixture fresh;
	fresh.lay({{kInfo, kMailSettings}});
	fresh.sb.dir("/usr/vexo/etc");
	fresh.touch_dir("/usr/vexo/etc");
	EXPECT_EQ(fresh.run_rows({96}), 0);
	fresh.expect_after({{kInfo, ""}, {kSmtp, "\n" + section, 0600}});
}

TEST(NotifyMigration, SmtpSettingsStayWhenTheSectionCannotBeWritten)
{
	const std::string info = kInfoHead + kMailSettings;
	const std::string existing = "[smtp]\neventsmtp=\"old.example.com\"\n";
	{
		// A section smtp already there.
		MigrationFixture fx;
		fx.lay({{kInfo, info}, {kSmtp, existing, 0600}});
		EXPECT_EQ(fx.run_rows({96}), 1);
		fx.expect_after({});
		EXPECT_TRUE(Logged(fx.log(), "notification.cpp:N Failed to set smtp section."));
	}
	{
		// A failed write: the file readable by others before is narrowed first, so the
		// password is never readable by them, and it is left as it was.
		MigrationFixture fx;
		fx.lay({{kInfo, info}, {kSmtp, "[other]\n", 0644}});
		fx.sb.kemu("fail write 1 ENOSPC path=/usr/vexo/etc/vexosmtp.conf\n");
		EXPECT_EQ(fx.run_rows({96}), 1);
		fx.expect_after({{kSmtp, "[other]\n", 0600}});
	}
	{
		// Without a file, none is left behind.
		MigrationFixture fx;
		fx.lay({{kInfo, info}});
		fx.sb.dir("/usr/vexo/etc");
		fx.touch_dir("/usr/vexo/etc");
		fx.sb.kemu("fail write 1 ENOSPC path=/usr/vexo/etc/vexosmtp.conf\n");
		EXPECT_EQ(fx.run_rows({96}), 1);
		fx.expect_after({});
	}
	{
		// A setting that cannot be read: nothing moves.
		MigrationFixture fx;
		fx.lay({{kInfo, info + "eventmail2=\"" + std::string(300, 'm') + "\"\n"}});
		fx.touch_dir("/usr/vexo/etc");
		EXPECT_EQ(fx.run_rows({96}), 1);
		fx.expect_after({});
		EXPECT_TRUE(Logged(fx.log(), "notification.cpp:N Failed to get SMTP event mail."));
	}
}

TEST(NotifyMigration, AppNotifyResent)
{
	MigrationFixture fx;
	auto &notify = fx.sb.fake("/usr/vexo/bin/vexoappnotify");
	EXPECT_EQ(fx.run_rows({99}), 0);
	const auto calls = notify.calls();
	ASSERT_EQ(calls.size(), 1u);
	EXPECT_EQ(calls[0].argv, (std::vector<std::string>{"/usr/vexo/bin/vexoappnotify", "-c",
							     "VEXO.QRT.AdminCenter.Application", "-r", "@administrators"}));

	// Its failure is not the step's.
	MigrationFixture failing;
	failing.sb.fake("/usr/vexo/bin/vexoappnotify").reply(3);
	EXPECT_EQ(failing.run_rows({99}), 0);

	// Without the program (or one that cannot be run) nothing runs.
	MigrationFixture none;
	none.touch_dir("/usr/vexo/bin");
	none.lay({{"/usr/vexo/bin/other", "#!/bin/sh\n", 0755}});
	EXPECT_EQ(none.run_rows({99}), 0);
	none.expect_after({});
	MigrationFixture plain;
	plain.lay({{"/usr/vexo/bin/vexoappnotify", "#!/bin/sh\ntouch /tmp/ran\n", 0644}});
	plain.touch_dir("/tmp");
	EXPECT_EQ(plain.run_rows({99}), 0);
	plain.expect_after({});
}

} // namespace
} // namespace vexo::test::updater
