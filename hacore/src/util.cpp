// This node's own host name, and the helpers that run the cluster tools' command lines.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "hacore_internal.h"
#include "vexo/guard.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexohacore/ha_conf.h"
#include "vexohacore/ha_const.h"

extern "C" int GetLocalHostname(char *buf)
{
	if (buf == nullptr) {
		VLOG_ERR("Bad parameter.");
		return -1;
	}
	buf[0] = '\0';
	// The name the node had before it joined the cluster, kept by the cluster programs.
	vexo::UniqueFile f(std::fopen(HA_CRM_HOSTNAME_ORIGINAL_TMP, "re"));
	if (!f)
		f.reset(std::fopen(HA_CRM_HOSTNAME_ORIGINAL, "re"));
	if (f && std::fgets(buf, 64, f.get()) != nullptr) {
		// A line of a text file normally ends in a newline; it is no part of the name.
		const size_t len = std::strlen(buf);
		if (len > 0 && buf[len - 1] == '\n')
			buf[len - 1] = '\0';
		// The name reaches shell commands: anything but a plain host name counts as none.
		if (hacore::valid_host(buf))
			return 1;
		if (buf[0] != '\0')
			VLOG_ERR("Bad host name in the original host name file");
	}
	buf[0] = '\0';
	const int rc = HAVEXOLnxGetHostname(buf);
	if (rc != 1)
		VLOG_ERR("Failed to get hostname." VERR_FMT, VERR_ARGS);
	return rc;
}

std::string GetLocalHostname()
{
	char buf[64] = "";
	if (GetLocalHostname(buf) != 1)
		VLOG_ERR("Failed to get hostname.");
	return buf;
}

int RunGetNumber(const char *cmd)
{
	if (cmd == nullptr)
		return -1;
	std::string line;
	if (!hacore::first_line(cmd, line, 1023)) {
		VLOG_ERR("Failed to open:%s\n", cmd);
		return -1;
	}
	int value = 0;
	if (std::sscanf(line.c_str(), "%d", &value) != 1)
		return -1;
	return value;
}

std::string FormattedString(const char *fmt, ...)
{
	char buf[4096];
	va_list ap;
	va_start(ap, fmt);
	const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
	va_end(ap);
	return n < 0 ? std::string() : std::string(buf);
}
