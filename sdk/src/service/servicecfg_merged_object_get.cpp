#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" json_object *VLIBServicecfgMergedObjectGet(const char *szService)
{
	return vexo::guard<json_object *>(nullptr, [&]() -> json_object * {
		VCHECK_ARG(nullptr != szService, nullptr);
		vexo::svc::Json merged = vexo::svc::load_layer(szService, VEXO_SERVICE_CFG_DEFAULT);
		if (!merged)
			return nullptr;
		// Each upper member replaces the lower one of its name whole; a layer that cannot be
		// read adds nothing.
		for (int kind : {VEXO_SERVICE_CFG_OVERRIDE, VEXO_SERVICE_CFG_RUNTIME}) {
			vexo::svc::Json upper = vexo::svc::load_layer(szService, kind);
			if (!upper)
				continue;
			json_object_object_foreach(upper.get(), key, value)
			{
				json_object_object_del(merged.get(), key);
				vexo::svc::add(merged.get(), key, json_object_get(value));
			}
		}
		return merged.release();
	});
}
