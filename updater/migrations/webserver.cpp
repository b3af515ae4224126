// The built-in web server: where its virtual-host and alternate-port files live, the PHP
// settings of user web sites (their open_basedir above all), the intermediate certificate and the
// error page of user virtual hosts.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>

#include "migrations/steps.h"
#include "shell.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexocore/proc.h"
#include "vexocore/szlist.h"

namespace {

constexpr char kUserSettings[] = "/etc/php/conf.d/user-settings.ini";
constexpr char kExtensions[] = "/etc/php/conf.d/extensions.ini";
constexpr char kUserVhostDir[] = "/etc/httpd/sites-enabled-user";

bool Accessible(const char *path)
{
	return ::access(path, F_OK) == 0;
}

// sed -i with one expression on one file: sed's exit status (-1 when it could not be waited for).
int SedInPlace(const char *expression, const char *file)
{
	return VLIBCExec("/bin/sed", "-i", expression, file, nullptr);
}

// Deletes the lines that match each expression in turn; false at the first sed that fails.
bool SedDelete(const char *file, std::initializer_list<const char *> expressions)
{
	for (const char *e : expressions)
		if (SedInPlace(e, file) != 0)
			return false;
	return true;
}

bool LineAppend(const char *file, const char *line)
{
	return VLIBCFileAddLine(file, nullptr, line, VLIBC_FILE_ADD_AFTER) == 1;
}

// The user sites' own settings: the obsolete directives go and the byte-code cache follows the
// old apc switch.
int UserSettingsClean()
{
	if (!SedDelete(kUserSettings, {"/register_globals/d", "/safe_mode_exec_dir/d"}))
		return -1;
	char value[128];
	if (VLIBCFileGetKeyValue(kUserSettings, "apc.enabled", value, sizeof value, 0) <= 0) {
		VLOG_ERR("failed to get %s [%m]" VERR_FMT, "apc.enabled", VERR_ARGS);
		return -1;
	}
	const int enabled = static_cast<int>(std::strtol(value, nullptr, 10));
	for (const char *key : {"opcache.enable", "opcache.enable_cli"}) {
		char line[160];
		std::snprintf(line, sizeof line, "%s = %d", key, enabled);
		if (!LineAppend(kUserSettings, line)) {
			VLOG_ERR("failed to set %s [%m]" VERR_FMT, key, VERR_ARGS);
			return -1;
		}
	}
	return 0;
}

// The extensions: the ones the new PHP lacks or builds in go, apcu and bz2 come.
int ExtensionsClean()
{
	if (!SedDelete(kExtensions,
		       {"/apc.so/d", "/eaccelerator.so/d", "/intl.so/d", "/mbstring.so/d", "/mysql/d"}))
		return -1;
	if (!LineAppend(kExtensions, "extension = apcu.so") || !LineAppend(kExtensions, "extension = bz2.so")) {
		VLOG_ERR("failed to add apcu.so and bz2.so [%m]" VERR_FMT, VERR_ARGS);
		return -1;
	}
	return 0;
}

} // namespace

int UpdateSSLInterCrt()
{
	return vexo::guard(-1, [] {
		if (!Accessible("/usr/vexo/apache/conf/server-ca.crt"))
			return 0;
		for (const char *cmd : {"/bin/mkdir -p /usr/vexo/etc/ssl/ssl.intercrt",
					"/bin/cp /usr/vexo/apache/conf/server-ca.crt "
					"'/usr/vexo/etc/ssl/ssl.intercrt/server-ca.crt'"}) {
			if (UPDTExecute(cmd) != 0) {
				const int err = errno;
				VLOG_ERR("%s failed.(errno:%d/%m)", cmd, err);
				return -1;
			}
		}
		UPDTExecute("/bin/rm /usr/vexo/apache/conf/server-ca.crt");
		return 0;
	});
}

