// The group record of a legacy backup: its reader, the administrators check and its restore.
#include <cstdlib>
#include <cstring>
#include <string>

#include "user/account_int.hpp"
#include "util/sysbkp.hpp"
#include "vexo/guard.hpp"
#include "vexobackup/confbkp_legacy.h"
#include "vexosdk/log.h"

using namespace vexo::confbkp::account;
namespace sysbkp = vexo::confbkp::sysbkp;

namespace {

constexpr unsigned kEvGroupImportFailed = 0x12100014;
constexpr int kGroupNotFound = 0x1800;

// Owns the array and its groups, so every early return releases them. Code that hands the array on
// must first clear v and count.
struct GroupArray {
	ConfBkpGroupInfo **v = nullptr;
	int count = 0;
	~GroupArray() { ConfGroupFreeV1(v, count); }
};

// One group of the record into g. 0 or -1 (logged).
int read_group(int fd, ConfBkpGroupInfo *g)
{
	// The fields must be read in the order they were stored. The group type is read only to move
	// past it, and its value is overwritten by the gid.
	long value = 0;
	if (VEXOSysbkpIReadLong(fd, &value) != 0) {
		CONFBKP_ERR("Fail to read group type");
		return -1;
	}
	if (VEXOSysbkpIReadString(fd, &g->name) != 0) {
		CONFBKP_ERR("Fail to read group name");
		return -1;
	}
	if (VEXOSysbkpIReadLong(fd, &value) != 0) {
		CONFBKP_ERR("Fail to read group id");
		return -1;
	}
	g->gid = static_cast<unsigned>(value);
	if (VEXOSysbkpIReadString(fd, &g->description) != 0) {
		CONFBKP_ERR("Fail to read desc of group");
		return -1;
	}
	long members = 0;
	// The count comes from the file, so it must be accepted before the loop below relies on it.
	if (VEXOSysbkpIReadLong(fd, &members) != 0 || !sysbkp::count_fits(fd, members, sysbkp::kStringItem)) {
		CONFBKP_ERR("Fail to read group member total namelen");
		return -1;
	}
	if (!(g->pMembers = VLIBCSzListAlloc(1024)))
		return -1;
	for (long i = 0; i < members; i++) {
		char *name = nullptr;
		if (VEXOSysbkpIReadString(fd, &name) != 0) {
			CONFBKP_ERR("Fail to read group member's name");
			return -1;
		}
		const int rc = VLIBCSzListPush(&g->pMembers, name);
		// Freed whether or not the push worked, which relies on the list keeping its own copy.
		std::free(name);
		if (rc < 0)
			return -1;
	}
	return 0;
}

// Without overwrite: drops from the list every backed-up group whose name a local group has.
// 0 or -1.
int skip_group_by_name(GroupArray &groups)
{
	// The index advances only past a group that stays. With three groups and a match at index 0,
	// two pointers move down, count becomes 2 and index 0 is looked at again.
	for (int i = 0; i < groups.count;) {
		VEXOGROUP *local = nullptr;
		if (VEXOGroupGetLocal(groups.v[i]->name, &local) == 0) {
			VEXOGroupFree(local);
			VEXOConfbkpGroupDestory(groups.v[i]);
			std::free(groups.v[i]);
			std::memmove(groups.v + i, groups.v + i + 1, static_cast<size_t>(groups.count - i - 1) * sizeof(*groups.v));
			groups.count--;
			continue;
		}
		// Only the not-found error proves that the name is free; any other lookup error stops the
		// import.
		if (VLIBCErrGet() != kGroupNotFound) {
			CONFBKP_ERR("skip_group_by_name() failed.");
			return -1;
		}
		i++;
	}
	return 0;
}

// Version 1: by name, each group onto the local group of its (new) name or a new one.
int import_by_name(VEXO_CONFBKP *ctx, GroupArray &groups)
{
	VLIBCSzHashFree(ctx->pGroupRename);
	if (!(ctx->pGroupRename = VLIBCSzHashAlloc(1024)))
		return -1;
	int remaining = IMCIGroupGetLimit();
	if (remaining < 0) {
		CONFBKP_ERR("Fail to get group limit!");
		return -1;
	}
	// Runs before the renaming, so the names are compared as the backup has them and a dropped
	// group uses up none of the limit.
	if (!ctx->isOverwrite && skip_group_by_name(groups) != 0)
		return -1;
	Hash system;
	if (!(system.p = VLIBCSzHashAlloc(1024)))
		return -1;
	// The first call fills the rename maps, and the second applies the restore map to the groups,
	// so the loop below sees the new names.
	if (RenamedGroupGet(groups.v, groups.count, &system.p, &ctx->pGroupRename) < 0 ||
	    RenameRestoredGroups(groups.v, groups.count, ctx->pGroupRename) < 0)
		return -1;
	for (int i = 0; i < groups.count; i++) {
		ConfBkpGroupInfo *g = groups.v[i];
		VEXOGROUP *local = nullptr;
		const int found = local_group_by_name(g->name, &local);
		if (found < 0)
			return -1;
		// Only groups missing locally count. With 1 remaining, the first new group brings it to 0
		// and is made, and the second brings it to -1 and ends the loop. The groups already done
		// stay, and the function still returns 0.
		if (found == 0 && --remaining < 0) {
			CONFBKP_ERR("while group[%s] importing, count exceed [%d]", g->name, remaining);
			event(kEvGroupLimit, 3, g->name);
			break;
		}
		// The backup's gid is not used here: an existing group keeps its local gid, and a new one
		// is marked with -1.
		g->gid = found == 1 ? local->gid : static_cast<unsigned>(-1);
		// The name is copied because local is freed on the next line, before the name is used.
		const std::string old = found == 1 ? local->name : "";
		VEXOGroupFree(local);
		// For "users" the member list and the group itself are left alone, and only the
		// description is restored.
		if (std::strcmp(g->name, "users") != 0) {
			VLIBSZLIST *members = VLIBCSzListAlloc(1024);
			if (!members)
				return -1;
			for (int m = 0; g->pMembers && m < g->pMembers->nItem; m++) {
				const char *from = VLIBCSzListGet(g->pMembers, m);
				// Members are stored under the names the users got in this restore.
				const char *to = ConfBkpRestoreUserRenameGet(ctx, from);
				if (VLIBCSzListPush(&members, to ? to : from) < 0) {
					VLIBCSzListFree(members);
					return -1;
				}
			}
			// The old list goes only once the new one is complete, so the group holds a valid list
			// on every return.
			VLIBCSzListFree(g->pMembers);
			g->pMembers = members;
			if (VexoGroupSetByConf(found == 1 ? old.c_str() : nullptr, g) < 0) {
				CONFBKP_ERR("VexoGroupSetByConf() failed, name=[%s]", g->name);
				return -1;
			}
		}
		const char *desc = g->description ? g->description : "";
		if (VEXOGroupDescSet(g->name, desc) != 0) {
			CONFBKP_ERR("VEXOGroupDescSet() failed, name=[%s], desc=[%s], vexoerr=" VERR_FMT, g->name, desc,
				    VERR_ARGS);
			return -1;
		}
	}
	return 0;
}

} // namespace

