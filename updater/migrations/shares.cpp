// The share database rebuilt from the share sections of smb.conf, and the old global recycle-bin
// switch turned into per-share recycle bins.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "migrations/lines.h"
#include "migrations/steps.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexocore/lock.h"
#include "vexocore/proc.h"
#include "vexocore/str.h"
#include "vexocore/szhash.h"
#include "vexocore/szlist.h"
#include "vexosdk/share.h"

namespace {

// Rebuilds the share database from smb.conf and turns the global recycle-bin switch into a setting
// on each listed share. For the database, ShareDBUpdate moves the old file aside, takes the SMB
// lock and opens a new database; ShareDBRebuild then opens smb.conf, and RebuildShareDBFromConf
// collects each share section in a hash that ShareDBSetOne stores. If the rebuild as a whole
// fails, the old database is moved back. A single share that can't be stored is only logged.
constexpr char kInfo[] = "/etc/vexoinfo.conf";
constexpr char kRecycleKey[] = "cifs_recycle_bin_enabled";
constexpr char kShareDB[] = VEXO_SHARE_DB_PATH;
constexpr char kShareDBBak[] = VEXO_SHARE_DB_PATH ".bak";
constexpr char kSmbConf[] = "/usr/vexo/etc/smb.conf";
// Section names as the share database keeps them.
constexpr int kSectionNameSize = 496;

using ListPtr = std::unique_ptr<VLIBSZLIST, void (*)(VLIBSZLIST *)>;
using HashPtr = std::unique_ptr<VLIBSZHASH, void (*)(VLIBSZHASH *)>;

// One key=value line of a share section into the hash: false (logged) when it is neither empty
// nor a pair, or cannot be stored.
bool SectionLineAdd(char *line, VLIBSZHASH **hash)
{
	// Trims in the caller's buffer, so a blank line becomes empty and is accepted just below.
	if (VLIBCStrTrimSpace(line, nullptr) < 0) {
		VLOG_ERR("VLIBCStrTrimSpace() failed! szInput[%s], vexoerr=0x%04X", line, VLIBCErrGet());
		return false;
	}
	if (line[0] == '\0')
		return true;
	ListPtr pair(VLIBCSzListAlloc(512), VLIBCSzListFree);
	if (!pair)
		return false;
	VLIBSZLIST *raw = pair.release();
	const int split = VLIBCStrSepPair(line, &raw);
	pair.reset(raw);
	// A line such as "writeable=yes" gives two items, key and value; fewer than two is an error.
	if (split < 0 || pair->nItem < 2) {
		VLOG_ERR("VLIBCStrSepPair [%s] failed!! vexoerr=0x%04X", line, VLIBCErrGet());
		return false;
	}
	if (VLIBCSzHashSetValue(hash, VLIBCSzListGet(pair.get(), 0), VLIBCSzListGet(pair.get(), 1)) < 0) {
		VLOG_ERR("VLIBCSzHashSetValue() failed. vexoerr=0x%04X", VLIBCErrGet());
		return false;
	}
	return true;
}

// Empties the hash by a fresh one of the same size: false when none can be had.
bool HashReset(HashPtr &hash)
{
	// The new hash is allocated before the old one is freed. On failure the pointer is null, so
	// callers must stop using it.
	hash.reset(VLIBCSzHashAlloc(1024));
	if (!hash) {
		VLOG_ERR("Fail to allocate hash");
		return false;
	}
	return true;
}

// Rebuilds the database from the share sections of an opened smb.conf, with the SMB lock held.
int ShareDBRebuild(VEXOSHAREDB *db)
{
	std::unique_ptr<FILE, int (*)(FILE *)> conf(std::fopen(kSmbConf, "re"), std::fclose);
	if (!conf) {
		VERR(VLIBC_ERR_OPEN);
		VLOG_ERR("Fail to fopen [%s]", kSmbConf);
		return -1;
	}
	if (RebuildShareDBFromConf(conf.get(), db) != 0) {
		VLOG_ERR("Fail to rebuild share DB");
		return -1;
	}
	return 0;
}

// The order matters: the old database is moved away before the new one is created, and it comes
// back only after the new one is closed.
int ShareDBUpdate()
{
	bool backedUp = false;
	if (VLIBCFileExist(kShareDB)) {
		if (VLIBCExec("/bin/mv", "-f", kShareDB, kShareDBBak, nullptr) != 0) {
			VLOG_ERR("[%s] already exists. Failed to backup." VERR_FMT, kShareDB, VERR_ARGS);
			return -1;
		}
		backedUp = true;
	}
	// The result is ignored: a missing copy of smb.conf doesn't stop the rebuild.
	VLIBCExec("/bin/cp", kSmbConf, "/usr/vexo/etc/smb.conf.updater.4344", nullptr, nullptr);
	int rc = -1;
	if (VLIBCFileLock(VLIBC_LOCK_SMB | VLIBC_LOCK_EX_NB, 5) != 0) {
		VERR(VLIBC_ERR_LOCK);
		VLOG_ERR("Fail lock LOCK_SMB");
	} else {
		// Allocates the handle and opens the file read-write, creating it.
		VEXOSHAREDB *db = VEXOShareDBOpen();
		// If the open fails, rc is still -1 and the backup is restored as after a failed rebuild.
		if (db) {
			rc = ShareDBRebuild(db);
			VEXOShareDBClose(db);
		}
		if (rc != 0 && backedUp) {
			// The shares stay as they were rather than vanish with a partial database.
			if (std::rename(kShareDBBak, kShareDB) != 0)
				VLOG_ERR("failed to restore [%s] [%m]", kShareDB);
		}
		// A failed unlock sets the error code but leaves the result of the rebuild as it is.
		if (VLIBCFileUnlock(VLIBC_LOCK_SMB) != 0)
			VERR(VLIBC_ERR_UNLOCK);
		return rc;
	}
	// Reached only when the lock was not obtained. No new database exists then, so the move is
	// simply undone.
	if (backedUp && std::rename(kShareDBBak, kShareDB) != 0)
		VLOG_ERR("failed to restore [%s] [%m]", kShareDB);
	return rc;
}

// The old key goes only after every bin is switched on; an error returns before that, so another
// run finds the switch still set.
int RecycleBinsEnable()
{
	if (VLIBCFileCheckKeyValue(kInfo, kRecycleKey, "yes", 0) == 1) {
		ListPtr names(VLIBCSzListAlloc(1024), VLIBCSzListFree);
		bool ok = static_cast<bool>(names);
		if (ok) {
			VLIBSZLIST *raw = names.release();
			ok = VEXOShareEnum(&raw, 0x307) >= 0;
			names.reset(raw);
		}
		// "home" is set apart from the listed shares and before them. The first failure ends the
		// loop.
		ok = ok && VEXORecycleStatusSet("home", 1) == 0;
		for (int i = 0; ok && i < names->nItem; i++)
			ok = VEXORecycleStatusSet(VLIBCSzListGet(names.get(), i), 1) == 0;
		if (!ok) {
			VLOG_ERR("Upgrade recycle bin conf failed. " VERR_FMT, VERR_ARGS);
			return -1;
		}
	}
	// Also reached when the switch was not "yes", so the old key is removed in that case too.
	VLIBCFileRemoveKey(kInfo, kRecycleKey);
	return 0;
}

} // namespace

