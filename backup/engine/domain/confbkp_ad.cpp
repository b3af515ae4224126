// The Windows workgroup or domain membership in the backup: its export, its reading back and
// the membership flag the option tree and the restore order ask for.
#include <cstring>
#include <string>

#include "domain/domain_int.hpp"
#include "util/sqlite.hpp"
#include "util/util.hpp"
#include "vexo/guard.hpp"
#include "vexobackup/confbkp_domain.h"
#include "vexobackup/confbkp_util.h"
#include "vexocore/file.h"
#include "vexoos/domain.h"
#include "vexosdk/net.h"
#include "vexosdk/wins.h"

using vexo::confbkp::domain::Pair;

namespace {

// Carries the workgroup or domain membership between the live system and the "Ad" rows of the
// backup. The export gathers the values from the name query, the DNS setting, smb.conf, the
// winbind account and the advanced SMB options, and writes them as one list with the password
// scrambled. The query clears a CONFBKP_AD and fills it row by row. After a successful query the
// caller owns the texts and must release them with VEXOConfbkpADDestory.
constexpr char kSmbConf[] = "/usr/vexo/etc/smb.conf";

// A plain key of smb.conf ("" when it is not set). False on a read error.
bool smb_key(const char *key, char *buf, int cb)
{
	// Cleared first, so that a key the lookup does not find reads as an empty text rather than as
	// old stack content.
	buf[0] = '\0';
	return VLIBCFileGetKeyValue(kSmbConf, key, buf, cb, 0) >= 0;
}

// Takes the line from the caller, so the log points at the step that failed and not at this
// helper. The fixed -1 lets the export write "return fail(...)" in one statement.
int fail(const char *what, int line)
{
	CONFBKP_ERR_AT(VEXO_SRC_FILE, line, "%s", what);
	CONFBKP_ERR_AT(VEXO_SRC_FILE, line, "Fail to VEXOConfbkpADGetInfo");
	return -1;
}

} // namespace

