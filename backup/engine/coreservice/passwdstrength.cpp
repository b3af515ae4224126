// The password rules and the forgotten-password option.
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "util/config_rows.hpp"
#include "util/util.hpp"
#include "vexo/guard.hpp"
#include "vexobackup/confbkp_coreservice.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexocore/info.h"
#include "vexocore/szhash.h"
#include "vexocore/szlist.h"
#include "vexoos/account.h"
#include "vexoos/file.h"
#include "service_record.hpp"

namespace {

namespace config = vexo::confbkp::config;

// Saves and restores the password rules and the forgotten-password option. The export collects the
// live values with live_rules and writes them as "Passwdstrength_" rows; the query maps such rows
// back onto a CONFBKP_PASSWDSTRENGTH; the import runs the query and sets the option first and the
// rules second. The strength rules live in a file of their own that may be missing, while the two
// on/off switches come from the general settings file.
constexpr char kInfo[] = "/etc/vexoinfo.conf";
constexpr char kRules[] = "/usr/vexo/etc/strongpassword.conf";
// The number of keys read from the rules file below: the length, its switch and four character or
// name rules. A rule added there needs this count raised, or live_rules refuses the file.
constexpr int kRuleKeys = 6;

// 1 when the setting is "yes", 0 when not, -1 when it cannot be read.
int info_yes(const char *key)
{
	char value[32] = "";
	if (vexo::across([&] { return VLIBCFileGetKeyValue(kInfo, key, value, sizeof value, 0); }) < 0)
		return -1;
	return std::strcmp(value, "yes") == 0 ? 1 : 0;
}

// The live rules; false after logging what failed.
bool live_rules(CONFBKP_PASSWDSTRENGTH &r)
{
	// Expects r to be zeroed by the caller, since some paths leave fields untouched. The
	// assignment stores -1 on failure, but the function then returns false and the caller drops r.
	if ((r.isForgetPassword = info_yes("forget_password_enable")) < 0) {
		CONFBKP_ERR("Failed to get %s. vexoerr=[0x%04X].", "forget_password_enable", VLIBCErrGet());
		return false;
	}
	struct stat st {};
	// No rules file means that no rules are set up: the minimum length is reported as 6 and the
	// other rules keep their 0.
	if (::stat(kRules, &st) != 0) {
		r.minLength = 6;
		return true;
	}
	if ((r.isApplyPasswdRule = info_yes("strong_password_enable")) < 0) {
		CONFBKP_ERR("Fail to get strong_password_enable ");
		return false;
	}
	// Groups both library objects so that each return and the throw below free them.
	struct Owned {
		VLIBSZHASH *hash = nullptr;
		VLIBSZLIST *keys = nullptr;
		~Owned()
		{
			VLIBCSzHashFree(hash);
			VLIBCSzListFree(keys);
		}
	} owned;
	if (!(owned.hash = VLIBCSzHashAlloc(1024)) || !(owned.keys = VLIBCSzListAlloc(1024))) {
		CONFBKP_ERR("Fail to allocate memory");
		throw std::bad_alloc();
	}
	if (vexo::across([&] { return VLIBCFileGetKeys(kRules, "=", &owned.hash); }) < 0) {
		CONFBKP_ERR("Fail to get key ");
		return false;
	}
	// The file must hold exactly six keys. Five or seven fail the export, so an incomplete rule
	// set is not saved as if the missing rules were off.
	if (vexo::across([&] { return VLIBCSzHashEnumKey(owned.hash, &owned.keys); }) < 0 ||
	    owned.keys->nItem != kRuleKeys) {
		CONFBKP_ERR("Fail to Enum Key");
		return false;
	}
	// A missing key and any value other than the exact "yes" both count as 0.
	auto yes = [&](const char *key) {
		const char *v = VLIBCSzHashGetValue(owned.hash, key);
		return v && std::strcmp(v, "yes") == 0 ? 1 : 0;
	};
	r.minLength = config::to_int(VLIBCSzHashGetValue(owned.hash, "min_length"));
	r.isEnableMinLength = yes("min_length_enable");
	r.isIncludeNumericChar = yes("included_numeric_char");
	r.isMixedCase = yes("mixed_case");
	r.isIncludeSpecialChar = yes("included_special_char");
	r.isExcludeUsername = yes("exclude_username");
	return true;
}

} // namespace

