/*
 * Describes a share change to the plugins as named arguments and then runs the given action. The
 * old record is optional, the new one must have a name and a path. VEXOShareUpdate runs it twice
 * on one handle, before and after storing the record.
 */
#include <cstring>

#include "share/share_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

namespace {

bool differs(const char *a, const char *b)
{
	// Two nulls are equal, while null and an empty text differ.
	if (!a || !b)
		return a != b;
	return std::strcmp(a, b) != 0;
}

// Whether who may reach the share changed: the Windows-share, ACL or skip-permission flag, or
// one of the three user lists.
bool permission_changed(const VEXOSHARE *o, const VEXOSHARE *n)
{
	constexpr int kFlags = VEXO_SHARE_WIN_SHARE | VEXO_SHARE_EDIT_ACL | VEXO_SHARE_SKIP_SMB_PERM;
	// XOR leaves the bits that differ and the mask drops flags that do not count as permissions:
	// 0b101 ^ 0b100 leaves 0b001.
	return ((o->status ^ n->status) & kFlags) != 0 || differs(o->denyList, n->denyList) ||
	       differs(o->roList, n->roList) || differs(o->rwList, n->rwList);
}

bool set_texts(VEXO_PLUGIN_HANDLE *h, const char *status, const char *name, const char *path, const VEXOSHARE *s)
{
	char word[16];
	if (VEXOShareEncStatusName(s, word, sizeof word) != 0)
		return false;
	return VEXOPluginSetArg(h, status, word) == 0 && VEXOPluginSetArg(h, name, s->name) == 0 &&
	       VEXOPluginSetArg(h, path, s->path) == 0;
}

} // namespace

extern "C" int VEXOShareSetPluginRun(int action, VEXO_PLUGIN_HANDLE *pHandle, const VEXOSHARE *oldShare,
				     const VEXOSHARE *newShare, int result)
{
	return vexo::guard(-1, [&] {
		// Without plugins this succeeds before the records are even looked at.
		if (!pHandle || !pHandle->pPlugins || pHandle->pPlugins->nItem <= 0)
			return 0;
		if (!newShare || !newShare->name || !*newShare->name || !newShare->path || !*newShare->path) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		if (oldShare && !set_texts(pHandle, "ORIGIN_SHARE_STATUS", "ORIGIN_SHARE_NAME", "ORIGIN_SHARE_PATH", oldShare))
			return -1;
		if (!set_texts(pHandle, "SHARE_STATUS", "SHARE_NAME", "SHARE_PATH", newShare))
			return -1;
		// Without an old record there is nothing to compare, so 0 is reported.
		const int changed = oldShare && permission_changed(oldShare, newShare) ? 1 : 0;
		if (VEXOPluginSetArgInt(pHandle, "PERMISSION_CHANGE", changed) != 0 ||
		    VEXOPluginSetArgInt(pHandle, "RESULT", result) != 0)
			return -1;
		return VEXOPluginAction(action, pHandle);
	});
}
