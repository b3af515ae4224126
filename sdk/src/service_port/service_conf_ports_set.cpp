/*
 * Replaces the ports of one direction in a section of a service port file. The request is
 * validated, the list rendered and the conflict check passed before anything is written. The file
 * and the section must already exist, as nothing here creates them. When the flags leave out the
 * file write, the after_write step still runs.
 */
#include <string>
#include <unistd.h>

#include "service_conf_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"

extern "C" int VEXOServiceConfPortsSet(const VEXO_SERVICE_CONF_REQUEST *pRequest, const VEXO_SERVICE_CONF_PORT *pList)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(pRequest && pList, -1);
		if (!vexo::service::request_valid(pRequest, VEXO_SERVICE_AT))
			return -1;
		vexo::service::PortSpec ports;
		if (!vexo::service::render(pList, ports) || !vexo::service::no_conflict(pRequest, ports, VEXO_SERVICE_AT))
			return -1;
		if (pRequest->flags & VEXO_SERVICE_SET_WRITE_FILE) {
			const std::string path = vexo::service::request_path(pRequest);
			if (::access(path.c_str(), F_OK) != 0) {
				VERR(VLIBC_ERR_NO_FILE);
				VLOG_ERR("Configure file (%s) does not exist!" VERR_FMT, path.c_str(), VERR_ARGS);
				return -1;
			}
			// The keys themselves are not used: reading them proves that the section exists, and
			// zero records stop the write as an error does.
			vexo::service::HashPtr keys = vexo::service::new_hash();
			if (vexo::service::fill(keys, [&](auto **pp) {
				    return VLIBCFileGetSection(path.c_str(), pRequest->section, pp);
			    }) <= 0) {
				VLOG_ERR("Section not found or failed to get section(%s) from %s", pRequest->section, path.c_str());
				return -1;
			}
			// The head's direction picks the key for the whole list.
			const char *key = pList->direction == VEXO_SERVICE_PORT_DST ? "dst.ports" : "src.ports";
			if (vexo::across([&] {
				    return VLIBCFileSetSectionValue(path.c_str(), pRequest->section, key, ports.spec.c_str(),
								    "%s=\"%s\"\n");
			    }) != 0)
				return -1;
		}
		return vexo::service::after_write(pRequest, ports, VEXO_SERVICE_AT) ? 0 : -1;
	});
}