// Zeroes the output first, so a rule without a row in the backup reads as off and a missing length
// as 0.
extern "C" int VEXOConfbkpPasswdStrengthQuery(VEXO_CONFBKP *pConfbkp, CONFBKP_PASSWDSTRENGTH *pRules)
{
	CONFBKP_REQUIRE(pConfbkp && pRules, "Paremeter error!");
	return vexo::guard(-1, [&] {
		*pRules = CONFBKP_PASSWDSTRENGTH{};
		// Pairs a row key with the member it fills, so the read loop needs no branch per setting.
		// A new setting needs a line in this table and a matching row in the export.
		struct Field {
			const char *key;
			int CONFBKP_PASSWDSTRENGTH::*field;
		};
		static constexpr Field kFields[] = {
			{"Passwdstrength_isApplyPasswdRule", &CONFBKP_PASSWDSTRENGTH::isApplyPasswdRule},
			{"Passwdstrength_isExcludeUsername", &CONFBKP_PASSWDSTRENGTH::isExcludeUsername},
			{"Passwdstrength_isMixedCase", &CONFBKP_PASSWDSTRENGTH::isMixedCase},
			{"Passwdstrength_isIncludeNumericChar", &CONFBKP_PASSWDSTRENGTH::isIncludeNumericChar},
			{"Passwdstrength_isIncludeSpecialChar", &CONFBKP_PASSWDSTRENGTH::isIncludeSpecialChar},
			{"Passwdstrength_isEnableMinLength", &CONFBKP_PASSWDSTRENGTH::isEnableMinLength},
			{"Passwdstrength_minLength", &CONFBKP_PASSWDSTRENGTH::minLength},
			{"Passwdstrength_isForgetPassword", &CONFBKP_PASSWDSTRENGTH::isForgetPassword},
		};
		const int rc = CONFBKP_CONFIG_READ(pConfbkp, config::kTable, "Passwdstrength", [&](const char *key, const char *value) {
			if (!key || !value) {
				CONFBKP_ERR("Got a bad key %s & value %s", key ? key : "(null)", value ? value : "(null)");
				return false;
			}
			// A key that is not in the table changes nothing and is no error. For
			// "Passwdstrength_minLength" with "8" the seventh entry matches and minLength becomes
			// 8.
			for (const Field &f : kFields)
				if (!std::strcmp(key, f.key))
					pRules->*f.field = config::to_int(value);
			return true;
		});
		return rc == 0 ? 0 : -1;
	});
}

// Writes the rows only after live_rules has succeeded, so a half-read state does not reach the
// backup. The keys have to stay the same as those in the query's table.
extern "C" int VEXOConfbkpPasswdStrengthExport(VEXO_CONFBKP *pConfbkp)
{
	CONFBKP_REQUIRE(pConfbkp, "Paremeter error!");
	return vexo::guard(-1, [&] {
		CONFBKP_PASSWDSTRENGTH r{};
		if (!live_rules(r)) {
			CONFBKP_ERR("Fail to VEXOConfbkpPassWdStrengthGetInfo");
			return -1;
		}
		config::Rows rows;
		rows.add("Passwdstrength_isApplyPasswdRule", r.isApplyPasswdRule);
		rows.add("Passwdstrength_isExcludeUsername", r.isExcludeUsername);
		rows.add("Passwdstrength_isMixedCase", r.isMixedCase);
		rows.add("Passwdstrength_isIncludeNumericChar", r.isIncludeNumericChar);
		rows.add("Passwdstrength_isIncludeSpecialChar", r.isIncludeSpecialChar);
		rows.add("Passwdstrength_isEnableMinLength", r.isEnableMinLength);
		rows.add("Passwdstrength_minLength", r.minLength);
		rows.add("Passwdstrength_isForgetPassword", r.isForgetPassword);
		if (rows.exec(pConfbkp) != 0) {
			CONFBKP_ERR("Fail to write into db");
			CONFBKP_ERR("Fail to VEXOConfbkpPassWdStrengthInsertDb");
			return -1;
		}
		return 0;
	});
}

// Applies the saved values in two steps. If the rules cannot be set, the result is -1 but the
// forgotten-password option has already been changed and is not put back.
extern "C" int VEXOConfbkpPasswdStrengthImport(VEXO_CONFBKP *pConfbkp)
{
	CONFBKP_REQUIRE(pConfbkp, "Paremeter error!");
	return vexo::guard(-1, [&] {
		CONFBKP_PASSWDSTRENGTH r{};
		if (VEXOConfbkpPasswdStrengthQuery(pConfbkp, &r) != 0) {
			CONFBKP_ERR("Fail to VEXOConfbkpPasswdStrengthQuery");
			return -1;
		}
		// The settings file holds words, so the number is turned back into the "yes" or "no" that
		// info_yes reads.
		if (vexo::across([&] { return VLIBCINFOSetKeyValue("forget_password_enable", r.isForgetPassword ? "yes" : "no"); }) !=
		    0) {
			CONFBKP_ERR("Failed to set %s. vexoerr=[0x%04X].", "forget_password_enable", VLIBCErrGet());
			return -1;
		}
		// Filled by position, so the order must follow the members of VEXO_PASSWD_RULE. It differs
		// from the order of the rows: the length switch comes third here. Two swapped flags would
		// still compile and would set the wrong rules.
		const VEXO_PASSWD_RULE rule = {r.isApplyPasswdRule,    r.isExcludeUsername, r.isEnableMinLength,
					       r.isIncludeNumericChar, r.isMixedCase,       r.isIncludeSpecialChar,
					       r.minLength};
		if (vexo::across([&] { return VLIBUserPasswordRuleSet(&rule); }) != 0) {
			CONFBKP_ERR("Fail to set Passwd Rule");
			return -1;
		}
		return 0;
	});
}

namespace {

// Listed after the home service, at rank 100 against 90, and imported after it, at importRank 150
// against 70.
constexpr vexo::confbkp::ConfbkpService kPasswdStrength = {
	.key = "passwdstrength",
	.text = "passwd:passwd_strength_title",
	.rank = 100,
	.exportFn = VEXOConfbkpPasswdStrengthExport,
	.importFn = VEXOConfbkpPasswdStrengthImport,
	.logEvent = 0x1210011f,
	.importRank = 150,
	.tree = vexo::confbkp::TreeGroup::Other,
	.list = VEXO::Backup::VEXOConfbkpPasswdStrengthList,
};
CONFBKP_SERVICE(kPasswdStrength);

} // namespace
