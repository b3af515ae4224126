/*
 * Restores backed-up groups, matching them to local ones by gid rather than by name. The import
 * loads the groups, drops those that must not be restored, works out new names where one name
 * belongs to two gids, and then sets the groups one at a time. Member names go through the
 * context's user mapping, so users should be mapped before groups are set. The conflict list runs
 * the same loading, dropping and naming steps but only reports the result. The administrators
 * group gets extra care over its built-in members, which the NotAdmin functions reuse to predict
 * who will be in it.
 */
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "user/account_int.hpp"
#include "vexo/guard.hpp"
#include "vexocore/file.h"
#include "vexocore/unicode.h"

using namespace vexo::confbkp::account;

namespace {

// Frees the contents and then the struct, so it suits only entries allocated as load_groups does
// it, not a ConfBkpGroupInfo on the stack.
void release(ConfBkpGroupInfo *g)
{
	if (g) {
		VEXOConfbkpGroupDestory(g);
		std::free(g);
	}
}

// Closes the gap by moving the later pointers down: with a count of 4 and i = 1, two pointers move
// and the count becomes 3. The last slot keeps a stale copy, so nothing may be read or freed at or
// beyond the count.
void remove_at(ConfBkpGroupInfo **groups, int *count, int i)
{
	release(groups[i]);
	std::memmove(groups + i, groups + i + 1, static_cast<std::size_t>(*count - i - 1) * sizeof(*groups));
	(*count)--;
}

// Drops the backed-up groups below the appliance's own (restoring by gid would rewrite a system
// group), and without overwrite every group whose gid exists here.
int skip_step(VEXO_CONFBKP *ctx, ConfBkpGroupInfo **groups, int *count)
{
	VEXOGROUP *local = nullptr;
	int result = 0;
	// The index advances only when a group is kept, because a removal moves the next group into
	// the current position.
	for (int i = 0; i < *count;) {
		const unsigned gid = groups[i]->gid;
		// Tested before the overwrite flag, so overwriting does not bring system groups back.
		if (gid < kFirstGid) {
			CONFBKP_ERR("Skip backed-up group [%s]: gid [%u] is a system group", groups[i]->name, gid);
			remove_at(groups, count, i);
			continue;
		}
		if (ctx->isOverwrite) {
			i++;
			continue;
		}
		const int rc = local_group_by_gid(gid, &local);
		if (rc < 0) {
			CONFBKP_ERR("VEXOGroupGetLocalByGID() failed! nGid=[%u], errno=" VERR_FMT, gid, VERR_ARGS);
			CONFBKP_ERR("VEXOConfbkpGroupSkipById() failed.");
			result = -1;
			break;
		}
		if (rc == 1)
			remove_at(groups, count, i);
		else
			i++;
	}
	VEXOGroupFree(local);
	return result;
}

// A null list has no members. The caseless form compares as account names, the other byte for
// byte.
bool has_member(const VLIBSZLIST *list, const char *name, bool caseless)
{
	for (int i = 0; list && i < list->nItem; i++)
		if (caseless ? same_name(VLIBCSzListGet(list, i), name) : std::strcmp(VLIBCSzListGet(list, i), name) == 0)
			return true;
	return false;
}

// Solves name clashes in both directions: restored groups are renamed in memory only, local groups
// on the machine itself at once. This has to come before set_one, so that each name is free when
// its group is set.
int rename_conflicts(VEXO_CONFBKP *ctx, ConfBkpGroupInfo **groups, int count)
{
	Hash system;
	if (!(system.p = VLIBCSzHashAlloc(1024)))
		return -1;
	if (RenamedGroupGet(groups, count, &system.p, &ctx->pGroupRename) < 0) {
		CONFBKP_ERR("RenamedGroupGet() failed");
		return -1;
	}
	if (RenameRestoredGroups(groups, count, ctx->pGroupRename) < 0)
		return -1;
	List keys;
	if (!(keys.p = VLIBCSzListAlloc(1024)) || VLIBCSzHashEnumKey(system.p, &keys.p) < 0)
		return -1;
	for (int i = 0; i < keys.p->nItem; i++) {
		const char *name = VLIBCSzListGet(keys.p, i);
		VEXOGROUP *g = nullptr;
		if (VEXOGroupGetLocal(name, &g) < 0) {
			CONFBKP_ERR("VEXOGroupGetLocal() failed with name=[%s] vexoerr=" VERR_FMT, name, VERR_ARGS);
			return -1;
		}
		// Copied because the group is freed before the old name is used in the messages.
		const std::string old = g->name;
		std::string to = VLIBCSzHashGetValue(system.p, name);
		// A shallow copy: it shares gid and members with g and differs only in the name, which
		// belongs to the string above. So g has to live until VEXOGroupSet returns, and freeing it
		// leaves the new name alone.
		VEXOGROUP renamed = *g;
		renamed.name = to.data();
		const int rc = VEXOGroupSet(old.c_str(), &renamed);
		VEXOGroupFree(g);
		if (rc < 0) {
			CONFBKP_ERR("VEXOGroupSet() failed. szOldName=[%s], vexoerr=" VERR_FMT, old.c_str(), VERR_ARGS);
			return -1;
		}
		event(kEvGroupRenamed, 1, old.c_str(), to.c_str());
	}
	return 0;
}

// One group of the import's last step. 0 or -1.
int set_one(ConfBkpGroupInfo *g, VEXO_CONFBKP *ctx, int *remaining)
{
	VEXOGROUP *local = nullptr;
	// The gid decides between changing a local group and creating one. Only a new group uses up
	// the allowance: with 2 remaining, two new groups pass and the third fails, while any number
	// of existing ones can be updated.
	const int rc = local_group_by_gid(g->gid, &local);
	if (rc < 0) {
		CONFBKP_ERR("VEXOGroupGetLocalByGID() failed! nGid=[%u], errno=" VERR_FMT, g->gid, VERR_ARGS);
		return -1;
	}
	std::string old;
	if (rc == 1) {
		old = local->name;
	} else if (--*remaining < 0) {
		CONFBKP_ERR("while group[%s] importing, count exceed [%d]", g->name, *remaining);
		event(kEvGroupLimit, 3, g->name);
		return -1;
	}
	int result = 0;
	// For gid 100 the name and members stay as they are on the machine; only the description is
	// restored.
	if (g->gid != 100) {
		VLIBSZLIST *members = VLIBCSzListAlloc(1024);
		if (!members)
			result = -1;
		for (int i = 0; result == 0 && g->pMembers && i < g->pMembers->nItem; i++) {
			char *to = nullptr;
			// A member without a mapping is left out and the group is still restored.
			if (VEXOConfbkpUserMapOne(ctx, VLIBCSzListGet(g->pMembers, i), &to) < 0)
				continue;
			if (VLIBCSzListPush(&members, to) < 0) {
				CONFBKP_ERR("GroupMemberNewNameGet() failed");
				result = -1;
			}
			std::free(to);
		}
		// The mapped list replaces the old one only when it is complete. Clearing the local
		// pointer keeps the free below from releasing the list the group now owns.
		if (result == 0) {
			VLIBCSzListFree(g->pMembers);
			g->pMembers = members;
			members = nullptr;
		}
		VLIBCSzListFree(members);
		if (result == 0 && g->gid == 101 && admin_group_default_member_set(local, g) < 0)
			result = -1;
		// A null old name asks for a new group; otherwise the local group of that name is changed
		// and may take a new name.
		if (result == 0 && VexoGroupSetByConf(rc == 1 ? old.c_str() : nullptr, g) < 0) {
			CONFBKP_ERR("VexoGroupSetByConf() failed, name=[%s]", old.c_str());
			result = -1;
		}
	}
	// Done last, as it finds the group by its restored name.
	if (result == 0 && VEXOGroupDescSet(g->name, g->description ? g->description : "") != 0) {
		CONFBKP_ERR("VEXOGroupSetDesc [%s] failed.", g->description ? g->description : "");
		result = -1;
	}
	VEXOGroupFree(local);
	return result;
}

} // namespace

