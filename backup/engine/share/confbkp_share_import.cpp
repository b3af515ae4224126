/*
 * Restores shared folders from a configuration backup, and can first report what each requested
 * share would run into. A check pushes one word per request and changes nothing. An import settles
 * the request list, reads the volumes, the share limit, the backed-up names and the local shares
 * once, then runs import_one for each request. That function deals with a local share of the same
 * name, then creates or updates the share from its backed-up record, or creates a default one when
 * the backup has no match. Shares on cluster volumes take a separate route. A failed request
 * doesn't stop those after it, and steps already done are not undone.
 */
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>

#include "share/share_int.hpp"
#include "vexo/guard.hpp"
#include "vexocore/base64.h"
#include "vexocore/info.h"
#include "vexocore/proc.h"
#include "vexocore/unicode.h"
#include "vexoos/share.h"
#include "vexoos/volume.h"
#include "vexosdk/acl.h"
#include "vexosdk/log.h"

using namespace vexo::confbkp::share;

namespace {

// VLIBCExecl's flag word for the package programs.
constexpr int kExecFlags = 187;

// The form of a share name used as key in the local share map, so that names differing only in
// case meet. A failed conversion comes back as an empty string, which both callers treat as an
// error.
std::string upper(const char *name)
{
	char buf[512];
	if (VLIBCUnicodeUTF8StrUpper(name, buf, sizeof buf) < 0)
		return "";
	return buf;
}

// The backed-up share names, sorted without case. 0 or -1.
int backed_up_names(VEXO_CONFBKP *ctx, List &names)
{
	if (VEXOConfbkpShareEnum(ctx, &names.p) != 0) {
		CONFBKP_ERR("VEXOConfbkpShareEnum() failed");
		return -1;
	}
	VLIBCSzListSortItems(names.p, VLIBC_SZLIST_SORT_CASELESS);
	return 0;
}

// The check word of one requested share; NULL when the check cannot go on.
const char *check_one(VEXO_CONFBKP *ctx, const char *request, const VLIBSZLIST *names, bool clusterReady,
		      bool volumeReady)
{
	std::string plain;
	int enc = 0;
	if (!request_name(request, plain, enc))
		return "err_not_valid_fs";
	Info info;
	// conf_share_get also answers 0 when the backup has the name but its encryption differs from
	// enc, so found means a match in both.
	const bool found = conf_share_get(names, ctx, plain.c_str(), enc, &info.v) == 1;
	const bool cluster = found && is_cluster_path(info.v.path);
	const bool acl = found && (info.v.ShareStatus & VEXO_SHARE_EDIT_ACL);
	// The order of the tests decides which word is reported when several apply: missing system
	// support comes first, then a missing volume, and only then a clash with a local share.
	if (enc && !supports("support_share_encryption"))
		return "err_not_support_enc";
	if (acl && !supports("support_vexoacl"))
		return "err_not_support_acl";
	if (cluster && !clusterReady)
		return "cluster_err_no_volume";
	if (!cluster && !volumeReady)
		return "err_not_valid_fs";
	Share existing;
	const int rc = share_get(plain.c_str(), &existing.p);
	// No local share has this name, so nothing stands in the way of the restore.
	if (rc == 0)
		return cluster ? "cluster_no" : "no";
	if (rc < 0) {
		CONFBKP_ERR("VEXOShareGet() failed," VERR_FMT, VERR_ARGS);
		return nullptr;
	}
	if (cluster)
		return cluster_check(plain.c_str(), existing.p);
	if (!volume_restorable(existing.p->path))
		return "err_not_valid_fs";
	// The backup has no matching share, so the import would create a default one, and the local
	// share of that name has to be moved aside for it.
	if (!found)
		return "rename";
	// This must agree with the test in local_share_take, which decides what really happens. The
	// XOR keeps the bits in which the two states differ: if the local share has the
	// VEXO_SHARE_WIN_SHARE bit and the backed-up one lacks it, the bit survives the mask and the
	// answer is "rename". Two unencrypted shares with the bit equal give "overwrite".
	if ((existing.p->status & VEXO_SHARE_ENCRYPTED) || (info.v.ShareStatus & VEXO_SHARE_ENCRYPTED) ||
	    ((existing.p->status ^ info.v.ShareStatus) & VEXO_SHARE_WIN_SHARE))
		return "rename";
	return "overwrite";
}

// A share on a cluster volume: kept when it passes the cluster check, else created for the
// surveillance package on the first cluster volume.
int cluster_restore(const std::string &plain)
{
	if (!cluster_ready()) {
		CONFBKP_ERR("no gluster volume");
		return -1;
	}
	Share existing;
	const int rc = share_get(plain.c_str(), &existing.p);
	if (rc == 1) {
		const char *word = cluster_check(plain.c_str(), existing.p);
		// The words come from the same check that check_one reports, so a share announced as
		// "cluster_overwrite" is the one accepted here. It is kept as it is; none of its backed-up
		// settings are written.
		if (std::strcmp(word, "cluster_overwrite") == 0)
			return 0;
		CONFBKP_ERR("current share[%s] invalid(%s)", plain.c_str(), word);
		return -1;
	}
	if (rc < 0) {
		CONFBKP_ERR("VEXOShareGet() failed," VERR_FMT, VERR_ARGS);
		return -1;
	}
	List volumes(1024);
	if (cluster_volume_list_get(&volumes.p) != 0 || volumes.p->nItem < 1) {
		CONFBKP_ERR("no gluster volume");
		return -1;
	}
	const char *volume = VLIBCSzListGet(volumes.p, 0);
	// The argument list ends with nullptr, as a variadic call of this kind can't know its length.
	// The volume name belongs to volumes, which must live until the messages below are written.
	const int ret = VLIBCExecl(kGlusterShare, kExecFlags, "--create", plain.c_str(), "-s", "surveillance", "-v",
				   volume, nullptr);
	if (ret != 0) {
		CONFBKP_ERR("exec hook failed, ret=[%d], volume=[%s]", ret, volume);
		CONFBKP_ERR("failed to create surveillance cluster shared folder [%s]", plain.c_str());
		return -1;
	}
	return 0;
}

// Creates a share for a request without a match in the backup, with the system's default settings.
// The encryption setting goes onto the record before the share is created, the default ACL onto
// the share after it. A failure in the ACL step returns -1 but leaves the new share in place.
int default_create(const std::string &name, int enc, const VEXOMOUNTVOLINFO *volumes, int *limit)
{
	std::string path;
	if (new_share_path_get("", name.c_str(), volumes, path) != 0) {
		CONFBKP_ERR("NewSharePathGet() failed, szNewName=[%s]", name.c_str());
		return -1;
	}
	const VEXOSHARE_DEFAULT d = {name.c_str(), path.c_str()};
	Share share;
	if (vexo::across([&] { return VEXOShareDefaultGet(&d, &share.p); }) != 0) {
		CONFBKP_ERR("VEXOShareDefaultGet() failed, szNewName=[%s], vexoerr=" VERR_FMT, name.c_str(), VERR_ARGS);
		return -1;
	}
	if (vexo::across([&] { return VLIBShareIsEncryptionSet(share.p, enc); }) != 0) {
		CONFBKP_ERR("VLIBShareIsEncryptionSet() failed, szNewName=[%s], vexoerr=" VERR_FMT, name.c_str(), VERR_ARGS);
		return -1;
	}
	if (create_in_limit(share.p, limit) != 0)
		return -1;
	int acl = 0;
	// The default ACL is set only when the status can be read and is nonzero; otherwise the new
	// share counts as done without it.
	if (VLIBShareACLStatusGet(share.p, &acl) == 0 && acl &&
	    vexo::across([&] { return VEXOShareDefaultAclSet(share.p); }) != 0)
		return -1;
	return 0;
}

// The backed-up ACL onto the share's folder: archive bits set, then its own list written (or,
// for a list of no bytes, removed).
int acl_restore(const ConfBkpShareInfo &info, const VEXOSHARE &share)
{
	std::string target = share.path;
	// An encrypted share's ACL was read from its encrypted folder during the export, so it has to
	// be written to the same kind of path here.
	if (info.ShareStatus & VEXO_SHARE_ENCRYPTED) {
		char enc[4096];
		if (vexo::across([&] { return VLIBShareEncryptPathGet(share.path, enc, sizeof enc); }) != 0) {
			CONFBKP_ERR("VLIBShareEncryptPathGet() failed!, vexoerr=" VERR_FMT, VERR_ARGS);
			return -1;
		}
		target = enc;
	}
	if (vexo::across([&] { return VEXOACLArchiveSet(target.c_str(), -1, info.acl_archive, 0); }) != 0) {
		CONFBKP_ERR("VEXOACLArchiveSet() failed!, path=[%s], vexoerr=" VERR_FMT, target.c_str(), VERR_ARGS);
		return -1;
	}
	if (info.acl_size != 0) {
		// A negative size is refused before the cast below, which would turn -1 into the largest
		// size_t value.
		if (info.acl_size < 0) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		std::unique_ptr<unsigned char, decltype(&std::free)> bytes(
			static_cast<unsigned char *>(std::calloc(static_cast<std::size_t>(info.acl_size), 1)), std::free);
		if (!bytes) {
			CONFBKP_ERR("calloc() failed, errno=[%d/%m]", errno);
			return -1;
		}
		// cb goes in as the room in the buffer and is passed by address. The write below uses its
		// value after decoding, so it is the decoded length that counts there and not the size
		// from the backup.
		int cb = info.acl_size;
		const char *text = info.acl ? info.acl : "";
		if (VEXOEncodingBase64Decode(text, std::strlen(text), bytes.get(), &cb) != 1) {
			VERR(VLIBC_ERR_BAD_PARAM);
			CONFBKP_ERR("VEXOEncodingBase64Decode() failed!, vexoerr=" VERR_FMT, VERR_ARGS);
			return -1;
		}
		if (vexo::across([&] { return VEXOACLRawSetToEA(target.c_str(), -1, bytes.get(), cb); }) != 0) {
			CONFBKP_ERR("VEXOACLRawSetToEA() failed!, path=[%s], vexoerr=" VERR_FMT, target.c_str(), VERR_ARGS);
			return -1;
		}
		return 0;
	}
	std::unique_ptr<VEXO_ACL, decltype(&VEXOACLFree)> acl(vexo::across([] { return VEXOACLAlloc(0); }), VEXOACLFree);
	if (!acl) {
		CONFBKP_ERR("VEXOACLAlloc() failed, vexoerr=" VERR_FMT, VERR_ARGS);
		return -1;
	}
	if (vexo::across([&] { return VEXOACLSet(target.c_str(), -1, acl.get()); }) != 0) {
		CONFBKP_ERR("VEXOACLSet() failed, vexoerr=" VERR_FMT, VERR_ARGS);
		return -1;
	}
	return 0;
}

// Applies a backed-up record to the local share existing, or to a new share when existing is null.
// The share itself comes first, since the ACL, the NFS rules and the key all need its final path
// in t.path. Each step that fails returns at once and leaves the earlier ones in force.
int create_update_steps(VEXO_CONFBKP *ctx, ConfBkpShareInfo &info, const VEXOSHARE *existing,
			const VEXOMOUNTVOLINFO *volumes, int *limit)
{
	// A share with a CIFS mount on it is refused when the backup brings NFS rules for it. The test
	// stands before the first change made here, so a refusal leaves the share's settings as they
	// were.
	if (existing && info.pNFSRule &&
	    vexo::across([&] { return VEXOFSHasMountPointType(VLIBSharePathGet(existing), VEXO_FSBIT_CIFS); }) == 1) {
		CONFBKP_ERR("There are remote mount of on share %s so failed to restore", existing->name);
		event(VEXO_LOG_TYPE_BACKUP, kEvRemoteMount, VEXO_LOG_LEVEL_ERROR, existing->name);
		return -1;
	}
	// The list fields of VEXOSHARE take char pointers that aren't const, so these are arrays and
	// not literals. t only borrows its strings, from here, info, existing or path, so these must
	// all outlive it and t must not be freed.
	char admin[] = "admin", empty[] = "";
	VEXOSHARE t{};
	t.name = info.name;
	t.comment = info.description;
	t.browseable = info.notHideShare;
	t.version = info.fType;
	t.ftpFlags = info.FTPPrivilege;
	t.keyLength = info.EncKeyLen;
	t.roList = info.roList ? info.roList : empty;
	t.rwList = info.rwList ? info.rwList : empty;
	t.denyList = info.denyList ? info.denyList : empty;
	// The surveillance share gets fixed lists whatever the backup says: admin may read, and the
	// other two lists are empty. A backed-up rwList of "@staff" is dropped here.
	if (VLIBCSupportGet("supportsurveillance") == 1 && ::strcasecmp(info.name, "surveillance") == 0) {
		t.roList = admin;
		t.rwList = t.denyList = empty;
	}
	const bool enc = info.ShareStatus & VEXO_SHARE_ENCRYPTED;
	const bool autoDecrypt = enc && (info.ShareStatus & VEXO_SHARE_AUTO_DECRYPT);
	// An encrypted share decrypts itself at start only once its key is back (below).
	t.status = enc ? info.ShareStatus & ~VEXO_SHARE_AUTO_DECRYPT : info.ShareStatus;
	// Declared outside the else branch because t.path points into it until the function ends.
	std::string path;
	if (existing) {
		// An existing share stays where it is; the backed-up path plays a part only when a new
		// share is created.
		t.path = existing->path;
		if (vexo::across([&] { return VEXOShareUpdate(&t); }) != 0) {
			CONFBKP_ERR("VEXOShareUpdate() failed, share=[%s], vexoerr=" VERR_FMT, t.name, VERR_ARGS);
			return -1;
		}
	} else {
		if (new_share_path_get(info.path, info.name, volumes, path) != 0) {
			CONFBKP_ERR("NewSharePathGet() failed, oldPath=[%s], oldName=[%s]", info.path, info.name);
			return -1;
		}
		t.path = path.data();
		if (create_in_limit(&t, limit) != 0)
			return -1;
	}
	// An archive value of 0 means that there is no ACL to restore: the export writes 0 for a
	// folder without ACL support, and the query falls back to 0 when the column has no usable
	// number.
	if (info.acl_archive != 0 && acl_restore(info, t) != 0) {
		CONFBKP_ERR("share_acl_set() failed,name=[%s],archive=[%d],aclSize=[%d]", t.name, info.acl_archive,
			    info.acl_size);
		return -1;
	}
	if (info.pNFSRule) {
		// The rules were backed up under the old path, and the share may now be on another one, so
		// the block is pointed at t.path. The >= keeps room for the terminating null: if szPath
		// held 10 bytes, a path of 9 characters would fit and one of 10 would be refused.
		if (std::strlen(t.path) >= sizeof info.pNFSRule->szPath) {
			VERR(VLIBC_ERR_BUF_TOO_SMALL);
			CONFBKP_ERR("Failed to VEXONFSRuleSetAll(%s)", t.path);
			return -1;
		}
		std::strcpy(info.pNFSRule->szPath, t.path);
	}
	if (vexo::across([&] { return VEXONFSRuleExtSetAll(t.path, info.pNFSRule); }) != 0) {
		CONFBKP_ERR("Failed to VEXONFSRuleSetAll(%s)", t.path);
		return -1;
	}
	// The key is recovered for an encrypted share whether or not it decrypts itself. If that
	// fails, the restore still succeeds, but the share stays without VEXO_SHARE_AUTO_DECRYPT,
	// which was cleared from t.status above. If it works and the backup had the flag, a second
	// update turns it on.
	if (enc && VEXOBackupEncryptKeyRcvr(ctx->szDirPath, autoDecrypt, &t) == 0 && autoDecrypt) {
		t.status |= VEXO_SHARE_AUTO_DECRYPT;
		if (vexo::across([&] { return VEXOShareUpdate(&t); }) != 0) {
			CONFBKP_ERR("VEXOShareUpdate() failed, share=[%s], vexoerr=" VERR_FMT, t.name, VERR_ARGS);
			return -1;
		}
	}
	return 0;
}

int create_update(VEXO_CONFBKP *ctx, ConfBkpShareInfo &info, const VEXOSHARE *existing,
		  const VEXOMOUNTVOLINFO *volumes, int *limit)
{
	// Both pointers are checked before the first step, so a bad call changes nothing.
	VCHECK_ARG(((void *)0) != volumes, -1);
	VCHECK_ARG(NULL != limit, -1);
	if (create_update_steps(ctx, info, existing, volumes, limit) != 0) {
		CONFBKP_ERR("ConfShareCreateUpdate() failed, szNewName=[%s]", info.name);
		return -1;
	}
	return 0;
}

// Makes room for the restored share newName where the local share localName has the same
// name but for case. The local share becomes the one restored onto (existing) when it and the
// backed-up share (backedUp, null when the backup has none) are both unencrypted and equally
// visible to Windows, renamed to newName when needed; otherwise it is moved aside, after its
// volume is unmounted when it is an encrypted share that is open. 0 or -1.
int local_share_take(const char *localName, const ConfBkpShareInfo *backedUp, const std::string &newName,
		     Share &existing)
{
	if (share_get(localName, &existing.p) != 1) {
		CONFBKP_ERR("fail to get original share data [%s], vexoerr=" VERR_FMT, localName, VERR_ARGS);
		return -1;
	}
	if (!volume_restorable(existing.p->path)) {
		CONFBKP_ERR("do not support restore [%s]", localName);
		return -1;
	}
	const VEXOSHARE *ex = existing.p;
	// The same rule as the "overwrite" answer of check_one; change both together, or the check
	// will promise something else than the import does.
	if (backedUp && !(ex->status & VEXO_SHARE_ENCRYPTED) && !(backedUp->ShareStatus & VEXO_SHARE_ENCRYPTED) &&
	    !((ex->status ^ backedUp->ShareStatus) & VEXO_SHARE_WIN_SHARE)) {
		if (std::strcmp(ex->name, newName.c_str()) == 0)
			return 0;
		const std::string old = ex->name;
		if (vexo::across([&] { return VEXOShareRename(old.c_str(), newName.c_str()); }) != 0) {
			CONFBKP_ERR("fail to rename share [%s=>%s] : " VERR_FMT, old.c_str(), newName.c_str(), VERR_ARGS);
			return -1;
		}
		// The record is read again so that existing describes the share after its renaming;
		// create_update_steps takes the path from it.
		if (share_get(newName.c_str(), &existing.p) != 1) {
			CONFBKP_ERR("fail to get original share data [%s], vexoerr=" VERR_FMT, newName.c_str(), VERR_ARGS);
			return -1;
		}
		return 0;
	}
	const std::string old = ex->name;
	if ((ex->status & VEXO_SHARE_ENCRYPTED) && !(ex->status & VEXO_SHARE_LOCKED) &&
	    vexo::across([&] { return VEXOShareEncShareUnmount(old.c_str(), 0); }) != 0) {
		CONFBKP_ERR("VEXOShareEncShareUnmount() failed, %s", old.c_str());
		return -1;
	}
	if (movShareToTemp(old.c_str()) != 0) {
		CONFBKP_ERR("Rename exist share %s failed.", old.c_str());
		return -1;
	}
	// A null existing.p tells import_one's later steps that no local share is left to update, so
	// create_update makes a new one.
	VEXOShareFree(existing.p);
	existing.p = nullptr;
	return 0;
}

// Restores one requested share. plain is the name asked for, while newName is the spelling in the
// backup, under which the work is done because the record carries it. Nothing on the system is
// changed until the name, the encryption support and the map key have been checked.
int import_one(VEXO_CONFBKP *ctx, const char *request, const VEXOMOUNTVOLINFO *volumes, const VLIBSZHASH *local,
	       const VLIBSZLIST *names, int *limit)
{
	std::string plain;
	int enc = 0;
	if (!request_name(request, plain, enc) || !safe_name(plain.c_str())) {
		CONFBKP_ERR("Bad share name [%s] to restore", request);
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	Info info;
	const bool found = conf_share_get(names, ctx, plain.c_str(), enc, &info.v) == 1;
	// Cluster shares leave here, before the steps for local volumes, and don't count against
	// limit.
	if (found && is_cluster_path(info.v.path))
		return cluster_restore(plain);
	std::string newName = plain;
	if (found)
		newName = info.v.name;
	else
		CONFBKP_ERR("share[%s] does not exist in the selected system configuration, restore a default one",
			    plain.c_str());
	if (enc && !supports("support_share_encryption")) {
		CONFBKP_ERR("Not restore enc share=[%s] becuase this Cairnbox do not support encryption share",
			    plain.c_str());
		return -1;
	}
	const std::string key = upper(newName.c_str());
	if (key.empty()) {
		CONFBKP_ERR("VLIBCUnicodeUTF8StrUpper() failed; sharename = [%s]\n", newName.c_str());
		return -1;
	}
	Share existing;
	// The key finds a local share whatever its case: for newName "Photos" the key "PHOTOS" also
	// finds a local "photos". With no hit, existing stays empty and a new share is made.
	if (const char *localName = VLIBCSzHashGetValue(local, key.c_str()))
		if (local_share_take(localName, found ? &info.v : nullptr, newName, existing) != 0)
			return -1;
	if (!found) {
		if (default_create(newName, enc, volumes, limit) != 0) {
			CONFBKP_ERR("ConfShareDefaultCreate() failed, szNewName=[%s]", newName.c_str());
			return -1;
		}
	} else if (create_update(ctx, info.v, existing.p, volumes, limit) != 0) {
		return -1;
	}
	// The spelling asked for is put back last. If "photos" was requested and the backup has
	// "Photos", the share is restored as "Photos" and renamed here.
	if (newName != plain && vexo::across([&] { return VEXOShareRename(newName.c_str(), plain.c_str()); }) != 0) {
		CONFBKP_ERR("fail to rename share [%s=>%s] : " VERR_FMT, newName.c_str(), plain.c_str(), VERR_ARGS);
		return -1;
	}
	return 0;
}

// The local shares by the upper-case form of their names. 0 or -1.
int local_share_map(Hash &map)
{
	List names(1024);
	if (vexo::across([&] { return VEXOShareEnum(&names.p, 0x307); }) < 0) {
		CONFBKP_ERR("[%X] Failed to VEXOShareEnum", VLIBCErrGet());
		return -1;
	}
	if (!(map.p = VLIBCSzHashAlloc(2048))) {
		CONFBKP_ERR("fail to alloc hash");
		return -1;
	}
	// Each entry leads from the key to the name as it is really spelled, such as "PHOTOS" to
	// "Photos", because local_share_take needs the real name to open the share. One name that
	// can't be converted fails the whole map, and with it the import, before a share is touched.
	for (int i = 0; i < names.p->nItem; i++) {
		const char *name = VLIBCSzListGet(names.p, i);
		const std::string key = upper(name);
		if (key.empty()) {
			CONFBKP_ERR("VLIBCUnicodeUTF8StrUpper() failed; [sharename] = [%s]", name);
			return -1;
		}
		if (VLIBCSzHashSetValue(&map.p, key.c_str(), name) < 0) {
			CONFBKP_ERR("fail to set hash");
			return -1;
		}
	}
	return 0;
}

} // namespace

// Pushes one word for each request, in the order of the requests, so the caller can pair them by
// position. An empty request list succeeds and leaves the conflict list alone. On -1 the list may
// already hold words for the earlier requests.
extern "C" int VEXOConfbkpShareCheck(VEXO_CONFBKP *pConfbkp, const VLIBSZLIST *pRstShareList,
				     VLIBSZLIST **ppConflictList)
{
	VCHECK_ARG(((void *)0) != pConfbkp, -1);
	VCHECK_ARG(((void *)0) != pRstShareList, -1);
	VCHECK_ARG(NULL != ppConflictList, -1);
	if (pRstShareList->nItem == 0)
		return 0;
	return vexo::guard(-1, [&] {
		List names;
		if (!(names.p = VLIBCSzListAlloc(BUFSIZ))) {
			CONFBKP_ERR("VLIBCSzListAlloc(BUFSIZ) failed");
			return -1;
		}
		if (backed_up_names(pConfbkp, names) != 0)
			return -1;
		// The state of the volumes is read once for all requests. Having no ordinary volume is no
		// failure here: volumes.p stays null, and check_one turns that into "err_not_valid_fs" for
		// shares that aren't on a cluster.
		const bool clusterReady = cluster_ready();
		Volumes volumes;
		volumes.p = volume_list_get();
		for (int i = 0; i < pRstShareList->nItem; i++) {
			const char *word = check_one(pConfbkp, VLIBCSzListGet(pRstShareList, i), names.p, clusterReady,
						     volumes.p != nullptr);
			if (!word)
				return -1;
			if (VLIBCSzListPush(ppConflictList, word) < 0) {
				CONFBKP_ERR("VLIBCSzListPush() failed, vexoerr=" VERR_FMT, VERR_ARGS);
				return -1;
			}
		}
		return 0;
	});
}

// Restores a single request with the volumes, local share map, backed-up names and limit that the
// caller prepared; VEXOConfbkpShareImportList calls it for each of its requests.
extern "C" int VEXOConfbkpShareImportOne(VEXO_CONFBKP *pConfbkp, const char *szRequest,
					 const VEXOMOUNTVOLINFO *pVolumes, const VLIBSZHASH *pLocalShares,
					 const VLIBSZLIST *pBkpNames, int *pLimit)
{
	VCHECK_ARG(((void *)0) != pConfbkp && ((void *)0) != szRequest, -1);
	VCHECK_ARG(((void *)0) != pLocalShares && ((void *)0) != pBkpNames, -1);
	return vexo::guard(-1, [&] { return import_one(pConfbkp, szRequest, pVolumes, pLocalShares, pBkpNames, pLimit); });
}

// Restores the requests in the order given. Unlike a failure in the preparation, a failed request
// lets the loop go on, so -1 can mean that some of the shares were restored.
extern "C" int VEXOConfbkpShareImportList(VEXO_CONFBKP *pConfbkp, const VLIBSZLIST *pShareList)
{
	VCHECK_ARG(((void *)0) != pConfbkp, -1);
	VCHECK_ARG(((void *)0) != pShareList, -1);
	if (pShareList->nItem == 0)
		return 0;
	return vexo::guard(-1, [&] {
		Volumes volumes;
		if (!(volumes.p = volume_list_get())) {
			CONFBKP_ERR("no supported volume!");
			event(VEXO_LOG_TYPE_SYSTEM, kEvNoVolume, VEXO_LOG_LEVEL_ERROR, "All shares");
			return -1;
		}
		// One counter serves the whole list: each request gets its address, and it is handed on to
		// create_in_limit wherever a new share is made.
		int limit = IMCIShareGetLimit();
		if (limit == -1) {
			CONFBKP_ERR("ShareGetLimit return -1.");
			return -1;
		}
		List names(1024);
		Hash local;
		if (backed_up_names(pConfbkp, names) != 0 || local_share_map(local) != 0)
			return -1;
		int result = 0;
		for (int i = 0; i < pShareList->nItem; i++)
			if (VEXOConfbkpShareImportOne(pConfbkp, VLIBCSzListGet(pShareList, i), volumes.p, local.p, names.p,
						      &limit) != 0) {
				CONFBKP_ERR("VEXOConfbkpShareImportOne() failed");
				result = -1;
			}
		return result;
	});
}

// Restores either the listed shares or, with blAllShare, those the backup holds; the list may be
// null only in the second case. For all shares, the requests are collected first, so a backed-up
// share that can't be read ends the import before anything on the system has changed.
extern "C" int VEXOConfbkpShareImport(VEXO_CONFBKP *pConfbkp, int blAllShare, const VLIBSZLIST *pShareList)
{
	VCHECK_ARG(((void *)0) != pConfbkp, -1);
	VCHECK_ARG(blAllShare || NULL != pShareList, -1);
	return vexo::guard(-1, [&] {
		if (!blAllShare) {
			if (VEXOConfbkpShareImportList(pConfbkp, pShareList) != 0) {
				CONFBKP_ERR("VEXOConfbkpShareImportList() failed");
				return -1;
			}
			return 0;
		}
		List names(1024), requests(1024);
		if (VEXOConfbkpShareEnum(pConfbkp, &names.p) != 0) {
			CONFBKP_ERR("Failed to VEXOConfbkpShareEnum!");
			return -1;
		}
		for (int i = 0; i < names.p->nItem; i++) {
			const char *name = VLIBCSzListGet(names.p, i);
			Info info;
			if (VEXOConfbkpShareQuery(pConfbkp, name, &info.v) != 0) {
				CONFBKP_ERR("VEXOConfbkpShareQuery() failed");
				return -1;
			}
			Share local;
			if (!pConfbkp->isOverwrite && share_get(name, &local.p) == 1)
				continue; // without overwrite, existing shares stay as they are
			char request[494];
			// Builds the same form of request that a caller would pass: "photos" for a plain share
			// and "@photos@" for an encrypted one. The marks matter, because conf_share_get
			// rejects a request whose encryption differs from the backed-up share.
			std::snprintf(request, sizeof request, (info.v.ShareStatus & VEXO_SHARE_ENCRYPTED) ? "@%s@" : "%s",
				      name);
			if (VLIBCSzListPush(&requests.p, request) < 0)
				return -1;
		}
		// If every share was skipped above, requests is empty, and the call returns 0 without
		// looking for volumes.
		if (VEXOConfbkpShareImportList(pConfbkp, requests.p) != 0) {
			CONFBKP_ERR("VEXOConfbkpShareImportList() failed");
			return -1;
		}
		return 0;
	});
}
