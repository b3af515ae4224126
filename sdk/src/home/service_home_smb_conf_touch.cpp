#include "home/service_home_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/proc.h"
#include "vexosdk/home.h"

extern "C" int VEXOServiceHomeSmbConfTouch(const void *pArg)
{
	return vexo::guard(0, [&] {
		const bool on = vexo::home::on("enableduserhome");
		// The file service rereads its configuration once the file is newer.
		if (on == (pArg == nullptr))
			VLIBCExec("/bin/touch", "/usr/vexo/etc/smb.conf", nullptr, nullptr, nullptr);
		return 0;
	});
}
