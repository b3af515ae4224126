// The "client" section of "/etc/my.cnf" that the database package's control script logs in
// with while it runs.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#include "appbkp_int.hpp"
#include "vexo/guard.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexocore/szhash.h"

using namespace vexo::appbkp;

namespace {

struct HashFree {
	void operator()(VLIBSZHASH *h) const { VLIBCSzHashFree(h); }
};

} // namespace

extern "C" int VEXOBackupMySQLGenCnf(const char *szPassword)
{
	return vexo::guard(-1, [&] {
		std::unique_ptr<VLIBSZHASH, HashFree> hash(VLIBCSzHashAlloc(1024));
		if (!hash) {
			VERR(VLIBC_ERR_NO_MEMORY);
			return -1;
		}
		struct stat st {};
		if (::stat(kMyCnf, &st) != 0) {
			if (errno != ENOENT) {
				APPBKP_ERR("Failed to stat file [%s], errno=[%d/%m]", kMyCnf, errno);
				VERR(VLIBC_ERR_STAT);
				return -1;
			}
			vexo::UniqueFd fd(::open(kMyCnf, O_RDWR | O_CREAT | O_EXCL | O_TRUNC | O_SYNC | O_CLOEXEC, 0600));
			if (!fd) {
				APPBKP_ERR("Failed to open file [%s], errno=[%d/%m]", kMyCnf, errno);
				VERR(VLIBC_ERR_OPEN);
				return -1;
			}
		}
		char stored[769] = "";
		if (!szPassword) {
			if (VEXOBackupMySQLPassGet(stored, sizeof stored) != 0) {
				APPBKP_ERR("VEXOBackupMySQLPassGet() failed!! vexoerr=[0x%04X]", VLIBCErrGet());
				return -1;
			}
			szPassword = stored;
		}
		// The value stands between double quotes: a quote or backslash in it is escaped, and a
		// line break (which would start another option) is refused.
		if (has_control(szPassword)) {
			::explicit_bzero(stored, sizeof stored);
			VERR(VLIBC_ERR_BAD_PARAM);
			APPBKP_ERR("The password holds a control character");
			return -1;
		}
		std::string quoted = option_quoted(szPassword);
		::explicit_bzero(stored, sizeof stored);
		VLIBSZHASH *h = hash.release();
		const bool put = VLIBCSzHashSetValue(&h, "password", quoted.c_str()) >= 0 &&
				 VLIBCSzHashSetValue(&h, "host", "localhost") >= 0 && VLIBCSzHashSetValue(&h, "user", "root") >= 0;
		hash.reset(h);
		::explicit_bzero(quoted.data(), quoted.size());
		if (!put)
			return -1;
		// A section left by a run that died while the script ran holds an older password:
		// replaced, never kept.
		if (VLIBCFileRemoveSection(kMyCnf, "client") < 0 ||
		    VLIBCFileAddSection(kMyCnf, "client", hash.get(), "\t%s=\"%s\"\n") < 0) {
			APPBKP_ERR("VLIBCFileAddSection() [%s] failed. vexoerr=[0x%04X]", kMyCnf, VLIBCErrGet());
			return -1;
		}
		return 0;
	});
}