extern "C" void ConfGroupFreeV1(ConfBkpGroupInfo **rgpGroup, int count)
{
	// Accepts a null array and null entries, so a partly filled array can be released as well.
	for (int i = 0; rgpGroup && i < count; i++) {
		if (rgpGroup[i])
			VEXOConfbkpGroupDestory(rgpGroup[i]);
		std::free(rgpGroup[i]);
	}
	std::free(rgpGroup);
}

extern "C" int ConfGroupAllocV1(VEXO_CONFBKP *pConfbkp, ConfBkpGroupInfo ***prgpGroup, int *pCount)
{
	if (!pConfbkp || pConfbkp->fdV1Record < 0 || !prgpGroup || !pCount) {
		CONFBKP_ERR("Paremeter error!");
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	return vexo::guard(-1, [&] {
		const int fd = pConfbkp->fdV1Record;
		long count = 0;
		// Each group takes at least three longs, for its type, gid and member count, which gives
		// the lower bound for the check.
		if (VEXOSysbkpIReadLong(fd, &count) != 0 || !sysbkp::count_fits(fd, count, 3 * sysbkp::kLongItem)) {
			CONFBKP_ERR("Fail to read number of group");
			return -1;
		}
		GroupArray groups;
		// With a count of 0 nothing is allocated, and the caller gets a null array and success.
		if (count > 0 && !(groups.v = static_cast<ConfBkpGroupInfo **>(
					   std::calloc(static_cast<size_t>(count), sizeof(ConfBkpGroupInfo *))))) {
			CONFBKP_ERR("out of memory!");
			VERR(VLIBC_ERR_NO_MEMORY);
			return -1;
		}
		for (int i = 0; i < count; i++) {
			auto *g = static_cast<ConfBkpGroupInfo *>(std::calloc(1, sizeof(ConfBkpGroupInfo)));
			if (!g) {
				CONFBKP_ERR("out of memory!");
				VERR(VLIBC_ERR_NO_MEMORY);
				return -1;
			}
			// The group joins the array before it is read, so a half-read one is released with the
			// rest on failure.
			groups.v[groups.count++] = g;
			if (read_group(fd, g) < 0) {
				CONFBKP_ERR("SysGroupGet() failed! i=[%d]", i);
				return -1;
			}
		}
		*prgpGroup = groups.v;
		*pCount = groups.count;
		// The caller owns the array now; without this the destructor would free it on return.
		groups.v = nullptr;
		groups.count = 0;
		return 0;
	});
}

extern "C" int VEXOConfbkpGroupNotAdminV2(VEXO_CONFBKP *pConfbkp, const char *szUser)
{
	if (!pConfbkp || !szUser || !pConfbkp->isOverwrite)
		return 0;
	return vexo::guard(-1, [&] {
		GroupArray groups;
		// The results go straight into the owner's fields. On failure they are not written, so the
		// destructor finds a null array.
		if (ConfGroupAllocV1(pConfbkp, &groups.v, &groups.count) < 0) {
			CONFBKP_ERR("ConfGroupAllocV1() failed");
			return -1;
		}
		// The first group with this exact name decides, and a backup without one gives 0.
		for (int i = 0; i < groups.count; i++)
			if (groups.v[i]->name && std::strcmp(groups.v[i]->name, "administrators") == 0)
				return ConfbkpGroupNotAdmin(groups.v[i], szUser);
		return 0;
	});
}

extern "C" int VEXOSysbkpGroupImport(VEXO_CONFBKP *pConfbkp)
{
	VCHECK_ARG(pConfbkp != nullptr, -1);
	const int rc = vexo::guard(-1, [&] {
		GroupArray groups;
		if (ConfGroupAllocV1(pConfbkp, &groups.v, &groups.count) < 0) {
			CONFBKP_ERR("ConfGroupAllocV1() failed");
			return -1;
		}
		// With a database the groups are restored by id, otherwise by name. The count is passed by
		// address, so the destructor goes by whatever count the import leaves.
		if (pConfbkp->pDb) {
			if (ConfBkpGroupImportById(pConfbkp, groups.v, &groups.count) < 0) {
				CONFBKP_ERR("ConfBkpGroupImportById() failed");
				return -1;
			}
			return 0;
		}
		if (import_by_name(pConfbkp, groups) < 0) {
			CONFBKP_ERR("ImportGroupV1() failed");
			return -1;
		}
		return 0;
	});
	// A single event reports a failure from either way of importing, after the groups have been
	// released.
	if (rc != 0)
		VEXOLogSet1(VEXO_LOG_TYPE_SYSTEM, 3, kEvGroupImportFailed, "", "", "", "");
	return rc;
}
