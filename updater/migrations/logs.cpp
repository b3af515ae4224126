// The system's own logs: the syslog client's and server's settings moved into their folder, the
// separate syslog server package retired in favour of the built-in log service, and the log
// archive limits with their enable switches.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "migrations/steps.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexocore/proc.h"

namespace {

constexpr char kSyslogDir[] = "/etc/vexosyslog";
constexpr char kOldClientConf[] = "/etc/vexosyslog.conf";
constexpr char kClientConf[] = "/etc/vexosyslog/client.conf";
constexpr char kServerConf[] = "/etc/vexosyslog/server.conf";
constexpr char kPackage[] = "/var/packages/Logwarden";
constexpr char kPackageSetting[] = "/var/packages/Logwarden/etc/setting.conf";
constexpr char kObsolete[] = "/usr/vexo/etc/vexologwarden";
constexpr char kQuotedFormat[] = "%s=\"%s\"\n";

bool Exists(const char *path)
{
	return ::access(path, F_OK) == 0;
}

// The settings folder, readable by root alone; false when it cannot be made.
bool MakeSyslogDir()
{
	if (::mkdir(kSyslogDir, 0700) == 0 || errno == EEXIST)
		return true;
	VLOG_ERR("failed to mkdir /etc/vexosyslog [%m]");
	return false;
}

bool Move(const char *from, const char *to)
{
	if (::rename(from, to) == 0)
		return true;
	VLOG_ERR("failed to move %s", from);
	return false;
}

// The client's settings in their folder; false when they could not be moved.
bool MoveClient()
{
	bool ok = true;
	if (Exists(kOldClientConf) || !Exists(kClientConf))
		ok = MakeSyslogDir() && Move(kOldClientConf, kClientConf);
	for (const char *obsolete : {"/usr/vexo/etc/vexosyslog/system.conf", "/usr/vexo/etc/vexosyslog/client",
				     "/usr/vexo/etc/vexosyslog/syslog.d", "/etc/syslog-ng/patterndb.d/vexosyslogclient.conf"}) {
		std::error_code ec;
		std::filesystem::remove_all(obsolete, ec);
	}
	if (!ok)
		VLOG_ERR("failed to update Syslog Client");
	return ok;
}

// The server package's settings taken over by the log service; false when one could not be moved.
bool MoveServer()
{
	struct stat st;
	if (::stat(kPackage, &st) != 0 || !(Exists(kPackageSetting) || !Exists(kServerConf)))
		return true;
	MakeSyslogDir();
	static const struct {
		const char *from, *to;
	} kMoves[] = {
		{kPackageSetting, kServerConf},
		{"/var/packages/Logwarden/etc/notify.conf", "/etc/vexosyslog/notify.conf"},
		{"/var/packages/Logwarden/etc/notify.filter", "/etc/vexosyslog/notify.filter"},
		{"/usr/local/etc/services.d/logwarden_port", "/usr/vexo/etc/services.d/vexo_syslog.sc"},
	};
	for (auto &m : kMoves)
		if (!Move(m.from, m.to))
			return false;
	return true;
}

// Reads a limit of the archive; false on a read error.
bool ArchiveLimit(const char *key, char *value, int cb)
{
	if (VLIBCFileGetKeyValue(kServerConf, key, value, cb, 0) >= 0)
		return true;
	VLOG_ERR("failed to get archive count setting of Annalist");
	return false;
}

// A limit of 0 means none: it gets the largest value and is switched off; any other is on.
bool ArchiveSwitch(const char *key, const char *enableKey, const char *unlimited)
{
	char value[64] = "";
	if (!ArchiveLimit(key, value, sizeof value))
		return false;
	const bool none = std::strcmp(value, "0") == 0;
	if ((none && VLIBCFileSetKeyValue(kServerConf, key, unlimited, kQuotedFormat) != 1) ||
	    VLIBCFileSetKeyValue(kServerConf, enableKey, none ? "0" : "1", kQuotedFormat) != 1) {
		VLOG_ERR("failed to set archive count setting of Annalist");
		return false;
	}
	return true;
}

} // namespace

int UpdateSyslogConf()
{
	return vexo::guard(-1, [] {
		const bool client = MoveClient();
		const bool server = MoveServer();
		if (VLIBCExec("/bin/rm", "-rf", kObsolete, nullptr, nullptr) != 0) {
			VLOG_ERR("failed to rm (%s)" VERR_FMT, kObsolete, VERR_ARGS);
			VLOG_ERR("failed to remove Syslog Server obsolete files");
		}
		if (VLIBCExec("/usr/vexo/bin/vexopkg", "uninstall", "Logwarden", nullptr, nullptr) != 0) {
			VLOG_ERR("failed to unistall package (Syslog Server)" VERR_FMT, VERR_ARGS);
			VLOG_ERR("failed to uninstall Syslog Server package");
		}
		if (!server) {
			VLOG_ERR("failed to update Syslog Server");
			return -1;
		}
		return client ? 0 : -1;
	});
}

int UpdateSyslogClientFormat()
{
	return vexo::guard(-1, [] {
		if (VLIBCFileSetKeyValue(kClientConf, "server_format", "bsd", kQuotedFormat) != 1) {
			VLOG_ERR("Failed to update syslog client config to BSD format" VERR_FMT, VERR_ARGS);
			return -1;
		}
		return 0;
	});
}

int UpdateLogArchiveConf()
{
	return vexo::guard(-1, [] {
		if (!ArchiveSwitch("arch_count", "arch_count_enable", "10000000") ||
		    !ArchiveSwitch("arch_time", "arch_time_enable", "2592000"))
			return -1;
		return 0;
	});
}
