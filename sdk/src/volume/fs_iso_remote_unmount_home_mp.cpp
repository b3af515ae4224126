/*
 * Unmounts what is mounted inside users' homes, limited to the home kinds and file system types
 * asked for. The homes folder comes from reading a service link, the matching mount points are
 * collected from the mount table, and vexomount then runs on them one by one in table order. The
 * first failure ends the run with -1, and mounts removed before it stay removed.
 */
#include <climits>
#include <string>
#include <unistd.h>
#include <vector>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/proc.h"
#include "vexosdk/home.h"
#include "vexosdk/volume.h"
#include "volume/volume_internal.h"

namespace {

constexpr unsigned kHomeKinds = VEXO_HOME_LOCAL | VEXO_HOME_DOMAIN | VEXO_HOME_LDAP;
constexpr unsigned kUnmountable = VEXO_FSBIT_CIFS | VEXO_FSBIT_ISO9660 | VEXO_FSBIT_UDF;

bool starts_with(const std::string &s, const std::string &prefix)
{
	return s.compare(0, prefix.size(), prefix) == 0;
}

// Whether mnt lies in a home of the kinds asked: local homes are the folders of the homes
// folder, domain and LDAP homes its "@DH-" and "@LH-" folders.
bool in_home(const std::string &mnt, const std::string &homes, unsigned kinds)
{
	// The added slash keeps a sibling such as "/volume1/homes2" from matching "/volume1/homes",
	// and leaves out a mount on the homes folder itself.
	const std::string base = homes + "/";
	if (!starts_with(mnt, base))
		return false;
	// The size is tested before the character after the base is read. With "/volume1/homes",
	// "/volume1/homes/user1/cd" is local, while a name starting with "@" goes on to the domain and
	// LDAP tests.
	if ((kinds & VEXO_HOME_LOCAL) && mnt.size() > base.size() && mnt[base.size()] != '@')
		return true;
	if ((kinds & VEXO_HOME_DOMAIN) && starts_with(mnt, base + "@DH-"))
		return true;
	return (kinds & VEXO_HOME_LDAP) && starts_with(mnt, base + "@LH-");
}

} // namespace

extern "C" int VEXOFSIsoRemoteUnmountHomeMp(unsigned homeKinds, unsigned fsTypeBits)
{
	return vexo::guard(-1, [&] {
		// Asking for no known home kind, or for none of the unmountable types, is a successful
		// call that does nothing.
		if (!(homeKinds & kHomeKinds) || !(fsTypeBits & kUnmountable))
			return 0;
		const char *link = VEXOServiceRemoteHomeIsSet(nullptr, 0) == 1 ? "/var/services/dirhomes" : "/var/services/homes";
		char target[PATH_MAX];
		ssize_t n = ::readlink(link, target, sizeof target - 1);
		if (n < 0) {
			VLOG_ERR("Fail to read the symbolic link '%s' (%m)", link);
			VERR(VLIBC_ERR_READ);
			return -1;
		}
		// readlink writes no terminator, so the string is built from the returned length.
		const std::string homes(target, static_cast<size_t>(n));

		// The list is completed before the first unmount, since unmounting changes the very table
		// being read; the inner block ends the table's use.
		std::vector<std::string> mounts;
		{
			vexo::volume::MountTable table;
			if (!table.opened_or_log(VEXO_SRC_FILE, __LINE__))
				return -1;
			while (const mntent *m = table.next())
				if ((vexo::volume::fs_type_bit(m->mnt_type) & fsTypeBits) && in_home(m->mnt_dir, homes, homeKinds))
					mounts.emplace_back(m->mnt_dir);
		}
		for (const auto &mnt : mounts) {
			int rc = VLIBCExec("/usr/vexo/bin/vexomount", "--remove", mnt.c_str(), nullptr, nullptr);
			if (rc != 0) {
				// A positive rc sets VLIBC_ERR_EXEC; for a negative one the current error code is
				// left as it is and logged.
				if (rc > 0)
					VERR(VLIBC_ERR_EXEC);
				VLOG_ERR("Fail to umount %s" VERR_FMT, mnt.c_str(), VERR_ARGS);
				return -1;
			}
		}
		return 0;
	});
}
