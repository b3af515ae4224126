/*
 * Makes the "www" folder in a home and gives the "http" group an inherited allow entry on it. It
 * may run repeatedly on one home, since an equal entry already there ends the work. Returns 0 also
 * when the setting is off or the folder takes no ACL, and -1 on failure.
 */
#include <cerrno>
#include <cstdio>

#include "home/service_home_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/acl.h"
#include "vexosdk/home.h"
#include "vexosdk/volume.h"

namespace {

// The level counts too: the entry built below leaves it at 0, so a like entry with another level
// is not taken as present.
bool same(const VEXO_ACE &a, const VEXO_ACE &b)
{
	return a.type == b.type && a.id == b.id && a.perm == b.perm && a.inherit == b.inherit && a.allow == b.allow &&
	       a.level == b.level;
}

} // namespace

extern "C" int VEXOServiceHomeWebDirSet(const char *szHomePath, uid_t uid, gid_t gid)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(szHomePath && *szHomePath, -1);
		if (!vexo::home::on("supportweblocaluser"))
			return 0;
		int http = -1;
		if (VEXOACLAceNameToID(VEXO_ACE_GROUP, "http", &http) != 0) {
			VLOG_ERR("VEXOACLAceNameToID failed (HomePath=%s errno=%d message=%m)" VERR_FMT, szHomePath, errno,
				 VERR_ARGS);
			return -1;
		}
		char www[4096];
		// snprintf returns the length it wanted: a home path of 4091 characters gives 4095 and
		// fits with its NUL, one of 4092 gives 4096 and is refused.
		if (std::snprintf(www, sizeof www, "%s/www", szHomePath) >= static_cast<int>(sizeof www)) {
			VLOG_ERR("HomePath too long!(%s)", szHomePath);
			VERR(VLIBC_ERR_BUF_TOO_SMALL);
			return -1;
		}
		if (VEXOFSMkdirP(www, nullptr, 0, uid, gid, 0755) != 0) {
			VLOG_ERR("VEXOFSMkdirP(%s, %d, %d) failed (HomePath=%s errno=%d message=%m)" VERR_FMT, www,
				 static_cast<int>(uid), static_cast<int>(gid), szHomePath, errno, VERR_ARGS);
			return -1;
		}
		// The web server's group reads the pages.
		VEXO_ACE ace{};
		ace.type = VEXO_ACE_GROUP;
		ace.id = http;
		ace.perm = 0x74;
		ace.inherit = VEXO_ACE_INHERIT_FILES | VEXO_ACE_INHERIT_DIRS;
		ace.allow = 1;
		VEXO_ACL *acl = nullptr;
		// A failed read does not end the call; missing ACL support is not even logged, as the test
		// further down settles that case.
		if (VEXOACLGet(www, -1, VEXO_ACL_KIND_SELF, &acl) < 0 && VLIBCErrGet() != VEXO_ACL_ERR_NOT_SUPPORTED)
			VLOG_ERR("VEXOACLGet failed (Path=%s errno=%d VLIBCErrGet=%d message=%m)" VERR_FMT, www, errno,
				 VLIBCErrGet(), VERR_ARGS);
		bool present = false;
		for (const VEXO_ACE *e = acl ? acl->first : nullptr; e && !present; e = e->next)
			present = same(*e, ace);
		VEXOACLFree(acl);
		if (present || VEXOACLIsSupport(www, -1, VEXO_ACL_KIND_SELF) != 1)
			return 0;
		if (VEXOACLAdd(www, &ace) != 0) {
			VLOG_ERR("VEXOACLAdd(%s) failed (HomePath=%s errno=%d message=%m)", www, szHomePath, errno);
			return -1;
		}
		if (VEXOACLArchiveSet(www, -1, VEXO_ACL_ARCHIVE_INHERITED, 0) != 0) {
			VLOG_ERR("VEXOACLArchiveSet(%s) failed (HomePath=%s errno=%d message=%m)", www, szHomePath, errno);
			return -1;
		}
		return 0;
	});
}
