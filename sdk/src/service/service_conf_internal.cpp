#include "service_conf_internal.h"

#include <cstdio>
#include <new>
#include <strings.h>

#include "vexo/guard.hpp"

// The port entry is six 32-bit words on the target: five fields, then the next pointer.
static_assert(sizeof(void *) != 4 || sizeof(VEXO_SERVICE_CONF_PORT) == 24);

namespace vexo::service {

HashPtr new_hash()
{
	HashPtr hash(vexo::across([] { return VLIBCSzHashAlloc(0); }));
	if (!hash)
		throw std::bad_alloc();
	return hash;
}

ListPtr new_list()
{
	ListPtr list(vexo::across([] { return VLIBCSzListAlloc(0); }));
	if (!list)
		throw std::bad_alloc();
	return list;
}

std::string trimmed(const std::string &text)
{
	const char *const space = " \t\r\n";
	const size_t first = text.find_first_not_of(space);
	if (first == std::string::npos)
		return {};
	return text.substr(first, text.find_last_not_of(space) - first + 1);
}

void copy_field(char *field, size_t size, const std::string &text)
{
	std::snprintf(field, size, "%s", text.c_str());
}

bool is_yes(const char *value)
{
	return value && ::strcasecmp(trimmed(value).c_str(), "yes") == 0;
}

} // namespace vexo::service
