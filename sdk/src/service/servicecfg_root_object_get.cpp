/*
 * Hands out one configuration layer of a service unmerged, after checking that kind lies between
 * the default and runtime layers.
 */
#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" json_object *VLIBServicecfgRootObjectGet(const char *szService, int kind)
{
	return vexo::guard<json_object *>(nullptr, [&]() -> json_object * {
		VCHECK_ARG(nullptr != szService, nullptr);
		if (kind < VEXO_SERVICE_CFG_DEFAULT || kind > VEXO_SERVICE_CFG_RUNTIME) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return nullptr;
		}
		// release() passes ownership to the caller.
		return vexo::svc::load_layer(szService, kind).release();
	});
}
