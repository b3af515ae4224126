/*
 * Reads one section of a service port file into a new record and puts it at the head of the
 * caller's list. The section's keys are loaded into a hash, then copied or parsed into the record;
 * the title, the description and the destination ports are required. An owner holds the record
 * until the end, so an early return frees it with its port lists and leaves *ppList unchanged.
 */
#include <cstdlib>

#include "service_conf_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"

extern "C" int VEXOServiceConfSectionGet(const char *szFile, const char *szSection, VEXO_SERVICE_CONF_SECTION **ppList)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(szFile && szSection && ppList, -1);
		vexo::service::HashPtr keys = vexo::service::new_hash();
		const int nRecords = vexo::service::fill(keys, [&](auto **pp) { return VLIBCFileGetSection(szFile, szSection, pp); });
		// Zero records means there is nothing to read under that name, and the error is set here;
		// a negative count leaves the error state alone.
		if (nRecords <= 0) {
			if (nRecords == 0)
				VERR(VLIBC_ERR_NO_SECTION);
			VLOG_ERR("Failed to VLIBCFileGetSection, file: %s, section name: %s, nHashRecords: %d, vexoerr=" VERR_FMT,
				 szFile, szSection, nRecords, VERR_ARGS);
			return -1;
		}
		// The zeroing matters: VEXOServiceConfPortsGet refuses a list pointer that is not null,
		// and freeing a half-filled record walks both port lists and next.
		vexo::service::SectionPtr section(
			static_cast<VEXO_SERVICE_CONF_SECTION *>(std::calloc(1, sizeof(VEXO_SERVICE_CONF_SECTION))));
		if (!section) {
			VERR(VLIBC_ERR_NO_MEMORY);
			VLOG_ERR("Failed to allocate VEXO_SERVICE_CONF_SECTION! " VERR_FMT, VERR_ARGS);
			return -1;
		}
		auto value = [&](const char *key) { return VLIBCSzHashGetValue(keys.get(), key); };
		vexo::service::copy_field(section->name, szSection);
		// "title" and "desc" are required; their UI references are not.
		auto required = [&](const char *key, char *field, size_t size) {
			const char *text = value(key);
			if (!text) {
				VERR(VLIBC_ERR_NOT_FOUND);
				VLOG_ERR("Get key \"%s\" fail! (file: %s, section name: %s), vexoerr=" VERR_FMT, key, szFile,
					 szSection, VERR_ARGS);
				return false;
			}
			vexo::service::copy_field(field, size, text);
			return true;
		};
		// A value of "app:web_title" gives section "app" and key "web_title"; a missing key leaves
		// both fields empty.
		vexo::service::split_ui_ref(value("title_key"), section->titleSection, section->titleKey);
		if (!required("title", section->title, sizeof section->title))
			return -1;
		vexo::service::split_ui_ref(value("desc_key"), section->descSection, section->descKey);
		if (!required("desc", section->desc, sizeof section->desc))
			return -1;
		section->portForward = vexo::service::is_yes(value("port_forward")) ? 1 : 0;
		const char *src = value("src.ports");
		// An empty "src.ports" is no source ports, like a missing one.
		if (src && !vexo::service::trimmed(src).empty() &&
		    VEXOServiceConfPortsGet(src, VEXO_SERVICE_PORT_SRC, &section->srcPorts) != 0) {
			VLOG_ERR("Service get port error, filepath: %s, section name: %s, target: srcPort, vexoerr=" VERR_FMT,
				 szFile, szSection, VERR_ARGS);
			return -1;
		}
		const char *dst = value("dst.ports");
		// A missing key sets its own error here, while a failed parse keeps the error already set.
		if (!dst || VEXOServiceConfPortsGet(dst, VEXO_SERVICE_PORT_DST, &section->dstPorts) != 0) {
			if (!dst)
				VERR(VLIBC_ERR_NOT_FOUND);
			VLOG_ERR("Service get port error, filepath: %s, section name: %s, target: dstPort, vexoerr=" VERR_FMT,
				 szFile, szSection, VERR_ARGS);
			return -1;
		}
		// The old head is linked before the owner lets go. Sections read one after another into
		// the same list end up in reverse order.
		section->next = *ppList;
		*ppList = section.release();
		return 0;
	});
}
