// Legacy raw backups: one old privilege word per user.
#include "service/app_privilege_int.hpp"
#include "util/util.hpp"
#include "vexobackup/app_privilege.hpp"

namespace VEXO::Backup {

bool AppPrivilegeV1::localUserImport()
{
	VLIBSZLIST *names = nullptr;
	int *words = nullptr;
	if (ConfBkpUserOldAppPrivListGet(m_pConfbkp, &names, &words) != 0)
		return true;
	for (int i = 0; i < names->nItem; i++) {
		const char *name = VLIBCSzListGet(names, i);
		// -1: a record written before the word had its own value; it meant these applications.
		const int word = words[i] == -1 ? 11 : words[i];
		vexo::confbkp::apppriv::SzList apps(VLIBUserPrivilegeConvertOld(word));
		if (!apps.p) {
			CONFBKP_ERR("VLIBUserPrivilegeConvertOld(). user=[%s], vexoerr=" VERR_FMT, name, VERR_ARGS);
			return false;
		}
		const char *restored = ConfBkpRestoreUserRenameGet(m_pConfbkp, name);
		if (!userPrivilegeSetByName(restored, apps.p)) {
			CONFBKP_ERR("userPrivilegeSetByName(%s) failed", restored);
			return false;
		}
	}
	return true;
}

} // namespace VEXO::Backup
