// The domain calls of the SMB library over smb.conf, the appliance settings and the stand-ins'
// record of winbind's account.
#include <cstring>
#include <string>

#include "journal/journal.h"
#include "text/text.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexocore/info.h"
#include "vexoos/domain.h"

namespace {

constexpr char kSmbConf[] = "/usr/vexo/etc/smb.conf";
constexpr char kAuthFile[] = "/var/lib/vexoos/wbinfo_auth";
// The first %s takes the key and the second the value, so workgroup and OFFICE give a tab followed
// by "workgroup = OFFICE".
constexpr char kLine[] = "\t%s = %s\n";

// One key of the account file into buf: "" when the file or the key is missing.
bool auth_value(const char *key, char *buf, int cb)
{
	// Emptied before anything else, so the caller has a terminated string even when there is no
	// account file.
	buf[0] = '\0';
	if (!VLIBCFileExist(kAuthFile))
		return true;
	return VLIBCFileGetKeyValue(kAuthFile, key, buf, cb, 0) >= 0;
}

} // namespace

extern "C" int VEXOWinGetWbinfoAuthUser(char *szDomain, int cbDomain, char *szUser, int cbUser, char *szPassword,
					int cbPassword)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOWinGetWbinfoAuthUser", {})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(szDomain && szUser && szPassword && cbDomain > 0 && cbUser > 0 && cbPassword > 0, -1);
		// The lookups stop at the first failure, so after -1 the later buffers may not have been
		// written and should not be read.
		if (!auth_value("domain", szDomain, cbDomain) || !auth_value("user", szUser, cbUser) ||
		    !auth_value("password", szPassword, cbPassword))
			return -1;
		return 0;
	});
}

extern "C" int VEXOWinIsEnableTrustDomain(void)
{
	// The result is a plain yes or no: a journal code gives 0, which a caller cannot tell from a
	// setting that is off.
	return vexo::guard(0, [&] {
		if (const int code = vexo::os::enter("VEXOWinIsEnableTrustDomain", {})) {
			VERR(code);
			return 0;
		}
		char value[16] = "";
		// A setting that cannot be found counts as allowed, so trust is on until it is switched
		// off.
		if (VLIBCFileGetSectionValue(kSmbConf, "global", "allow trusted domains", value, sizeof value) != 0)
			return 1;
		// The compare ignores letter case, so No and NO switch it off as well.
		return strcasecmp(value, "no") == 0 ? 0 : 1;
	});
}

extern "C" int VEXOWinSetTrustDomain(int on)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOWinSetTrustDomain", {std::to_string(on)})) {
			VERR(code);
			return -1;
		}
		// Any non-zero argument is stored as yes, under the same section and key that
		// VEXOWinIsEnableTrustDomain reads.
		return VLIBCFileSetSectionValue(kSmbConf, "global", "allow trusted domains", on ? "yes" : "no", kLine) < 0
			       ? -1
			       : 0;
	});
}

extern "C" int VEXOWorkgroupSet(const char *szName)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOWorkgroupSet", {vexo::os::arg(szName)})) {
			VERR(code);
			return -1;
		}
		// Null and empty names are refused before the text is scanned. The listed characters
		// include ones with a meaning in smb.conf itself, such as ; = [ and ], so a name cannot
		// change the structure of the file.
		VCHECK_PARAM(szName && *szName && vexo::os::plain_text(szName) &&
				     std::strpbrk(szName, ";=\"<>*+:\\|?,[]/") == nullptr,
			     -1);
		return VLIBCFileSetSectionValue(kSmbConf, "global", "workgroup", szName, kLine) < 0 ? -1 : 0;
	});
}

extern "C" int VEXOSetDomainConfig(int joinKind)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOSetDomainConfig", {std::to_string(joinKind)})) {
			VERR(code);
			return -1;
		}
		// Strictly 0 or 1, unlike the trust setter, where any non-zero value means on.
		VCHECK_PARAM(joinKind == 0 || joinKind == 1, -1);
		return VLIBCINFOSetKeyValue("domainjoined", joinKind ? "yes" : "no") < 0 ? -1 : 0;
	});
}

extern "C" int VEXOGroupAddDomainAdminGroup(void)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOGroupAddDomainAdminGroup", {})) {
			VERR(code);
			return -1;
		}
		return 0;
	});
}
