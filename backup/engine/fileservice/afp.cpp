// The AFP service's settings: whether AFP serves, its Time Machine share, Bonjour and the
// default umask.
#include <cstdlib>
#include <cstring>
#include <new>

#include "util/config_rows.hpp"
#include "util/util.hpp"
#include "vexo/guard.hpp"
#include "vexobackup/confbkp_fileservice.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexocore/info.h"
#include "vexoos/afp.h"
#include "vexosdk/service.h"
#include "service_record.hpp"

namespace {

namespace config = vexo::confbkp::config;

// The setting of "/etc/vexoinfo.conf" is exactly "yes" (read into size bytes). -1 when it
// cannot be read; a value too long for the buffer is no "yes".
int info_is_yes(const char *key, int size)
{
	// size must not exceed these 64 bytes. With a size of 4, "yes" and its terminator just fit,
	// while "true" needs 5 bytes and takes the too-small path, which answers 0.
	char value[64] = "";
	if (VLIBCFileGetKeyValue("/etc/vexoinfo.conf", key, value, size, 0) < 0)
		return VLIBCErrGet() == VLIBC_ERR_BUF_TOO_SMALL ? 0 : -1;
	return std::strcmp(value, "yes") == 0 ? 1 : 0;
}

} // namespace

// Frees what the record holds, not the record itself, which stays with the caller.
extern "C" int VEXOConfbkpAFPDestory(CONFBKP_AFP *pAfp)
{
	if (!pAfp) {
		CONFBKP_ERR("Bad parameter!");
		return -1;
	}
	std::free(pAfp->szTimeMachineShare);
	// Clearing the pointer makes a second call harmless; the import relies on this when its query
	// has failed and already released the record.
	pAfp->szTimeMachineShare = nullptr;
	return 0;
}

// The record is overwritten without being freed first, so one that still holds a share name must
// be released before it is passed in again. On success the caller owns the name and releases it
// with VEXOConfbkpAFPDestory.
extern "C" int VEXOConfbkpAFPQuery(VEXO_CONFBKP *pConfbkp, CONFBKP_AFP *pAfp)
{
	CONFBKP_REQUIRE(pConfbkp && pAfp, "Paremeter error!");
	return vexo::guard(-1, [&] {
		*pAfp = CONFBKP_AFP{};
		// Keys under the prefix that match none of the four names are skipped without an error,
		// and a setting without a row stays 0 or null.
		const int rc = CONFBKP_CONFIG_READ(pConfbkp, config::kTable, "AFP_", [&](const char *key, const char *value) {
			if (!key || !value) {
				CONFBKP_ERR("Got a bad key %s & value %s", key ? key : "(null)", value ? value : "(null)");
				return false;
			}
			if (!std::strcmp(key, "AFP_isEnableAFP"))
				pAfp->isEnableAFP = config::to_int(value);
			else if (!std::strcmp(key, "AFP_TimeMachineShare")) {
				// If the key occurs twice the last row wins and the earlier copy is freed. When
				// strdup fails, the field already holds null before the throw, so no freed pointer
				// remains in it.
				std::free(pAfp->szTimeMachineShare);
				if (!(pAfp->szTimeMachineShare = ::strdup(value)))
					throw std::bad_alloc();
			} else if (!std::strcmp(key, "AFP_isEnableBonjour"))
				pAfp->isEnableBonjour = config::to_int(value);
			else if (!std::strcmp(key, "AFP_isEnableUmask"))
				pAfp->isEnableUmask = config::to_int(value);
			return true;
		});
		if (rc != 0) {
			// Releases a share name read before the failing row, so the caller has nothing to free
			// after -1.
			VEXOConfbkpAFPDestory(pAfp);
			return -1;
		}
		return 0;
	});
}

