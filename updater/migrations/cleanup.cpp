// Settings files and crontab lines the release no longer uses, the S.M.A.R.T. test logs keyed
// by disk serial number, the scheduled power-off's checking program, and the cluster's state
// files kept across the upgrade.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "migrations/lines.h"
#include "migrations/steps.h"
#include "vexo/guard.hpp"
#include "vexo/rewrite.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexocore/proc.h"
#include "vexosdk/disk.h"
#include "vexosdk/ha.h"
#include "vexosdk/schedule.h"
#include "vexosdk/volume.h"

namespace {

constexpr char kPoweroff[] = "/sbin/poweroff";
constexpr char kPoweroffCheck[] = "/usr/vexo/bin/vexo_poweroff_feasible_check";

// Whether a crontab line is one that grep would select for the pattern /bin/rm -f
// /var/log/\*.html: the literal text up to the asterisk, then any one character, then "html".
bool HtmlLogRemoval(std::string_view line)
{
	constexpr std::string_view head = "/bin/rm -f /var/log/*";
	for (size_t at = line.find(head); at != std::string_view::npos; at = line.find(head, at + 1)) {
		const std::string_view rest = line.substr(at + head.size());
		if (rest.size() >= 5 && rest.substr(1, 4) == "html")
			return true;
	}
	return false;
}

bool HoldsVacuum(std::string_view line)
{
	return line.find("vacuumdb") != std::string_view::npos;
}

enum class Filtered { kDone, kReadFailed, kMoveFailed };

// Drops the crontab lines the predicate selects: a temporary beside the crontab receives every
// other line (each ended with a newline) and is renamed over it, mode 0644 and the crontab's
// owner. An unreadable crontab is left as it is.
Filtered CrontabFilter(bool (*drop)(std::string_view line))
{
	vexo::UniqueFd in(::open(VEXO_CRONTAB, O_RDONLY | O_CLOEXEC));
	struct stat st;
	if (!in || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
		return Filtered::kReadFailed;
	std::string text;
	char buf[8192];
	for (;;) {
		const ssize_t n = ::read(in.get(), buf, sizeof buf);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0)
			return Filtered::kReadFailed;
		if (n == 0)
			break;
		text.append(buf, static_cast<size_t>(n));
	}
	vexo::Rewrite out;
	if (!out.begin(VEXO_CRONTAB))
		return Filtered::kReadFailed;
	std::string_view rest = text;
	while (!rest.empty()) {
		const size_t end = rest.find('\n');
		const std::string_view line = rest.substr(0, end);
		rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
		if (!drop(line) && !(out.write(line) && out.write("\n")))
			return Filtered::kReadFailed;
	}
	return out.commit(st.st_uid, st.st_gid, 0644) ? Filtered::kDone : Filtered::kMoveFailed;
}

// Removes a settings file; a missing one is no failure.
int UnlinkSettings(const char *path, const char *tag, void (*failed)(const char *path))
{
	int result = 0;
	if (::unlink(path) != 0 && errno != ENOENT) {
		failed(path);
		result = -1;
	}
	VLOG_ERR("%s, err: %d", tag, result);
	return result;
}

// The S.M.A.R.T. log's conversion, the file open and locked.
int SmartLogRewrite(int fd)
{
	std::string text;
	char buf[8192];
	for (off_t at = 0;;) {
		const ssize_t n = ::pread(fd, buf, sizeof buf, at);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0)
			return -1;
		if (n == 0)
			break;
		text.append(buf, static_cast<size_t>(n));
		at += n;
	}
	if (text.empty())
		return 0;
	std::string out;
	std::string_view rest = text;
	while (!rest.empty()) {
		const size_t end = rest.find('\n');
		const std::string_view line = rest.substr(0, end);
		rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
		if (!line.starts_with("/dev/") || line.find("_NEW") != std::string_view::npos)
			continue;
		const size_t eq = line.find('=');
		const std::string device(line.substr(0, std::min<size_t>(eq == std::string_view::npos ? line.size() : eq, 255)));
		char firmware[256] = "", serial[256] = "";
		if (SmartFirmAndSerialRead(device.c_str(), firmware, sizeof firmware, serial, sizeof serial) == 0) {
			out += serial;
			out += "_TIME";
			if (eq != std::string_view::npos)
				out += line.substr(eq);
		} else {
			out += line;
		}
		out += '\n';
	}
	// The new content goes over the old from the start and the file is cut to its length after:
	// a failed write never leaves the log emptied.
	for (size_t done = 0; done < out.size();) {
		const ssize_t w = ::pwrite(fd, out.data() + done, out.size() - done, static_cast<off_t>(done));
		if (w < 0 && errno == EINTR)
			continue;
		if (w <= 0)
			return -1;
		done += static_cast<size_t>(w);
	}
	if (::ftruncate(fd, static_cast<off_t>(out.size())) != 0 || ::fsync(fd) != 0)
		return -1;
	return 0;
}

} // namespace

int UpdateUnlinkManUtil()
{
	return vexo::guard(-1, [] {
		return UnlinkSettings("/usr/vexo/etc/manutil.conf", "UpdateUnlinkManUtil",
				      [](const char *path) { VLOG_ERR("Failed to update [%s], errno=%m", path); });
	});
}

