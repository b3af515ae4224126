// The firewall's service descriptions, the port keys of the appliance settings, the firewall
// start script and the service control engine's per-service settings.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "migrations/lines.h"
#include "migrations/steps.h"
#include "shell.h"
#include "vexo/guard.hpp"
#include "vexo/rewrite.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexocore/info.h"
#include "vexocore/proc.h"
#include "vexocore/szlist.h"
#include "vexosdk/service.h"
#include "vexosdk/service_port.h"

namespace {

// These upgrade steps bring ports, firewall descriptions and per-service settings into the form
// the new release reads. Most work runs inside vexo::guard with -1 as the failure value; 0 means
// done or nothing to do, and several failures are only logged so that the upgrade goes on.
// Settings live in vexoinfo.conf, which the port steps read and write, while the firewall steps
// edit .sc description files or the iptables script. UpdateServiceCfg is the one with a strict
// inner order: it puts an old file in place, reads it through the service calls, then lays the
// default over it.
constexpr char kInfo[] = "/etc/vexoinfo.conf";
constexpr char kSnmpdConf[] = "/usr/vexo/etc/snmpd.conf";
constexpr char kIptables[] = "/usr/vexo/etc/rc.d/S01iptables.sh";
constexpr char kSftpSc[] = "/usr/vexo/etc/services.d/vexo_sftpsys.sc";
constexpr char kSyslogSc[] = "/usr/vexo/etc/services.d/vexo_syslog.sc";
constexpr char kVersionBkpSc[] = "/usr/vexo/etc/services.d/versionbkp_server.sc";
constexpr char kQuotedFormat[] = "%s=\"%s\"\n";

// The read-only community the SNMP daemon answers on localhost: four lower-case letters, kept
// in the appliance settings, with its default when the setting is missing or not of that form.
std::string LocalCommunity()
{
	// Eight bytes hold more than the four letters wanted, so a value such as "abcde" fails the
	// length test instead of being cut to a passing four.
	char value[8] = "";
	if (VLIBCFileGetKeyValue(kInfo, "snmpd_local_community", value, sizeof value, 0) > 0 && std::strlen(value) == 4) {
		// One character outside a to z rejects the whole value. The cast matters because islower
		// is undefined for a negative char.
		bool lower = true;
		for (const char *p = value; *p; p++)
			lower = lower && std::islower(static_cast<unsigned char>(*p));
		if (lower)
			return value;
	}
	return "qmtr";
}

// The services' configuration files of the previous release, of the default and of now.
bool ServicePath(std::string &out, const char *fmt, const char *name)
{
	char path[1024];
	const int n = std::snprintf(path, sizeof path, fmt, name);
	// snprintf returns the length it needed, so a result of 1024 or more means the path was cut.
	// Such a path could name another file, so it is refused and out stays untouched.
	if (n < 0 || n >= static_cast<int>(sizeof path))
		return false;
	out = path;
	return true;
}

// A failed copy is logged and not reported to the caller, so UpdateServiceCfg carries on with
// whatever file is in place.
void Copy(const std::string &from, const std::string &to)
{
	if (VLIBCExec("/bin/cp", from.c_str(), to.c_str(), nullptr, nullptr) != 0)
		VLOG_ERR("failed to copy %s to %s", from.c_str(), to.c_str());
}

struct PortsFree {
	void operator()(VEXO_SERVICE_CONF_PORT *p) const { VEXOServiceConfPortsFree(p); }
};
struct SectionFree {
	void operator()(VEXO_SERVICE_CONF_SECTION *p) const { VEXOServiceConfSectionFree(p); }
};

// A writer's request on a port file of the system's folder, without a restart afterwards.
VEXO_SERVICE_CONF_REQUEST PortFileRequest(const char *file, const char *section, int restartMask, int sectionMode,
					  int flags)
{
	// Fields not set below stay zero.
	VEXO_SERVICE_CONF_REQUEST request = {};
	request.restartMode = 1;
	request.restartMask = restartMask;
	request.sectionMode = sectionMode;
	request.flags = flags;
	std::snprintf(request.file, sizeof request.file, "%s", file);
	std::snprintf(request.section, sizeof request.section, "%s", section);
	request.location = VEXO_SERVICE_CONF_LOC_SYSTEM;
	return request;
}

struct ListFree {
	void operator()(VLIBSZLIST *l) const { VLIBCSzListFree(l); }
};
using List = std::unique_ptr<VLIBSZLIST, ListFree>;

} // namespace

