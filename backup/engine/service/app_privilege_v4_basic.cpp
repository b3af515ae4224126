// Current-format backups with the directory accounts' application lists by uid.
#include <cerrno>
#include <cstdlib>

#include "service/app_privilege_int.hpp"
#include "util/util.hpp"
#include "vexobackup/app_privilege.hpp"
#include "vexobackup/confbkp_sql.h"

namespace VEXO::Backup {

using namespace vexo::confbkp::apppriv;

bool AppPrivilegeV4Basic::domainLdapImport()
{
	char **t = nullptr;
	int rows = 0, cols = 0;
	if (ConfBkpDBQuery(m_pConfbkp, "select * from 'confbkp_app_privilege_uid_tb'", &t, &rows, &cols) != 0)
		return true;
	domainLdapRemove(true, true);
	for (int i = 1; i <= rows; i++) {
		const char *text = ConfBkpDBGetValue(t, rows, cols, i, "uid");
		char *end = nullptr;
		errno = 0;
		const unsigned long uid = text && *text ? std::strtoul(text, &end, 10) : 0;
		if (!text || !*text || errno || *end) {
			CONFBKP_ERR("Fail to strtoul() with value=[%s]", text ? text : "");
			continue;
		}
		User user;
		if (VEXOUserGetByUID(static_cast<uint32_t>(uid), &user.p) < 0) {
			CONFBKP_ERR("user uid[%u] does not exist, skip restore its application privilege",
				    static_cast<unsigned>(uid));
			continue;
		}
		SzList apps;
		if (!apps.p || !split(ConfBkpDBGetValue(t, rows, cols, i, "app_name"), ':', &apps.p, VEXO_SRC_FILE, __LINE__))
			continue;
		if (!userPrivilegeAddByUid(static_cast<uint32_t>(uid), apps.p))
			CONFBKP_ERR("userPrivilegeAddByUid() failed, uid=[%u]", static_cast<unsigned>(uid));
	}
	ConfBkpDBResultFree(t, rows, cols);
	return true;
}

} // namespace VEXO::Backup
