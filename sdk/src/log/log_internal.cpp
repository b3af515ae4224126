/*
 * Turns log types, levels and records into the values and text that syslog lines carry, and looks
 * up the enterprise number used in structured data.
 */
#include "log/log_internal.h"

#include <cstdio>
#include <cstdlib>

#include "vexocore/file.h"

namespace vexo::log {

const char *type_name(int type)
{
	// Indexed by type, so the order matters; types 1 and 2 share a name.
	static const char *const kNames[] = {"",	   "System",	 "System",	  "Connection", "CurrentConnection",
					     "Backup", "Jackclone", "NetworkBackup", "CMS"};
	return type >= 1 && type <= 8 ? kNames[type] : "";
}

int severity(int level)
{
	switch (level) {
	case VEXO_LOG_LEVEL_INFO: return 6;
	case VEXO_LOG_LEVEL_WARN: return 4;
	case VEXO_LOG_LEVEL_ERROR: return 3;
	default: return -1;
	}
}

void format(const VEXO_SYSLOG_MSG &r, char *buf, size_t size)
{
	// Facility 1 with severity 6 gives 6 + 8 * 1 = 14, written as <14>.
	const int priority = r.severity + 8 * r.facility;
	// The three octal bytes are the UTF-8 byte order mark, which tells the receiver how the
	// message is encoded.
	if (r.form == VEXO_SYSLOG_FORM_IETF)
		std::snprintf(buf, size, "<%i>1 %s %s %s - - %s \357\273\277%s", priority, r.szTimeStamp,
			      r.szHostName ? r.szHostName : "-", r.szType, r.szStructuredData ? r.szStructuredData : "-",
			      r.szMessage);
	else
		std::snprintf(buf, size, "<%i>%s %s %s", priority, r.szTimeStamp, r.szType, r.szMessage);
}

unsigned enterprise_number()
{
	char value[32] = "";
	if (VLIBCFileGetKeyValue(kPlatformConf, kEnterpriseKey, value, sizeof value, 0) > 0) {
		char *end = nullptr;
		const unsigned long n = std::strtoul(value, &end, 10);
		// The whole value must be a number: "12x" falls back to the default.
		if (end != value && *end == '\0' && n <= 0xFFFFFFFFul)
			return static_cast<unsigned>(n);
	}
	return kEnterprise;
}

} // namespace vexo::log
