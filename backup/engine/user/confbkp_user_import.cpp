/*
 * Restores backed-up accounts by uid: a record whose uid exists locally updates that account, even
 * under another name, and other records create one. The import loads the table into a set of four
 * parallel arrays (record, password hash, LM hash, NT hash), then drops system accounts, settles
 * name clashes, writes the accounts and finally imports the hashes. That order matters, because
 * local accounts must give up their names before restored ones take them, and hashes need existing
 * accounts. The conflict list runs the same skip and clash steps but reports the resulting renames
 * instead of writing accounts.
 */
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "user/account_int.hpp"
#include "vexo/guard.hpp"
#include "vexocore/unicode.h"
#include "service_record.hpp"

using namespace vexo::confbkp::account;

namespace {

// Drops the backed-up entries below the appliance's own accounts: restoring by uid would
// otherwise rewrite a system account (uid 0 renamed, its hash replaced).
int drop_system_uids(ConfBkpUserInfoPwd *set)
{
	// The index moves on only past a kept record, because a removal puts the next one into slot i.
	// With kFirstUid at 1024, uid 1023 is dropped and uid 1024 stays.
	for (int i = 0; i < set->nAll;) {
		const VEXOUSER *u = set->rgpUser[i];
		if (u->uid >= kFirstUid) {
			i++;
			continue;
		}
		confbkp_message(1, "%s:%d Skip backed-up user [%s]: uid [%u] is a system account", VEXO_SRC_FILE, __LINE__,
				u->name, u->uid);
		if (ConfBkpUserInfoPwdRemove(set, i) < 0)
			return -1;
	}
	return 0;
}

// The skip step of the import and of the conflict list.
int skip_step(VEXO_CONFBKP *ctx, ConfBkpUserInfoPwd *set)
{
	if (drop_system_uids(set) < 0)
		return -1;
	// Skipping by id applies only when the restore may not overwrite. The set can be empty after
	// the system uids are gone, and the step is then passed over.
	if (set->nAll > 0 && !ctx->isOverwrite && VEXOConfbkpUserSkipById(set) < 0) {
		CONFBKP_ERR("VEXOConfbkpUserSkipById() failed.");
		return -1;
	}
	// skip_create_cms_user: the central-management account is restored only onto itself.
	VEXOUSER *local = nullptr;
	int result = 0;
	// The search ends at the first record with this uid. It stays in the set when the local
	// account exists and is removed when the lookup finds none, so a restore does not create the
	// account. The break also means the index need not be corrected after the removal.
	for (int i = 0; i < set->nAll; i++) {
		if (set->rgpUser[i]->uid != CONFBKP_CMS_UID)
			continue;
		const int rc = local_user_by_uid(CONFBKP_CMS_UID, &local);
		if (rc < 0) {
			CONFBKP_ERR("VEXOUserGetLocalByUID() with uid=[%u],vexoerr=" VERR_FMT, CONFBKP_CMS_UID, VERR_ARGS);
			result = -1;
		} else if (rc == 0 && ConfBkpUserInfoPwdRemove(set, i) < 0) {
			result = -1;
		}
		break;
	}
	VEXOUserFree(local);
	if (result < 0)
		CONFBKP_ERR("skip_create_cms_user() failed.");
	return result;
}

// Settles clashes in both directions. RenamedUserGet fills ctx->pUserRename with restored names
// that must change and the system map with local names that must change. The restored records are
// renamed in memory, while the local accounts are written here, before set_by_id runs, so that
// their old names are free by then. For example, if local bob has uid 1030 and backed-up bob has
// uid 1026, the local one moves to a new name unless its uid is reserved.
int rename_conflicts(VEXO_CONFBKP *ctx, ConfBkpUserInfoPwd *set)
{
	Hash system;
	if (!(system.p = VLIBCSzHashAlloc(1024))) {
		CONFBKP_ERR("VLIBCSzHashAlloc() failed,vexoerr=" VERR_FMT, VERR_ARGS);
		return -1;
	}
	if (RenamedUserGet(set->rgpUser, set->nAll, &system.p, &ctx->pUserRename) < 0 ||
	    RenameRestoredUsers(set->rgpUser, set->nAll, ctx->pUserRename) < 0)
		return -1;
	List keys;
	if (!(keys.p = VLIBCSzListAlloc(1024)) || VLIBCSzHashEnumKey(system.p, &keys.p) < 0)
		return -1;
	std::vector<std::string> olds;
	std::vector<VEXOUSER *> users;
	int result = 0;
	for (int i = 0; i < keys.p->nItem && result == 0; i++) {
		const char *name = VLIBCSzListGet(keys.p, i);
		VEXOUSER *u = nullptr;
		if (VEXOUserGetLocal(name, &u) < 0) {
			CONFBKP_ERR("VEXOUserGetLocal() failed with name=[%s] vexoerr=" VERR_FMT, name, VERR_ARGS);
			result = -1;
			break;
		}
		UserFields f(u);
		// The old name is saved before the field is overwritten, since the write below must
		// address the account by the name it still has.
		olds.push_back(f.name);
		f.name = VLIBCSzHashGetValue(system.p, name);
		f.passwd.clear(); // the stored hash stays
		if (!f.store(&u))
			result = -1;
		// The record is pushed even when the rebuild failed, so that the loop at the end frees it.
		users.push_back(u);
	}
	if (result == 0 && !users.empty()) {
		// Pointers into olds are taken only once it has stopped growing: a vector that reallocates
		// moves its strings, and a pointer to a short one would dangle.
		std::vector<const char *> oldPtrs;
		for (const auto &o : olds)
			oldPtrs.push_back(o.c_str());
		VLIBCMRESULT *mr = nullptr;
		result = ConfbkpUserSet(oldPtrs.data(), users.data(), static_cast<int>(users.size()), &mr);
		VLIBCMResultFree(mr);
		// The rename events wait until every batch has succeeded, so a failure in one batch
		// suppresses them all.
		if (result == 0)
			for (std::size_t i = 0; i < users.size(); i++)
				event(kEvUserRenamed, 1, olds[i].c_str(), users[i]->name);
	}
	for (VEXOUSER *u : users)
		VEXOUserFree(u);
	return result;
}

// Prepares the whole set first and writes it in one call at the end. A failed lookup, a rebuild
// error or a full user table therefore stops the restore before this function has changed an
// account.
int set_by_id(VEXO_CONFBKP *ctx, ConfBkpUserInfoPwd *set)
{
	int remaining = VLIBUserNumRemained();
	if (remaining < 0) {
		CONFBKP_ERR("VLIBUserNumRemained() failed, vexoerr=" VERR_FMT, VERR_ARGS);
		return -1;
	}
	std::vector<std::string> olds(static_cast<std::size_t>(set->nAll));
	// A separate flag tells "no local account" from a name, and later decides whether the writer
	// gets a null old name.
	std::vector<bool> hasOld(static_cast<std::size_t>(set->nAll), false);
	VEXOUSER *local = nullptr;
	int result = 0;
	for (int i = 0; i < set->nAll && result == 0; i++) {
		// A reference to the array slot, so that the rebuilt record replaces the old one inside
		// the set.
		VEXOUSER *&rec = set->rgpUser[i];
		const int rc = local_user_by_uid(rec->uid, &local);
		if (rc < 0) {
			CONFBKP_ERR("VEXOUserGetLocalByUID() failed with uid = [%d] vexoerr=" VERR_FMT, static_cast<int>(rec->uid),
				    VERR_ARGS);
			result = -1;
		} else if (rc == 0) {
			// Only new accounts use up capacity. With two places left and three new accounts, the
			// third ends the restore here, while updates of existing accounts are not counted.
			if (remaining == 0) {
				event(kEvUserLimit, 3, rec->name);
				CONFBKP_ERR("Unable to restore user[%s] due to user capacity limit", rec->name);
				result = -1;
			} else {
				remaining--;
			}
		} else {
			olds[static_cast<std::size_t>(i)] = local->name;
			hasOld[static_cast<std::size_t>(i)] = true;
			UserFields f(rec);
			// The three blocks below are independent, and a record may match more than one. This
			// one keeps the local name, shell and mail, while the description and other fields
			// come from the backup.
			if (rec->uid == CONFBKP_ADMIN_UID) {
				f.name = local->name;
				f.shell = local->shell;
				f.mail = local->mail;
			}
			// The account whose uid is opUid keeps its current password, expiry and
			// password-change setting. The import later drops it from the hash step for the same
			// reason.
			if (static_cast<int>(rec->uid) == ctx->opUid) {
				f.passwd = local->passwd;
				f.expire = local->expire;
				f.disallow = local->disallowChPasswd;
			}
			if (rec->uid == CONFBKP_CMS_UID) {
				f.name = local->name;
				f.description = local->description;
				f.shell = local->shell;
				f.mail = local->mail;
				f.passwd = local->passwd;
				f.expire = local->expire;
				f.disallow = local->disallowChPasswd;
			}
			if (!f.store(&rec))
				result = -1;
		}
	}
	VEXOUserFree(local);
	if (result == 0) {
		// A null entry marks an account to create, and a name marks the existing account to
		// change. The entries match rgpUser by index, and olds is not modified after this point.
		std::vector<const char *> oldPtrs;
		for (int i = 0; i < set->nAll; i++)
			oldPtrs.push_back(hasOld[static_cast<std::size_t>(i)] ? olds[static_cast<std::size_t>(i)].c_str()
									       : nullptr);
		VLIBCMRESULT *mr = nullptr;
		result = ConfbkpUserSet(oldPtrs.data(), set->rgpUser, set->nAll, &mr);
		VLIBCMResultFree(mr);
		if (result < 0)
			CONFBKP_ERR("ConfbkpUserSet() failed");
		// Renames are reported for the batches that were written as well.
		for (int i = 0; i < set->nAll; i++)
			if (oldPtrs[static_cast<std::size_t>(i)] && !same_name(oldPtrs[static_cast<std::size_t>(i)],
									       set->rgpUser[i]->name))
				event(kEvUserRenamed, 1, oldPtrs[static_cast<std::size_t>(i)], set->rgpUser[i]->name);
	}
	return result;
}

} // namespace

