/*
 * Replaces one list in the layer that its table row names. It loads that layer, swaps the member
 * in memory and saves the whole object in one step.
 */
#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBServicecfgConfigInfoSet(const char *szService, int key, const VLIBSZLIST *pList)
{
	return vexo::guard(-1, [&] {
		using namespace vexo::svc;
		VCHECK_ARG(nullptr != szService, -1);
		const CfgInfoKey *row = info_row(key);
		if (!row) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		Json root = load_layer(szService, row->kind);
		if (!root) {
			VLOG_ERR("Failed to get json object for set service config info");
			return -1;
		}
		json_object *holder = root.get();
		if (row->inside) {
			holder = member(root.get(), row->inside);
			// A parent of the wrong type is replaced by an empty object; holder stays usable after
			// release because root then owns it.
			if (!holder || !json_object_is_type(holder, json_type_object)) {
				Json fresh = new_object();
				holder = fresh.get();
				json_object_object_del(root.get(), row->inside);
				add(root.get(), row->inside, fresh.release());
			}
		}
		// Deleting first means that a null or empty list removes the key instead of storing an
		// empty array.
		json_object_object_del(holder, row->name);
		if (pList && pList->nItem > 0) {
			Json arr(must(json_object_new_array()));
			for (int i = 0; i < pList->nItem; ++i)
				push(arr.get(), must(json_object_new_string(pList->pszItem[i])));
			add(holder, row->name, arr.release());
		}
		return VLIBServicecfgObjectSave(szService, root.get(), row->kind);
	});
}