// With SNMP on, the community line is added to the existing file; with it off, the file is emptied
// first and holds that line alone.
int UpdateSnmpdConf()
{
	return vexo::guard(-1, [] {
		const bool on = VLIBCFileCheckKeyValue(kInfo, "runsnmpd", "yes", 0) == 1;
		const std::string line = "rocommunity " + LocalCommunity() + " localhost\n";
		// The mode 0644 counts only when the file is created. The descriptor is closed by hand
		// further down and the result checked, because a write error can show up only at close.
		vexo::UniqueFd fd(::open(kSnmpdConf, O_WRONLY | O_CREAT | O_CLOEXEC | (on ? O_APPEND : O_TRUNC), 0644));
		if (!fd) {
			const int err = errno;
			VLOG_ERR("fail to open [%s]! errno=%d/%m", kSnmpdConf, err);
			return -1;
		}
		// With SNMP on, the line follows the daemon's own settings.
		if (!updt::WriteAll(fd.get(), on ? "\n" + line : line) || fd.close() != 0)
			return -1;
		return 0;
	});
}

// Builds the TFTP description in two stages, first the port list and then the section around it,
// and writes it to vexo_tftpsys.sc. A folder that can't be made is only logged; the write at the
// end then decides the result.
int UpdateTftpFirewallConf()
{
	return vexo::guard(-1, [] {
		// The firewall reads its service descriptions; only root writes them.
		if (::access(VEXO_SERVICE_CONF_DIR "/", F_OK) != 0 && ::mkdir(VEXO_SERVICE_CONF_DIR, 0755) != 0)
			VLOG_ERR("failed to mkdir %s", VEXO_SERVICE_CONF_DIR "/");
		// TFTP listens on UDP port 69, given here as a destination port.
		const VEXO_SERVICE_CONF_PORT port = {VEXO_SERVICE_PORT_DST, 0, VEXO_SERVICE_PROTO_UDP, 69, 0, nullptr};
		VEXO_SERVICE_CONF_PORT *rawPorts = nullptr;
		if (VEXOServiceComposePortInfo(&port, &rawPorts) != 0)
			return -1;
		// From here the list is freed on every way out, including the early returns below.
		std::unique_ptr<VEXO_SERVICE_CONF_PORT, PortsFree> ports(rawPorts);
		VEXO_SERVICE_CONF_SECTION tmpl = {};
		std::snprintf(tmpl.name, sizeof tmpl.name, "TFTP");
		std::snprintf(tmpl.titleSection, sizeof tmpl.titleSection, "firewall");
		std::snprintf(tmpl.titleKey, sizeof tmpl.titleKey, "firewall_service_opt_tftp");
		std::snprintf(tmpl.title, sizeof tmpl.title, "TFTP");
		std::snprintf(tmpl.descSection, sizeof tmpl.descSection, "firewall");
		std::snprintf(tmpl.descKey, sizeof tmpl.descKey, "firewall_service_desc_tftp");
		std::snprintf(tmpl.desc, sizeof tmpl.desc, "TFTP");
		tmpl.portForward = 1;
		// Only borrowed: ports stays the owner and has to outlive the use of tmpl.
		tmpl.dstPorts = ports.get();
		VEXO_SERVICE_CONF_SECTION *rawSection = nullptr;
		if (VEXOServiceComposeSectionInfo(&tmpl, &rawSection) != 0)
			return -1;
		std::unique_ptr<VEXO_SERVICE_CONF_SECTION, SectionFree> section(rawSection);
		// Only the file: the firewall picks the description up when it next starts.
		const VEXO_SERVICE_CONF_REQUEST request =
			PortFileRequest("vexo_tftpsys.sc", "TFTP", VEXO_SERVICE_RESTART_FIREWALL, 1, VEXO_SERVICE_SET_WRITE_FILE);
		if (VEXOServiceConfSectionSet(&request, section.get()) != 0) {
			// Saved at once, since later calls may change errno.
			const int err = errno;
			VLOG_ERR("set section fail! (%s, %s)\n", "vexo_tftpsys.sc", std::strerror(err));
			return -1;
		}
		return 0;
	});
}