// Replaces the context's list of user names. The new list is complete before the old one is freed,
// so a failure leaves the earlier list in place. A non-zero sort keeps the caseless order of
// sorted_names, and zero sorts again with flag 0.
extern "C" int ConfBkpStructUserNameListSet(VEXO_CONFBKP *pConfbkp, VEXOUSER *const *rgpUser, int count, int sort)
{
	VCHECK_ARG(pConfbkp != nullptr && (count == 0 || rgpUser != nullptr) && count >= 0, -1);
	return vexo::guard(-1, [&] {
		std::vector<const char *> names;
		for (int i = 0; i < count; i++)
			names.push_back(rgpUser[i]->name);
		VLIBSZLIST *list = sorted_names(names);
		if (!list)
			return -1;
		if (!sort)
			VLIBCSzListSortItems(list, 0);
		VLIBCSzListFree(pConfbkp->pUserNames);
		pConfbkp->pUserNames = list;
		return 0;
	});
}

// Finds backed-up accounts whose name belongs to a different local account and puts a new name for
// one side into a map. Accounts and records are left unchanged, so callers apply the maps
// themselves.
extern "C" int RenamedUserGet(VEXOUSER *const *rgpUser, int count, VLIBSZHASH **ppDSRenameHash,
			      VLIBSZHASH **ppRstRenameHash)
{
	VCHECK_ARG((((void *)0) != ppDSRenameHash && ((void *)0) != *ppDSRenameHash) ||
			   (((void *)0) != ppRstRenameHash && ((void *)0) != ppRstRenameHash),
		   -1);
	VCHECK_ARG(count >= 0 && (count == 0 || rgpUser), -1);
	return vexo::guard(-1, [&] {
		List a, b;
		if (!(a.p = VLIBCSzListAlloc(1024)))
			return -1;
		if (VEXOUserEnum(&a.p, 1) == -1) {
			CONFBKP_ERR("VEXOUserEnum() failed. vexoerr=" VERR_FMT, VERR_ARGS);
			return -1;
		}
		VLIBCSzListSortItems(a.p, 16);
		std::vector<const char *> names;
		for (int i = 0; i < count; i++)
			names.push_back(rgpUser[i]->name);
		if (!(b.p = sorted_names(names)))
			return -1;
		VEXOUSER *local = nullptr;
		// Both the local and the backed-up names count as taken, so a new name collides with
		// neither side.
		const Clash clash{false, 492, 64, a.p, b.p, ppDSRenameHash, ppRstRenameHash};
		int result = 0;
		for (int i = 0; i < count && result == 0; i++) {
			const VEXOUSER *rec = rgpUser[i];
			// This name is handled before the local lookup. Under its own uid it is no clash.
			// Under another uid the restored record has to yield, whether or not a local account
			// has the name.
			if (same_name(rec->name, CONFBKP_CMS_NAME)) {
				if (rec->uid == CONFBKP_CMS_UID)
					continue;
				char *to = VEXOConfbkpNewNameGet(rec->name, 492, 64, a.p, b.p);
				if (!to) {
					CONFBKP_ERR("Fail to get a new name for user [%s]", rec->name);
					result = -1;
				} else if (ppRstRenameHash && *ppRstRenameHash && !set_rename(ppRstRenameHash, rec->name, to)) {
					result = -1;
				}
				std::free(to);
				continue;
			}
			const int rc = local_user_by_name(rec->name, &local);
			if (rc < 0) {
				CONFBKP_ERR("VEXOUserGetLocal() failed with name=[%s] vexoerr=" VERR_FMT, rec->name, VERR_ARGS);
				result = -1;
				break;
			}
			// No rename is needed when the name is free locally, or when its holder has the same
			// uid and will simply be updated. Records of uid 0 named exactly admin or guest are
			// passed over too.
			if (rc == 0 || local->uid == rec->uid ||
			    (rec->uid == 0 && (std::strcmp(rec->name, "admin") == 0 || std::strcmp(rec->name, "guest") == 0)))
				continue;
			// A reserved local account keeps its name and the restored one yields; otherwise the
			// local one yields.
			const bool reserved = VEXOUserIsReservedLocalUid(local->uid) == 1;
			if (resolve_clash(clash, rec->name, local->name, reserved) < 0)
				result = -1;
		}
		VEXOUserFree(local);
		return result;
	});
}

