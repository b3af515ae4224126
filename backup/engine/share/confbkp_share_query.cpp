#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unistd.h>
#include <unordered_map>

#include "share/share_int.hpp"
#include "user/account_int.hpp"
#include "util/sqlite.hpp"
#include "util/sysbkp.hpp"
#include "vexo/guard.hpp"
#include "vexobackup/confbkp_account.h"
#include "vexobackup/confbkp_sql.h"
#include "vexoos/account.h"
#include "vexoos/str.h"

using namespace vexo::confbkp::share;

namespace {

// The rows of a query, released with the object.
struct Rows {
	char **table = nullptr;
	int rows = 0, cols = 0;
	~Rows() { ConfBkpDBResultFree(table, rows, cols); }
	const char *get(int row, const char *col) const { return ConfBkpDBGetValue(table, rows, cols, row, col); }
};

bool to_int(const char *text, int *out)
{
	if (!text || !*text)
		return false;
	errno = 0;
	char *end = nullptr;
	const long long v = std::strtoll(text, &end, 10);
	if (errno || *end)
		return false;
	*out = static_cast<int>(v);
	return true;
}

char *dup(const char *text)
{
	char *copy = ::strdup(text ? text : "");
	if (!copy)
		throw std::bad_alloc();
	return copy;
}

// "a,b" of the list.
char *joined(const VLIBSZLIST *list)
{
	std::string out;
	for (int i = 0; list && i < list->nItem; i++)
		out += (i ? "," : "") + std::string(VLIBCSzListGet(list, i));
	return dup(out.c_str());
}

int query_by_id(VEXO_CONFBKP *ctx, const char *share, const char *priv, char **out)
{
	static const char kSql[] = "SELECT id FROM 'confbkp_share_privilege_id_tb' where share_name = ? and privilege = ? "
				   "and user_or_group = ?;";
	Rows users, groups;
	if (vexo::confbkp::sql_query(ctx->pDb, kSql, {share, priv, "user"}, &users.table, &users.rows, &users.cols) != 0 ||
	    vexo::confbkp::sql_query(ctx->pDb, kSql, {share, priv, "group"}, &groups.table, &groups.rows, &groups.cols) !=
		    0) {
		CONFBKP_ERR("Failed to query database, SQL command=[%s].", kSql);
		return -1;
	}
	List uids(1024), names(1024);
	for (int r = 1; r <= users.rows; r++)
		if (const char *id = users.get(r, "id"); id && VLIBCSzListPush(&uids.p, id) < 0)
			return -1;
	if (ConfBkpUidListToUserNameList(uids.p, &names.p) != 0)
		return -1;
	for (int r = 1; r <= groups.rows; r++) {
		const char *id = groups.get(r, "id");
		errno = 0;
		char *end = nullptr;
		const unsigned long gid = id ? std::strtoul(id, &end, 10) : 0;
		if (!id || !*id || errno || *end || gid > 0xFFFFFFFFul) {
			CONFBKP_ERR("Fail to strtoul() with szId=[%s]", id ? id : "");
			return -1;
		}
		VEXOGROUP *g = nullptr;
		if (vexo::across([&] { return VEXOGroupGetByGID(static_cast<uint32_t>(gid), &g); }) == 0) {
			char name[258];
			std::snprintf(name, sizeof name, "@%s", g->name);
			const int rc = VLIBCSzListPush(&names.p, name);
			VEXOGroupFree(g);
			if (rc < 0)
				return -1;
		} else {
			VEXOGroupFree(g);
		}
	}
	*out = joined(names.p);
	return 0;
}

// Backed-up names to the names their accounts and groups have here; unmapped names dropped.
int map_by_id(VEXO_CONFBKP *ctx, VLIBSZLIST *in, VLIBSZLIST **out)
{
	for (int i = 0; i < in->nItem; i++) {
		const char *item = VLIBCSzListGet(in, i);
		if (!*item)
			continue;
		const bool group = item[0] == '@';
		char *to = nullptr;
		const int rc = group ? VEXOConfbkpGroupMapOne(ctx, item + 1, &to) : VEXOConfbkpUserMapOne(ctx, item, &to);
		if (VLIBCErrGet() == VLIBC_ERR_NO_MEMORY && rc < 0)
			return -1;
		if (rc < 0 || !to) {
			std::free(to);
			continue;
		}
		const int pushed = VLIBCSzListPush(out, (group ? "@" + std::string(to) : std::string(to)).c_str());
		std::free(to);
		if (pushed < 0)
			return -1;
	}
	return 0;
}

int query_by_name(VEXO_CONFBKP *ctx, const char *share, const char *priv, char **out)
{
	static const char kSql[] = "SELECT * FROM 'confbkp_share_privilege_tb' where share_name = ? and privilege = ?;";
	Rows rows;
	if (vexo::confbkp::sql_query(ctx->pDb, kSql, {share, priv}, &rows.table, &rows.rows, &rows.cols) != 0) {
		CONFBKP_ERR("Failed to query database, SQL command=[%s].", kSql);
		return -1;
	}
	List names(1024);
	for (int r = 1; r <= rows.rows; r++)
		if (const char *u = rows.get(r, "user"); u && *u && VLIBCSzListPush(&names.p, u) < 0)
			return -1;
	char *text = joined(names.p);
	if (ConfbkpStrSepTrans(map_by_id, ctx, ",", &text) != 0) {
		std::free(text);
		return -1;
	}
	if (*text) {
		char *valid = vexo::across([&] { return VLIBShareGetValidUGList(text); });
		std::free(text);
		if (!valid)
			return -1;
		text = valid;
	}
	*out = text;
	return 0;
}

// Appends a rule at *tail, the end of the block's chain, and moves tail on: the block holds the
// rules in row order, the order of the exports file they were backed up from, and the rule
// writer puts them back in that order (the first rule that matches a host is the one in force).
void add_rule(NFS_OPTION_EXTEND **&tail, const NFS_OPTION_EXTEND &rule)
{
	auto *node = static_cast<NFS_OPTION_EXTEND *>(std::malloc(sizeof(NFS_OPTION_EXTEND)));
	if (!node)
		throw std::bad_alloc();
	*node = rule;
	node->next = nullptr;
	*tail = node;
	tail = &node->next;
}

int query_nfs(VEXO_CONFBKP *ctx, ConfBkpShareInfo &info)
{
	static const char kSql[] = "SELECT * FROM 'confbkp_share_nfs_rule_tb' where share_path = ?;";
	Rows rows;
	if (vexo::confbkp::sql_query(ctx->pDb, kSql, {info.path}, &rows.table, &rows.rows, &rows.cols) != 0) {
		CONFBKP_ERR("Failed to query database, SQL command=[%s].", kSql);
		return -1;
	}
	if (rows.rows == 0)
		return 0;
	auto *block = static_cast<NFS_RULE_EXT *>(std::calloc(1, sizeof(NFS_RULE_EXT)));
	if (!block) {
		CONFBKP_ERR("Failed to allocate NFSRule memory!");
		throw std::bad_alloc();
	}
	info.pNFSRule = block;
	if (std::strlen(info.path) >= sizeof block->szPath) {
		CONFBKP_ERR("Got a bad share path!");
		return -1;
	}
	std::strcpy(block->szPath, info.path);
	NFS_OPTION_EXTEND **tail = &block->pOptions;
	for (int r = 1; r <= rows.rows; r++) {
		NFS_OPTION_EXTEND rule{};
		const char *host = rows.get(r, "host");
		if (!host || !*host || std::strlen(host) >= sizeof rule.szHost || !plain_text(host)) {
			CONFBKP_ERR("Got a bad host!");
			return -1;
		}
		std::strcpy(rule.szHost, host);
		const struct {
			const char *col, *msg;
			int *field;
		} kRequired[] = {{"privilege", "Got a bad privilege!", &rule.privilege},
				 {"root_squash", "Got a bad root_squash!", &rule.rootSquash},
				 {"sync", "Got a bad sync!", &rule.sync}};
		for (const auto &f : kRequired)
			if (!to_int(rows.get(r, f.col), f.field)) {
				CONFBKP_ERR("%s", f.msg);
				return -1;
			}
		const struct {
			const char *col;
			int *field;
			int def;
		} kOptional[] = {{"insecure", &rule.insecure, 0},
				 {"sys", &rule.sys, 1},
				 {"krb5", &rule.krb5, 0},
				 {"krb5i", &rule.krb5i, 0},
				 {"krb5p", &rule.krb5p, 0}};
		for (const auto &f : kOptional)
			if (!to_int(rows.get(r, f.col), f.field))
				*f.field = f.def;
		add_rule(tail, rule);
	}
	return 0;
}

int query_current(VEXO_CONFBKP *ctx, const char *name, ConfBkpShareInfo &info)
{
	static const char kSql[] = "SELECT * FROM 'confbkp_share_tb' where share_name = ?;";
	Rows rows;
	if (vexo::confbkp::sql_query(ctx->pDb, kSql, {name}, &rows.table, &rows.rows, &rows.cols) != 0) {
		CONFBKP_ERR("Failed to query database, SQL command=[%s].", kSql);
		return -1;
	}
	if (rows.rows != 1)
		return -1;
	const char *v = rows.get(1, "share_name");
	if (!v || !safe_name(v)) {
		CONFBKP_ERR("Got a bad share name!");
		return -1;
	}
	info.name = dup(v);
	// An empty description is a description; a text with control characters is refused.
	if (!(v = rows.get(1, "description")) || !plain_text(v)) {
		CONFBKP_ERR("Got a bad share description!");
		return -1;
	}
	info.description = dup(v);
	if (!(v = rows.get(1, "path")) || v[0] != '/' || !plain_text(v)) {
		CONFBKP_ERR("Got a bad share path!");
		return -1;
	}
	info.path = dup(v);
	const struct {
		const char *col, *msg;
		int *field;
	} kRequired[] = {{"notHideShare", "Got a bad isHideShare seeting!", &info.notHideShare},
			 {"ShareStatus", "Got a bad share status!", &info.ShareStatus},
			 {"FTPPrivilege", "Got a bad share FTPPrivilege!", &info.FTPPrivilege},
			 {"fType", "Got a bad share fType!", &info.fType}};
	for (const auto &f : kRequired)
		if (!to_int(rows.get(1, f.col), f.field)) {
			CONFBKP_ERR("%s", f.msg);
			return -1;
		}
	if (!to_int(rows.get(1, "EncKeyLen"), &info.EncKeyLen))
		info.EncKeyLen = 32;
	if (!to_int(rows.get(1, "acl_archive"), &info.acl_archive))
		info.acl_archive = 0;
	if ((v = rows.get(1, "acl")) && *v)
		info.acl = dup(v);
	if (!to_int(rows.get(1, "acl_size"), &info.acl_size))
		info.acl_size = 0;

	const bool byId = ConfBkpDBHasTable(ctx, "confbkp_share_privilege_id_tb") == 1;
	const char *index = byId ? "create index if not exists share_privilege_id_index on "
				   "confbkp_share_privilege_id_tb(share_name, user_or_group);"
				 : "create index if not exists share_privilege_index on confbkp_share_privilege_tb(share_name);";
	if (const int rc = SQLCmdExec(ctx, index, nullptr); rc != 0)
		CONFBKP_ERR("create share privilege index fail, err = %d", rc);
	auto read = byId ? query_by_id : query_by_name;
	if (read(ctx, info.name, "RO", &info.roList) != 0 || read(ctx, info.name, "RW", &info.rwList) != 0) {
		CONFBKP_ERR("funcRoRwDeny() failed");
		return -1;
	}
	if (read(ctx, info.name, "Deny", &info.denyList) != 0) {
		CONFBKP_ERR("QueryRoRwDenyName() failed");
		return -1;
	}
	return query_nfs(ctx, info);
}

} // namespace

