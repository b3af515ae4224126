// The password rules' summary in the option tree.
#include "util/util.hpp"
#include "vexobackup/confbkp_coreservice.h"
#include "vexobackup/restore_option.hpp"

namespace VEXO::Backup {

// Appends the backed-up password rules to the node, one line per rule. A failed query returns -1
// before any line is appended.
int VEXOConfbkpPasswdStrengthList(_tag_vexo_confbkp *pConfbkp, ServiceNode &node)
{
	CONFBKP_PASSWDSTRENGTH r{};
	if (VEXOConfbkpPasswdStrengthQuery(pConfbkp, &r) != 0) {
		CONFBKP_ERR("VEXOConfbkpPasswdStrengthQuery() failed");
		return -1;
	}
	node.appendOnOff("passwd:forget_pass_enable", r.isForgetPassword);
	// With the rule set off, the summary ends here, so the single rules' stored values are not
	// listed.
	if (!r.isApplyPasswdRule) {
		node.appendOnOff("passwd:passwd_strength_enforce", 0);
		return 0;
	}
	node.appendOnOff("passwd:exclude_username", r.isExcludeUsername);
	node.appendOnOff("passwd:mixed_case", r.isMixedCase);
	node.appendOnOff("passwd:included_numeric_char", r.isIncludeNumericChar);
	node.appendOnOff("passwd:included_special_char", r.isIncludeSpecialChar);
	// One key carries both cases: a length of 8 shows as 8, a disabled minimum as off.
	if (r.isEnableMinLength)
		node.appendInt("passwd:min_length_enable", r.minLength);
	else
		node.appendOnOff("passwd:min_length_enable", 0);
	return 0;
}

} // namespace VEXO::Backup