// Applies the restore map to the records in memory. A missing or empty map counts as success. If a
// rebuild fails, the records before it stay renamed.
extern "C" int RenameRestoredUsers(VEXOUSER **rgpUser, int count, const VLIBSZHASH *pRstRenameHash)
{
	VCHECK_ARG(count >= 0 && (count == 0 || rgpUser), -1);
	if (!pRstRenameHash || VLIBCSzHashPairCount(pRstRenameHash) <= 0)
		return 0;
	return vexo::guard(-1, [&] {
		for (int i = 0; i < count; i++) {
			const char *to = VLIBCSzHashGetValue(pRstRenameHash, rgpUser[i]->name);
			if (!to)
				continue;
			// The old name is copied because store() frees the record that holds it, and the event
			// still needs it afterwards.
			const std::string from = rgpUser[i]->name;
			UserFields f(rgpUser[i]);
			f.name = to;
			if (!f.store(&rgpUser[i]))
				return -1;
			event(kEvRestoredRenamed, 1, "User", from.c_str(), to);
		}
		return 0;
	});
}

// Writes accounts in batches of 20. A count of 45 gives batches of 20, 20 and 5, with a pause
// after the first two. A failed batch does not stop later ones, so -1 can mean that part of the
// accounts were written. A null entry in rgszOld stands for a new account.
extern "C" int ConfbkpUserSet(const char *const *rgszOld, VEXOUSER *const *rgpUser, int count, VLIBCMRESULT **ppResult)
{
	VCHECK_ARG(count >= 0 && (count == 0 || (rgszOld && rgpUser)), -1);
	return vexo::guard(-1, [&] {
		if (count == 0)
			return 0;
		// The result is allocated only when the caller passes an empty slot, and the caller frees
		// it, also after a failure.
		if (ppResult && !*ppResult && !(*ppResult = VLIBCMResultAlloc()))
			return -1;
		constexpr int kBatch = 20;
		int result = 0;
		for (int start = 0; start < count; start += kBatch) {
			const int n = count - start < kBatch ? count - start : kBatch;
			if (VEXOUserSet(rgszOld + start, rgpUser + start, n, ppResult ? *ppResult : nullptr) != 0) {
				CONFBKP_ERR("VEXOUserSet() failed, i=[%d], vexoerr=" VERR_FMT, start, VERR_ARGS);
				result = -1;
			}
			if (start + kBatch < count)
				::usleep(1500000); // the account services need the pause between batches
		}
		return result;
	});
}