// All live settings are read before the rows are written, so a failed read leaves no partial set
// of AFP rows in the backup.
extern "C" int VEXOConfbkpAFPExport(VEXO_CONFBKP *pConfbkp)
{
	CONFBKP_REQUIRE(pConfbkp, "Paremeter error!");
	return vexo::guard(-1, [&] {
		const int enabled = vexo::across([] { return VLIBServiceIsEnabled("atalk"); }) != 0 ? 1 : 0;
		char share[492] = "";
		if (vexo::across([&] { return VEXOAFPTimeMachineGet(share, sizeof share); }) < 0) {
			CONFBKP_ERR("Fail to get szShareName error!");
			return -1;
		}
		// Only an answer of 1 is stored as on; any other answer, a negative one included, becomes
		// 0.
		const int bonjour = vexo::across([] { return VLIBServiceIsEnabled("bonjour"); }) == 1 ? 1 : 0;
		// Four bytes are enough because only an exact "yes" matters.
		const int umask = vexo::across([] { return info_is_yes("afp_umask", 4); });
		if (umask < 0) {
			CONFBKP_ERR("Fail to SZK_AFP_UMASK error!");
			return -1;
		}
		config::Rows rows;
		rows.add("AFP_isEnableAFP", enabled);
		rows.add("AFP_TimeMachineShare", share);
		rows.add("AFP_isEnableBonjour", bonjour);
		rows.add("AFP_isEnableUmask", umask);
		if (rows.exec(pConfbkp) != 0) {
			CONFBKP_ERR("Fail to write into db");
			return -1;
		}
		return 0;
	});
}

extern "C" int VEXOConfbkpAFPImport(VEXO_CONFBKP *pConfbkp)
{
	CONFBKP_REQUIRE(pConfbkp, "Paremeter error!");
	return vexo::guard(-1, [&] {
		CONFBKP_AFP afp{};
		// Declared after afp and so destroyed before it, which releases the record on each path
		// out of the lambda.
		struct Release {
			CONFBKP_AFP &r;
			~Release() { VEXOConfbkpAFPDestory(&r); }
		} release{afp};
		if (VEXOConfbkpAFPQuery(pConfbkp, &afp) != 0) {
			CONFBKP_ERR("Failed to VEXOConfbkpAFPQuery!");
			return -1;
		}
		// A backup without a share row gives null, which is restored as an empty name.
		const char *share = afp.szTimeMachineShare ? afp.szTimeMachineShare : "";
		// Checked before the first setting is changed, so a refused name leaves the service
		// untouched.
		CONFBKP_REQUIRE(config::plain_text(share), "Bad Time Machine share name in the backup");
		if (vexo::across([&] { return VEXOUISetAFP(afp.isEnableAFP, share, 0); }) < 0) {
			CONFBKP_ERR("Failed to set TimeMachineShare!");
			return -1;
		}
		// The run key takes 1 for on and 2 for off, not 0. Each step returns at its first failure,
		// so the umask and Bonjour are set only after this succeeds.
		if (vexo::across([&] { return VLIBServicecfgRunKeySet("atalk", afp.isEnableAFP ? 1 : 2); }) < 0) {
			CONFBKP_ERR("Failed to set AFP!");
			return -1;
		}
		if (vexo::across([&] { return VLIBCINFOSetKeyValue("afp_umask", afp.isEnableUmask ? "yes" : "no"); }) < 0) {
			CONFBKP_ERR("Failed to set vexoinfo for afp umask!");
			return -1;
		}
		if (vexo::across([&] { return VLIBServicecfgRunKeySet("bonjour", afp.isEnableBonjour ? 1 : 2); }) < 0) {
			CONFBKP_ERR("Failed to set Enable Bonjour!");
			return -1;
		}
		return 0;
	});
}

namespace {

// Ties the export and import above to the summary in afp_list.cpp; all three work on the same AFP_
// rows.
constexpr vexo::confbkp::ConfbkpService kAfp = {
	.key = "afp",
	.text = "network:apple_subject",
	.rank = 120,
	.exportFn = VEXOConfbkpAFPExport,
	.importFn = VEXOConfbkpAFPImport,
	.logEvent = 0x1210011b,
	.importRank = 100,
	.tree = vexo::confbkp::TreeGroup::Data,
	.list = VEXO::Backup::VEXOConfbkpAFPList,
};
CONFBKP_SERVICE(kAfp);

} // namespace
