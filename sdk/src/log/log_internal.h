// Shared internals of the system event log: log type names, severities and the record's text.
#pragma once

#include <cstddef>

#include "vexosdk/log.h"

namespace vexo::log {

constexpr int kFacilityUser = 1;

// The name a record carries for a log type ("" for an unknown type).
const char *type_name(int type);
// The syslog severity of a level, -1 for an unknown one.
int severity(int level);
// The record's text in its form, into buf (cut to size, always terminated).
void format(const VEXO_SYSLOG_MSG &record, char *buf, size_t size);

// The SD-ID of the structured data: "vexolog@" and the maker's private enterprise number, a
// setting ("syslog_enterprise_number" of the platform's settings) that defaults to kEnterprise.
constexpr unsigned kEnterprise = 32473;
constexpr char kEnterpriseKey[] = "syslog_enterprise_number";
constexpr char kPlatformConf[] = "/etc.defaults/vexoinfo.conf";
unsigned enterprise_number();

} // namespace vexo::log