extern "C" int ConfBkpUserImportByUid(VEXO_CONFBKP *pConfbkp, ConfBkpUserInfoPwd *pUsers)
{
	if (!pConfbkp || !pUsers || (pUsers->nAll > 0 && !pUsers->rgpUser)) {
		CONFBKP_ERR("Paremeter error!");
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	return vexo::guard(-1, [&] {
		if (skip_step(pConfbkp, pUsers) < 0)
			return -1;
		// The map is replaced before the check for an empty set, so a restore with nothing left to
		// do still ends with an empty map instead of one from an earlier run.
		VLIBCSzHashFree(pConfbkp->pUserRename);
		if (!(pConfbkp->pUserRename = VLIBCSzHashAlloc(1024))) {
			CONFBKP_ERR("VLIBCSzHashAlloc() failed,vexoerr=" VERR_FMT, VERR_ARGS);
			return -1;
		}
		if (pUsers->nAll == 0)
			return 0;
		// Ids and names are recorded after the skip step but before any rename, so the context
		// lists the accounts that take part under their backed-up names.
		std::vector<int> ids;
		for (int i = 0; i < pUsers->nAll; i++)
			ids.push_back(static_cast<int>(pUsers->rgpUser[i]->uid));
		if (!store_ids(&pConfbkp->pUserIds, &pConfbkp->userCount, ids) ||
		    ConfBkpStructUserNameListSet(pConfbkp, pUsers->rgpUser, pUsers->nAll, 1) < 0) {
			CONFBKP_ERR("ConfBkpStructUserListSet() failed");
			return -1;
		}
		if (rename_conflicts(pConfbkp, pUsers) < 0) {
			CONFBKP_ERR("VEXOConfbkpUserRenameConflicts() fail");
			return -1;
		}
		if (set_by_id(pConfbkp, pUsers) < 0) {
			CONFBKP_ERR("VEXOConfbkpUserSetById() failed!");
			return -1;
		}
		// The opUid and central-management accounts leave the set before the hash import, which
		// would otherwise overwrite the passwords set_by_id has just preserved. As in
		// drop_system_uids, a removal leaves the index where it is.
		for (int i = 0; i < pUsers->nAll;) {
			const uint32_t uid = pUsers->rgpUser[i]->uid;
			if (static_cast<int>(uid) != pConfbkp->opUid && uid != CONFBKP_CMS_UID) {
				i++;
				continue;
			}
			if (ConfBkpUserInfoPwdRemove(pUsers, i) < 0) {
				CONFBKP_ERR("ConfBkpUserInfoPwdRemove() failed, nAll=[%d], i=[%d]", pUsers->nAll, i);
				return -1;
			}
		}
		if (VLIBUserImportPasswd(pUsers->rgpUser, pUsers->rgszPasswd, pUsers->rgszLMPW, pUsers->rgszNTPW,
					 pUsers->nAll) < 0) {
			CONFBKP_ERR("VLIBUserImportPasswd() failed!");
			return -1;
		}
		return 0;
	});
}

namespace {

// The names of the backed-up accounts.
bool backed_up_names(VEXO_CONFBKP *ctx, List &names)
{
	if (!(names.p = VLIBCSzListAlloc(1024)) || VEXOConfbkpUserEnum(ctx, &names.p) < 0) {
		CONFBKP_ERR("GetRstUserList() failed.");
		return false;
	}
	return true;
}

} // namespace

// Appends one entry to the set's four arrays (grown by one).
bool vexo::confbkp::account::set_push(ConfBkpUserInfoPwd *set, VEXOUSER *u, const char *pw, const char *lm, const char *nt)
{
	// If a later array cannot grow, those already enlarged just have a spare slot, because nAll is
	// unchanged. The three texts are copied before any slot is filled and nAll rises last, so a
	// failure leaves no half-written entry.
	const std::size_t n = static_cast<std::size_t>(set->nAll) + 1;
	auto grow = [n](auto *&arr) {
		auto *p = static_cast<std::remove_reference_t<decltype(*arr)> *>(std::realloc(arr, n * sizeof(*arr)));
		if (!p)
			return false;
		arr = p;
		return true;
	};
	if (!grow(set->rgpUser) || !grow(set->rgszPasswd) || !grow(set->rgszLMPW) || !grow(set->rgszNTPW))
		return false;
	char *a = ::strdup(pw), *b = ::strdup(lm), *c = ::strdup(nt);
	if (!a || !b || !c) {
		std::free(a);
		std::free(b);
		std::free(c);
		return false;
	}
	const std::size_t i = n - 1;
	set->rgpUser[i] = u;
	set->rgszPasswd[i] = a;
	set->rgszLMPW[i] = b;
	set->rgszNTPW[i] = c;
	set->nAll++;
	return true;
}

extern "C" int VEXOConfbkpUserImport(VEXO_CONFBKP *pConfbkp)
{
	if (!pConfbkp || !pConfbkp->pDb) {
		CONFBKP_ERR("Paremeter error!");
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	return vexo::guard(-1, [&] {
		List names;
		if (!backed_up_names(pConfbkp, names))
			return -1;
		ConfBkpUserInfoPwd set{};
		int result = 0;
		for (int i = 0; i < names.p->nItem && result == 0; i++) {
			ConfBkpUserInfo info{};
			// The set owns the record once set_push succeeds; until then the failure branch frees
			// it. The record is created with an empty password, since the hashes travel in the
			// parallel arrays. authType is assigned between the allocation and the push.
			VEXOUSER *u = nullptr;
			if (VEXOConfbkpUserQuery(pConfbkp, VLIBCSzListGet(names.p, i), &info) < 0) {
				CONFBKP_ERR("Failed to VEXOConfbkpUserQuery!");
				result = -1;
			} else if (VEXOUserAlloc(&u, info.name, "", info.uid, info.gid, info.description, "", "",
						 static_cast<int>(info.expire), info.disallowChPasswd, info.mail) < 0 ||
				   (u->authType = info.authType, !set_push(&set, u, info.passwd, info.LMPW, info.NTPW))) {
				VEXOUserFree(u);
				result = -1;
			}
			VEXOConfbkpUserDestory(&info);
			if (result < 0) {
				CONFBKP_ERR("ConfBkpUserInfoPwdAllocOne() failed");
				CONFBKP_ERR("ConfBkpUserInfoPwdAlloc() failed");
			}
		}
		if (result == 0 && ConfBkpUserImportByUid(pConfbkp, &set) < 0) {
			CONFBKP_ERR("ConfBkpUserImportByUid() failed");
			result = -1;
		}
		ConfBkpUserInfoPwdDestroy(&set);
		return result;
	});
}

// Fills *ppHash with the local names a restore would change, old name to new, without calling
// ConfbkpUserSet or the hash import. Entries come from name clashes and from restored records that
// rename the account with their uid.
extern "C" int VEXOConfbkpUserConflictList(VEXO_CONFBKP *pConfbkp, VLIBSZHASH **ppHash)
{
	VCHECK_ARG(((void *)0) != pConfbkp, -1);
	VCHECK_ARG(ppHash != nullptr && *ppHash != nullptr, -1);
	return vexo::guard(-1, [&] {
		List names;
		if (!backed_up_names(pConfbkp, names))
			return -1;
		ConfBkpUserInfoPwd set{};
		int result = 0;
		for (int i = 0; i < names.p->nItem && result == 0; i++) {
			const char *name = VLIBCSzListGet(names.p, i);
			unsigned uid = 0;
			VEXOUSER *u = nullptr;
			if (ConfBkpGetUidByName(pConfbkp, name, &uid) < 0) {
				// Records carry just the name and uid with filler for the rest, as the steps below
				// compare nothing else.
				CONFBKP_ERR("ConfBkpGetUidByName() failed, name=[%s]", name);
				result = -1;
			} else if (VEXOUserAlloc(&u, name, "", uid, 0, "", "", "", -1, 0, "") < 0 ||
				   !set_push(&set, u, "", "", "")) {
				VEXOUserFree(u);
				result = -1;
			}
			if (result < 0)
				CONFBKP_ERR("ConfBkpUserIdAlloc() failed");
		}
		if (result == 0)
			result = skip_step(pConfbkp, &set);
		// Restored names that yield go into this private map and are applied to the set at once,
		// so the uid comparison below sees the names that would really be written.
		Hash restore;
		if (result == 0 && set.nAll > 0) {
			if (!(restore.p = VLIBCSzHashAlloc(1024)) ||
			    RenamedUserGet(set.rgpUser, set.nAll, ppHash, &restore.p) < 0) {
				CONFBKP_ERR("RenamedUserGet() failed");
				result = -1;
			} else {
				result = RenameRestoredUsers(set.rgpUser, set.nAll, restore.p);
			}
		}
		VEXOUSER *local = nullptr;
		// If uid 1030 is ann locally and bob in the backup, the map gets ann to bob. This runs
		// after the clash step because a local account may be in both: its restored name then
		// replaces the interim one, just as the import would end.
		for (int i = 0; i < set.nAll && result == 0; i++) {
			const int rc = local_user_by_uid(set.rgpUser[i]->uid, &local);
			if (rc < 0)
				result = -1;
			else if (rc == 1 && !same_name(local->name, set.rgpUser[i]->name) &&
				 !set_rename(ppHash, local->name, set.rgpUser[i]->name))
				result = -1;
		}
		VEXOUserFree(local);
		ConfBkpUserInfoPwdDestroy(&set);
		return result;
	});
}

namespace {

constexpr vexo::confbkp::ConfbkpService kUser = {
	.key = "user",
	.text = "controlpanel:leaf_user",
	.rank = 10,
	.exportFn = VEXOConfbkpUserExport,
	.importFn = VEXOConfbkpUserImport,
	.logEvent = 0x12100012,
	.importRank = 10,
	.tree = vexo::confbkp::TreeGroup::Accounts,
};
CONFBKP_SERVICE(kUser);

} // namespace
