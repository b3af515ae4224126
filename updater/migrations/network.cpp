// Network settings of older releases moved to their present files: the host name, the IPsec,
// VPN-client and relay folders, and the port-forwarding router support keys.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "migrations/steps.h"
#include "shell.h"
#include "vexo/guard.hpp"
#include "vexo/rewrite.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexocore/proc.h"

namespace {

constexpr char kNetwork[] = "/etc/sysconfig/network";
constexpr char kDownRootPlugin[] =
	"/lib/openvpn/openvpn-down-root.so /usr/vexo/etc.defaults/vexovpnclient/scripts/ip-down";

bool Exists(const char *path)
{
	return ::access(path, F_OK) == 0;
}

bool IsDir(const char *path)
{
	struct stat st;
	return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Runs a shell command made of a format and fixed paths, at most cb - 1 characters long.
template <size_t cb, typename... Args> void Shell(const char *format, Args... args)
{
	char cmd[cb];
	std::snprintf(cmd, sizeof cmd, format, args...);
	UPDTExecute(cmd);
}

// The present place of a program or folder wins: a copy left in the old place goes, a copy that
// only the old place holds moves to the new one.
void MoveUnlessPresent(bool present, const char *old, const char *now)
{
	if (present)
		Shell<512>("/bin/rm -rf %s", old);
	else if (Exists(old))
		Shell<512>("/bin/mv %s %s", old, now);
}

bool StartsWith(const char *text, const char *prefix)
{
	return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool EndsWith(const char *text, const char *suffix)
{
	const size_t n = std::strlen(text), m = std::strlen(suffix);
	return n >= m && std::strcmp(text + n - m, suffix) == 0;
}

} // namespace

int UpdateHostname()
{
	return vexo::guard(-1, [] {
		char name[128];
		if (VLIBCFileGetKeyValue(kNetwork, "HOSTNAME", name, sizeof name, 0) <= 0) {
			VLOG_ERR("failed to get HOSTNAME from %s" VERR_FMT, kNetwork, VERR_ARGS);
			return -1;
		}
		// The name becomes an argument of hostname: one that reads as an option is refused.
		if (name[0] == '-') {
			VERR(VLIBC_ERR_BAD_PARAM);
			VLOG_ERR("failed to get HOSTNAME from %s" VERR_FMT, kNetwork, VERR_ARGS);
			return -1;
		}
		vexo::Rewrite out(vexo::Rewrite::kSyncDir);
		if (!out.begin("/etc/hostname") || !out.write(name) || !out.write("\n") || !out.commit(0, 0, 0644)) {
			VLOG_ERR("failed to write /etc/hostname [%m]");
			return -1;
		}
		if (VLIBCFileRemoveKey(kNetwork, "HOSTNAME") < 0) {
			VLOG_ERR("VLIBCFileRemoveKey failed" VERR_FMT, VERR_ARGS);
			return -1;
		}
		if (VLIBCExec("/bin/hostname", name, nullptr, nullptr, nullptr) != 0) {
			VLOG_ERR("failed to exec /bin/hostname %s" VERR_FMT, name, VERR_ARGS);
			return -1;
		}
		// The log daemon stamps its lines with the host name it read at its start.
		if (::access("/sbin/initctl", X_OK) == 0 && ::access("/usr/sbin/syslog-ng", X_OK) == 0)
			VLIBCExec("/sbin/initctl", "reload", "syslog-ng", nullptr, nullptr);
		return 0;
	});
}

int UpdateIpsecPath()
{
	return vexo::guard(-1, [] {
		MoveUnlessPresent(VLIBCFileExist("/usr/sbin/ipsec") == 1, "/usr/local/sbin/ipsec", "/usr/sbin/ipsec");
		if (!IsDir("/usr/vexo/ipsec"))
			Shell<512>("/bin/mkdir -p %s", "/usr/vexo/ipsec");
		MoveUnlessPresent(Exists("/usr/vexo/ipsec/lib"), "/usr/local/lib/ipsec", "/usr/vexo/ipsec/lib");
		MoveUnlessPresent(Exists("/usr/vexo/ipsec/libexec"), "/usr/local/libexec/ipsec", "/usr/vexo/ipsec/libexec");
		return 0;
	});
}

int UpdateRelaydConf()
{
	return vexo::guard(-1, [] {
		if (!IsDir("/usr/vexo/etc/vexorelayd"))
			Shell<1024>("/bin/mkdir -p %s", "/usr/vexo/etc/vexorelayd");
		static constexpr struct {
			const char *old, *now;
		} kFiles[] = {
			{"/usr/vexo/etc/vexorelayd.conf", "/usr/vexo/etc/vexorelayd/vexorelayd.conf"},
			{"/usr/vexo/etc/vexorelayd.conf.bad", "/usr/vexo/etc/vexorelayd/vexorelayd.conf.bad"},
		};
		for (auto &f : kFiles) {
			if (!Exists(f.now) && Exists(f.old))
				Shell<1024>("/bin/mv %s %s", f.old, f.now);
			if (Exists(f.now) && Exists(f.old))
				Shell<1024>("/bin/rm -rf %s", f.old);
		}
		return 0;
	});
}

int UpdateOpenVPNClientConf()
{
	return vexo::guard(-1, [] {
		constexpr char kDir[] = "/usr/vexo/etc/vexovpnclient/openvpn";
		const std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(kDir), ::closedir);
		if (!dir) {
			VLOG_ERR("Fail to open folder (%s) (%m)", kDir);
			return 0;
		}
		while (const dirent *e = ::readdir(dir.get())) {
			char path[100];
			if (std::snprintf(path, sizeof path, "%s/%s", kDir, e->d_name) >= static_cast<int>(sizeof path)) {
				// Never a cut path: it would name another file.
				VLOG_ERR("Skip %s/%s: the path is too long", kDir, e->d_name);
				continue;
			}
			struct stat st;
			if (::lstat(path, &st) != 0 || !S_ISREG(st.st_mode))
				continue;
			// The client's profiles run the down script with root's rights kept for it.
			if (StartsWith(e->d_name, "ovpn_") && EndsWith(e->d_name, ".conf")) {
				if (VLIBCFileSetKeyValue(path, "plugin", kDownRootPlugin, nullptr) < 0)
					VLOG_ERR("Failed to Set key %s to file %s.", "plugin", path);
			} else if (StartsWith(e->d_name, "client_o")) {
				const std::string line = std::string("plugin ") + kDownRootPlugin;
				if (VLIBCFileSetLine(path, "plugin", line.c_str(), VLIBC_FILE_MATCH_BEGIN) < 0)
					VLOG_ERR("Failed to Set line to file %s.", path);
			}
		}
		return 0;
	});
}

int UpdateEmptyStep()
{
	return 0;
}

int UpdatePfConf()
{
	return vexo::guard(-1, [] {
		constexpr char kRouter[] = "/etc/portforward/router.conf";
		constexpr char kSupport[] = "/etc/portforward/router_upnp_support";
		const char *const keys[] = {"support_router_upnp", "support_router_natpmp"};
		if (!Exists(kRouter) || !Exists(kSupport))
			return 0;
		char value[2][64];
		if (VLIBCFileGetKeyValue(kRouter, keys[0], value[0], sizeof value[0], 0) > 0 ||
		    VLIBCFileGetKeyValue(kRouter, keys[1], value[1], sizeof value[1], 0) > 0) {
			if (VLIBCSysUnlink(kSupport) != 0)
				VLOG_ERR("failed to unlink (%s)" VERR_FMT, kSupport, VERR_ARGS);
			return 0;
		}
		for (int i = 0; i < 2; i++) {
			if (VLIBCFileGetKeyValue(kSupport, keys[i], value[i], sizeof value[i], 0) <= 0) {
				VLOG_ERR("can't UpdatePfConf() due to there is no data in %s", kSupport);
				return 0;
			}
		}
		for (int i = 0; i < 2; i++) {
			if (VLIBCFileSetKeyValue(kRouter, keys[i], value[i], "%s=\"%s\"\n") < 0) {
				VLOG_ERR("Failed to update \"%s\" in /etc/portforward/router.conf." VERR_FMT, keys[i], VERR_ARGS);
				return -1;
			}
		}
		if (VLIBCSysUnlink(kSupport) != 0)
			VLOG_ERR("failed to rm (%s)" VERR_FMT, kSupport, VERR_ARGS);
		return 0;
	});
}