int ShareDBSetOne(VEXOSHAREDB *db, const VLIBSZHASH *section, const char *szName)
{
	return vexo::guard(-1, [&] {
		if (!db || !section || !szName) {
			VERR(VLIBC_ERR_BAD_PARAM);
			VLOG_ERR("Bad parameters");
			return -1;
		}
		// A section without any stored pair is refused, so a bare header makes no share.
		if (VLIBCSzHashPairCount(section) <= 0)
			return -1;
		std::unique_ptr<VEXOSHARE, void (*)(VEXOSHARE *)> share(VLIBShareAllocFromConf(szName, section, 0),
									 VEXOShareFree);
		if (!share) {
			VLOG_ERR("VLIBShareAllocFromConf [%s] failed. vexoerr=0x%04X", szName, VLIBCErrGet());
			return -1;
		}
		if (VEXOShareDBSet(db, nullptr, share.get()) != 0) {
			VLOG_ERR("VEXOShareDBSet failed. vexoerr=0x%04X", VLIBCErrGet());
			return -1;
		}
		return 0;
	});
}

// A section is stored only when the next header or the end of the file shows it is complete. With
// share sections [music] and [photo], the [photo] line stores music, and the call after the loop
// stores photo.
int RebuildShareDBFromConf(FILE *fp, VEXOSHAREDB *db)
{
	return vexo::guard(-1, [&] {
		HashPtr hash(nullptr, VLIBCSzHashFree);
		if (!HashReset(hash)) {
			VERR(VLIBC_ERR_NO_MEMORY);
			return -1;
		}
		std::string section;
		bool share = false; // the section is a share's and still being read
		// Closes the section read so far and supplies an empty hash for the next. It returns false
		// only when no hash can be had; a share that can't be stored is logged and passed over.
		auto store = [&] {
			if (share && ShareDBSetOne(db, hash.get(), section.c_str()) != 0)
				VLOG_ERR("ShareDBSetOne() failed! vexoerr=0x%04X", VLIBCErrGet());
			share = false;
			return HashReset(hash);
		};
		updt::LineBuffer buf;
		ssize_t n;
		// Cleared so that the message after the loop doesn't show an older error.
		errno = 0;
		while ((n = ::getline(&buf.text, &buf.cap, fp)) > 0) {
			if (VLIBCFileIsSectionLine(buf.text, static_cast<int>(n)) == 1) {
				if (!store())
					return -1;
				char name[kSectionNameSize];
				// store() has already cleared share, so after a bad name the lines below it are
				// skipped up to the next header.
				if (VEXOShareParseSectionName(buf.text, name, sizeof name) != 0) {
					VLOG_ERR("Failed to parse section name[%s], vexoerr=0x%04X", buf.text, VLIBCErrGet());
					continue;
				}
				section = name;
				share = VEXOShareSectionTypeGet(name) == 0;
				continue;
			}
			if (!share)
				continue;
			// The hash is passed by address and can change, so ownership is given up for the call
			// and taken back afterwards.
			VLIBSZHASH *raw = hash.release();
			const bool added = SectionLineAdd(buf.text, &raw);
			hash.reset(raw);
			if (!added) {
				VLOG_ERR("Failed to set section data. section[%s], vexoerr=0x%04X", section.c_str(),
					 VLIBCErrGet());
				// One bad line drops the whole section: the pairs read so far are thrown away and
				// the rest is skipped, so no half-read share is stored.
				share = false;
				if (!HashReset(hash))
					return -1;
			}
		}
		// getline returns -1 both at the end and on an error, so the stream flags tell them apart.
		// An error returns before the last section is stored.
		if (std::ferror(fp) || !std::feof(fp)) {
			VLOG_ERR("Fail to read the end of the file. errno=%d/%m", errno);
			return -1;
		}
		struct stat st;
		if (::fstat(::fileno(fp), &st) != 0) {
			VLOG_ERR("fstat() failed!! errno=%d/%m", errno);
			return -1;
		}
		// No header follows the last section, so it is stored here. The result only concerns the
		// next hash, which isn't needed any more.
		store();
		return 0;
	});
}

int UpdateShareDB()
{
	return vexo::guard(-1, ShareDBUpdate);
}

int UpdateRecycleBinConf()
{
	return vexo::guard(-1, RecycleBinsEnable);
}
