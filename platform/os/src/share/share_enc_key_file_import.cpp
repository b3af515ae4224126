/*
 * Copies a key file into the key store under the share's name, in the "auto" folder when
 * autoDecrypt is nonzero. The source is checked and read in full before the store is touched.
 */
#include <fcntl.h>
#include <unistd.h>
#include <string>
#include <sys/stat.h>

#include "journal/journal.h"
#include "share/share_internal.h"
#include "vexo/guard.hpp"
#include "vexo/io.hpp"
#include "vexo/rewrite.hpp"
#include "vexocore/diag.h"
#include "vexosdk/volume.h"

extern "C" int VEXOShareEncKeyFileImport(const char *szKeyFile, int autoDecrypt, const VEXOSHARE *share)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOShareEncKeyFileImport",
						     {vexo::os::arg(szKeyFile), std::to_string(autoDecrypt),
						      vexo::os::arg(share ? share->name : nullptr)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(szKeyFile && share, -1);
		struct stat st {};
		// lstat does not follow links, so a symbolic link is refused like a folder or a device.
		if (::lstat(szKeyFile, &st) != 0 || !S_ISREG(st.st_mode)) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		const std::string target = vexo::os::share::key_path(share, autoDecrypt != 0);
		if (target.empty())
			return -1;
		std::string key;
		if (!vexo::read_file(szKeyFile, key)) {
			VERR(VLIBC_ERR_READ);
			return -1;
		}
		// key_path only builds a string, so the folder has to be made before the rewrite can begin
		// in it.
		const std::string dir = vexo::os::share::key_dir(autoDecrypt != 0);
		if (VEXOFSMkdirP(dir.c_str(), nullptr, 0, static_cast<uid_t>(-1), static_cast<gid_t>(-1), 0700) != 0)
			return -1;
		vexo::Rewrite out;
		if (!out.begin(target.c_str()) || !out.write(key) || !out.commit(::geteuid(), ::getegid(), 0600)) {
			// A failed step that left no code of its own is reported as a write error.
			VERR(out.error() ? out.error() : VLIBC_ERR_WRITE);
			return -1;
		}
		return 0;
	});
}
