// Add-on packages and the automatic system update: start scripts the package framework now runs
// itself, the old mail server settings, the DHCP server package that became a built-in service,
// the trust level of package sources, and the crontab jobs of the update check and download.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <glob.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "migrations/lines.h"
#include "migrations/steps.h"
#include "shell.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexocore/info.h"
#include "vexocore/proc.h"
#include "vexosdk/schedule.h"

namespace {

constexpr char kInfo[] = "/etc/vexoinfo.conf";
constexpr char kFetchCommand[] = "/usr/vexo/sbin/vexoupgrade --fetch-all";
constexpr char kDhcpPackage[] = "/var/packages/Leasekeeper";

// The paths that match a pattern, freed at the end; none when nothing matches.
class Glob {
public:
	explicit Glob(const char *pattern)
	{
		const int r = ::glob(pattern, 0, nullptr, &g_);
		if (r == GLOB_NOSPACE)
			throw std::bad_alloc();
		if (r != 0)
			g_.gl_pathc = 0;
	}
	~Glob() { ::globfree(&g_); }
	Glob(const Glob &) = delete;
	Glob &operator=(const Glob &) = delete;
	size_t size() const { return g_.gl_pathc; }
	const char *operator[](size_t i) const { return g_.gl_pathv[i]; }

private:
	glob_t g_{};
};

bool IsDir(const char *path)
{
	struct stat st;
	return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// A program that could not be started at all, as the runner reports it.
bool NotRun(int status)
{
	return status < 0 || status == 255;
}

} // namespace

int UpdatePkgRcScripts()
{
	return vexo::guard(-1, [] {
		const Glob scripts("/usr/local/etc/rc.d/*.sh");
		for (size_t i = 0; i < scripts.size(); i++) {
			const char *name = std::strrchr(scripts[i], '/') + 1;
			std::string folder = std::string("/var/packages/") + name;
			if (folder.size() > 3)
				folder.resize(folder.size() - 3);
			// The package framework starts an installed package itself.
			if (IsDir(folder.c_str()))
				::unlink(scripts[i]);
		}
		return scripts.size() > 0 ? 0 : -1;
	});
}

int UpdateMailConfBackup()
{
	return vexo::guard(-1, [] {
		constexpr char kOldConf[] = "/usr/vexo/etc/packages/Letterwell/OldConf/";
		if (UPDTExecute("/bin/mkdir -p /usr/vexo/etc/packages/Letterwell/OldConf > /dev/null 2>&1") != 0)
			VLOG_ERR("backup aliases failed.");
		static constexpr struct {
			const char *file, *name;
		} kFiles[] = {
			{"/usr/vexo/postarium/etc/aliases", "aliases"},
			{"/usr/vexo/postarium/etc/main.cf", "main.cf"},
			{"/usr/vexo/postarium/etc/master.cf", "master.cf"},
			{"/usr/vexo/postarium/etc/dovecot.conf", "dovecot.conf"},
		};
		for (auto &f : kFiles)
			if (NotRun(VLIBCExec("/bin/cp", f.file, kOldConf, nullptr, nullptr)))
				VLOG_ERR("backup %s failed.", f.name);
		return 0;
	});
}

int UpdateAutoupdateSched()
{
	return vexo::guard(-1, [] {
		VEXOSCHEDULE schedule{};
		if (VEXOScheduleGet("/usr/vexo/bin/autoupdate.php", &schedule) != 1)
			return 0;
		VEXOSCHEDULE fetch = schedule;
		std::snprintf(fetch.command, sizeof fetch.command, "%s", kFetchCommand);
		// The new job is written before the old one goes, so that a failure never leaves the
		// appliance without its update schedule; crond rereads the table once, after both.
		if (VEXOScheduleSetNoHup(&fetch, 0) != 0) {
			VLOG_ERR("Fail to set autoupdate schedule. " VERR_FMT, VERR_ARGS);
			return -1;
		}
		if (VEXOScheduleRemove(schedule.command) != 0) {
			VLOG_ERR("Fail to remove autoupdate schedule. " VERR_FMT, VERR_ARGS);
			return -1;
		}
		return 0;
	});
}

int UpdateRemoveFetchAllCron()
{
	return vexo::guard(-1, [] {
		if (VEXOScheduleRemove(kFetchCommand) != 0)
			VLOG_ERR("Fail to remove [%s] from /etc/crontab", kFetchCommand);
		return 0;
	});
}

int UpdatePkgTrustLevel()
{
	return vexo::guard(-1, [] {
		// A feeds file that lists any source makes the appliance trust the sources' own level.
		const char *level = "0";
		std::unique_ptr<FILE, int (*)(FILE *)> feeds(std::fopen("/usr/vexo/etc/packages/feeds", "re"), std::fclose);
		if (feeds) {
			updt::LineBuffer line;
			if (::getline(&line.text, &line.cap, feeds.get()) > 0 && std::strncmp(line.text, "[]", 2) != 0)
				level = "1";
		}
		if (VLIBCINFOSetKeyValue("pkg_source_trust_level", level) != 0) {
			VLOG_ERR("Failed to set %s to %s", "pkg_source_trust_level", level);
			return -1;
		}
		return 0;
	});
}

int UpdateAutoDownloadCron()
{
	return vexo::guard(-1, [] {
		constexpr char kKey[] = "runAutoupdateKYR";
		int result = 0;
		if (VLIBCFileCheckKeyValue(kInfo, kKey, "yes", 0) == 1 && VEXOScheduleRemove(kFetchCommand) != 0) {
			VLOG_ERR("Failed to remove auto download crontab task");
			result = -1;
		}
		if (VLIBCINFORemoveKey(kKey) < 0) {
			VLOG_ERR("Failed to remove %s in %s", kKey, kInfo);
			return -1;
		}
		return result;
	});
}

int UpdateDhcpPkgRemove()
{
	return vexo::guard(-1, [] {
		constexpr char kPortConf[] = "/usr/local/etc/services.d/vexodhcp_port";
		constexpr char kLeaseInfo[] = "/var/packages/Leasekeeper/target/etc/dhcpd*.info";
		if (::access(kDhcpPackage, F_OK) != 0)
			return 0;
		if (::access(kPortConf, F_OK) == 0 && VLIBCSysUnlink(kPortConf) != 0) {
			VLOG_ERR("failed to remove vexodhcp_port config" VERR_FMT, VERR_ARGS);
			return -1;
		}
		for (const char *dir : {"/var/packages/Leasekeeper/scripts/", "/var/packages/Leasekeeper/target/scripts/"}) {
			if (VLIBCExec("/bin/rm", "-rf", dir, nullptr, nullptr) != 0) {
				VLOG_ERR("failed to DHCP scripts" VERR_FMT, VERR_ARGS);
				return -1;
			}
		}
		// The lease settings go to the built-in server; a server never set up has none, and
		// then there is nothing to keep.
		if (Glob(kLeaseInfo).size() > 0 &&
		    UPDTExecute("/bin/mv /var/packages/Leasekeeper/target/etc/dhcpd*.info /etc/dhcpd/") != 0) {
			VLOG_ERR("failed to move dhcpd*.info to built-in position" VERR_FMT, VERR_ARGS);
			return -1;
		}
		if (VLIBCExec("/usr/vexo/bin/vexopkg", "uninstall", "Leasekeeper", nullptr, nullptr) != 0) {
			VLOG_ERR("failed to unistall package (DHCP Server)" VERR_FMT, VERR_ARGS);
			return -1;
		}
		return 0;
	});
}
