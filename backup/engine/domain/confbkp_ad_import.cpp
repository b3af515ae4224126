// The restore of the workgroup or domain membership: a rename between workgroups, a join from
// any state into the backed-up domain, or a leave from a domain into the backed-up workgroup.
#include <cstring>
#include <string>
#include <unistd.h>

#include "domain/domain_int.hpp"
#include "util/sqlite.hpp"
#include "util/util.hpp"
#include "vexo/guard.hpp"
#include "vexobackup/confbkp_domain.h"
#include "vexocore/file.h"
#include "vexocore/info.h"
#include "vexocore/lock.h"
#include "vexocore/proc.h"
#include "vexoos/domain.h"
#include "vexoos/smb.h"
#include "vexosdk/log.h"
#include "vexosdk/net.h"
#include "vexosdk/wins.h"
#include "service_record.hpp"

namespace {

// Brings the live system to the membership held in the backup. VEXOConfbkpADImport reads the
// record, checks its texts, writes the time and SMB options that both kinds share, and then picks
// one of three ways: join, leave or rename. VEXOConfbkpWorkGroupImport is the smaller entry and
// can only rename. The two share AdRecord, which owns the record, and workgroup_rename. Failures
// after the membership itself has changed are mostly logged and do not turn the result into an
// error.
constexpr char kInfo[] = "/etc/vexoinfo.conf";
constexpr unsigned kJoinFailedEvent = 0x11502003;

// Owns the queried record and releases it, password included, on every return of the imports.
struct AdRecord {
	// Zeroed here because the query may refuse its arguments before it clears the struct, and the
	// destructor runs all the same.
	CONFBKP_AD ad{};
	~AdRecord() { VEXOConfbkpADDestory(&ad); }
};

// The texts of the backup that go into lines of the SMB and appliance settings.
bool texts_safe(const CONFBKP_AD &ad)
{
	using vexo::confbkp::domain::line_safe;
	// Needs a record from a successful query, which leaves none of these pointers null.
	return line_safe(ad.szName) && line_safe(ad.szDNS, true) && line_safe(ad.szDCIP) && line_safe(ad.szNetBIOS) &&
	       line_safe(ad.szFQDN) && line_safe(ad.szUser);
}

// Waits while the process named in the pid file lives.
void wait_pid_file(const char *path)
{
	for (;;) {
		// Read again in each round, so when a new process takes over the file, the wait follows
		// that one.
		const int pid = VLIBCReadPidFile(path);
		if (pid <= 0 || VLIBCProcAlive(pid) != 1)
			return;
		::sleep(1);
	}
}

// Workgroup to workgroup: renamed only when the name differs. 0 or -1.
int workgroup_rename(const CONFBKP_AD &ad, const char *live)
{
	// Compared byte for byte: "OFFICE" and "office" count as different and lead to a rename.
	if (std::strcmp(ad.szName, live) == 0)
		return 0;
	if (VEXOWorkgroupSet(ad.szName) < 0) {
		CONFBKP_ERR("fail to set work group");
		return -1;
	}
	// The name is already set at this point, so a failure to save the domain state is only logged.
	if (VEXOSetDomainConfig(0) < 0)
		CONFBKP_ERR("Failed to save domain info.");
	return 0;
}

// A cleared join request of the kind for the backed-up name.
VEXOWINJOIN join_request(int type, const CONFBKP_AD &ad, const char *user, const char *password)
{
	// Type 1 is used for the join, with the account of the backup; type 0 for the leave, with
	// empty user and password. The fields not set here stay zero.
	VEXOWINJOIN join{};
	join.type = type;
	join.szDomain = ad.szName;
	join.szUser = user;
	join.szPassword = password;
	return join;
}

// Any state to the backed-up domain. 0 or -1.
int set_to_domain(const CONFBKP_AD &ad)
{
	// The request is completed before this function changes anything, so a text that does not fit
	// its array ends the restore with the DNS and the trust mode untouched.
	VEXOWINJOIN join = join_request(1, ad, ad.szUser, ad.szPasswd);
	if (!vexo::confbkp::copy_field(join.szDCList, sizeof join.szDCList, ad.szDCIP) ||
	    !vexo::confbkp::copy_field(join.szFQDN, sizeof join.szFQDN, ad.szFQDN) ||
	    !vexo::confbkp::copy_field(join.szNetBIOS, sizeof join.szNetBIOS, ad.szNetBIOS)) {
		CONFBKP_ERR("Bad parameter");
		return -1;
	}
	// Kept for the way back: a failed join needs the DNS server that was in use before.
	char liveDns[16] = "";
	if (VEXONetDNSGet(liveDns, sizeof liveDns) < 0) {
		CONFBKP_ERR("fail to get DNS");
		return -1;
	}
	// The read and the removal of the key happen under one lock, so that another holder of it
	// cannot write in between.
	if (VLIBCFileLock(VLIBC_LOCK_VEXOINFO | VLIBC_LOCK_EX_NB, 5) != 0) {
		CONFBKP_ERR("fail to lock");
		return -1;
	}
	char domainDns[256] = "";
	if (VLIBCFileGetKeyValue(kInfo, "domain_dns", domainDns, sizeof domainDns, 0) < 0)
		CONFBKP_ERR("fail to get domain_dns");
	// The result is kept and tested after the unlock, so that the failing return does not leave
	// the lock held.
	const int removed = VLIBCFileRemoveKey(kInfo, "domain_dns");
	VLIBCFileUnlock(VLIBC_LOCK_VEXOINFO);
	if (removed < 0) {
		CONFBKP_ERR("fail to remove key");
		return -1;
	}
	// Reverses the stored flag as the export did: a stored 1 switches trusted domains off, a
	// stored 0 switches them on.
	if (VEXOWinSetTrustDomain(ad.manageMode == 0 ? 1 : 0) < 0) {
		CONFBKP_ERR("fail to set Manage Mode");
		return -1;
	}
	// Has to precede the join, since a domain's controllers are found through its DNS.
	if (VEXONetDNSSet(ad.szDNS) < 0) {
		CONFBKP_ERR("fail to set DNS");
		return -1;
	}
	if (VEXOWinJoin1(&join) != 0) {
		CONFBKP_ERR("fail to join domain");
		// The join failure gets its own event here; the caller that runs this as a step adds
		// another for the result -2.
		VEXOLogSet1(5, 3, kJoinFailedEvent, "", "", "", "");
		if (VEXONetDNSSet(liveDns) < 0)
			CONFBKP_ERR("fail to set DNS");
		if (domainDns[0] && VLIBCINFOSetKeyValue("domain_dns", domainDns) < 0)
			CONFBKP_ERR("fail to set domain_dns");
		return -1;
	}
	VEXOGroupAddDomainAdminGroup();
	if (VEXOSetDomainConfig(1) < 0)
		CONFBKP_ERR("Failed to save domain info.");
	// Replaces the present update task. An empty text removes it and makes none.
	if (VEXOConfbkpADScheduleSet(ad.szSchedule) != 0) {
		CONFBKP_ERR("Failed to set domain schedule");
		return -1;
	}
	// The join starts the rebuild of the domain's user and group lists: the services after this
	// one read them.
	::sleep(5);
	// A file without a live process ends the wait at once; the pause above gives the rebuild time
	// to write its pid files first.
	wait_pid_file("/tmp/domain_user.pid");
	wait_pid_file("/tmp/domain_group.pid");
	return 0;
}

// A domain member back to the backed-up workgroup. 0 or -1.
int leave_domain(const CONFBKP_AD &ad)
{
	// The name in the request is the workgroup to enter, not the domain being left.
	VEXOWINJOIN join = join_request(0, ad, "", "");
	if (VEXOWinJoin1(&join) != 0) {
		CONFBKP_ERR("Failed to clear domain info");
		CONFBKP_ERR("fail to set work group");
		return -1;
	}
	// From here the domain has been left, so the remaining steps only log their failures and the
	// result stays 0.
	if (VEXOSetDomainConfig(0) != 0)
		CONFBKP_ERR("set domain config fail");
	if (VEXOConfbkpADScheduleRemove() != 0)
		CONFBKP_ERR("Failed to remove domain schedule");
	if (VLIBCFileLock(VLIBC_LOCK_VEXOINFO | VLIBC_LOCK_EX_NB, 5) == 0) {
		VLIBCFileRemoveKey(kInfo, "domain_dns");
		VLIBCFileUnlock(VLIBC_LOCK_VEXOINFO);
	}
	return 0;
}

} // namespace