// Looks for names used by two different groups and records new names for the local side, the
// restored side or both. The caller allocates the hashes, and at least one must be given. Nothing
// is renamed here.
extern "C" int RenamedGroupGet(ConfBkpGroupInfo *const *rgpGroup, int count, VLIBSZHASH **ppDSRenameHash,
			       VLIBSZHASH **ppRstRenameHash)
{
	VCHECK_ARG((((void *)0) != ppDSRenameHash && ((void *)0) != *ppDSRenameHash) ||
			   (((void *)0) != ppRstRenameHash && ((void *)0) != *ppRstRenameHash),
		   -1);
	VCHECK_ARG(count >= 0 && (count == 0 || rgpGroup), -1);
	return vexo::guard(-1, [&] {
		List a, b;
		if (!(a.p = VLIBCSzListAlloc(1024)))
			return -1;
		if (VEXOGroupEnum(&a.p, 1) == -1) {
			CONFBKP_ERR("VEXOGroupEnum() failed. vexoerr=" VERR_FMT, VERR_ARGS);
			return -1;
		}
		VLIBCSzListSortItems(a.p, 16);
		std::vector<const char *> names;
		for (int i = 0; i < count; i++)
			names.push_back(rgpGroup[i]->name);
		// The names on both sides are gathered before the first clash is resolved, so
		// resolve_clash knows all the names in use, not just the pair at hand.
		if (!(b.p = sorted_names(names)))
			return -1;
		VEXOGROUP *local = nullptr;
		const Clash clash{true, 256, 32, a.p, b.p, ppDSRenameHash, ppRstRenameHash};
		int result = 0;
		for (int i = 0; i < count && result == 0; i++) {
			const ConfBkpGroupInfo *rec = rgpGroup[i];
			const int rc = local_group_by_name(rec->name, &local);
			if (rc < 0) {
				CONFBKP_ERR("VEXOGroupGetLocal() with name=[%s] vexoerr=" VERR_FMT, rec->name, VERR_ARGS);
				result = -1;
				break;
			}
			// One name with one gid is the same group, not a clash: "staff" with gid 70000 on both
			// sides passes, while a local "staff" with gid 70001 needs a new name.
			if (rc == 0 || local->gid == rec->gid)
				continue;
			// Tells resolve_clash whether the local group is a reserved one, as that bears on
			// which side gives up its name.
			const bool reserved = VEXOGroupIsReservedLocalGid(local->gid) == 1;
			if (resolve_clash(clash, rec->name, local->name, reserved) < 0)
				result = -1;
		}
		VEXOGroupFree(local);
		return result;
	});
}

