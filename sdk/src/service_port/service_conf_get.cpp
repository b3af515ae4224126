/*
 * Parses one file into a single configuration node and pushes it on the caller's list. Section
 * names are listed first; "global" supplies the version and two keys, and each other valid name
 * goes to the section parser. A bad section is skipped, but at least one must parse, and the
 * caller's list stays untouched until then.
 */
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "service_conf_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"

namespace {

// Section names are ids: letters, digits, '-', '.' and '_', at least one.
bool valid_name(const char *name)
{
	if (!*name)
		return false;
	// The cast is needed because isalnum is undefined for negative char values.
	for (const char *p = name; *p; ++p)
		if (!(std::isalnum(static_cast<unsigned char>(*p)) || *p == '-' || *p == '.' || *p == '_'))
			return false;
	return true;
}

} // namespace

extern "C" int VEXOServiceConfGet(const char *szFile, VEXO_SERVICE_CONF **ppList)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(szFile && ppList, -1);
		vexo::service::ListPtr names = vexo::service::new_list();
		const int nSections = vexo::service::fill(names, [&](auto **pp) { return VLIBCFileEnumSection(szFile, pp); });
		// A count of zero gets its own error code here; a negative count leaves the current one in
		// place.
		if (nSections <= 0) {
			if (nSections == 0)
				VERR(VLIBC_ERR_NO_SECTION);
			VLOG_ERR("Failed to VLIBCFileEnumSection %s(ret: %d) or 0 section, vexoerr=" VERR_FMT, szFile, nSections,
				 VERR_ARGS);
			return -1;
		}
		if (nSections == 1 && std::strcmp(names->pszItem[0], "global") == 0) {
			VERR(VLIBC_ERR_FORMAT);
			VLOG_ERR("Configure file format error! (file: %s) Only [global] section, you should add at least one "
				 "service section in the file. vexoerr=" VERR_FMT,
				 szFile, VERR_ARGS);
			return -1;
		}
		// Until release() below, each early return frees conf along with the sections already
		// linked to it.
		std::unique_ptr<VEXO_SERVICE_CONF, decltype(&VEXOServiceConfFree)> conf(
			static_cast<VEXO_SERVICE_CONF *>(std::calloc(1, sizeof(VEXO_SERVICE_CONF))), VEXOServiceConfFree);
		if (!conf) {
			VERR(VLIBC_ERR_NO_MEMORY);
			VLOG_ERR("Out of memory");
			return -1;
		}
		// This version stands when the file has no global section.
		conf->version = 1;
		int nServices = 0;
		for (int i = 0; i < names->nItem; i++) {
			const char *name = names->pszItem[i];
			if (!valid_name(name)) {
				VERR(VLIBC_ERR_BAD_PARAM);
				VLOG_ERR("Section name format error (File: %s, Section Name: [%s])! It can not be empty, and just "
					 "can composed of a~z, 0~9, `-`, '_', vexoerr=" VERR_FMT,
					 szFile, name, VERR_ARGS);
				continue;
			}
			if (std::strcmp(name, "global") == 0) {
				vexo::service::HashPtr keys = vexo::service::new_hash();
				vexo::service::fill(keys, [&](auto **pp) { return VLIBCFileGetSection(szFile, name, pp); });
				const char *version = VLIBCSzHashGetValue(keys.get(), "version");
				char *end = nullptr;
				const long v = version ? std::strtol(version, &end, 10) : 0;
				// The whole value must be a number: "2" gives 2, while "2x", an empty value or a
				// missing key gives 1.
				conf->version = version && end != version && *end == '\0' ? static_cast<int>(v) : 1;
				const char *support = VLIBCSzHashGetValue(keys.get(), "support_key");
				const char *run = VLIBCSzHashGetValue(keys.get(), "run_key");
				vexo::service::copy_field(conf->supportKey, support ? support : "");
				vexo::service::copy_field(conf->runKey, run ? run : "");
				continue;
			}
			if (VEXOServiceConfSectionGet(szFile, name, &conf->sections) == 0)
				nServices++;
		}
		if (nServices == 0) {
			VLOG_ERR("Get service section fail. (file: %s), vexoerr=" VERR_FMT, szFile, VERR_ARGS);
			return -1;
		}
		conf->next = *ppList;
		*ppList = conf.release();
		return 0;
	});
}