// Returns 0 or one of three failures that the caller tells apart: -3 when there is no readable
// record, -2 when a domain was to be restored, -1 when a workgroup was.
extern "C" int VEXOConfbkpADImport(VEXO_CONFBKP *pConfbkp)
{
	if (!pConfbkp) {
		CONFBKP_ERR("Bad parameter");
		return -3;
	}
	return vexo::guard(-3, [&] {
		AdRecord r;
		if (VEXOConfbkpADQuery(pConfbkp, &r.ad) != 0) {
			CONFBKP_ERR("fail to VEXOConfbkpADQuery");
			return -3;
		}
		const CONFBKP_AD &ad = r.ad;
		// Fixed once from the record, so each later failure names the kind that was wanted,
		// whatever the live state is.
		const int failed = ad.isDomain ? -2 : -1;
		if (!texts_safe(ad)) {
			CONFBKP_ERR("Bad parameter");
			return failed;
		}
		char live[256] = "";
		int liveDomain = 0;
		if (WINIQuery1(live, sizeof live, &liveDomain, nullptr) != 0) {
			CONFBKP_ERR("fail to WINIQuery1");
			return failed;
		}
		VLIBCINFOSetKeyValue("domain_dns", ad.szDNS);
		// Written back as the words the export compares with, "yes" for 1 and "no" for 0.
		if (VEXOWinsSetSectionKey("global", "vexo sync dctime", ad.isSyncNTP ? "yes" : "no") < 0) {
			CONFBKP_ERR("fail to Set SyncNTP");
			return failed;
		}
		// These options are secondary to the membership: a failure is logged and the restore
		// continues.
		if (VEXOSMBAdvConfSet(&ad.advConf, VEXO_SMB_ADV_DOMAIN) != 0)
			CONFBKP_ERR("ADAdvOptRestore() Failed!");
		// A backed-up domain is joined again even when the system is already a member of one; the
		// live state matters just for a backed-up workgroup.
		if (ad.isDomain) {
			if (set_to_domain(ad) != 0) {
				CONFBKP_ERR("fail to SetToDomain");
				return failed;
			}
			return 0;
		}
		// For a backed-up workgroup, a live domain member has to leave first; a live workgroup
		// merely takes the new name.
		if (liveDomain)
			return leave_domain(ad) == 0 ? 0 : failed;
		return workgroup_rename(ad, live) == 0 ? 0 : failed;
	});
}

