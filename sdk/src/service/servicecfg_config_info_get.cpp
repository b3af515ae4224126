/*
 * Finds the key's table row, takes that member of the merged configuration and appends its strings
 * to the caller's list.
 */
#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBServicecfgConfigInfoGet(const char *szService, int key, VLIBSZLIST **ppList)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(nullptr != szService, -1);
		VCHECK_ARG(nullptr != ppList && nullptr != *ppList, -1);
		const vexo::svc::CfgInfoKey *row = vexo::svc::info_row(key);
		if (!row) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		vexo::svc::Json merged(VLIBServicecfgMergedObjectGet(szService));
		if (!merged)
			return -1;
		json_object *holder = merged.get();
		if (row->inside) {
			holder = vexo::svc::member(merged.get(), row->inside);
			// A missing parent object means nothing is configured and succeeds; a parent of
			// another type is an error.
			if (!holder)
				return 0;
			if (!json_object_is_type(holder, json_type_object)) {
				VERR(VLIBC_ERR_MALFORMED);
				return -1;
			}
		}
		// A missing member succeeds too, since append_strings takes null as empty.
		return vexo::svc::append_strings(vexo::svc::member(holder, row->name), ppList);
	});
}