// Applies the recorded names to the loaded groups. A null or empty hash is a success with nothing
// to do, and groups without an entry keep their name.
extern "C" int RenameRestoredGroups(ConfBkpGroupInfo **rgpGroup, int count, const VLIBSZHASH *pRstRenameHash)
{
	VCHECK_ARG(count >= 0 && (count == 0 || rgpGroup), -1);
	if (!pRstRenameHash || VLIBCSzHashPairCount(pRstRenameHash) <= 0)
		return 0;
	return vexo::guard(-1, [&] {
		for (int i = 0; i < count; i++) {
			const char *to = VLIBCSzHashGetValue(pRstRenameHash, rgpGroup[i]->name);
			if (!to)
				continue;
			char *copy = ::strdup(to);
			if (!copy) {
				VERR(VLIBC_ERR_NO_MEMORY);
				return -1;
			}
			// The old name is reported before it is freed on the next line.
			event(kEvRestoredRenamed, 1, "Group", rgpGroup[i]->name, copy);
			std::free(rgpGroup[i]->name);
			rgpGroup[i]->name = copy;
		}
		return 0;
	});
}

// Makes sure the restored administrators include "admin", and lets the local group decide about
// CONFBKP_CMS_NAME: a member here is kept or added, a non-member is removed even if the backup
// lists it. A null local group counts as not having it. The group's list is changed in place and
// created if missing.
extern "C" int admin_group_default_member_set(const VEXOGROUP *pLocalAdmins, ConfBkpGroupInfo *pGroup)
{
	VCHECK_ARG(pGroup != nullptr, -1);
	return vexo::guard(-1, [&] {
		if (!pGroup->pMembers && !(pGroup->pMembers = VLIBCSzListAlloc(1024)))
			return -1;
		if (!has_member(pGroup->pMembers, "admin", false) && VLIBCSzListPush(&pGroup->pMembers, "admin") < 0)
			return -1;
		bool cms = false;
		for (char **m = pLocalAdmins ? pLocalAdmins->rgszMember : nullptr; m && *m; ++m)
			cms = cms || same_name(*m, CONFBKP_CMS_NAME);
		if (cms) {
			if (!has_member(pGroup->pMembers, CONFBKP_CMS_NAME, false) &&
			    VLIBCSzListPush(&pGroup->pMembers, CONFBKP_CMS_NAME) < 0) {
				CONFBKP_ERR("add_cms_user_back failed");
				return -1;
			}
		} else {
			// Runs backwards because a removal shifts the later items down; going forwards would
			// skip the item after each match.
			for (int i = pGroup->pMembers->nItem - 1; i >= 0; i--)
				if (std::strcmp(VLIBCSzListGet(pGroup->pMembers, i), CONFBKP_CMS_NAME) == 0)
					VLIBCSzListRemove(pGroup->pMembers, i);
		}
		return 0;
	});
}