extern "C" int VEXOConfbkpShareDestory(ConfBkpShareInfo *pInfo)
{
	if (!pInfo) {
		CONFBKP_ERR("Input bad parameter!");
		return -1;
	}
	for (char *s : {pInfo->name, pInfo->description, pInfo->path, pInfo->rwList, pInfo->roList, pInfo->denyList,
			pInfo->acl})
		std::free(s);
	VEXONFSRuleExtFree(pInfo->pNFSRule);
	*pInfo = {};
	return 0;
}

namespace {

// A legacy list's backed-up names to the names they got in this restore; a name the restore
// did not rename stays.
int map_by_rename(VEXO_CONFBKP *ctx, VLIBSZLIST *in, VLIBSZLIST **out)
{
	for (int i = 0; i < in->nItem; i++) {
		const char *item = VLIBCSzListGet(in, i);
		if (!*item)
			continue;
		const bool group = item[0] == '@';
		const char *to = group ? ConfBkpRestoreGroupRenameGet(ctx, item + 1) : ConfBkpRestoreUserRenameGet(ctx, item);
		const std::string name = to ? to : group ? item + 1 : item;
		if (VLIBCSzListPush(out, (group ? "@" + name : name).c_str()) < 0)
			return -1;
	}
	return 0;
}

int map_legacy_lists(VEXO_CONFBKP *ctx, ConfBkpShareInfo &info)
{
	for (char **list : {&info.roList, &info.rwList, &info.denyList}) {
		if (ConfbkpStrSepTrans(ctx->pDb ? map_by_id : map_by_rename, ctx, ",", list) != 0)
			return -1;
		if (**list) {
			char *valid = vexo::across([&] { return VLIBShareGetValidUGList(*list); });
			if (!valid)
				return -1;
			std::free(*list);
			*list = valid;
		}
	}
	return 0;
}

// The shares of the current legacy share record, one by one, until fn answers true. 1 when it
// did, 0 at the end of the record, -1 on a damaged record. The record is rewound in every case.
template <class F>
int walk_legacy_shares(VEXO_CONFBKP *ctx, ConfBkpShareInfo &info, F fn)
{
	const int fd = ctx->fdV1Record;
	long count = 0;
	int rc = 0;
	if (fd < 0 || ::lseek(fd, 0, SEEK_SET) != 0 || VEXOSysbkpIReadLong(fd, &count) != 0 ||
	    !vexo::confbkp::sysbkp::count_fits(fd, count, 8 * vexo::confbkp::sysbkp::kStringItem)) {
		CONFBKP_ERR("Fail to read share parameters");
		rc = -1;
	}
	for (long i = 0; rc == 0 && i < count; i++) {
		if (VEXOSysbkpIReadShare(fd, ctx->v1Version, &info) != 0) {
			CONFBKP_ERR("Fail to read share parameters");
			rc = -1;
		} else if (fn(info)) {
			rc = 1;
		}
	}
	if (fd >= 0 && ::lseek(fd, 0, SEEK_SET) != 0)
		CONFBKP_ERR("seek pConfbkp->v1fdHandle to begining error.");
	return rc;
}

// Where the shares of a context's current legacy share record start, learnt as queries walk it:
// a query of a name already passed reads that one share, and a query of another name goes on
// from where the walk stopped. A query of every share then reads the record once, instead of
// from its start for each share, and answers as that walk from the start would: the first
// share of the name, and a damaged share read (and reported) again by every query that comes
// to it. The record file changes only when the context moves on or closes, which forget it.
struct LegacyIndex {
	int version = 0;
	long count = 0;  // the shares the record announces
	long walked = 0; // the shares read so far, every one of them whole
	off_t next = 0;  // where the first share not read yet starts
	std::unordered_map<std::string, off_t> first; // each name read so far: where its first share starts
};

std::mutex g_indexes_lock; // the table only: a context serves one thread at a time
std::unordered_map<const VEXO_CONFBKP *, LegacyIndex> g_indexes;

// The index of the context's current record, made when its share count reads and fits; null
// when it does not. Entries stay where they are while others come and go.
LegacyIndex *legacy_index(VEXO_CONFBKP *ctx, int fd)
{
	{
		const std::lock_guard<std::mutex> hold(g_indexes_lock);
		const auto it = g_indexes.find(ctx);
		if (it != g_indexes.end() && it->second.version == ctx->v1Version)
			return &it->second;
		if (it != g_indexes.end())
			g_indexes.erase(it);
	}
	LegacyIndex fresh;
	fresh.version = ctx->v1Version;
	if (::lseek(fd, 0, SEEK_SET) != 0 || VEXOSysbkpIReadLong(fd, &fresh.count) != 0 ||
	    !vexo::confbkp::sysbkp::count_fits(fd, fresh.count, 8 * vexo::confbkp::sysbkp::kStringItem) ||
	    (fresh.next = ::lseek(fd, 0, SEEK_CUR)) < 0)
		return nullptr;
	const std::lock_guard<std::mutex> hold(g_indexes_lock);
	return &(g_indexes[ctx] = std::move(fresh));
}

// The first share of the current legacy share record named exactly name, into info: 1 found, 0
// not there, -1 on a damaged record. The record is rewound in every case.
int find_legacy_share(VEXO_CONFBKP *ctx, const char *name, ConfBkpShareInfo &info)
{
	const auto damaged = [] {
		CONFBKP_ERR("Fail to read share parameters");
		return -1;
	};
	const int fd = ctx->fdV1Record;
	if (fd < 0)
		return damaged();
	struct Rewind {
		int fd;
		~Rewind()
		{
			if (::lseek(fd, 0, SEEK_SET) != 0)
				CONFBKP_ERR("seek pConfbkp->v1fdHandle to begining error.");
		}
	} const rewind{fd};
	LegacyIndex *ix = legacy_index(ctx, fd);
	if (!ix)
		return damaged();
	if (const auto known = ix->first.find(name); known != ix->first.end()) {
		if (::lseek(fd, known->second, SEEK_SET) != known->second ||
		    VEXOSysbkpIReadShare(fd, ctx->v1Version, &info) != 0)
			return damaged();
		return 1;
	}
	if (::lseek(fd, ix->next, SEEK_SET) != ix->next)
		return damaged();
	while (ix->walked < ix->count) {
		if (VEXOSysbkpIReadShare(fd, ctx->v1Version, &info) != 0)
			return damaged();
		const off_t end = ::lseek(fd, 0, SEEK_CUR);
		if (end < 0)
			return damaged();
		const char *got = info.name ? info.name : "";
		ix->first.emplace(got, ix->next);
		ix->walked++;
		ix->next = end;
		if (std::strcmp(got, name) == 0)
			return 1;
	}
	return 0;
}

} // namespace