// Adds the fw_dos entry to the firewall start script by two edits that belong together: the
// services line gains $DOS, and a definition of DOS goes in right after PORTFW. Without the
// definition the shell would expand $DOS to nothing. Only a negative result counts as failure, and
// a failed first edit skips the second.
int UpdateIptablesDOS()
{
	return vexo::guard(-1, [] {
		if (VLIBCFileReplaceLine(kIptables, "\t\tservices=\"$NAT $NATTEST $FW $PORTFW\"",
					 "\t\tservices=\"$NAT $NATTEST $FW $PORTFW $DOS\"", 1) < 0 ||
		    VLIBCFileReplaceLine(kIptables, "PORTFW=\"portfw\"", "PORTFW=\"portfw\"\nDOS=\"fw_dos\"", 1) < 0) {
			VLOG_ERR("failed to replace S01iptables.sh" VERR_FMT, VERR_ARGS);
			return -1;
		}
		return 0;
	});
}

// Moves one setting off port 412. The value is compared as text, so only exactly "412" matches; a
// missing or empty key is left alone and counts as success. With httpport at 412, for example, the
// key becomes 80, the change is logged and the administrators are notified, in that order, so no
// notice goes out for a reset that failed.
int ResetConflictPort(const char *szLabel, const char *szKey, const char *szValue)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(szLabel && szKey && szValue, -1);
		char now[32] = "";
		if (VLIBCFileGetKeyValue(kInfo, szKey, now, sizeof now, 0) <= 0 || std::strcmp(now, "412") != 0)
			return 0;
		if (VLIBCINFOSetKeyValue(szKey, szValue) != 0) {
			VLOG_ERR("failed to reset %s [%m]" VERR_FMT, szKey, VERR_ARGS);
			return -1;
		}
		VLOG_ERR("%s conflict: reset to %s [%m]" VERR_FMT, szLabel, szValue, VERR_ARGS);
		// Label and value are this program's own words: the command line holds no outside text.
		char cmd[256];
		// The double quotes keep the message one shell argument, apostrophe included. With the
		// longest label in UpdatePortConflict, "Syslog", and 514 the command is 110 characters,
		// well within the 256 bytes.
		std::snprintf(cmd, sizeof cmd,
			      "/usr/vexo/bin/vexokyrnotify @administrators kyrnotify:system_event \"%s's port 412 conflict, reset to %s.\"",
			      szLabel, szValue);
		// The result is ignored: the port is already reset, and a lost notice doesn't undo that.
		UPDTExecute(cmd);
		return 0;
	});
}

// Results of the single resets are dropped on purpose of the flow: a key that can't be written
// doesn't keep the following ones from being checked, and the step returns 0.
int UpdatePortConflict()
{
	static const struct {
		const char *label, *key, *value;
	} kPorts[] = {
		{"KYR", "admin_port", "5000"}, {"KYR", "secure_admin_port", "5001"}, {"HTTP", "httpport", "80"},
		{"HTTPS", "httpsport", "0"},   {"FTP", "ftpport", "21"},              {"SFTP", "sftpPort", "22"},
		{"Syslog", "syslogport", "514"},
	};
	for (auto &p : kPorts)
		ResetConflictPort(p.label, p.key, p.value);
	return 0;
}

// Sets TCP port 6281 for the versionbkp section. UpdateVersionBkpServiceConf writes the same port
// as "6281/tcp" into the same file name, so the two have to change together.
int UpdateImgBkpPort()
{
	return vexo::guard(-1, [] {
		// The router's forwarding rule and the file's section; the same mask drives the check
		// against the ports other services hold.
		const VEXO_SERVICE_CONF_REQUEST request = PortFileRequest(
			"versionbkp_server.sc", "versionbkp", 4, 2, VEXO_SERVICE_SET_ROUTER_RULE | VEXO_SERVICE_SET_WRITE_FILE);
		const VEXO_SERVICE_CONF_PORT port = {VEXO_SERVICE_PORT_DST, 0, VEXO_SERVICE_PROTO_TCP, 6281, 0, nullptr};
		// A port another service holds leaves the description as it was; the upgrade goes on.
		if (VEXOServiceConfPortsSet(&request, &port) != 0)
			VLOG_ERR("failed to change port for img backup [%m]" VERR_FMT, VERR_ARGS);
		return 0;
	});
}

