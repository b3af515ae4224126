#include <cstdio>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"
#include "vexosdk/home.h"

namespace {

// The code for "local accounts have no remote home".
constexpr int kErrLocalHasNoRemoteHome = 0xD900;

} // namespace

extern "C" int VEXOServiceRemoteHomeCheck(int authType, char *szShare, int cbShare)
{
	return vexo::guard(0, [&] {
		VCHECK_PARAM((authType & VEXO_AUTH_ALL) && (!szShare || cbShare > 0), 0);
		if (authType & VEXO_AUTH_LOCAL) {
			VERR(kErrLocalHasNoRemoteHome);
			return 0;
		}
		char share[493]; // the share name holds at most 492 bytes
		if (vexo::across([&] {
			    return VLIBCFileGetKeyValue("/etc/vexoinfo.conf", "remote_userhome", share, sizeof share, 0);
		    }) <= 1)
			return 0;
		if (szShare)
			std::snprintf(szShare, static_cast<size_t>(cbShare), "%s", share);
		return 1;
	});
}
