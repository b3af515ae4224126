/*
 * Tracks an acting uid in process memory without changing the credentials the kernel sees.
 * BeRoot() and BeUser() set it, ActingUid() reads it, and the destructor restores what the
 * constructor saved, so nested objects must end in reverse order of creation.
 */
#include <string>

#include "journal/journal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexoos/privilege.hpp"

namespace {

uid_t g_acting = 0; // one thread per process, as the account-list callers require

} // namespace

ProcessPrivilege::ProcessPrivilege() : saved_(g_acting) {}

ProcessPrivilege::~ProcessPrivilege()
{
	g_acting = saved_;
}

bool ProcessPrivilege::BeRoot()
{
	return vexo::guard(false, [&] {
		if (const int code = vexo::os::enter("ProcessPrivilege::BeRoot", {})) {
			VERR(code);
			return false;
		}
		g_acting = 0;
		return true;
	});
}

bool ProcessPrivilege::BeUser(uid_t uid)
{
	return vexo::guard(false, [&] {
		if (const int code = vexo::os::enter("ProcessPrivilege::BeUser", {std::to_string(uid)})) {
			VERR(code);
			return false;
		}
		g_acting = uid;
		return true;
	});
}

uid_t ProcessPrivilege::ActingUid()
{
	return g_acting;
}
