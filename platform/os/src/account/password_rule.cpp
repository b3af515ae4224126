// The password rules: "/usr/vexo/etc/strongpassword.conf" and "strong_password_enable".
#include <string>
#include <unistd.h>

#include "journal/journal.h"
#include "vexo/guard.hpp"
#include "vexo/rewrite.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/info.h"
#include "vexoos/account.h"

// Replaces the whole rules file, then records in a separate setting whether the rules are applied.
extern "C" int VLIBUserPasswordRuleSet(const VEXO_PASSWD_RULE *pRule)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VLIBUserPasswordRuleSet", {})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(pRule && pRule->minLength >= 0, -1);
		auto yes = [](int on) { return on ? "yes" : "no"; };
		vexo::Rewrite out;
		// The steps run in order and the first failure skips the rest, so commit is reached only
		// after a full print. A minLength of 8 is written as min_length="8".
		if (!out.begin("/usr/vexo/etc/strongpassword.conf") ||
		    !out.print("min_length=\"%d\"\nmin_length_enable=\"%s\"\nincluded_numeric_char=\"%s\"\n"
			       "mixed_case=\"%s\"\nincluded_special_char=\"%s\"\nexclude_username=\"%s\"\n",
			       pRule->minLength, yes(pRule->minLengthEnable), yes(pRule->numericChar),
			       yes(pRule->mixedCase), yes(pRule->specialChar), yes(pRule->excludeUsername)) ||
		    !out.commit(::getuid(), ::getgid(), 0644)) {
			VERR(out.error() ? out.error() : VLIBC_ERR_WRITE);
			return -1;
		}
		// Set last, so a failed rewrite leaves the switch as it was.
		return VLIBCINFOSetKeyValue("strong_password_enable", yes(pRule->applied)) < 0 ? -1 : 0;
	});
}
