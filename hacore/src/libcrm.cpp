// Control of the cluster resource manager through its command-line tools: item queries and the
// managed state of the address and disk resources.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "crm_internal.h"
#include "hacore_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexohacore/ha_conf.h"
#include "vexohacore/ha_crm.h"
#include "vexohacore/ha_file_lock.h"
#include "vexohacore/ha_node.h"

using hacore::crm::kCibGrep;
using hacore::crm::present;

namespace {

constexpr size_t kMaxCmd = 1023;
constexpr char kIpUnmanagedQuery[] = "/usr/bin/crm_mon -1 | grep unmanaged | grep IP";
constexpr char kDrbdUnmanagedQuery[] = "/usr/bin/crm_mon -1 | grep unmanaged | grep DRBD";
// The address agent, with redirections in the form every shell reads: "&>" puts the command in
// the background in a POSIX shell, and its exit status would never be seen.
constexpr char kIpStop[] = "/usr/vexo/vexoha/lib/ocf/resource.d/vexolith/IPaddr2 stop > /dev/null 2>&1";
constexpr char kIpStart[] = "/usr/vexo/vexoha/lib/ocf/resource.d/vexolith/IPaddr2 start > /dev/null 2>&1";

// An item that goes into a query: empty, or a plain name (resource, constraint id, host).
bool valid_item(const char *item)
{
	return item[0] == '\0' || hacore::valid_host(item);
}

// fmt with item in place of its first "%s" and "%%" as "%". The query is never handed to a
// printf-style formatter, so no text inside it can act as a conversion.
std::string substitute(const char *fmt, const char *item)
{
	std::string out;
	bool done = false;
	for (const char *p = fmt; *p != '\0'; ++p) {
		if (p[0] == '%' && p[1] == '%') {
			out += '%';
			++p;
		} else if (!done && p[0] == '%' && p[1] == 's') {
			out += item;
			done = true;
			++p;
		} else {
			out += *p;
		}
	}
	return out;
}

// Switches the managed state of a resource under lock 8: the command, then the wait until the
// unmanaged query shows it (want 1) or no longer does (want 0).
int set_managed(const char *what, const char *lock_msg, const char *query, int want, const char *cmd)
{
	VLOG_ERR("%s", what);
	const bool locked = HAFileLock(HA_FILE_LOCK_CRM_OPERATION, 10) == 0;
	if (!locked)
		VLOG_ERR("%s", lock_msg);
	hacore::wait_crm_item("", query, want, cmd);
	if (locked)
		HAFileUnlock(HA_FILE_LOCK_CRM_OPERATION);
	return 0;
}

} // namespace

namespace hacore::crm {

int present(const char *item, const char *fmt)
{
	if (!HAIsRunning())
		return 0;
	const std::string query = substitute(fmt, item);
	if (query.size() > kMaxCmd) {
		VLOG_ERR("%s", std::strerror(E2BIG));
		return 0;
	}
	const std::string cmd = query + " | wc -l";
	VLOG(LOG_INFO, "IsCrmItemPresent:%s.\n", cmd.c_str());
	const int count = RunGetNumber(cmd.c_str());
	VLOG(LOG_INFO, "IsCrmItemPresent:%d.\n", count);
	// A count that cannot be read counts as present.
	return count != 0 ? 1 : 0;
}

bool host_of(int nodeType, std::string &host)
{
	const int item = VEXOHANodeTypeToConfType(nodeType);
	if (item == HA_CONF_NONE) {
		VLOG_ERR("%s.", std::strerror(EINVAL));
		return false;
	}
	char buf[64] = "";
	// The name reaches shell commands: anything but a plain host name counts as none.
	if (VEXOHAGetConf(item, 0, buf, sizeof buf) != 0 || buf[0] == '\0' || !hacore::valid_host(buf)) {
		VLOG(LOG_DEBUG, "Failed to get host.");
		return false;
	}
	host = buf;
	return true;
}

// The redirections are written for every POSIX shell: "&>" would run the command in the
// background there.
std::string clearstate_cmd(const std::string &host)
{
	return "/usr/bin/crm -F node  clearstate '" + host + "' > /dev/null 2>&1";
}

bool poll(int tries, unsigned pause, const std::function<bool()> &done, const std::function<void()> &between)
{
	for (int attempt = 1; attempt <= tries; attempt++) {
		if (done())
			return true;
		if (attempt == tries)
			break;
		if (between)
			between();
		::sleep(pause);
	}
	return false;
}

CrmLock::CrmLock(const char *fail_msg) : held(HAFileLock(HA_FILE_LOCK_CRM_OPERATION, 10) == 0)
{
	if (!held)
		VLOG_ERR("%s", fail_msg);
}

CrmLock::~CrmLock()
{
	if (held)
		HAFileUnlock(HA_FILE_LOCK_CRM_OPERATION);
}

} // namespace hacore::crm

