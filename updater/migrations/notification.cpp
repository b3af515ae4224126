// The mail and SMS notification settings, and the stored passwords they hold: the mail password
// went from the clear (eventpass) to the Base64 of its ciphered bytes cut at the first zero byte
// (eventpasscrypted), and from there, like the SMS provider's password, to the stored form every
// other reversible password has (VLIBCryptSzEncrypt). A password never goes into a log line.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "migrations/steps.h"
#include "shell.h"
#include "vexo/guard.hpp"
#include "vexocore/base64.h"
#include "vexocore/cipher.h"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexocore/info.h"
#include "vexocore/szhash.h"

namespace {

constexpr char kInfo[] = "/etc/vexoinfo.conf";
constexpr char kSms[] = "/usr/vexo/etc/vexosms.conf";
constexpr char kSmsSection[] = "vexosms";
constexpr char kSmtp[] = "/usr/vexo/etc/vexosmtp.conf";
constexpr char kAppNotify[] = "/usr/vexo/bin/vexoappnotify";
constexpr char kQuoted[] = "%s=\"%s\"\n";
constexpr char kSmsLine[] = "\t%s=\"%s\"\n";

// Whether the last failed read found no value: the key, its section or the whole file missing.
bool NotFound()
{
	const int code = VLIBCErrGet();
	return code == VLIBC_ERR_NOT_FOUND || code == VLIBC_ERR_NO_SECTION ||
	       (code == VLIBC_ERR_OPEN && errno == ENOENT);
}

// A key of the appliance settings: 1 with its value in buf, 0 when there is none (the key or the
// whole file missing), -1 when it cannot be read.
int InfoRead(const char *szKey, char *buf, int cb)
{
	const int got = VLIBCFileGetKeyValue(kInfo, szKey, buf, cb, 0);
	if (got > 0)
		return 1;
	return got == 0 || NotFound() ? 0 : -1;
}

// Stores the mail password's form as eventpasscrypted: 0 or -1 (logged).
int MailPassStore(const char *szStored)
{
	if (VLIBCFileSetKeyValue(kInfo, "eventpasscrypted", szStored, kQuoted) < 0) {
		VLOG_ERR("VLIBCFileSetKeyValue failed");
		return -1;
	}
	return 0;
}

using HashPtr = std::unique_ptr<VLIBSZHASH, decltype(&VLIBCSzHashFree)>;

// The present stored form of an eventpasscrypted value into szOut (cb bytes; the deciphered
// text has a buffer of the same size): 0, or -1 (logged) with szOut unspecified. The old form
// holds the ciphered bytes up to the first zero byte, so what comes back is the password as far
// as the old form kept it.
int PresentForm(const char *szOld, char *szOut, int cb)
{
	const size_t len = std::strlen(szOld);
	// One byte more than the decoder may use: the deciphering reads the bytes as a text.
	std::vector<char> bytes(len + 1, '\0');
	int cbBytes = static_cast<int>(len);
	if (VEXOEncodingBase64Decode(szOld, len, bytes.data(), &cbBytes) != 1) {
		VLOG_ERR("VEXOEncodingBase64Decode failed");
		return -1;
	}
	std::vector<char> plain(static_cast<size_t>(cb), '\0');
	const int crypted = BufCryptString(bytes.data(), plain.data(), cb);
	if (crypted < 0)
		return -1;
	if (!VLIBCryptSzEncrypt(plain.data(), szOut, cb)) {
		VLOG_ERR("VLIBCryptSzEncrypt failed");
		return -1;
	}
	return 0;
}

// The server, port, account and addresses of the mail notification, in the order they are read
// and removed, with the message a failed read logs.
constexpr struct {
	const char *key, *failure;
} kSmtpKeys[] = {
	{"eventsmtp", "Failed to get SMTP server setting."},
	{"eventport", "Failed to get SMTP port setting."},
	{"eventauth", "Failed to get SMTP auth setting."},
	{"eventuser", "Failed to get SMTP auth user."},
	{"eventpasscrypted", "Failed to get SMTP auth pass."},
	{"eventusessl", "Failed to get SMTP auth setting."},
	{"eventmail1", "Failed to get SMTP event mail."},
	{"eventmail2", "Failed to get SMTP event mail."},
	{"eventsubjectprefix", "Failed to get SMTP event mail."},
	{"smtp_from_name", "Failed to get SMTP from name."},
	{"smtp_from_mail", "Failed to get SMTP from mail."},
};

// Makes the SMTP file readable by root alone before a password is written into it: a new file is
// created so, an existing one narrowed. Whether this call created it goes to created.
bool SmtpFilePrivate(bool &created)
{
	int fd = ::open(kSmtp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
	created = fd >= 0;
	if (fd < 0 && errno == EEXIST)
		fd = ::open(kSmtp, O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
	if (fd < 0)
		return false;
	const bool ok = ::fchmod(fd, 0600) == 0;
	::close(fd);
	if (!ok && created)
		::unlink(kSmtp);
	return ok;
}

} // namespace

int BufCryptString(const char *szText, char *buf, int cb)
{
	const size_t len = std::strlen(szText);
	if (cb < 0 || len >= static_cast<size_t>(cb)) {
		VLOG_ERR("iLen is not enough!!!");
		return -1;
	}
	int cbOut = cb;
	return VEXOBufCrypt(szText, static_cast<int>(len), buf, &cbOut);
}

int UpdateEventPassCrypted()
{
	return vexo::guard(-1, [] {
		char pass[4095];
		const int got = InfoRead("eventpass", pass, sizeof pass);
		if (got <= 0 || pass[0] == '\0')
			return got < 0 ? -1 : 0;
		char crypted[4095];
		if (BufCryptString(pass, crypted, sizeof crypted) < 0)
			return -1;
		// The old stored form: the ciphered bytes up to the first zero byte.
		const size_t cbCrypted = std::strlen(crypted);
		const char *encoded = VEXOEncodingBase64EncodeSz(crypted, cbCrypted);
		// The encoder's buffer holds the text of 2301 bytes at most: a longer one would be
		// stored cut, and the password lost with eventpass.
		if (!encoded || std::strlen(encoded) != 4 * ((cbCrypted + 2) / 3)) {
			VLOG_ERR("VEXOEncodingBase64EncodeSz failed");
			return -1;
		}
		if (MailPassStore(encoded) < 0)
			return -1;
		if (VLIBCFileRemoveKey(kInfo, "eventpass") < 0) {
			VLOG_ERR("VLIBCFileRemoveKey failed");
			return -1;
		}
		return 0;
	});
}

int UpdateEventPassEncrypt()
{
	return vexo::guard(-1, [] {
		char old[4096];
		const int got = InfoRead("eventpasscrypted", old, sizeof old);
		if (got <= 0)
			return got;
		char present[4096];
		if (PresentForm(old, present, sizeof present) < 0)
			return -1;
		return MailPassStore(present);
	});
}

int UpdateSMSPassEncrypt()
{
	return vexo::guard(-1, [] {
		// One byte more than a value may have, to tell a value cut by the reader.
		char old[4096];
		if (VLIBCFileGetSectionValue(kSms, kSmsSection, "passwd", old, sizeof old) < 0)
			return NotFound() ? 0 : -1;
		if (std::strlen(old) > 4094) {
			VLOG_ERR("passwd of [%s] in %s is too long", kSmsSection, kSms);
			return -1;
		}
		char present[4095];
		if (PresentForm(old, present, sizeof present) < 0)
			return -1;
		if (VLIBCFileSetSectionValue(kSms, kSmsSection, "passwd", present, kQuoted) < 0) {
			VLOG_ERR("VLIBCFileSetKeyValue failed");
			return -1;
		}
		return 0;
	});
}

int UpdateSMSConf()
{
	return vexo::guard(-1, [] {
		if (VLIBCFileRemoveSection(kSms, "Orange") < 0) {
			VLOG_ERR("Failed to remove section [%s] from %s" VERR_FMT, "Orange", kSms, VERR_ARGS);
			return -1;
		}
		char server[64];
		if (VLIBCFileGetSectionValue(kSms, kSmsSection, "server", server, sizeof server) < 0) {
			VLOG_ERR("Failed to get section value [%s] from %s in %s" VERR_FMT, "server", kSmsSection, kSms,
				 VERR_ARGS);
			return -1;
		}
		if (std::strcmp(server, "Orange") != 0)
			return 0;
		// The provider is gone: the notification falls back to clickatell, off and without an
		// account.
		static constexpr struct {
			const char *key, *value;
		} kFallback[] = {{"sms_enable", "no"}, {"server", "clickatell"}, {"user", ""}, {"passwd", ""}};
		for (auto &s : kFallback) {
			if (VLIBCFileSetSectionValue(kSms, kSmsSection, s.key, s.value, kSmsLine) < 0) {
				VLOG_ERR("Failed to set section value [%s] from %s in %s" VERR_FMT, s.key, kSmsSection, kSms,
					 VERR_ARGS);
				return -1;
			}
		}
		return 0;
	});
}

int UpdateSmtpMailEnabled()
{
	return vexo::guard(-1, [] {
		char smtp[256], mail[256];
		if (VLIBCFileGetKeyValue(kInfo, "eventsmtp", smtp, sizeof smtp, 0) <= 0) {
			VLOG_ERR("failed to get SMTP server setting." VERR_FMT, VERR_ARGS);
			return -1;
		}
		if (VLIBCFileGetKeyValue(kInfo, "eventmail1", mail, sizeof mail, 0) <= 0) {
			VLOG_ERR("failed to get mail 1 setting." VERR_FMT, VERR_ARGS);
			return -1;
		}
		if (VLIBCFileGetKeyValue(kInfo, "smtp_mail_enabled", nullptr, 0, 0) > 0)
			return 0;
		const char *enabled = smtp[0] && mail[0] ? "yes" : "no";
		if (VLIBCINFOSetKeyValue("smtp_mail_enabled", enabled) < 0) {
			VLOG_ERR("failed to set smtp_mail_enabled." VERR_FMT, VERR_ARGS);
			return -1;
		}
		return 0;
	});
}

int UpdateSmtpConf()
{
	return vexo::guard(-1, [] {
		HashPtr hash(VLIBCSzHashAlloc(1024), VLIBCSzHashFree);
		if (!hash) {
			VLOG_ERR("Out of memory");
			return -1;
		}
		for (auto &k : kSmtpKeys) {
			char value[256] = "";
			if (VLIBCFileGetKeyValue(kInfo, k.key, value, sizeof value, 0) < 0) {
				VLOG_ERR("%s", k.failure);
				return -1;
			}
			VLIBSZHASH *h = hash.release();
			const int set = VLIBCSzHashSetValue(&h, k.key, value);
			hash.reset(h);
			if (set < 0) {
				VLOG_ERR("VLIBCSzHashSetValue failed.");
				return -1;
			}
		}
		bool created = false;
		if (!SmtpFilePrivate(created)) {
			VLOG_ERR("Smtp conf chmod failed.");
			return -1;
		}
		// An existing section smtp is a failure too: the settings stay where they are.
		if (VLIBCFileAddSection(kSmtp, "smtp", hash.get(), kQuoted) != 1) {
			if (created)
				::unlink(kSmtp);
			VLOG_ERR("Failed to set smtp section.");
			return -1;
		}
		for (auto &k : kSmtpKeys)
			if (VLIBCFileRemoveKey(kInfo, k.key) < 0)
				VLOG_ERR("Failed to remove key '%s'.", k.key);
		return 0;
	});
}

int UpdateAppNotify()
{
	return vexo::guard(-1, [] {
		if (::access(kAppNotify, X_OK) != 0)
			return 0;
		char cmd[1024];
		std::snprintf(cmd, sizeof cmd, "%s -c VEXO.QRT.AdminCenter.Application -r @administrators", kAppNotify);
		UPDTExecute(cmd);
		return 0;
	});
}
