// Internals shared by the sources that drive the cluster resource manager through its tools:
// its item queries, the host names that reach them, and lock 8 around a change.
#pragma once

#include <functional>
#include <string>

namespace hacore::crm {

inline constexpr char kCibGrep[] = "/usr/bin/cibadmin -Ql  | grep %s";
inline constexpr char kNodeOnlineQuery[] =
	"/usr/bin/crm_mon -1 | grep -E \"standby|Online\" | grep -v \".*node.*status.*\" | grep -v unmanaged | vexohagrep %s";
inline constexpr char kNodeListQuery[] = "/usr/bin/crm_node  -l | vexohagrep %s";

// 1 when the query fmt, with item in place of its "%s", prints at least one line (or a count
// that cannot be read), 0 when it prints none or the cluster does not run.
int present(const char *item, const char *fmt);

// The host name of nodeType (read into 64 bytes); false, logged, when there is none.
bool host_of(int nodeType, std::string &host);

// The resource manager's command that clears the recorded state of host.
std::string clearstate_cmd(const std::string &host);

// Asks done up to tries times, pause seconds apart, running between (when given) before each
// pause: true as soon as done answers true, false after the last no.
bool poll(int tries, unsigned pause, const std::function<bool()> &done,
	  const std::function<void()> &between = nullptr);

// Lock 8 for one change of the resource manager; the change goes on without it when it cannot
// be had within 10 seconds.
struct CrmLock {
	bool held;
	explicit CrmLock(const char *fail_msg);
	~CrmLock();
	CrmLock(const CrmLock &) = delete;
	CrmLock &operator=(const CrmLock &) = delete;
};

} // namespace hacore::crm
