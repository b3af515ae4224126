/*
 * Makes a deep copy of a section template and pushes it on the front of the caller's list. Both
 * port lists are duplicated node by node, so the copy shares no port entries with the template.
 * The caller's list changes only after every copy has succeeded.
 */
#include <cstdlib>
#include <cstring>

#include "service_conf_internal.h"
#include "vexocore/diag.h"

namespace {

// A copy of the list in its order, or false (the partial copy left in *ppCopy for the caller).
bool copy_ports(const VEXO_SERVICE_CONF_PORT *src, VEXO_SERVICE_CONF_PORT **ppCopy)
{
	// tail points at the link to fill next, so entries append in source order with no special case
	// for the first.
	VEXO_SERVICE_CONF_PORT **tail = ppCopy;
	for (; src; src = src->next) {
		auto *entry = static_cast<VEXO_SERVICE_CONF_PORT *>(std::calloc(1, sizeof(VEXO_SERVICE_CONF_PORT)));
		if (!entry)
			return false;
		*entry = *src;
		entry->next = nullptr;
		*tail = entry;
		tail = &entry->next;
	}
	return true;
}

} // namespace

extern "C" int VEXOServiceComposeSectionInfo(const VEXO_SERVICE_CONF_SECTION *pTemplate,
					     VEXO_SERVICE_CONF_SECTION **ppList)
{
	VCHECK_PARAM(pTemplate != nullptr && ppList != nullptr, -1);
	vexo::service::SectionPtr section(
		static_cast<VEXO_SERVICE_CONF_SECTION *>(std::calloc(1, sizeof(VEXO_SERVICE_CONF_SECTION))));
	if (!section || !copy_ports(pTemplate->srcPorts, &section->srcPorts) ||
	    !copy_ports(pTemplate->dstPorts, &section->dstPorts)) {
		VERR(VLIBC_ERR_NO_MEMORY);
		VLOG_ERR("Failed to allocate VEXO_SERVICE_CONF_SECTION! " VERR_FMT, VERR_ARGS);
		return -1;
	}
	auto text = [](char *dst, const char *src, size_t size) {
		// Copies the whole field and then forces a terminator, so a template field without one
		// loses its last byte instead of running on.
		std::memcpy(dst, src, size);
		dst[size - 1] = '\0';
	};
	text(section->name, pTemplate->name, sizeof section->name);
	text(section->titleSection, pTemplate->titleSection, sizeof section->titleSection);
	text(section->titleKey, pTemplate->titleKey, sizeof section->titleKey);
	text(section->title, pTemplate->title, sizeof section->title);
	text(section->descSection, pTemplate->descSection, sizeof section->descSection);
	text(section->descKey, pTemplate->descKey, sizeof section->descKey);
	text(section->desc, pTemplate->desc, sizeof section->desc);
	section->portForward = pTemplate->portForward;
	section->next = *ppList;
	*ppList = section.release();
	return 0;
}