// Writes 22 without looking at the present value, so an earlier ssh_port is overwritten.
int UpdateSSHPort()
{
	return vexo::guard(-1, [] {
		char port[16];
		std::snprintf(port, sizeof port, "%d", 22);
		if (VLIBCINFOSetKeyValue("ssh_port", port) != 0) {
			VLOG_ERR("Failed to update \"ssh_port\" in vexoinfo.conf [%m]");
			return -1;
		}
		return 0;
	});
}

// Carries run key and required shares over from the previous release's service files. For each
// service the old file is copied over the current one, the values are read and set again through
// the service calls, and the default file then replaces the old one. Failures for one service are
// logged and the loop goes on.
int UpdateServiceCfg()
{
	return vexo::guard(-1, [] {
		List services(VLIBCSzListAlloc(1024)), shares(VLIBCSzListAlloc(1024));
		if (!services || !shares)
			return -1;
		// The call gets the address of the pointer and can change it, so the owner lets go first
		// and then takes whatever comes back. Otherwise a replaced list could be freed twice.
		VLIBSZLIST *raw = services.release();
		const int listed = VLIBServiceEnum(&raw);
		services.reset(raw);
		// Without a service list there is nothing to carry over, and the upgrade isn't stopped for
		// it.
		if (listed != 0)
			return 0;
		for (int i = 0; i < services->nItem; i++) {
			const char *name = VLIBCSzListGet(services.get(), i);
			if (!name || std::strcmp(name, "system") == 0)
				continue;
			// All three paths are built before anything is copied, so a name too long for one of
			// them skips the service with its files unchanged.
			std::string previous, defaults, current;
			if (!ServicePath(previous, "/.vexo/migrate_bkp//usr/vexo/etc/vexoservice.d/%s.cfg", name) ||
			    !ServicePath(defaults, "/usr/vexo/etc.defaults/vexoservice.d/%s.cfg", name) ||
			    !ServicePath(current, "/usr/vexo/etc/vexoservice.d/%s.cfg", name))
				continue;
			// Decides both copies. Without an old file the current one stays in place, yet its run
			// key and shares are still read and set.
			const bool hasPrevious = ::access(previous.c_str(), F_OK) == 0;
			if (hasPrevious)
				Copy(previous, current);
			// What the previous release's file says goes to the layers that outlive it.
			int runKey = 0;
			if (VLIBServicecfgRunKeyGet(name, &runKey) == 0 && VLIBServicecfgRunKeySet(name, runKey) != 0)
				VLOG_ERR("Failed to update service %s runkey" VERR_FMT, name, VERR_ARGS);
			// The list is reused, so it is emptied first; otherwise a service could be given the
			// shares of the one before it.
			VLIBCSzListRemoveAll(shares.get());
			raw = shares.release();
			const int got = VLIBServicecfgConfigInfoGet(name, VEXO_SERVICE_INFO_SHARE, &raw);
			shares.reset(raw);
			if (got == 0 && shares->nItem > 0 && VLIBServicecfgConfigInfoSet(name, VEXO_SERVICE_INFO_SHARE, shares.get()) != 0)
				VLOG_ERR("Failed to update service %s require share" VERR_FMT, name, VERR_ARGS);
			// This has to come last: copied any earlier, the default would be what the reads above
			// see.
			if (hasPrevious)
				Copy(defaults, current);
		}
		return 0;
	});
}

