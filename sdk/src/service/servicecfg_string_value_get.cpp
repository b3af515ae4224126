/*
 * Reads one string from the merged layers of a service. It returns 1 when copied, 0 with the
 * buffer untouched when the key is absent, and -1 on failure or for a value of another type.
 */
#include <cstdio>

#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VLIBServicecfgStringValueGet(const char *szService, const char *szKey, char *szBuf, int cbBuf)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(nullptr != szService, -1);
		VCHECK_ARG(nullptr != szKey, -1);
		VCHECK_ARG(nullptr != szBuf && cbBuf > 0, -1);
		vexo::svc::Json merged(VLIBServicecfgMergedObjectGet(szService));
		if (!merged)
			return -1;
		json_object *value = vexo::svc::member(merged.get(), szKey);
		if (!value)
			return 0;
		if (!json_object_is_type(value, json_type_string)) {
			VERR(VLIBC_ERR_MALFORMED);
			return -1;
		}
		// The copy is made while merged still holds the value; text longer than cbBuf - 1 bytes is
		// cut and still returns 1.
		std::snprintf(szBuf, static_cast<size_t>(cbBuf), "%s", json_object_get_string(value));
		return 1;
	});
}