int UpdateApacheAltPortConf()
{
	return vexo::guard(-1, [] {
		constexpr char kAvailable[] = "/usr/vexo/etc/sites-available";
		constexpr char kEnabled[] = "/usr/vexo/etc/sites-enabled";
		if (!Accessible(kAvailable) && !Accessible(kEnabled))
			return 0;
		// The alternate-port sites inherit the main site's rewrite rules.
		if (VLIBCExecl("/bin/busybox", VLIBC_EXEC_FLAGS, "find", kAvailable, kEnabled, "-type", "f", "-name",
			       "*.alt_port*", "-exec", "sed", "-i",
			       "s/RewriteEngine on/RewriteEngine on\\nRewriteOptions Inherit/g", "{}", ";", nullptr) != 0)
			VLOG_ERR("Fail to UpdateApacheAltPortConf");
		return 0;
	});
}

int UpdatePHPConf()
{
	return vexo::guard(-1, [] {
		constexpr char kOldUserSetting[] = "/usr/vexo/etc/php/user-setting.ini";
		constexpr char kOldExtension[] = "/usr/vexo/etc/php/extension.ini";
		if (VLIBCExec("/bin/mkdir", "-p", "/etc/php/conf.d", nullptr, nullptr) != 0) {
			VLOG_ERR("failed to mkdir %s [%m]" VERR_FMT, "/etc/php/conf.d", VERR_ARGS);
			return -1;
		}
		// Without the old user settings but with the old extensions, the move was done before.
		if (!Accessible(kOldUserSetting) && Accessible(kOldExtension))
			return 0;
		if (::rename(kOldUserSetting, kUserSettings) != 0) {
			VLOG_ERR("failed to move %s [%m]", kOldUserSetting);
			return -1;
		}
		if (VLIBCExec("/bin/cp", "-f", kOldExtension, kExtensions, nullptr) != 0) {
			VLOG_ERR("failed to copy %s [%m]" VERR_FMT, kOldExtension, VERR_ARGS);
			return -1;
		}
		if (UserSettingsClean() != 0)
			return -1;
		return ExtensionsClean();
	});
}

int UpdateHttpdVhostConf()
{
	return vexo::guard(-1, [] {
		if (VLIBCExec("/bin/mkdir", "-p", "/etc/httpd", nullptr, nullptr) != 0) {
			VLOG_ERR("failed to mkdir /etc/httpd [%m]" VERR_FMT, VERR_ARGS);
			return -1;
		}
		static constexpr struct {
			const char *from, *to;
		} kMoves[] = {
			{"/usr/vexo/etc/sites-available", "/etc/httpd/sites-enabled"},
			{"/usr/vexo/etc/sites-enabled-user", "/etc/httpd/sites-enabled-user"},
			{"/usr/vexo/etc/httpd-vhost.conf-user", "/etc/httpd/sites-enabled-user/httpd-vhost.conf-user"},
			{"/usr/vexo/etc/httpd-ssl-vhost.conf-user",
			 "/etc/httpd/sites-enabled-user/httpd-ssl-vhost.conf-user"},
		};
		bool any = false;
		for (auto &m : kMoves)
			any = any || Accessible(m.from);
		if (!any)
			return 0;
		for (auto &m : kMoves) {
			if (::rename(m.from, m.to) != 0) {
				VLOG_ERR("failed to move %s [%m]", m.from);
				return -1;
			}
		}
		// The alternate-port sites included the web server's files by their old folder.
		char cmd[128];
		std::snprintf(cmd, sizeof cmd, "/bin/sed -i s,/usr/vexo/apache/,,g %s",
			      "/etc/httpd/sites-enabled/VEXO.QRT.*.alt_port*.conf");
		if (UPDTExecute(cmd) < 0) {
			VLOG_ERR("failed to correct legacy HTTPd include path [%m]");
			return -1;
		}
		return 0;
	});
}