int UpdateUnlinkOldPHPConf()
{
	return vexo::guard(-1, [] {
		return UnlinkSettings("/usr/vexo/etc/php.ini", "UpdateUnlinkOldPHPConf",
				      [](const char *) { VLOG_ERR("Failed to remove /usr/vexo/etc/php.ini, errno=(%m)"); });
	});
}

int UpdateCrondConf()
{
	return vexo::guard(-1, [] {
		if (CrontabFilter(HoldsVacuum) != Filtered::kDone)
			VLOG_ERR("Failed to remove vacuumdb from crontab.");
		switch (CrontabFilter(HtmlLogRemoval)) {
		case Filtered::kReadFailed:
			VLOG_ERR("Failed to remove \"rm -f /var/log/\\*.html\" from crontab.");
			break;
		case Filtered::kMoveFailed:
			VLOG_ERR("Failed to remove \"rm -f /var/log/*.html\" from crontab.");
			break;
		case Filtered::kDone:
			break;
		}
		VLOG_ERR("%s", "UpdateCrondConf");
		return 0;
	});
}

int UPDTSmartLogConvert(const char *szPath)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(szPath, -1);
		vexo::UniqueFd fd(::open(szPath, O_RDWR | O_CLOEXEC));
		if (!fd)
			return errno == ENOENT ? 0 : -1;
		if (::lockf(fd.get(), F_LOCK, 0) != 0)
			return -1;
		const int result = SmartLogRewrite(fd.get());
		::lockf(fd.get(), F_ULOCK, 0);
		return result;
	});
}

int UpdateSmartLogs()
{
	const int quick = UPDTSmartLogConvert("/var/log/smart_quick_log");
	const int extend = UPDTSmartLogConvert("/var/log/smart_extend_log");
	return quick < 0 || extend < 0 ? -1 : 0;
}

int UpdatePoweroffTask()
{
	return vexo::guard(-1, [] {
		VEXOSCHEDULE schedule;
		int found;
		while ((found = VEXOScheduleGet(kPoweroff, &schedule)) == 1) {
			// The line must go before its copy is appended, or the loop would find it again
			// and again.
			if (VEXOScheduleRemoveNoHup(kPoweroff) != 0) {
				VLOG_ERR("Failed to remove poweroff task" VERR_FMT, VERR_ARGS);
				return -1;
			}
			std::snprintf(schedule.command, sizeof schedule.command, "%s", kPoweroffCheck);
			if (VEXOScheduleSetNoHup(&schedule, 1) != 0) {
				VLOG_ERR("Failed to set poweroff task" VERR_FMT, VERR_ARGS);
				return -1;
			}
		}
		if (found < 0) {
			VLOG_ERR("Failed to get poweroff task");
			return -1;
		}
		return 0;
	});
}

int UpdateHAStateFiles()
{
	return vexo::guard(-1, [] {
		if (VEXOHAIsRunning() != 1)
			return 0;
		if (VEXOFSMkdirP("/var/lib/ha/", nullptr, 0, static_cast<uid_t>(-1), static_cast<gid_t>(-1), 0755) != 0) {
			VLOG_ERR("mkdir /var/lib/ha/ failed");
			return -1;
		}
		if (VEXOFSMkdirP("/var/lib/ha/sync/", nullptr, 0, static_cast<uid_t>(-1), static_cast<gid_t>(-1), 0755) != 0) {
			VLOG_ERR("mkdir /var/lib/ha/sync/ failed");
			return -1;
		}
		static const char *const kCopies[][2] = {
			{"/var/run/ha_log_message.sqlite", "/var/lib/ha/sync/ha_log_message.sqlite"},
			{"/var/run/first_time_synced", "/var/lib/ha/sync/first_time_synced"},
			{"/var/run/ha/ha.hostname.original", "/var/lib/ha/ha.hostname.original"},
			{"/var/run/ha/ha.drbd.demote.error", "/var/lib/ha/ha.drbd.demote.error"},
			{"/var/run/ha/previous_role_active", "/var/lib/ha/previous_role_active"},
			{"/var/run/ha/previous_role_passive", "/var/lib/ha/previous_role_passive"},
			{"/var/run/ha/ha.unbind.processing", "/var/lib/ha/ha.unbind.processing"},
			{"/var/run/ha/ha_standby_failed", "/var/lib/ha/ha_standby_failed"},
			{"/var/run/ha/ha.upg", "/var/lib/ha/ha.upg"},
			{"/var/run/ha/ha.safemode.info", "/var/lib/ha/ha.safemode.info"},
			{"/var/run/ha/ha_was_passive_node", "/var/lib/ha/ha_was_passive_node"},
			{"/var/run/ha/disk_info", "/var/lib/ha/disk_info"},
			{"/var/run/ha/space.enum", "/var/lib/ha/space.enum"},
		};
		// Each copy is waited for, its output discarded: all are in place before the reboot.
		// A file the cluster has not made is simply not copied.
		for (auto &copy : kCopies)
			VLIBCExec("/bin/cp", "-f", copy[0], copy[1], nullptr);
		return 0;
	});
}
