/*
 * Carries the key files of encrypted shares into a backup folder and back out. On export,
 * VEXOBackupEncryptKeyBkp handles one share per call and copies its key, under the share's name,
 * into a key folder inside the backup folder. VEXOConfbkpTarTmpEncDir has to run after the last of
 * those calls, because it packs the key folder into an archive and removes it. On restore,
 * VEXOBackupEncryptKeyRcvr unpacks the archive if the key folder is absent, then imports one
 * share's key. The functions share no state but that folder and archive.
 */
#include <string>
#include <sys/stat.h>

#include "share/share_int.hpp"
#include "vexo/guard.hpp"
#include "vexocore/file.h"
#include "vexocore/proc.h"
#include "vexoos/share.h"

using namespace vexo::confbkp::share;

namespace {

// lstat does not follow a symbolic link, so a link to a regular file gives false, as does a
// missing path.
bool regular_file(const std::string &path)
{
	struct stat st {};
	return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool real_dir(const std::string &path)
{
	struct stat st {};
	return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "<folder>/.encrypt" for the share's key file; false (logged) for a share name that cannot be
// a file name.
bool key_folder(const VEXOSHARE *share, const char *folder, std::string &dir)
{
	if (!safe_name(share->name)) {
		CONFBKP_ERR("Bad share name [%s] for a key file", share->name);
		VERR(VLIBC_ERR_BAD_PARAM);
		return false;
	}
	dir = std::string(folder) + "/" CONFBKP_ENC_DIR;
	return true;
}

} // namespace

extern "C" int VEXOBackupEncryptKeyBkp(const VEXOSHARE *pShare, const char *szFolder)
{
	VCHECK_ARG(pShare != nullptr && szFolder != nullptr, -1);
	return vexo::guard(-1, [&] {
		std::string dir;
		if (!key_folder(pShare, szFolder, dir))
			return -1;
		if (ConfBkpCreateDir700(dir.c_str()) != 0) {
			CONFBKP_ERR("ConfBkpCreateDir700() %s failed.", dir.c_str());
			return -1;
		}
		int autoDecrypt = 0;
		if (VLIBShareIsAutoDecryptGet(pShare, &autoDecrypt) != 0) {
			CONFBKP_ERR("VLIBShareIsAutoDecryptGet() failed, " VERR_FMT, VERR_ARGS);
			return -1;
		}
		char key[4096];
		if (autoDecrypt) {
			if (vexo::across([&] { return VEXOShareEncAutoKeyFileGet(pShare, key, sizeof key); }) != 0) {
				CONFBKP_ERR("VEXOShareEncAutoKeyFileGet() failed, " VERR_FMT, VERR_ARGS);
				return -1;
			}
		} else if (vexo::across([&] { return VEXOShareEncKeyFileGet(pShare, key, sizeof key); }) != 0) {
			CONFBKP_ERR("VEXOShareEncKeyFileGet() failed, " VERR_FMT, VERR_ARGS);
			return -1;
		}
		// The share name becomes the last part of the path; key_folder has already refused one
		// that fails safe_name.
		const std::string target = dir + "/" + pShare->name;
		const int ret = VLIBCExec("/bin/cp", "-f", key, target.c_str(), nullptr);
		if (ret != 0) {
			CONFBKP_ERR("copy key [%s] to [%s] failed, ret=[%d]", key, target.c_str(), ret);
			return -1;
		}
		return 0;
	});
}

extern "C" int VEXOConfbkpTarTmpEncDir(const char *szFolder)
{
	VCHECK_ARG(szFolder != nullptr, -1);
	return vexo::guard(-1, [&] {
		const std::string dir = std::string(szFolder) + "/" CONFBKP_ENC_DIR;
		const std::string tar = std::string(szFolder) + "/" CONFBKP_ENC_FILE;
		int ret = 0;
		// Without a key folder there is nothing to pack, and the result stays 0.
		if (real_dir(dir) && ConfBkpTarDir(dir.c_str(), tar.c_str()) != 0) {
			CONFBKP_ERR("ConfBkpTarDir() %s->%s failed.", dir.c_str(), tar.c_str());
			ret = -1;
		}
		// Runs after a failed packing too, so the loose key copies are not kept for a second try.
		ConfBkpRemoveAll(dir.c_str());
		return ret;
	});
}

extern "C" int VEXOBackupEncryptKeyRcvr(const char *szFolder, int autoDecrypt, const VEXOSHARE *pShare)
{
	VCHECK_ARG(szFolder != nullptr && pShare != nullptr, -1);
	return vexo::guard(-1, [&] {
		std::string dir;
		if (!key_folder(pShare, szFolder, dir))
			return -1;
		const std::string tar = std::string(szFolder) + "/" CONFBKP_ENC_FILE;
		// The unpacked folder is left in place, so when three shares are restored in turn the
		// first call unpacks the archive and the other two reuse it.
		if (!real_dir(dir)) {
			// What the archive holds must be what the export made: a regular file, no link.
			if (!regular_file(tar)) {
				CONFBKP_ERR("no key tar file[%s] found", tar.c_str());
				return -1;
			}
			// The second real_dir call catches an archive that unpacks without error but brings no
			// key folder.
			if (ConfBkpUntarDir(tar.c_str(), szFolder) != 0 || !real_dir(dir)) {
				CONFBKP_ERR("unTar %s failed.", tar.c_str());
				return -1;
			}
		}
		const std::string key = dir + "/" + pShare->name;
		if (!regular_file(key)) {
			CONFBKP_ERR("key file [%s] is no regular file", key.c_str());
			return -1;
		}
		if (vexo::across([&] { return VEXOShareEncKeyFileImport(key.c_str(), autoDecrypt, pShare); }) != 0) {
			CONFBKP_ERR("VEXOShareEncKeyFileImport() failed, share=[%s], vexoerr=" VERR_FMT, pShare->name, VERR_ARGS);
			return -1;
		}
		return 0;
	});
}
