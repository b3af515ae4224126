/*
 * Rebuilds the resolver file by joining the source files that the dns_mode setting selects, then
 * calls on the DDNS daemon and vexorelayd. The host lock is held from before the mode is read
 * until after both calls.
 */
#include <string>
#include <vector>

#include "net/net_internal.h"
#include "vexo/guard.hpp"
#include "vexo/io.hpp"
#include "vexo/rewrite.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"
#include "vexocore/lock.h"
#include "vexosdk/service.h"

extern "C" int VEXONetDNSUpdate(void)
{
	return vexo::guard(-1, [&] {
		if (VLIBCFileLock(VLIBC_LOCK_HOST | VLIBC_LOCK_EX_NB, 5) != 0) {
			VLOG_ERR("VLIBCFileLock failed." VERR_FMT, VERR_ARGS);
			return -1;
		}
		// Declared after the lock is taken, so every later return releases it and a failed attempt
		// releases nothing.
		struct Unlock {
			~Unlock() { VLIBCFileUnlock(VLIBC_LOCK_HOST); }
		} unlock;

		char mode[32] = "";
		VLIBCFileGetKeyValue("/etc/vexoinfo.conf", "dns_mode", mode, sizeof mode, 0);
		std::vector<const char *> sources;
		// Any mode other than the exact text static selects the three automatic sources, joined in
		// this order.
		if (std::string(mode) == "static")
			sources = {VEXO_RESOLV_CONF_STATIC};
		else
			sources = {VEXO_RESOLV4_AUTO, VEXO_RESOLV6_AUTO, VEXO_SEARCH_AUTO};
		std::string text;
		bool any = false;
		for (const char *src : sources) {
			if (!VLIBCFileExist(src))
				continue;
			std::string part;
			if (!vexo::read_file(src, part)) {
				VERR(VLIBC_ERR_READ);
				return -1;
			}
			text += part;
			any = true;
		}
		// With no source present the existing file stays as it is and neither service is called.
		if (!any)
			return 0;
		// The new file replaces the old one whole: a reader never sees it missing or partial.
		vexo::Rewrite rw;
		if (!rw.begin(VEXO_RESOLV_CONF) || !rw.write(text) || !rw.commit(0, 0, 0644)) {
			VERR(rw.error());
			VLOG_ERR("Failed to write %s " VERR_FMT, VEXO_RESOLV_CONF, VERR_ARGS);
			return -1;
		}
		VEXOServiceDDNSDaemonAction(4);
		VLIBServiceReload("vexorelayd");
		return 0;
	});
}