namespace hacore {

int wait_crm_item(const char *item, const char *fmt, int want, const char *cmd)
{
	if (cmd != nullptr)
		std::system(cmd);
	if (present(item, fmt) == want)
		return 1;
	for (int attempt = 1; attempt <= 5; attempt++) {
		if (present(item, fmt) == want)
			return 1;
		if (cmd != nullptr)
			std::system(cmd);
		if (attempt == 5) {
			VLOG_ERR("check %s in %s timeout.", item, fmt);
			return 0;
		}
		::sleep(3);
	}
	return 0;
}

} // namespace hacore

extern "C" int IsCrmItemPresent(const char *item, const char *fmt)
{
	if (fmt == nullptr) {
		VLOG_ERR("%s", std::strerror(EINVAL));
		return 0;
	}
	if (item == nullptr)
		item = "";
	// The item reaches the shell.
	if (!valid_item(item)) {
		VERR(VLIBC_ERR_BAD_PARAM);
		return 0;
	}
	return vexo::guard(0, [&] { return present(item, fmt); });
}

extern "C" int HACrmIsResourceRunningAt(const char *host, const char *resource)
{
	if (resource == nullptr) {
		VERR(VLIBC_ERR_BAD_PARAM);
		return 0;
	}
	// Both names reach the shell: plain names only.
	if (!hacore::valid_host(resource) || (host != nullptr && !hacore::valid_host(host))) {
		VERR(VLIBC_ERR_BAD_PARAM);
		return 0;
	}
	return vexo::guard(0, [&] {
		std::string fmt = "/usr/bin/crm_resource -Q --resource \"%s\" --locate";
		if (host != nullptr)
			fmt += std::string(" | vexohagrep ") + host;
		return present(resource, fmt.c_str());
	});
}

extern "C" int HACrmIsIPUnmanaged(void)
{
	return IsCrmItemPresent("", kIpUnmanagedQuery);
}

extern "C" int HACrmUnmanageIP(void)
{
	return vexo::guard(0, [&] {
		return set_managed("HA crm unmanage IP", "Failed to lock unmanage IP", kIpUnmanagedQuery, 1,
				   "/usr/bin/crm_resource  --resource IP --set-parameter is-managed --meta --parameter-value false");
	});
}

extern "C" int HACrmManageIP(void)
{
	return vexo::guard(0, [&] {
		return set_managed("HA crm manage IP", "Failed to lock manage IP", kIpUnmanagedQuery, 0,
				   "/usr/bin/crm_resource  --resource IP --delete-parameter is-managed --meta");
	});
}

extern "C" int HACrmRestartIP(void)
{
	HAEnvPathInit();
	HACrmUnmanageIP();
	if (!hacore::run_ok(kIpStop)) {
		VLOG_ERR("Failed to stop ip.\n");
		return -1;
	}
	if (!hacore::run_ok(kIpStart)) {
		VLOG_ERR("Failed to start ip.\n");
		return -1;
	}
	HACrmManageIP();
	return 0;
}

extern "C" int HACrmIsResourceConfigured(const char *resource)
{
	if (resource == nullptr || resource[0] == '\0') {
		VERR(VLIBC_ERR_BAD_PARAM);
		return 0;
	}
	return IsCrmItemPresent(resource, kCibGrep);
}

extern "C" int HACrmIsDrbdUnmanaged(void)
{
	return IsCrmItemPresent("", kDrbdUnmanagedQuery);
}

extern "C" int HACrmUnmanageDrbd(void)
{
	return vexo::guard(0, [&] {
		return set_managed("HA crm unmanage DRBD", "Failed to lock unmanage DRBD", kDrbdUnmanagedQuery, 1,
				   "/usr/bin/crm_resource  --resource DRBD --set-parameter is-managed --meta --parameter-value false");
	});
}

extern "C" int HACrmManageDrbd(void)
{
	return vexo::guard(0, [&] {
		return set_managed("HA crm manage DRBD", "Failed to lock manage DRBD", kDrbdUnmanagedQuery, 0,
				   "/usr/bin/crm_resource  --resource DRBD --delete-parameter is-managed --meta");
	});
}
