/*
 * Brings the S2S tools' watched shares in line with a changed share. When the watched folder
 * differs, the old entry is removed and a new one added; when it is the same and only automatic
 * decryption was switched, the sync tool runs instead. Without S2S support, an old share name or
 * the tools, there is nothing to do and the result is 0.
 */
#include <climits>
#include <cstring>
#include <string>
#include <unistd.h>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/info.h"
#include "vexocore/proc.h"
#include "vexosdk/share.h"

namespace {

constexpr char kRemove[] = "/usr/vexo/bin/s2s_rmWatchedShare";
constexpr char kAdd[] = "/usr/vexo/bin/s2s_addWatchedShare";
constexpr char kSync[] = "/usr/vexo/bin/s2s_syncShareRealtimeTask";

// The folder the tools watch: an encrypted share's store, else the share itself. False when
// the store path cannot be made.
bool watched_path(const VEXOSHARE *s, std::string &out)
{
	if (!(s->status & VEXO_SHARE_ENCRYPTED)) {
		out = s->path;
		return true;
	}
	char enc[PATH_MAX];
	if (VLIBShareEncryptPathGet(s->path, enc, sizeof enc) != 0) {
		VLOG_ERR("get encpath [%s] failed.", s->path);
		return false;
	}
	out = enc;
	return true;
}

// The remove and add tools get this word for the share each of them handles.
const char *enc_word(const VEXOSHARE *s)
{
	return (s->status & VEXO_SHARE_ENCRYPTED) ? "1" : "";
}

} // namespace

extern "C" int VEXOBackupS2SWatchedShareUpdate(const VEXOSHARE *oldShare, const VEXOSHARE *newShare)
{
	return vexo::guard(-1, [&] {
		if (!oldShare || !newShare) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		if (vexo::across([] { return VLIBCSupportGet("support_s2s"); }) != 1 || !oldShare->name || !*oldShare->name)
			return 0;
		// All three tools must be present before the first one runs, so an entry is not removed
		// when the tool to add its successor is missing.
		for (const char *tool : {kRemove, kAdd, kSync})
			if (access(tool, F_OK) != 0)
				return 0;
		std::string oldPath, newPath;
		// Both folders are worked out before a tool runs, so a failure here changes nothing.
		if (!watched_path(oldShare, oldPath) || !watched_path(newShare, newPath))
			return -1;
		// Compares the watched folders, not the share paths: a share that becomes encrypted in
		// place counts as moved when its store lies elsewhere.
		if (oldPath != newPath) {
			int ret = VLIBCExec(kRemove, oldShare->name, oldPath.c_str(), enc_word(oldShare), nullptr);
			if (ret < 0) {
				VLOG_ERR("Failed to remove S2S fake shares. shareName:[%s]  ret:[%d]", oldShare->name, ret);
				return -1;
			}
			ret = VLIBCExec(kAdd, oldShare->name, newShare->name, newPath.c_str(), enc_word(newShare));
			if (ret < 0) {
				VLOG_ERR("Failed to create S2S fake shares. shareName:[%s]  ret:[%d]", newShare->name, ret);
				return -1;
			}
		} else if ((oldShare->status ^ newShare->status) & VEXO_SHARE_AUTO_DECRYPT) {
			// The XOR keeps the bit only when the two statuses differ in it, so switching it on
			// and switching it off both lead here.
			const int ret = VLIBCExec(kSync, newShare->name, nullptr, nullptr, nullptr);
			if (ret < 0) {
				VLOG_ERR("Sync AutoMount-changed share error. shareName:[%s]  ret:[%d]", newShare->name, ret);
				return -1;
			}
		}
		return 0;
	});
}
