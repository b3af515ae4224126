/*
 * Reads a string list from the global settings file, at the top level or one object down when
 * szParent is given. A missing parent or key adds nothing and still returns 0.
 */
#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBServicecfgGlobalConfGet(const char *szKey, const char *szParent, VLIBSZLIST **ppList)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(nullptr != szKey, -1);
		VCHECK_ARG(nullptr != ppList && nullptr != *ppList, -1);
		vexo::svc::Json root = vexo::svc::parse_file(VEXO_SERVICE_GLOBAL_SETTING);
		if (!root || !json_object_is_type(root.get(), json_type_object)) {
			VERR(VLIBC_ERR_MALFORMED);
			return -1;
		}
		json_object *holder = szParent ? vexo::svc::member(root.get(), szParent) : root.get();
		return vexo::svc::append_strings(vexo::svc::member(holder, szKey), ppList);
	});
}