extern "C" int VEXOConfbkpADExport(VEXO_CONFBKP *pConfbkp)
{
	if (!pConfbkp || !pConfbkp->pDb) {
		CONFBKP_ERR("Bad parameter");
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	return vexo::guard(-1, [&] {
		// The 16 bytes of dns hold the longest dotted IPv4 address, 15 characters, and its end.
		char name[128] = "", dns[16] = "", dc[128] = "", netbios[128] = "", fqdn[128] = "", sync[64] = "";
		char authDomain[128] = "", user[1024] = "", passwd[1024] = "";
		int isDomain = 0;
		if (WINIQuery1(name, sizeof name, &isDomain, nullptr) != 0)
			return fail("Fail to WINIQuery1", __LINE__);
		if (VEXONetDNSGet(dns, sizeof dns) < 0)
			return fail("Fail to get DNS", __LINE__);
		if (!smb_key("password server", dc, sizeof dc))
			return fail("Fail to get DC_IP", __LINE__);
		if (!smb_key("workgroup", netbios, sizeof netbios))
			return fail("Fail to get NetBIOS", __LINE__);
		if (!smb_key("realm", fqdn, sizeof fqdn))
			return fail("Fail to get FQDN", __LINE__);
		if (!smb_key("vexo sync dctime", sync, sizeof sync))
			return fail("Fail to get SyncNTP", __LINE__);
		const int rcAuth = VEXOWinGetWbinfoAuthUser(authDomain, sizeof authDomain, user, sizeof user, passwd,
							    sizeof passwd);
		// From here the password is in this frame: it is wiped on every way out.
		struct Wipe {
			char *p;
			std::size_t n;
			~Wipe() { explicit_bzero(p, n); }
		} wipe{passwd, sizeof passwd};
		// Tested only after the wiper exists, so that this return clears the buffer too.
		if (rcAuth < 0)
			return fail("Fail to get user and passwd", __LINE__);
		VEXOSMBADVCONF adv;
		if (VEXOSMBAdvConfGet(&adv) != 0)
			return fail("Fail to get domain advance option", __LINE__);
		// The stored flag is the reverse of the system's: trusted domains off gives 1, on gives 0.
		// The import turns it round again.
		const int manageMode = VEXOWinIsEnableTrustDomain() == 0 ? 1 : 0;
		std::string stored;
		if (!vexo::confbkp::domain::scramble(passwd, stored))
			return fail("Fail to encrypt passwd", __LINE__);
		CONFBKP_AD schedule{};
		// A schedule that cannot be read does not stop the export: szSchedule is then null or
		// unset and the row gets an empty text.
		if (VEXOConfbkpADScheduleGet(&schedule) != 0)
			CONFBKP_ERR("Fail to get domain schedule");
		const std::string task = schedule.szSchedule ? schedule.szSchedule : "";
		VEXOConfbkpADDestory(&schedule);

		const auto num = [](int v) { return std::to_string(v); };
		const std::vector<Pair> rows = {
			{"Ad_isDomain", num(isDomain)},
			{"Ad_Name", name},
			{"Ad_DNS", dns},
			{"Ad_DC_IP", dc},
			{"Ad_NetBIOS", netbios},
			{"Ad_FQDN", fqdn},
			{"Ad_isSyncNTP", num(std::strcmp(sync, "yes") == 0 ? 1 : 0)},
			{"Ad_user", user},
			{"Ad_passwd", stored},
			{"Ad_Nested_Groups", num(adv.winbindExpandGroups)},
			{"Ad_Adv_Option", num(adv.bAdvancedDomainOption)},
			{"Ad_Register_Nic", adv.szRegisterNic},
			{"Ad_RPC_Enum", num(adv.bEnableNt4Enum)},
			{"Ad_Server_Signing", num(adv.bServerSigning)},
			{"Ad_Schedule", task},
			{"Ad_Disable_Domain_Admins", num(adv.bDisableDomainAdmins)},
			{"Ad_Manage_Mode", num(manageMode)},
		};
		if (!vexo::confbkp::domain::insert_rows(pConfbkp, rows, VEXO_SRC_FILE, __LINE__)) {
			CONFBKP_ERR("Fail to write into db");
			CONFBKP_ERR("Fail to VEXOConfbkpADInsertDb");
			return -1;
		}
		return 0;
	});
}

extern "C" int VEXOConfbkpADQuery(VEXO_CONFBKP *pConfbkp, CONFBKP_AD *pAd)
{
	if (!pConfbkp || !pAd) {
		CONFBKP_ERR("Bad parameter");
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	// Cleared before the first row, because VEXOConfbkpADDestory frees whatever the pointers hold
	// when a later row fails.
	std::memset(pAd, 0, sizeof *pAd);
	return vexo::guard(-1, [&] {
		using namespace vexo::confbkp::domain;
		const int rc = for_rows(
			pConfbkp, "Ad",
			[&](const char *key, const char *value) {
				// The answer is negative for a failure, positive for a key that was stored and 0
				// for a key in neither table. Just the last goes on to the special cases below.
				const int set = set_field(
					key, value,
					{{"Ad_Name", &pAd->szName}, {"Ad_DNS", &pAd->szDNS}, {"Ad_DC_IP", &pAd->szDCIP},
					 {"Ad_NetBIOS", &pAd->szNetBIOS}, {"Ad_FQDN", &pAd->szFQDN}, {"Ad_user", &pAd->szUser},
					 {"Ad_Schedule", &pAd->szSchedule}},
					{{"Ad_isDomain", &pAd->isDomain},
					 {"Ad_isSyncNTP", &pAd->isSyncNTP},
					 {"Ad_Manage_Mode", &pAd->manageMode},
					 {"Ad_Server_Signing", &pAd->advConf.bServerSigning},
					 {"Ad_RPC_Enum", &pAd->advConf.bEnableNt4Enum},
					 {"Ad_Adv_Option", &pAd->advConf.bAdvancedDomainOption},
					 {"Ad_Nested_Groups", &pAd->advConf.winbindExpandGroups},
					 {"Ad_Disable_Domain_Admins", &pAd->advConf.bDisableDomainAdmins}});
				if (set != 0)
					return set < 0 ? -1 : 0;
				// This text lives in a fixed array inside the struct, not in an allocated string,
				// so it needs a copy checked against the array's size.
				if (std::strcmp(key, "Ad_Register_Nic") == 0) {
					if (vexo::confbkp::copy_field(pAd->advConf.szRegisterNic, sizeof pAd->advConf.szRegisterNic,
								      value))
						return 0;
					CONFBKP_ERR("Got a bad key %s & value %s", key, value);
					return -1;
				}
				if (std::strcmp(key, "Ad_passwd") == 0) {
					std::string plain;
					// An empty value stands for no password and is not unscrambled; it is stored
					// as an empty text.
					if (*value && !unscramble(value, plain)) {
						CONFBKP_ERR("Fail to decrpty");
						return -1;
					}
					const bool ok = ConfbkpStrDup(&pAd->szPasswd, plain.c_str()) != nullptr;
					// Wiped after the copy is made and before the string gives its memory back, so
					// the plain password stays in pAd alone.
					explicit_bzero(plain.data(), plain.size());
					return ok ? 0 : -1;
				}
				// Unknown keys are skipped, so an extra row does not make the record unreadable.
				return 0;
			},
			VEXO_SRC_FILE, __LINE__);
		if (rc != 0) {
			VEXOConfbkpADDestory(pAd);
			return -1;
		}
		// Every text is set, so that readers need not tell a missing row from an empty one.
		for (char **slot : {&pAd->szName, &pAd->szDNS, &pAd->szDCIP, &pAd->szNetBIOS, &pAd->szFQDN, &pAd->szUser,
				    &pAd->szPasswd, &pAd->szSchedule})
			if (!*slot && !ConfbkpStrDup(slot, "")) {
				VEXOConfbkpADDestory(pAd);
				return -1;
			}
		return 0;
	});
}

extern "C" void VEXOConfbkpADDestory(CONFBKP_AD *pAd)
{
	if (!pAd)
		return;
	// Must come before the free below; the length is taken from the text itself.
	if (pAd->szPasswd)
		explicit_bzero(pAd->szPasswd, std::strlen(pAd->szPasswd));
	for (char *text : {pAd->szName, pAd->szDNS, pAd->szDCIP, pAd->szNetBIOS, pAd->szFQDN, pAd->szUser, pAd->szPasswd,
			   pAd->szSchedule})
		std::free(text);
	// Clearing the pointers makes a second call harmless: it frees nulls. AdRecord relies on this,
	// as its destructor runs after a failed query has already released the struct.
	std::memset(pAd, 0, sizeof *pAd);
}

// Gives the stored flag, or 0 when the record cannot be read, so 0 alone does not prove that a
// workgroup was saved.
extern "C" int CheckBkpWorkgroupOrDomain(VEXO_CONFBKP *pConfbkp)
{
	return vexo::guard(0, [&] {
		CONFBKP_AD ad;
		if (VEXOConfbkpADQuery(pConfbkp, &ad) != 0)
			return 0;
		// Copied out first, since the release zeroes the struct.
		const int isDomain = ad.isDomain;
		VEXOConfbkpADDestory(&ad);
		return isDomain;
	});
}
