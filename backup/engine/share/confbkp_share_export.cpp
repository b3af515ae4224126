/*
 * Writes the system's shared folders into the backup database. The exported function lists the
 * share names and hands them one by one to export_one, which adds a row for the share, then rows
 * for its three privilege lists, then rows for its NFS rules. Account and group lookups are kept
 * in one Lookups object for the whole run, so shares with the same members don't repeat them. A
 * helper that returns nonzero ends the whole export, while a share on an unsupported file system
 * is passed over. Packing the key directory comes last, once every share has had its turn.
 */
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "share/share_int.hpp"
#include "util/sqlite.hpp"
#include "vexo/guard.hpp"
#include "vexoos/account.h"
#include "vexoos/str.h"
#include "vexosdk/acl.h"
#include "vexosdk/user.h"
#include "service_record.hpp"

using namespace vexo::confbkp::share;

namespace {

// An account or group that a privilege list names, as this system found it.
struct Found {
	unsigned id;
	std::string name;
};

// What one export found of the names its privilege lists give: a name that several shares
// list is looked up once an export. A name not found is looked up again where it is listed.
struct Lookups {
	// Users and groups are kept apart because one name can be both: "staff" and "@staff" in a list
	// are different entries with different ids.
	std::unordered_map<std::string, Found> users, groups;
};

// The account or group of name through get, with its id (id_of) and the name it has here.
template <typename Record, typename IdOf>
std::optional<Found> find(const std::string &name, int (*get)(const char *, Record **), void (*release)(Record *),
			  IdOf id_of)
{
	Record *r = nullptr;
	std::optional<Found> found;
	// The id and name are copied into found before r is released, because the record's own strings
	// must not be used after that.
	if (vexo::across([&] { return get(name.c_str(), &r); }) == 0)
		found = Found{static_cast<unsigned>(id_of(*r)), r->name};
	release(r);
	return found;
}

// One privilege list as rows by id; names that are not accounts or groups here are left out.
int export_ro_rw_deny(VEXO_CONFBKP *ctx, Lookups &lookups, const char *share, const char *list, const char *priv)
{
	if (!list || !*list)
		return 0;
	const std::string text = list;
	// The loop runs while at <= size so that the last item is handled like the others. For
	// "bob,@staff" (10 characters) it takes "bob" at 0, "@staff" at 4, then at becomes 11 and it
	// ends. For "bob," (4 characters) at reaches 4, substr gives an empty item, and that is
	// skipped.
	for (std::size_t at = 0; at <= text.size();) {
		std::size_t end = text.find(',', at);
		end = end == std::string::npos ? text.size() : end;
		const std::string item = text.substr(at, end - at);
		at = end + 1;
		if (item.empty())
			continue;
		const bool group = item[0] == '@';
		const std::string name = group ? item.substr(1) : item;
		auto &known = group ? lookups.groups : lookups.users;
		auto found = known.find(name);
		if (found == known.end()) {
			std::optional<Found> f =
				group ? find(name, VEXOGroupGet, VEXOGroupFree, [](const VEXOGROUP &g) { return g.gid; })
				      : find(name, VEXOUserGet, VEXOUserFree, [](const VEXOUSER &u) { return u.uid; });
			if (!f)
				continue;
			found = known.emplace(name, std::move(*f)).first;
		}
		// The row keeps the id and the name from the account record. On restore, query_by_id
		// selects these rows by share, privilege and the words 'user' or 'group', and works from
		// the id alone, so these words must stay the same on both sides.
		const Found &f = found->second;
		const int rc = group ? CONFBKP_SQL_RUN(ctx, "insert into confbkp_share_privilege_id_tb values(?,'group',?,?,?)",
						     share, f.id, f.name, priv)
				     : CONFBKP_SQL_RUN(ctx, "insert into confbkp_share_privilege_id_tb values(?,'user',?,?,?)",
						     share, f.id, f.name, priv);
		if (rc != 0) {
			CONFBKP_ERR("insert table failed, cmd=[%s], errMsg=[%s]", "insert into confbkp_share_privilege_id_tb",
				    sqlite3_errmsg(ctx->pDb));
			return -1;
		}
	}
	return 0;
}

// The folder's archive bits and own raw ACL in Base64 (none without ACL support).
int folder_acl(const char *folder, int *bits, std::string &acl, int *size)
{
	*bits = 0;
	*size = 0;
	acl.clear();
	// Leaving here with bits at 0 matters on restore: create_update_steps calls acl_restore only
	// for a nonzero archive value.
	if (VEXOACLIsSupport(folder, -1, VEXO_ACL_KIND_SELF) != 1)
		return 0;
	if (vexo::across([&] { return VEXOACLArchiveGet(folder, -1, bits); }) != 0) {
		CONFBKP_ERR("VEXOACLArchiveGet() failed, path=[%s], vexoerr=" VERR_FMT, folder, VERR_ARGS);
		return -1;
	}
	void *raw = nullptr;
	int cb = 0;
	// Unlike the archive bits above, a raw list that can't be read or has no bytes is no error:
	// acl stays empty and size stays 0.
	if (vexo::across([&] { return VEXOACLRawGetFromEA(folder, -1, VEXO_ACL_KIND_SELF, &raw, &cb); }) > 0 && cb > 0) {
		// The size kept is that of the raw bytes, not of the text. A list of 24 bytes becomes 32
		// Base64 characters but is stored with size 24, and acl_restore allocates its decode
		// buffer from that number.
		if (char *text = vexo::across([&] { return SzBase64EncodeBuffer(raw, cb); })) {
			acl = text;
			*size = cb;
			std::free(text);
		} else {
			*size = cb;
		}
	}
	std::free(raw);
	return 0;
}

// Adds one row for each NFS rule of the share, in the order of the chain, which query_nfs rebuilds
// from the rows. Rules that can't be read are logged and the share still counts as exported; a
// failed insert counts as an error.
int export_nfs(VEXO_CONFBKP *ctx, const char *path)
{
	NFS_RULE_EXT *block = nullptr;
	const int rc = vexo::across([&] { return VEXONFSRuleExtGet(VEXOOS_NFS_EXPORTS, path, &block); });
	if (rc < 0) {
		CONFBKP_ERR("Failed to VEXONFSRuleGet(/etc/exports, %s)", path);
		return 0;
	}
	int result = 0;
	// The chain is walked only when the call returned 1 and gave a block. A failed insert sets
	// result, which ends the loop without a return, so the block is still freed below.
	for (const NFS_OPTION_EXTEND *r = rc == 1 && block ? block->pOptions : nullptr; r && result == 0; r = r->next)
		if (CONFBKP_SQL_RUN(ctx, "insert into confbkp_share_nfs_rule_tb values(?,?,?,?,?,?,?,?,?,?)", path, r->szHost,
				    static_cast<unsigned>(r->privilege), static_cast<unsigned>(r->rootSquash),
				    static_cast<unsigned>(r->sync), static_cast<unsigned>(r->insecure),
				    static_cast<unsigned>(r->sys), static_cast<unsigned>(r->krb5),
				    static_cast<unsigned>(r->krb5i), static_cast<unsigned>(r->krb5p)) != 0) {
			CONFBKP_ERR("Cannot insert share nfs rule table: %s %s", "insert into confbkp_share_nfs_rule_tb", path);
			result = -1;
		}
	VEXONFSRuleExtFree(block);
	return result;
}

// Exports one share: volume check, encryption key, ACL, then the rows. Returning 0 for an
// unsupported file system skips the share without ending the export, while -1 ends it.
int export_one(VEXO_CONFBKP *ctx, Lookups &lookups, const char *name)
{
	Share share;
	if (share_get(name, &share.p) != 1) {
		CONFBKP_ERR("Fail get the share :[%s].", name);
		return -1;
	}
	VEXOMOUNTVOLINFO vol{};
	if (vexo::across([&] { return VEXOMountVolInfoGet(share.p->path, &vol); }) != 0) {
		CONFBKP_ERR("Fail get volume of the share :[%s].", name);
		return -1;
	}
	if (vol.fsType != VEXO_FSTYPE_GLUSTERFS && (vol.fsType < 1 || vol.fsType > 4)) {
		CONFBKP_ERR("Not support FS type of this share :[%s], skip it.", name);
		return 0;
	}
	// For an encrypted share, folder becomes the path that holds the encrypted data, and the ACL
	// is read there. The share's row still records the ordinary path.
	std::string folder = share.p->path;
	if (share.p->status & VEXO_SHARE_ENCRYPTED) {
		char enc[4096];
		if (vexo::across([&] { return VLIBShareEncryptPathGet(share.p->path, enc, sizeof enc); }) != 0) {
			CONFBKP_ERR("VLIBShareEncryptPathGet() failed!, vexoerr=" VERR_FMT, VERR_ARGS);
			return -1;
		}
		folder = enc;
		// A key that can't be saved is only logged; the share's settings are exported all the
		// same.
		if (VEXOBackupEncryptKeyBkp(share.p, ctx->szDirPath) != 0)
			CONFBKP_ERR("VEXOBackupEncryptKeyBkp() failed! share=[%s]", name);
	}
	int bits = 0, size = 0;
	std::string acl;
	if (folder_acl(folder.c_str(), &bits, acl, &size) != 0)
		return -1;
	const VEXOSHARE *s = share.p;
	if (CONFBKP_SQL_RUN(ctx, "insert into confbkp_share_tb values(?,?,?,?,?,?,?,?,?,?,?)", s->name, s->comment,
			    s->path, static_cast<unsigned>(s->browseable), static_cast<unsigned>(s->status),
			    static_cast<unsigned>(s->ftpFlags), static_cast<unsigned>(s->version),
			    static_cast<unsigned>(s->keyLength), bits, acl, size) != 0) {
		CONFBKP_ERR("Cann't insert confbkp_share_tb table: %s %s", "insert into confbkp_share_tb",
			    sqlite3_errmsg(ctx->pDb));
		return -1;
	}
	// The words RO, RW and Deny are stored as they stand, and the restore query asks for exactly
	// these.
	for (const auto &[list, priv] : {std::pair{s->roList, "RO"}, {s->rwList, "RW"}, {s->denyList, "Deny"}})
		if (export_ro_rw_deny(ctx, lookups, s->name, list, priv) != 0) {
			CONFBKP_ERR("ExportRoRwDeny() failed, share=[%s], priv=[%s]", s->name, list);
			return -1;
		}
	return export_nfs(ctx, s->path);
}

} // namespace

