// The user record of a legacy backup and its restore: by uid from the legacy user database
// when the folder has one, otherwise by name.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "user/account_int.hpp"
#include "util/sysbkp.hpp"
#include "vexo/guard.hpp"
#include "vexobackup/confbkp_legacy.h"
#include "vexoos/account.h"

using namespace vexo::confbkp::account;
namespace sysbkp = vexo::confbkp::sysbkp;

namespace {

constexpr int kUserNotFound = 0x1D00;
// The LAN Manager hash is never kept: its field reads as this marker.
constexpr char kLmMarker[] = "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX";

// The accounts of the record: the set (password copies, LM markers, second SMB hashes) and,
// parallel to it, each record's privilege word.
struct Legacy {
	// Released by the destructor, so each way out of the import frees the accounts.
	ConfBkpUserInfoPwd set{};
	std::vector<SYSBKP_USER> extra;
	~Legacy() { ConfBkpUserInfoPwdDestroy(&set); }
	// Entries must be dropped through here: ConfBkpUserInfoPwdRemove alone would shift the set and
	// leave extra one position off.
	void remove(int i)
	{
		ConfBkpUserInfoPwdRemove(&set, i);
		extra.erase(extra.begin() + i);
	}
};

// Owns a string handed over by the record reader; c() lets an unset one be used as "".
struct Text {
	char *p = nullptr;
	~Text() { std::free(p); }
	const char *c() const { return p ? p : ""; }
};

// One account of the record onto the set. 1 pushed, 0 dropped (no name), -1 failed (logged).
int read_user(int fd, int version, Legacy &out)
{
	// The record has no field markers that this code looks for: its position in the descriptor is
	// the only guide, so the fields are read in stored order and each one the version contains
	// must be consumed.
	Text name, passwd, full, smb1, smb2, mail;
	long expire = -1, priv = -1, change = 0;
	const struct {
		Text *t;
		const char *what;
	} first[] = {{&name, "user name"}, {&passwd, "user password"}, {&full, "user fullname"},
		     {&smb1, "smb pass1"},  {&smb2, "smb pass2"}};
	// The first SMB hash is read only to get past it; the set takes the second.
	for (const auto &f : first)
		if (VEXOSysbkpIReadString(fd, &f.t->p) != 0) {
			CONFBKP_ERR("fail to read %s", f.what);
			return -1;
		}
	if (VEXOSysbkpIReadLong(fd, &expire) != 0) {
		CONFBKP_ERR("fail to read user expire info");
		return -1;
	}
	// Up to version 5 an expiry of 0 or less becomes -1; from version 6 on a 0 is kept as 0.
	if (version <= 5 && expire <= 0)
		expire = -1;
	// Versions up to 6 have no such field, and priv stays -1.
	if (version > 6 && VEXOSysbkpIReadLong(fd, &priv) != 0) {
		CONFBKP_ERR("fail to read user application privilage info");
		return -1;
	}
	if (VEXOSysbkpIReadString(fd, &mail.p) != 0) {
		CONFBKP_ERR("fail to read user mail");
		return -1;
	}
	if (version > 2 && VEXOSysbkpIReadLong(fd, &change) != 0) {
		CONFBKP_ERR("fail to read user changing password privilage");
		return -1;
	}
	// Tested only after the whole account has been read, so that the next read starts at the next
	// account.
	if (!*name.c())
		return 0;
	VEXOUSER *u = nullptr;
	// The uid starts as -1: the restore by uid fills it in later, the one by name leaves it so.
	// The comma expression sets authType once the allocation has succeeded and then tests the
	// push; if that fails, u is still owned here and is freed.
	if (VEXOUserAlloc(&u, name.c(), passwd.c(), static_cast<uint32_t>(-1), 100, full.c(), "", "",
			  static_cast<int>(expire), change != 0 ? 1 : 0, mail.c()) < 0 ||
	    (u->authType = VEXO_AUTH_LOCAL, !set_push(&out.set, u, passwd.c(), kLmMarker, smb2.c()))) {
		VEXOUserFree(u);
		CONFBKP_ERR("VEXOSysbkpIGetUserSetting() failed!");
		return -1;
	}
	// Pushed only after the set has taken the account, which keeps both at the same index.
	out.extra.push_back(SYSBKP_USER{priv});
	return 1;
}

int read_users(VEXO_CONFBKP *ctx, Legacy &out)
{
	const int fd = ctx->fdV1Record;
	long count = 0;
	// Six strings and one integer are what an account has in every version; the two
	// version-dependent integers are left out of the minimum.
	if (VEXOSysbkpIReadLong(fd, &count) != 0 ||
	    !sysbkp::count_fits(fd, count, 6 * sysbkp::kStringItem + sysbkp::kLongItem)) {
		CONFBKP_ERR("fail to read number of user");
		return -1;
	}
	for (long i = 0; i < count; i++)
		if (read_user(fd, ctx->v1Version, out) < 0) {
			CONFBKP_ERR("ConfBkpUserInfoPwdAllocV1() failed");
			return -1;
		}
	return 0;
}

// Version 2: each account's uid from the legacy database, then the restore by uid.
int import_by_uid(VEXO_CONFBKP *ctx, Legacy &users)
{
	// All uids are resolved before the import starts, so one name missing from the database ends
	// the restore with no account applied.
	for (int i = 0; i < users.set.nAll; i++) {
		VEXOUSER *u = users.set.rgpUser[i];
		unsigned uid = 0;
		if (ConfBkpGetUidByName(ctx, u->name, &uid) < 0) {
			CONFBKP_ERR("ConfBkpGetUidByName() failed, name=[%s]", u->name);
			return -1;
		}
		u->uid = uid;
	}
	if (ConfBkpUserImportByUid(ctx, &users.set) < 0) {
		CONFBKP_ERR("ImportUserV2() failed");
		return -1;
	}
	return 0;
}

// Drops the records this restore must not apply: without overwrite every account that exists
// here, and always the system's own accounts (a record named after one would change its
// password by name).
int skip_users(VEXO_CONFBKP *ctx, Legacy &users)
{
	for (int i = 0; i < users.set.nAll;) {
		const char *name = users.set.rgpUser[i]->name;
		VEXOUSER *local = nullptr;
		const int found = local_user_by_name(name, &local);
		// Worked out before local is freed, as it needs the local uid.
		const bool system = std::strcmp(name, "root") == 0 || (found == 1 && local->uid < kFirstUid);
		VEXOUserFree(local);
		if (found < 0) {
			CONFBKP_ERR("skip_user_by_name() failed.");
			return -1;
		}
		if (system)
			CONFBKP_ERR("skip restoring system account [%s]", name);
		if (system || (found == 1 && !ctx->isOverwrite)) {
			// The removal moves the next record into slot i, hence no increment. It also frees the
			// string name points at, so the message above has to come first.
			users.remove(i);
			continue;
		}
		i++;
	}
	return 0;
}

// Keeps in the context the users' names in record order and, parallel to them, their
// privilege words. 0 or -1.
int user_names_set(VEXO_CONFBKP *ctx, Legacy &users)
{
	const int n = users.set.nAll;
	VLIBSZLIST *names = VLIBCSzListAlloc(1024);
	// A failed push nulls names, which ends the loop and leads into the failure branch below.
	for (int i = 0; names && i < n; i++)
		if (VLIBCSzListPush(&names, users.set.rgpUser[i]->name) < 0) {
			VLIBCSzListFree(names);
			names = nullptr;
		}
	// The context's old name list is replaced only after the privilege words have been stored, so
	// a failure leaves both lists as they were.
	if (!names || ConfBkpStructUserAppListSet(ctx, users.extra.data(), n) < 0) {
		VLIBCSzListFree(names);
		return -1;
	}
	VLIBCSzListFree(ctx->pUserNames);
	ctx->pUserNames = names;
	return 0;
}

// Works in stages whose order matters: records that must not be applied go first, the names are
// saved before any renaming so that the context holds them as the backup had them, and passwords
// are imported only after the accounts have been stored.
int import_by_name(VEXO_CONFBKP *ctx, Legacy &users)
{
	VLIBCSzHashFree(ctx->pUserRename);
	if (!(ctx->pUserRename = VLIBCSzHashAlloc(1024)))
		return -1;
	int remaining = VLIBUserNumRemained();
	if (remaining < 0)
		return -1;
	if (skip_users(ctx, users) < 0)
		return -1;
	const int n = users.set.nAll;
	// With nothing left to restore this is a success, and the context keeps its previous name
	// list.
	if (n == 0)
		return 0;
	if (user_names_set(ctx, users) < 0)
		return -1;
	Hash system;
	if (!(system.p = VLIBCSzHashAlloc(1024)))
		return -1;
	if (RenamedUserGet(users.set.rgpUser, n, &system.p, &ctx->pUserRename) < 0 ||
	    RenameRestoredUsers(users.set.rgpUser, n, ctx->pUserRename) < 0)
		return -1;
	// Sized once and never grown, because oldPtrs points into these strings and a reallocation
	// would leave the pointers dangling.
	std::vector<std::string> olds(static_cast<size_t>(n));
	std::vector<const char *> oldPtrs(static_cast<size_t>(n), nullptr);
	int opIndex = -1;
	for (int i = 0; i < n; i++) {
		VEXOUSER *&u = users.set.rgpUser[i];
		VEXOUSER *local = nullptr;
		const int found = local_user_by_name(u->name, &local);
		if (found < 0)
			return -1;
		UserFields f(u);
		// The backup's uid is not used here; an account is matched to a local one by name.
		f.uid = static_cast<uint32_t>(-1);
		if (found == 1) {
			olds[static_cast<size_t>(i)] = local->name;
			oldPtrs[static_cast<size_t>(i)] = olds[static_cast<size_t>(i)].c_str();
			// The local admin account keeps its own shell and mail address.
			if (std::strcmp(local->name, "admin") == 0) {
				f.shell = local->shell;
				f.mail = local->mail;
			}
			// The account named by szOpUser keeps its current password, expiry and password-change
			// setting, and its index is remembered for the password import.
			if (ctx->szOpUser && same_name(local->name, ctx->szOpUser)) {
				f.passwd = local->passwd;
				f.expire = local->expire;
				f.disallow = local->disallowChPasswd;
				opIndex = i;
			}
		} else if (--remaining < 0) {
			// Each account not found locally uses up one free place. With 2 places left the third
			// new account takes remaining to -1, and the restore ends before ConfbkpUserSet has
			// stored anything.
			VEXOUserFree(local);
			event(kEvUserLimit, 3, u->name);
			CONFBKP_ERR("Unable to restore user[%s] due to user capacity limit", u->name);
			return -1;
		}
		VEXOUserFree(local);
		if (!f.store(&u))
			return -1;
	}
	VLIBCMRESULT *mr = nullptr;
	// oldPtrs runs parallel to the users: the local name for an existing account, null for a new
	// one.
	const int rc = ConfbkpUserSet(oldPtrs.data(), users.set.rgpUser, n, &mr);
	VLIBCMResultFree(mr);
	if (rc != 0) {
		CONFBKP_ERR("ConfbkpUserSet()");
		return -1;
	}
	// Done only now because ConfbkpUserSet needed both arrays in step; from here the password
	// import must pass over this account.
	if (opIndex >= 0)
		users.remove(opIndex);
	if (VLIBUserImportPasswd(users.set.rgpUser, users.set.rgszPasswd, users.set.rgszLMPW, users.set.rgszNTPW,
				 users.set.nAll) < 0) {
		CONFBKP_ERR("VLIBUserImportPasswd() failed!");
		return -1;
	}
	return 0;
}

} // namespace