// Reads the same "Ad" rows as the full import but changes the workgroup name only. A backup of a
// domain member is no error here: it returns 0 and changes nothing.
extern "C" int VEXOConfbkpWorkGroupImport(VEXO_CONFBKP *pConfbkp)
{
	return vexo::guard(-1, [&] {
		AdRecord r;
		if (VEXOConfbkpADQuery(pConfbkp, &r.ad) != 0) {
			CONFBKP_ERR("fail to VEXOConfbkpADQuery");
			return -1;
		}
		if (r.ad.isDomain)
			return 0;
		// Checks the name alone, as no other text of the record is used on this path.
		if (!vexo::confbkp::domain::line_safe(r.ad.szName)) {
			CONFBKP_ERR("Bad parameter");
			return -1;
		}
		char live[256] = "";
		int liveDomain = 0;
		if (WINIQuery1(live, sizeof live, &liveDomain, nullptr) != 0) {
			CONFBKP_ERR("WINIQuery1(), vexoerr=" VERR_FMT, VERR_ARGS);
			return -1;
		}
		if (workgroup_rename(r.ad, live) != 0) {
			CONFBKP_ERR("fail to set work group");
			return -1;
		}
		return 0;
	});
}

namespace {

constexpr vexo::confbkp::ConfbkpService kWorkgroup = {
	.key = "workgroup",
	.text = "network:wnds_group",
	.rank = 80,
	.exportFn = VEXOConfEmptyExport, // saved with workgroup_domain_ldap
	.importFn = VEXOConfbkpWorkGroupImport,
	.logEvent = 0x12100118,
	.tree = vexo::confbkp::TreeGroup::Directory,
	.list = VEXO::Backup::VEXOConfbkpAdList,
};
CONFBKP_SERVICE(kWorkgroup);

} // namespace
