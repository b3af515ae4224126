/*
 * Changes one key in a single layer by loading that layer, editing it in memory and saving the
 * whole object back.
 */
#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBServicecfgStringValueSet(const char *szService, const char *szKey, const char *szValue, int kind)
{
	return vexo::guard(-1, [&] {
		using namespace vexo::svc;
		VCHECK_ARG(nullptr != szService, -1);
		VCHECK_ARG(nullptr != szKey, -1);
		if (kind < VEXO_SERVICE_CFG_DEFAULT || kind > VEXO_SERVICE_CFG_RUNTIME) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		Json root = load_layer(szService, kind);
		if (!root)
			return -1;
		// Deleting first lets a null szValue remove the key, and means add does not meet an old
		// value.
		json_object_object_del(root.get(), szKey);
		if (szValue)
			add(root.get(), szKey, must(json_object_new_string(szValue)));
		return VLIBServicecfgObjectSave(szService, root.get(), kind);
	});
}
