/*
 * Keeps the library's last error in one process-wide variable, which a later success doesn't
 * clear.
 */
#include "vexoos/wfm.hpp"
#include "wfm/wfm.h"

namespace {

int g_error = WFM_ERR_NONE;

} // namespace

namespace vexo::os::wfm {

int fail(int error)
{
	g_error = error;
	return -1;
}

} // namespace vexo::os::wfm

int WfmLibGetErr()
{
	return g_error;
}