// Turns the member list into the array form VEXOGroupSet takes. The array borrows the list's
// strings, so the list must not change during the call.
extern "C" int VexoGroupSetByConf(const char *szOldName, const ConfBkpGroupInfo *pGroup)
{
	VCHECK_ARG(pGroup != nullptr && pGroup->name != nullptr, -1);
	return vexo::guard(-1, [&] {
		std::vector<char *> members;
		for (int i = 0; pGroup->pMembers && i < pGroup->pMembers->nItem; i++)
			members.push_back(const_cast<char *>(VLIBCSzListGet(pGroup->pMembers, i)));
		// The end mark is needed even without members; the array is then a single null.
		members.push_back(nullptr);
		const VEXOGROUP g = {pGroup->name, pGroup->gid, members.data(), 1};
		if (VEXOGroupSet(szOldName, &g) < 0) {
			CONFBKP_ERR("VEXOGroupSet() failed. szOldGroupName=[%s], vexoerr=" VERR_FMT, szOldName ? szOldName : "",
				    VERR_ARGS);
			return -1;
		}
		// Creating a group, or changing only what same_name ignores, is not reported as a rename.
		if (szOldName && !same_name(szOldName, pGroup->name))
			event(kEvGroupRenamed, 1, szOldName, pGroup->name);
		return 0;
	});
}

// Returns how many groups may still be added, or -1 on failure. With a maximum of 256, 250
// existing groups give 6 and 260 give 0 rather than a negative number, which callers would take
// for an error.
extern "C" int IMCIGroupGetLimit(void)
{
	return vexo::guard(-1, [&] {
		const int total = VEXOGroupTotalNum(1);
		if (total < 0)
			return -1;
		char value[32] = "";
		const int rc = VLIBCFileGetKeyValue("/etc.defaults/vexoinfo.conf", "maxgroups", value, sizeof value, 0);
		if (rc < 0)
			return -1;
		// Without a configured maximum the result is 0, so set_one then accepts only groups whose
		// gid already exists.
		if (rc == 0 || !*value)
			return 0;
		const long max = std::strtol(value, nullptr, 10);
		return max < total ? 0 : static_cast<int>(max - total);
	});
}