// Replaces the context's privilege words with a copy of rgUser, which stays the caller's.
extern "C" int ConfBkpStructUserAppListSet(VEXO_CONFBKP *pConfbkp, const SYSBKP_USER *rgUser, int count)
{
	VCHECK_ARG(pConfbkp != nullptr && count >= 0 && (count == 0 || rgUser != nullptr), -1);
	return vexo::guard(-1, [&] {
		// The spare element keeps the size above zero: for a count of 0, calloc could otherwise
		// return null and look like a lack of memory.
		int *priv = static_cast<int *>(std::calloc(static_cast<size_t>(count) + 1, sizeof(int)));
		if (!priv) {
			VERR(VLIBC_ERR_NO_MEMORY);
			return -1;
		}
		for (int i = 0; i < count; i++)
			priv[i] = static_cast<int>(rgUser[i].appPrivilege);
		// The old array is freed only once the new one is complete, so a failed allocation changes
		// nothing.
		std::free(pConfbkp->pUserOldAppPriv);
		pConfbkp->pUserOldAppPriv = priv;
		return 0;
	});
}

extern "C" int VEXOSysbkpUserImport(VEXO_CONFBKP *pConfbkp)
{
	if (!pConfbkp || pConfbkp->fdV1Record < 0) {
		CONFBKP_ERR("0 <= pConfbkp->v1fdHandle");
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	return vexo::guard(-1, [&] {
		Legacy users;
		if (read_users(pConfbkp, users) < 0)
			return -1;
		// An open database selects the restore by uid; without one the accounts are matched by
		// name.
		if (pConfbkp->pDb)
			return import_by_uid(pConfbkp, users);
		if (import_by_name(pConfbkp, users) < 0) {
			CONFBKP_ERR("ImportUserV1() failed");
			return -1;
		}
		return 0;
	});
}