extern "C" int VEXOConfbkpShareExport(VEXO_CONFBKP *pConfbkp)
{
	if (!pConfbkp || !pConfbkp->pDb || !pConfbkp->szDirPath) {
		CONFBKP_ERR("Paremeter error!");
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	return vexo::guard(-1, [&] {
		VLIBSZLIST *raw = VLIBCSzListAlloc(1024);
		if (!raw) {
			CONFBKP_ERR("Out of memory!");
			return -1;
		}
		List names;
		names.p = raw;
		// The call gets the address of names.p and may change the pointer, so the loop below reads
		// names.p and not raw.
		if (vexo::across([&] { return VEXOShareEnum(&names.p, 0x309); }) < 0) {
			CONFBKP_ERR("[%X] Failed to VEXOShareEnum", VLIBCErrGet());
			return -1;
		}
		Lookups lookups;
		for (int i = 0; i < names.p->nItem; i++)
			if (export_one(pConfbkp, lookups, VLIBCSzListGet(names.p, i)) != 0) {
				CONFBKP_ERR("Fail to write share info!");
				return -1;
			}
		// This has to follow the loop, because export_one saves the encryption keys using the same
		// directory.
		if (VEXOConfbkpTarTmpEncDir(pConfbkp->szDirPath) != 0) {
			CONFBKP_ERR("VEXOConfbkpTarTmpEncDir() failed, dir=[%s]", pConfbkp->szDirPath);
			return -1;
		}
		return 0;
	});
}

namespace {

constexpr vexo::confbkp::ConfbkpService kShare = {
	.key = "share",
	.text = "tree:leaf_sharefolder",
	.rank = 30,
	.exportFn = VEXOConfbkpShareExport,
	.logEvent = 0x1210000c,
	.importRank = 60,
	.shareImport = VEXOConfbkpShareImport,
	.tree = vexo::confbkp::TreeGroup::Accounts,
};
CONFBKP_SERVICE(kShare);

} // namespace
