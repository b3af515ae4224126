/*
 * Moves the machine into a domain or over to a workgroup, and puts the SMB configuration and the
 * lists back when the change fails. join1 records the old membership, builds an upper-cased
 * working copy of the request, checks its names and makes backups before join (type 1) or leave
 * (other types) changes anything. Both steps tell through paused whether a restore has to resume
 * services. After a success the builders are stopped, the new membership is saved, services resume
 * unless the request rules that out, and plugins are told of the change.
 */
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "vexo/guard.hpp"
#include "vexo/rewrite.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexocore/proc.h"
#include "vexocore/unicode.h"
#include "vexosdk/group.h"
#include "vexosdk/home.h"
#include "vexosdk/net.h"
#include "vexosdk/nss.h"
#include "vexosdk/plugin.h"
#include "vexosdk/service.h"
#include "vexosdk/user.h"
#include "wins_internal.h"

namespace {

using vexo::wins::private_path;

const char *const kTag = "VEXOWinJoin1";
const char *const kSmbBak = "/usr/vexo/etc/smb.conf.bak";
const char *const kServices[] = {"samba", "nmbd", "winbindd"};
// The lists a failed change puts back (the SMB configuration aside).
const char *const kLists[] = {"workgroup", "domain_user", "domain_group", "domain_group_member"};

// A byte-identical copy with the source's owner and mode; true also when there is no source.
bool copy_file(const std::string &from, const std::string &to)
{
	struct stat st{};
	if (::stat(from.c_str(), &st) != 0)
		return errno == ENOENT;
	std::ifstream in(from, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	// Copying an empty file sets the fail bit on text, not on in, so an empty source still counts
	// as copied. What is caught here is a source that could not be opened.
	if (!in && !in.eof())
		return false;
	vexo::Rewrite rw;
	rw.begin(to.c_str());
	rw.write(text.str());
	return rw.commit(st.st_uid, st.st_gid, st.st_mode & 07777);
}

// Old backups go first. A list that does not exist now gets no new .bak, and a stale one would be
// mistaken by restore for its former content.
bool backup()
{
	for (const std::string &old : {std::string(kSmbBak), private_path("workgroup.bak"), private_path("domain_user.bak"),
				       private_path("domain_group.bak"), private_path("domain_group_member.bak"),
				       private_path("last_join_info")})
		::unlink(old.c_str());
	bool ok = copy_file(vexo::wins::kSmbConf, kSmbBak);
	for (const char *name : kLists)
		ok = ok && copy_file(private_path(name), private_path(name) + ".bak");
	if (!ok) {
		VLOG_ERR("backup files failed\n");
		VEXOWinState1Set(kTag, "Error System.");
	}
	return ok;
}

// Stops at the first failure, which can leave some services paused. Callers set paused before the
// call so that restore resumes them.
int pause_all()
{
	for (const char *s : kServices)
		if (VLIBServicePauseByReason(s, kTag) != 0) {
			VLOG_ERR("win network error: failed to pause %s" VERR_FMT, s, VERR_ARGS);
			return -1;
		}
	return 0;
}

// Carries on after a failure so that one service that will not resume does not keep the others
// paused.
int resume_all()
{
	int ret = 0;
	for (const char *s : kServices)
		if (VLIBServiceResumeByReason(s, kTag) != 0) {
			VLOG_ERR("Resume %s failed" VERR_FMT, s, VERR_ARGS);
			ret = -1;
		}
	return ret;
}

// Undoes the file changes, and may run only after backup has succeeded: a list without a .bak is
// taken as one that did not exist before and is deleted. The result is -1 in every case, so
// callers can return it directly.
int restore(bool paused)
{
	VLOG_ERR("Restore");
	if (VLIBCFileExist(kSmbBak) == 1)
		::rename(kSmbBak, vexo::wins::kSmbConf);
	for (const char *name : kLists) {
		const std::string file = private_path(name);
		if (VLIBCFileExist((file + ".bak").c_str()) == 1)
			::rename((file + ".bak").c_str(), file.c_str());
		else
			::unlink(file.c_str());
	}
	if (paused)
		resume_all();
	return -1;
}

// The controller test, detached into a session of its own: this process does not wait for it.
void start_dc_test(const VEXOWINJOIN &req)
{
	const char *prog = "/usr/vexo/bin/vexodctest";
	const int flags = VLIBC_FORK_DETACH | VLIBC_FORK_SETSID | VLIBC_FORK_DEVNULL | VLIBC_FORK_CLOSE_LOCK;
	if (VLIBCExecl(prog, flags, req.szNetBIOS, req.szFQDN, static_cast<const char *>(nullptr)) < 0)
		VLOG_ERR("%s fail", prog);
}

// The pid of a builder's pid file: a regular file of root's that only root can write.
pid_t builder_pid(const char *path)
{
	// O_NOFOLLOW refuses a symbolic link in /tmp, and fstat on the open descriptor checks the very
	// file that is read afterwards.
	const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
	if (fd < 0)
		return 0;
	struct stat st{};
	char buf[32] = "";
	const bool safe = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0 && !(st.st_mode & 022);
	const ssize_t n = safe ? ::read(fd, buf, sizeof buf - 1) : -1;
	::close(fd);
	if (n <= 0)
		return 0;
	char *end = nullptr;
	const long pid = std::strtol(buf, &end, 10);
	// "1234\n" gives 1234, while "12ab" gives 0. Values up to 1 are refused because kill with 0,
	// -1 or a negated 1 would reach far more than one builder.
	return end != buf && (*end == '\0' || *end == '\n') && pid > 1 ? static_cast<pid_t>(pid) : 0;
}

void stop_builders()
{
	for (const char *path : {"/tmp/domain_user.pid", "/tmp/domain_group.pid"}) {
		const pid_t pid = builder_pid(path);
		if (pid > 1) {
			// The negative pid addresses the builder's whole process group; if there is no such
			// group, the process alone gets the signal.
			if (::kill(-pid, SIGTERM) != 0)
				::kill(pid, SIGTERM);
			// Waits at most 100 times 50 ms, about 5 seconds. waitpid reaps a builder that is a
			// child of this process; for others, kill with signal 0 fails once they are gone.
			for (int i = 0; i < 100; i++) {
				int status;
				if (::waitpid(pid, &status, WNOHANG) == pid || ::kill(pid, 0) != 0)
					break;
				::usleep(50000);
			}
		}
		::unlink(path);
	}
	::unlink(private_path("domain_list").c_str());
	if (DIR *d = ::opendir(vexo::wins::kPrivateDir)) {
		while (dirent *e = ::readdir(d))
			if (std::strncmp(e->d_name, ".db.domain_user", 15) == 0 || std::strncmp(e->d_name, ".db.domain_group", 16) == 0)
				::unlink(private_path(e->d_name).c_str());
		::closedir(d);
	}
}

void report(bool wasMember, const std::string &oldName, const std::string &oldSid)
{
	char name[256] = "", sid[256] = "";
	int member = 0;
	if (WINIQuery1(name, sizeof name, &member, nullptr) != 0)
		VLOG_ERR("Failed to get domain info.");
	else if (member && VEXOWinDomSidGet(sid, sizeof sid) < 0)
		VLOG_ERR("Failed to get domain sid.");
	// Plugins hear only of a real change. Rejoining the same domain, judged by SID or by name when
	// the old SID is unknown, fires nothing; moving from A to B fires leave for A and then join
	// for B.
	VEXO_PLUGIN_HANDLE *join = nullptr, *leave = nullptr;
	if (VEXOPluginSDKInit("dirsvs", "dirsvs_join", &join) != 0 || VEXOPluginSDKInit("dirsvs", "dirsvs_leave", &leave) != 0) {
		VLOG_ERR("failed Init Plugins");
	} else if (!(wasMember && member && (oldSid.empty() ? strcasecmp(oldName.c_str(), name) == 0 : oldSid == sid))) {
		auto fire = [](VEXO_PLUGIN_HANDLE *h, const char *domain) {
			VEXOPluginSetArg(h, "TYPE", "domain");
			VEXOPluginSetArg(h, "DOMAIN", domain);
			VEXOPluginSetArgInt(h, "RESULT", 0);
			VEXOPluginAction(SDK_PLUGIN_POST, h);
		};
		if (wasMember)
			fire(leave, oldName.c_str());
		if (member)
			fire(join, name);
	}
	VEXOPluginExit(join);
	VEXOPluginExit(leave);
}

bool has_star(const char *list)
{
	return std::strchr(list, '*') != nullptr;
}

// The NetBIOS name through the controllers of the list.
bool netbios_from(VEXOWINJOIN &req, const char *list)
{
	// A successful lookup also rewrites the private workgroup file, since
	// GetWorkgroupFromNmblookup saves what it finds.
	return list[0] && GetWorkgroupFromNmblookup(req.szNetBIOS, sizeof req.szNetBIOS, list) == 0 && req.szNetBIOS[0];
}

// 0 joined, 1 try the NT4-style join, -1 failed.
int ads_attempt(VEXOWINJOIN &req)
{
	VLOG(LOG_INFO, "specify domain name=%s", req.szDomain);
	VLOG(LOG_INFO, "Use ads join");
	// A name without a dot, such as "CORP", can stand in for the NetBIOS name; a dotted one can
	// stand in for the FQDN if no realm is found.
	const bool dotted = std::strchr(req.szDomain, '.') != nullptr;
	if (!dotted && !req.szNetBIOS[0])
		std::snprintf(req.szNetBIOS, sizeof req.szNetBIOS, "%s", req.szDomain);
	if (req.szFQDN[0]) {
		VLOG(LOG_INFO, "use FQDN");
	} else if (WINIGetRealm(&req) == 0) {
		VLOG(LOG_INFO, "get FQDN");
	} else if (dotted) {
		std::snprintf(req.szFQDN, sizeof req.szFQDN, "%s", req.szDomain);
		VLOG(LOG_INFO, "use FQDN");
	} else {
		VLOG_ERR("ads get FQDN name fail");
		return 1;
	}
	// The lookup writes the kdc_ip file that the next call reads, so the order matters. Its own
	// result is not needed: without entries the KDC list is merely logged as missing.
	VEXOWinISearchLDAP(req.szFQDN);
	if (VEXOWinIGetKDCIP(req.szKDCList, sizeof req.szKDCList) == 1)
		VLOG(LOG_INFO, "ads join: get dc ip=%s", req.szKDCList);
	else
		VLOG_ERR("ads join: dc ip failed");
	// The KDC list and then the FQDN are asked only when the request names no controllers or has a
	// "*" among them. A fixed list that gives no answer is not bypassed.
	if (!req.szNetBIOS[0] && !netbios_from(req, req.szDCList) && (!req.szDCList[0] || has_star(req.szDCList)))
		if (!netbios_from(req, req.szKDCList))
			netbios_from(req, req.szFQDN);
	if (!req.szNetBIOS[0]) {
		VLOG_ERR("ads join: query netbios name failed");
		return 1;
	}
	if (VEXOWinHostIsDcName(req.szNetBIOS) == 1) {
		VEXOWinState1Set("WINIAdsJoin", "Invalid workgroup name.");
		return 1;
	}
	// A conflicting DNS record is only logged; the join goes on.
	if (CheckDNSHostConflict(req.szFQDN) == 1)
		VLOG_ERR("DNS server exist [%s] record, but it seems like an another client", req.szFQDN);
	if (WINIDoKrb5Login(&req, 1) != 0) {
		VLOG_ERR("krb5 login with ip failed");
		// The login without an address is tried only when the controller list holds a "*". With
		// any other list the ADS way ends here and the caller turns to RPC.
		if (!has_star(req.szDCList))
			return 1;
		if (WINIDoKrb5Login(&req, 0) != 0) {
			VLOG_ERR("krb5 login without ip failed");
			return 1;
		}
	}
	// The second form of the configuration call runs only if the first fails.
	if (WINIAdsJoinSetConf(&req, 0) != 0 && WINIAdsJoinSetConf(&req, 1) != 0)
		return 1;
	char dc[256];
	// An unreachable port 445 gives -1 rather than 1, so no RPC join is tried after it. The same
	// test in rpc_attempt only writes a log entry.
	if (VEXOWinDomainInfoServerRecent("ads:dc_name", "ads:mtime", dc, sizeof dc) == 1 && VEXONetIsConnected(dc, 445, 5) != 1) {
		VLOG_ERR("445/tcp for DC [%s] is unreachable. Please check your network or firewall settings.", dc);
		VEXOWinState1Set(kTag, "445/tcp is unreachable for DC. Please check the network and firewall settings.");
		return -1;
	}
	return 0;
}

// 0 joined, -1 failed.
int rpc_attempt(VEXOWINJOIN &req)
{
	VLOG(LOG_INFO, "Use rpc join");
	if (!req.szDomain[0] || !req.szUser[0] || !req.szPassword[0]) {
		VLOG_ERR("rpc join:invalid parameter");
		return -1;
	}
	if (req.szNetBIOS[0]) {
		VLOG(LOG_INFO, "rpc join: use NetBios name");
	} else if (!netbios_from(req, req.szDCList) && (!req.szDCList[0] || has_star(req.szDCList))) {
		// As in ads_attempt, a fixed controller list is not bypassed. Otherwise an undotted domain
		// serves as the name itself, and a dotted one is looked up through the KDC list or, if
		// that is empty, the FQDN.
		if (!std::strchr(req.szDomain, '.'))
			std::snprintf(req.szNetBIOS, sizeof req.szNetBIOS, "%s", req.szDomain);
		else if (req.szKDCList[0])
			netbios_from(req, req.szKDCList);
		else if (req.szFQDN[0])
			netbios_from(req, req.szFQDN);
		else {
			VLOG_ERR("rpc join: query netbios name failed");
			return -1;
		}
	}
	if (VEXOWinHostIsDcName(req.szNetBIOS) == 1) {
		VEXOWinState1Set("WININt4Join", "Invalid workgroup name.");
		return -1;
	}
	// "pdc" is asked only when "dc" fails. Each run truncates pdc_ip, and the join goes on even if
	// both fail.
	for (const char *kind : {"dc", "pdc"}) {
		vexo::wins::Command cmd;
		cmd.argv = {vexo::wins::kNet, "lookup", kind, req.szNetBIOS};
		cmd.outPath = private_path("pdc_ip");
		if (vexo::wins::run(cmd) == 0)
			break;
	}
	if (WINICheckAndJoinDomain(&req, 0, 0) != 0) {
		VLOG_ERR("rpc join failed\n");
		return -1;
	}
	if (ErrWINISmbConfModify1(&req, 0, 0) != 0) {
		VLOG_ERR("modify configuration failed\n");
		VEXOWinState1Set("WININt4Join", "Error System.");
		return -1;
	}
	char dc[256];
	if (VEXOWinDomainInfoServerRecent("rpc:desthost", "rpc:mtime", dc, sizeof dc) == 1 && VEXONetIsConnected(dc, 445, 5) != 1)
		VLOG_ERR("445/tcp for DC [%s] is unreachable. Please check your network or firewall settings.", dc);
	return 0;
}

// Step of the leave: the home service of domain accounts off, CMS delegation cleared.
void leave_accounts()
{
	if (VEXOServiceHomeDisablePure(VEXO_AUTH_DOMAIN) < 0)
		VLOG_ERR("disable domain home failed" VERR_FMT, VERR_ARGS);
	uint32_t *lu = nullptr, *lg = nullptr;
	if (VEXOGroupExtraAdminGet("CMS", &lu, &lg, nullptr, nullptr) < 0 || VEXOGroupExtraAdminSet("CMS", lu, lg, nullptr, nullptr) < 0)
		VLOG_ERR("Failed to clear CMS delegated admin settings " VERR_FMT, VERR_ARGS);
	std::free(lu);
	std::free(lg);
}

bool bad_workgroup(const char *name)
{
	// Stricter than config_name_ok alone: "A/B" passes there but is refused here.
	return !*name || std::strpbrk(name, ";=\"><*+:\\|?,[]/") != nullptr || !vexo::wins::config_name_ok(name);
}

// The working copy of a request: names upper-cased, the account without its domain parts. The
// request's texts point into it, so it stays where it is made.
struct Working {
	char domain[1024] = "", fqdn[256] = "", netbios[128] = "";
	std::string user, password;
	VEXOWINJOIN req{};
	Working() = default;
	Working(const Working &) = delete;
	Working &operator=(const Working &) = delete;
};

bool make_working(const VEXOWINJOIN &in, Working &w)
{
	if (VLIBCUnicodeUTF8StrUpper(in.szDomain, w.domain, sizeof w.domain) < 0 ||
	    (in.szFQDN[0] && VLIBCUnicodeUTF8StrUpper(in.szFQDN, w.fqdn, sizeof w.fqdn) < 0) ||
	    (in.szNetBIOS[0] && VLIBCUnicodeUTF8StrUpper(in.szNetBIOS, w.netbios, sizeof w.netbios) < 0)) {
		VLOG_ERR("VLIBCUnicodeUTF8StrUpper error:%x\n", VLIBCErrGet());
		VEXOWinState1Set(kTag, "Error System.");
		return false;
	}
	w.user = in.szUser;
	// The prefix goes first, then the suffix: "CORP\jane@corp" becomes "jane@corp" and then
	// "jane".
	if (const size_t bs = w.user.find('\\'); bs != std::string::npos)
		w.user.erase(0, bs + 1);
	if (const size_t at = w.user.find('@'); at != std::string::npos)
		w.user.erase(at);
	w.password = in.szPassword;
	VEXOWINJOIN &req = w.req;
	req.type = in.type;
	req.noServiceRestart = in.noServiceRestart;
	req.szDomain = w.domain;
	req.szUser = w.user.c_str();
	req.szPassword = w.password.c_str();
	std::snprintf(req.szDCList, sizeof req.szDCList, "%.*s", static_cast<int>(sizeof req.szDCList - 1), in.szDCList);
	std::snprintf(req.szFQDN, sizeof req.szFQDN, "%s", w.fqdn);
	std::snprintf(req.szNetBIOS, sizeof req.szNetBIOS, "%s", w.netbios);
	return true;
}

// Names that end up in the configuration files must not be able to change their structure.
// Checked before anything is backed up or changed; false with the state and error set.
bool names_ok(const Working &w)
{
	const bool joining = w.req.type == 1;
	for (const char *name : {static_cast<const char *>(w.domain), static_cast<const char *>(w.fqdn),
				 static_cast<const char *>(w.netbios)})
		if ((name == w.domain ? joining : *name != '\0') && !vexo::wins::config_name_ok(name)) {
			VLOG_ERR("bad parameters");
			VEXOWinState1Set(kTag, "Invalid workgroup name.");
			VERR(VLIBC_ERR_BAD_PARAM);
			return false;
		}
	// This list may hold blanks and commas, so it gets a looser test than config_name_ok.
	for (const char *p = w.req.szDCList; *p; p++)
		if (static_cast<unsigned char>(*p) < 0x20 || std::strchr("[]{}", *p)) {
			VLOG_ERR("bad parameters");
			VEXOWinState1Set(kTag, "Error System.");
			VERR(VLIBC_ERR_BAD_PARAM);
			return false;
		}
	if (!joining && bad_workgroup(w.domain)) {
		VLOG_ERR("bad parameters\n");
		VEXOWinState1Set(kTag, "Invalid workgroup name.");
		if (!VLIBCErrGet()) // the first failure stays the one reported
			VERR(VLIBC_ERR_BAD_PARAM);
		return false;
	}
	return true;
}

// Step of the leave: the file services paused (unless the request keeps them running), the
// name-service switch and [global] set for the workgroup, the domain accounts' settings off.
// false with the state set; paused tells what the restore must resume.
bool leave(VEXOWINJOIN &req, bool &paused)
{
	if (!req.noServiceRestart) {
		// Set before the attempt, because pause_all can fail after pausing some services and
		// restore must then resume them.
		paused = true;
		if (pause_all() != 0) {
			VEXOWinState1Set(kTag, "Error System.");
			return false;
		}
	}
	if (VEXOWinNssSwitch(0) != 0) {
		VLOG_ERR("modify nsswitch failed");
		VEXOWinState1Set(kTag, "Error System.");
		return false;
	}
	if (ErrWINISmbConfModify1(&req, 0, 0) != 0) {
		VLOG_ERR("modify smb failed:%x", VLIBCErrGet());
		VEXOWinState1Set(kTag, "Error System.");
		return false;
	}
	leave_accounts();
	return true;
}

// Step of the join: the domain joined (the ADS way, then RPC when ADS does not apply), the file
// services paused and the name-service switch set for the domain. false with the state set.
bool join(VEXOWINJOIN &req, bool &paused)
{
	// rpc_attempt works on the same request, so names and KDC addresses found by the ADS attempt
	// carry over to it. Only a result of 1 leads there; -1 is final.
	int r = ads_attempt(req);
	if (r == 1)
		r = rpc_attempt(req);
	if (r != 0) {
		start_dc_test(req);
		return false;
	}
	if (!req.noServiceRestart) {
		paused = true;
		if (pause_all() != 0) {
			VLOG_ERR("stop samba service failed\n");
			VEXOWinState1Set(kTag, "Error System.");
			return false;
		}
	}
	::sleep(1);
	if (VEXOWinNssSwitch(1) != 0) {
		VLOG_ERR("modify nsswitch failed\n");
		VEXOWinState1Set(kTag, "Error System.");
		return false;
	}
	return true;
}

int join1(VEXOWINJOIN *pIn)
{
	// Clearing the error first lets names_ok tell a failure of this run from one left over from
	// earlier.
	VLIBCErrSet(0);
	VEXOWinState1Set(kTag, "start");
	char oldName[256] = "";
	int wasMember = 0;
	if (!pIn) {
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	// The old membership has to be read before anything changes, as report compares it with the
	// new one.
	if (WINIQuery1(oldName, sizeof oldName, &wasMember, nullptr) != 0) {
		VLOG_ERR("Failed to get domain info.");
		return -1;
	}
	if (!pIn->szDomain || !pIn->szUser || !pIn->szPassword) {
		VLOG_ERR("bad parameters");
		VEXOWinState1Set(kTag, "Error System.");
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	char oldSid[256] = "";
	// An empty SID makes report fall back to comparing domain names.
	if (wasMember && VEXOWinDomSidGet(oldSid, sizeof oldSid) != 1)
		oldSid[0] = '\0';

	Working w;
	// The order counts: nothing has been changed until backup is done, so a failure here returns
	// without a restore.
	if (!make_working(*pIn, w) || !names_ok(w) || !backup())
		return -1;
	VEXOWINJOIN &req = w.req;
	const bool joining = req.type == 1;
	bool paused = false;
	if (!(joining ? join(req, paused) : leave(req, paused)))
		return restore(paused);
	stop_builders();
	if (joining)
		VEXOWinSetWbinfoAuthUser(w.domain, w.user.c_str(), w.password.c_str());
	if (VEXOWinDomainJoinedSet(req.type) != 0)
		VLOG_ERR("Failed to save domain info." VERR_FMT, VERR_ARGS);
	if (!req.noServiceRestart && resume_all() != 0) {
		VLOG_ERR("VexoWinNetwork fail");
		VEXOWinState1Set(kTag, "Error System.");
		return restore(paused);
	}
	report(wasMember != 0, oldName, oldSid);
	VEXOWinState1Set(kTag, "success");
	return 0;
}

} // namespace

extern "C" int VEXOWinJoin1(VEXOWINJOIN *pReq)
{
	return vexo::guard(-1, [&] { return join1(pReq); });
}