// Gives SFTP a port of its own in the settings, taken from the SSH service when none is set, then
// drops the old firewall description.
int UpdateSftpPort()
{
	return vexo::guard(-1, [] {
		char value[32] = "";
		if (VLIBCFileGetKeyValue(kInfo, "sftpPort", value, sizeof value, 0) < 0) {
			VLOG_ERR("Failed to get config \"sftpPort\" [%m]");
			return -1;
		}
		// atoi gives 0 for an empty or non-numeric value as well as for "0", so all of these take
		// the SSH port. A set port such as 2222 is kept.
		if (std::atoi(value) == 0) {
			unsigned port = 0;
			if (VEXOServiceSSHPortGet(&port) != 0) {
				VLOG_ERR("Failed to VEXOServiceSSHPortGet()." VERR_FMT, VERR_ARGS);
				return -1;
			}
			char text[16];
			std::snprintf(text, sizeof text, "%u", port);
			if (VLIBCINFOSetKeyValue("sftpPort", text) != 0) {
				VLOG_ERR("Failed to update  config \"sftpPort\" [%m]");
				return -1;
			}
		}
		// The port is already settled here, so a description that can't be removed is only logged.
		if (::access(kSftpSc, F_OK) == 0 &&
		    VLIBCExec("/usr/vexo/bin/servicetool", "--remove-configure-file", "--build-in", "vexo_sftpsys.sc", nullptr) != 0)
			VLOG_ERR("Failed to remove sftpd firewall setting.");
		return 0;
	});
}

// Merges the two syslog sections when their ports are the same. If both say "514/udp", the first
// gets the joint description and the IETF one is removed; "514/udp" beside "1514/tcp" leaves both
// sections as they are.
int UpdateSyslogServicePorts()
{
	return vexo::guard(-1, [] {
		char bsd[32] = "", ietf[32] = "";
		if (VLIBCFileGetSectionValue(kSyslogSc, "syslog_server", "dst.ports", bsd, sizeof bsd) < 0) {
			VLOG_ERR("failed to get bsd port setting of Annalist");
			return -1;
		}
		if (VLIBCFileGetSectionValue(kSyslogSc, "syslog_server_ietf", "dst.ports", ietf, sizeof ietf) < 0) {
			VLOG_ERR("failed to get ietf port setting of Annalist");
			return -1;
		}
		// A comparison of text, so the same ports written differently count as different.
		if (std::strcmp(bsd, ietf) != 0)
			return 0;
		constexpr char kMergedDesc[] = "BSD/IETF log receiving of Annalist";
		if (VLIBCFileSetSectionValue(kSyslogSc, "syslog_server", "desc", kMergedDesc, kQuotedFormat) != 0) {
			VLOG_ERR("VLIBCFileSetKeyValue failed");
			return -1;
		}
		// Success is exactly 1 here, unlike the set call above, which returns 0. The removal comes
		// after the new description, so a failure before it leaves both sections present.
		if (VLIBCFileRemoveSection(kSyslogSc, "syslog_server_ietf") != 1) {
			VLOG_ERR("failed to remove ietf port setting of Annalist");
			return -1;
		}
		return 0;
	});
}

// Replaces the whole description by a fixed text, so other content of the file is dropped. A file
// that doesn't exist is not created.
int UpdateVersionBkpServiceConf()
{
	return vexo::guard(-1, [] {
		// Also supplies the owner, group and mode for the commit below, since the file renamed
		// into place is a new one.
		struct stat st;
		if (::stat(kVersionBkpSc, &st) != 0) {
			if (errno == ENOENT)
				return 0;
			VLOG_ERR("open version backup sc file %s failed", kVersionBkpSc);
			return -1;
		}
		static constexpr char kText[] = "[versionbkp]\n"
						"title=\"Network Backup to Volume\"\n"
						"title_key=\"firewall:firewall_service_opt_version_bkp\"\n"
						"desc=\"Network Backup to Volume\"\n"
						"desc_key=\"firewall:firewall_service_desc_version_bkp\"\n"
						"dst.ports=\"6281/tcp\"\n"
						"port_forward=\"yes\"\n";
		// sizeof counts the closing NUL, hence the minus 1. An edit to the text has to change 226
		// too, or the build stops.
		static_assert(sizeof kText - 1 == 226);
		// Written beside the old file and renamed over it: a short write leaves the old one.
		vexo::Rewrite rw;
		if (!rw.begin(kVersionBkpSc)) {
			VLOG_ERR("open version backup sc file %s failed", kVersionBkpSc);
			return -1;
		}
		if (!rw.write(kText) || !rw.commit(st.st_uid, st.st_gid, st.st_mode)) {
			VLOG_ERR("write version backup sc file %s failed", kVersionBkpSc);
			return -1;
		}
		return 0;
	});
}