// Carries out the import on groups already loaded. Both the array and pCount shrink as groups are
// dropped, so the caller must free by the new count. It stops at the first group that fails, and
// those set before it stay set.
extern "C" int ConfBkpGroupImportById(VEXO_CONFBKP *pConfbkp, ConfBkpGroupInfo **rgpGroup, int *pCount)
{
	if (!pConfbkp || !pCount || (*pCount > 0 && !rgpGroup)) {
		CONFBKP_ERR("Paremeter error!");
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	return vexo::guard(-1, [&] {
		VLIBCSzHashFree(pConfbkp->pGroupRename);
		if (!(pConfbkp->pGroupRename = VLIBCSzHashAlloc(1024)))
			return -1;
		if (skip_step(pConfbkp, rgpGroup, pCount) < 0)
			return -1;
		// Read after skip_step, since the count passed in may include groups that are now gone.
		const int count = *pCount;
		if (count == 0)
			return 0;
		// Collected before rename_conflicts, so the context keeps the names as the backup has
		// them, next to their gids.
		std::vector<const char *> names;
		std::vector<int> ids;
		for (int i = 0; i < count; i++) {
			names.push_back(rgpGroup[i]->name);
			ids.push_back(static_cast<int>(rgpGroup[i]->gid));
		}
		VLIBSZLIST *sorted = sorted_names(names);
		if (!sorted || !store_ids(&pConfbkp->pGroupIds, &pConfbkp->groupCount, ids)) {
			VLIBCSzListFree(sorted);
			CONFBKP_ERR("ConfBkpStructGroupListSet() failed");
			return -1;
		}
		// The previous list is given up only once its replacement and the ids are in place.
		VLIBCSzListFree(pConfbkp->pGroupNames);
		pConfbkp->pGroupNames = sorted;
		if (rename_conflicts(pConfbkp, rgpGroup, count) < 0) {
			CONFBKP_ERR("VEXOConfbkpGroupRenameConflicts() failed");
			return -1;
		}
		int remaining = IMCIGroupGetLimit();
		if (remaining < 0) {
			CONFBKP_ERR("Fail to get group limit!");
			return -1;
		}
		for (int i = 0; i < count; i++)
			if (set_one(rgpGroup[i], pConfbkp, &remaining) < 0) {
				CONFBKP_ERR("VEXOConfbkpGroupSet() failed! szGroupName=[%s]", rgpGroup[i]->name);
				return -1;
			}
		return 0;
	});
}

namespace {

// The backed-up groups of the context, each with what fill() reads; NULL entries never.
struct Groups {
	std::vector<ConfBkpGroupInfo *> v;
	// Kept apart from v.size() because remove_at lowers only the count. Freeing by the vector's
	// size would release the stale last pointers twice.
	int count = 0;
	~Groups()
	{
		for (int i = 0; i < count; i++)
			release(v[static_cast<std::size_t>(i)]);
	}
};

// With full set, each group is read with its members and description; otherwise only name and gid,
// which is all the conflict list needs. On failure the groups loaded so far stay in out for its
// destructor.
int load_groups(VEXO_CONFBKP *ctx, Groups &out, bool full)
{
	List names;
	if (!(names.p = VLIBCSzListAlloc(1024)) || VEXOConfbkpGroupEnum(ctx, &names.p) < 0) {
		CONFBKP_ERR("Failed to VEXOConfbkpGroupEnum!");
		return -1;
	}
	for (int i = 0; i < names.p->nItem; i++) {
		const char *name = VLIBCSzListGet(names.p, i);
		auto *g = static_cast<ConfBkpGroupInfo *>(std::calloc(1, sizeof(ConfBkpGroupInfo)));
		if (!g)
			return -1;
		// Added before it is filled, so a failure in the steps below still frees it.
		out.v.push_back(g);
		out.count++;
		if (full) {
			if (VEXOConfbkpGroupQuery(ctx, name, g) < 0) {
				CONFBKP_ERR("VEXOConfbkpUserQuery() failed! groupname=[%s]", name);
				return -1;
			}
		} else {
			if (!(g->name = ::strdup(name)))
				return -1;
			if (ConfBkpGetGidByName(ctx, name, g) < 0) {
				CONFBKP_ERR("SysGroupIdGet() failed, name=[%s]", name);
				return -1;
			}
		}
	}
	return 0;
}

} // namespace

extern "C" int VEXOConfbkpGroupImport(VEXO_CONFBKP *pConfbkp)
{
	if (!pConfbkp || !pConfbkp->pDb) {
		CONFBKP_ERR("Paremeter error!");
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	return vexo::guard(-1, [&] {
		Groups groups;
		if (load_groups(pConfbkp, groups, true) < 0) {
			CONFBKP_ERR("ConfGroupAllocV3() failed");
			return -1;
		}
		// Passing the count by address keeps the destructor of groups in step with the removals.
		if (ConfBkpGroupImportById(pConfbkp, groups.v.data(), &groups.count) < 0) {
			CONFBKP_ERR("ConfBkpGroupImportById() failed");
			return -1;
		}
		return 0;
	});
}

// Predicts which local groups an import would rename, as pairs of old and new name in the caller's
// hash, without changing a group on the machine.
extern "C" int VEXOConfbkpGroupConflictList(VEXO_CONFBKP *pConfbkp, VLIBSZHASH **ppHash)
{
	VCHECK_ARG(((void *)0) != pConfbkp, -1);
	VCHECK_ARG(ppHash != nullptr && *ppHash != nullptr, -1);
	return vexo::guard(-1, [&] {
		Groups groups;
		if (load_groups(pConfbkp, groups, false) < 0) {
			CONFBKP_ERR("ConfGroupAlloc() failed");
			return -1;
		}
		if (skip_step(pConfbkp, groups.v.data(), &groups.count) < 0)
			return -1;
		if (groups.count == 0)
			return 0;
		// The restored side's new names are needed only here, to bring the loaded groups to their
		// final names before the comparison by gid.
		Hash restore;
		if (!(restore.p = VLIBCSzHashAlloc(1024)) ||
		    RenamedGroupGet(groups.v.data(), groups.count, ppHash, &restore.p) < 0 ||
		    RenameRestoredGroups(groups.v.data(), groups.count, restore.p) < 0)
			return -1;
		VEXOGROUP *local = nullptr;
		int result = 0;
		for (int i = 0; i < groups.count && result == 0; i++) {
			const ConfBkpGroupInfo *g = groups.v[static_cast<std::size_t>(i)];
			// Adds the renames that come from sharing a gid: if gid 70000 is "sales" here and
			// "team" in the backup, "sales" becomes "team". Without overwrite this finds nothing,
			// because skip_step has already dropped every gid that exists here.
			const int rc = local_group_by_gid(g->gid, &local);
			if (rc < 0)
				result = -1;
			else if (rc == 1 && !same_name(local->name, g->name) && !set_rename(ppHash, local->name, g->name))
				result = -1;
		}
		VEXOGroupFree(local);
		return result;
	});
}

// Returns 1 if the user would be missing from administrators after the restore, 0 if present and
// -1 on error. The default members are applied to pAdmins first, as in the import, so the caller's
// list changes.
extern "C" int ConfbkpGroupNotAdmin(ConfBkpGroupInfo *pAdmins, const char *szUser)
{
	VCHECK_ARG(pAdmins != nullptr && szUser != nullptr, -1);
	return vexo::guard(-1, [&] {
		VEXOGROUP *local = nullptr;
		if (VEXOGroupGetLocal("administrators", &local) < 0) {
			CONFBKP_ERR("VEXOGroupGet() failed! err=" VERR_FMT, VERR_ARGS);
			return -1;
		}
		const int rc = admin_group_default_member_set(local, pAdmins);
		VEXOGroupFree(local);
		if (rc < 0)
			return -1;
		return has_member(pAdmins->pMembers, szUser, true) ? 0 : 1;
	});
}

extern "C" int VEXOConfbkpGroupNotAdminV3(VEXO_CONFBKP *pConfbkp, const char *szUser)
{
	// Without overwrite an existing group is not restored, so the backup cannot take the user's
	// membership away.
	if (!pConfbkp || !szUser || !pConfbkp->isOverwrite)
		return 0;
	return vexo::guard(-1, [&] {
		ConfBkpGroupInfo admins{};
		if (VEXOConfbkpGroupQuery(pConfbkp, "administrators", &admins) < 0) {
			CONFBKP_ERR("VEXOConfbkpUserQuery() failed! groupname=[%s]", "administrators");
			// An unreadable group in the backup gives 0, the same answer as for a user who stays
			// an administrator.
			return 0;
		}
		const int rc = ConfbkpGroupNotAdmin(&admins, szUser);
		// The struct is on the stack, so only its contents are freed.
		VEXOConfbkpGroupDestory(&admins);
		return rc;
	});
}
