#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "acl/acl_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexosdk/ea.h"
#include "vexosdk/volume.h"

namespace {

// The Finder information of a hidden folder: all zero but the invisible flag.
constexpr unsigned char kFinderInfo[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0x40};

// Makes one folder. An existing one is left as it is.
int make_one(const std::string &dir)
{
	if (::mkdir(dir.c_str(), 0777) != 0) {
		if (errno == EEXIST)
			return 0;
		VERR(VEXO_EA_ERR_MKDIR);
		return -1;
	}
	if (::chmod(dir.c_str(), 0777) != 0) { // the umask must not narrow it
		VERR(VLIBC_ERR_EXEC);
		return -1;
	}
	if (VEXOGetFSType(dir.c_str(), 0) == VEXO_FSTYPE_HFSPLUS &&
	    VEXOEAXattrSet(dir.c_str(), VEXO_EA_FINDER_INFO, kFinderInfo, sizeof kFinderInfo, 0) != 0) {
		VERR(VLIBC_ERR_EXEC);
		return -1;
	}
	VEXOACLSetEADirACL(dir.c_str()); // a file system without ACLs still gets the folder
	return 0;
}

} // namespace

extern "C" int VEXOEAMkdir(int withParent, const char *eaDirPath)
{
	return vexo::guard(-1, [&] {
		const char *szEADirPath = eaDirPath;
		VCHECK_ARG(((void *)0) != szEADirPath, -1);
		const std::string dir = szEADirPath;
		const std::size_t slash = dir.rfind('/');
		if (withParent && slash == std::string::npos) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		vexo::acl::RootEuid root;
		if (!root.ok()) {
			VERR(VEXO_EA_ERR_MKDIR);
			return -1;
		}
		if (withParent && slash > 0 && make_one(dir.substr(0, slash)) != 0)
			return -1;
		return make_one(dir);
	});
}