void vexo::confbkp::sysbkp::forget_record(const VEXO_CONFBKP *ctx)
{
	const std::lock_guard<std::mutex> hold(g_indexes_lock);
	g_indexes.erase(ctx);
}

int vexo::confbkp::share::legacy_share_names(VEXO_CONFBKP *ctx, VLIBSZLIST **ppList)
{
	ConfBkpShareInfo info{};
	bool pushFailed = false;
	const int rc = walk_legacy_shares(ctx, info, [&](const ConfBkpShareInfo &s) {
		pushFailed = VLIBCSzListPush(ppList, s.name) < 0;
		return pushFailed;
	});
	VEXOConfbkpShareDestory(&info);
	return rc < 0 || pushFailed ? -1 : 0;
}

extern "C" int VEXOConfbkpShareQuery(VEXO_CONFBKP *pConfbkp, const char *szName, ConfBkpShareInfo *pInfo)
{
	if (!pConfbkp || !szName || !pInfo) {
		CONFBKP_ERR("Paremeter error!");
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	if (pConfbkp->fdV1 >= 0) {
		return vexo::guard(-1, [&] {
			const int rc = find_legacy_share(pConfbkp, szName, *pInfo);
			if (rc == 1 && map_legacy_lists(pConfbkp, *pInfo) == 0)
				return 0;
			VEXOConfbkpShareDestory(pInfo);
			return -1;
		});
	}
	if (!pConfbkp->pDb) {
		CONFBKP_ERR("Fail to read share parameters");
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	return vexo::guard(-1, [&] { return query_current(pConfbkp, szName, *pInfo); });
}

extern "C" int conf_share_get(const VLIBSZLIST *pNames, VEXO_CONFBKP *pConfbkp, const char *szName, int encrypted,
			      ConfBkpShareInfo *pInfo)
{
	if (!pNames || !pConfbkp || !szName || !pInfo)
		return 0;
	return vexo::guard(0, [&] {
		const int at = VLIBCSzListCaseFind(pNames, szName);
		if (at < 0)
			return 0;
		const std::string name = VLIBCSzListGet(pNames, at);
		if (VEXOConfbkpShareQuery(pConfbkp, name.c_str(), pInfo) != 0 ||
		    ((pInfo->ShareStatus & VEXO_SHARE_ENCRYPTED) ? 1 : 0) != (encrypted ? 1 : 0)) {
			VEXOConfbkpShareDestory(pInfo);
			return 0;
		}
		return 1;
	});
}