int UpdateVhostUserConf()
{
	return vexo::guard(-1, [] {
		VLIBSZLIST *names = VLIBCSzListAlloc(16);
		if (!names)
			throw std::bad_alloc();
		const int listed = VLIBCFileEnumDir(kUserVhostDir, ".conf", &names, VLIBC_FILE_ENUM_REG);
		const std::unique_ptr<VLIBSZLIST, decltype(&VLIBCSzListFree)> own(names, VLIBCSzListFree);
		if (listed < 0) {
			VLOG_ERR("List directory %s failed." VERR_FMT, kUserVhostDir, VERR_ARGS);
			return -1;
		}
		for (int i = 0; i < names->nItem; i++) {
			char path[512];
			if (std::snprintf(path, sizeof path, "%s/%s", kUserVhostDir, VLIBCSzListGet(names, i)) >=
			    static_cast<int>(sizeof path)) {
				// Never a cut path: it would name another file.
				VLOG_ERR("Skip %s/%s: the path is too long", kUserVhostDir, VLIBCSzListGet(names, i));
				continue;
			}
			// User sites may no longer change PHP's settings themselves.
			for (const char *directive : {"php_value", "php_flag", "php_admin_value", "php_admin_flag"})
				if (VLIBCFileLineComment(path, directive, 0) < 0)
					VLOG_ERR("Failed to comment %s in file %s" VERR_FMT, directive, path, VERR_ARGS);
		}
		return 0;
	});
}

int UpdatePHPOpenBasedir()
{
	return vexo::guard(-1, [] {
		if (!Accessible(kUserSettings)) {
			VLOG_ERR("%s file not found", kUserSettings);
			return -1;
		}
		// No system folder stays open to user sites, wherever it stands in the list.
		for (const char *e : {"s,:/var/spool/php:,:,", "s,:/run:,:,", "s,:/tmp:,:,",
				      "s,open_basedir\\s*=\\s*/var/spool/php:,open_basedir = ,",
				      "s,open_basedir\\s*=\\s*/run:,open_basedir = ,",
				      "s,open_basedir\\s*=\\s*/tmp:,open_basedir = ,", "s,:/var/spool/php\\s*$,,",
				      "s,:/run\\s*$,,", "s,:/tmp\\s*$,,"})
			SedInPlace(e, kUserSettings);
		char cmd[128];
		std::snprintf(cmd, sizeof cmd, "/bin/grep /var/services/tmp %s", kUserSettings);
		if (UPDTExecute(cmd) == 0)
			return 0;
		// Their own temporary folder instead.
		if (SedInPlace("s,open_basedir\\s*=\\s*,open_basedir = /var/services/tmp:,", kUserSettings) != 0) {
			VLOG_ERR("failed to add /var/services/tmp in %s", kUserSettings);
			return -1;
		}
		return 0;
	});
}

int UpdatePHPOpenBasedirFix()
{
	return vexo::guard(-1, [] {
		// An open_basedir that held nothing but system folders was left with the temporary
		// folder alone in front of what it had.
		if (SedInPlace("s|\\s*open_basedir\\s*=\\s*/var/services/tmp:none\\s*$|open_basedir = none|",
			       kUserSettings) > 0) {
			VLOG_ERR("Correct wrong open_base_dir failed[none]");
			return -1;
		}
		if (SedInPlace("s|\\s*open_basedir\\s*=\\s*/var/services/tmp:\\s*$|open_basedir = |", kUserSettings) > 0) {
			VLOG_ERR("Correct wrong open_base_dir failed[]");
			return -1;
		}
		return 0;
	});
}

int UpdateVhostErrorPage()
{
	return vexo::guard(-1, [] {
		constexpr char kExpression[] = "s,/webdefault/sample.php?status=403,/webdefault/error.html,g";
		const int plain = SedInPlace(kExpression, "/etc/httpd/sites-enabled-user/httpd-vhost.conf-user");
		const int ssl = SedInPlace(kExpression, "/etc/httpd/sites-enabled-user/httpd-ssl-vhost.conf-user");
		// Not a failure to the engine: a site without one of the files is fine.
		return plain == 0 && ssl == 0 ? 0 : 1;
	});
}
