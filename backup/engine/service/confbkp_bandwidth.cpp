// Bandwidth rules of users and groups: four protocols per account, the rules with a state of
// their own saved, and every protocol of a restored account set from the backup (a protocol
// without a row falls back to state 2 with zero rates).
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <forward_list>
#include <string>

#include "util/sqlite.hpp"
#include "service/service_int.hpp"
#include "util/util.hpp"
#include "vexo/guard.hpp"
#include "vexobackup/confbkp_service.h"
#include "vexobackup/confbkp_sql.h"
#include "vexocore/error.h"
#include "vexoos/account.h"
#include "vexoos/bandwidth.h"
#include "service_record.hpp"

namespace {

constexpr int kProtocols[] = {VEXO_BANDWIDTH_FOLIARIUM, VEXO_BANDWIDTH_WEBDAV, VEXO_BANDWIDTH_FTP,
			      VEXO_BANDWIDTH_RSYNC};
constexpr char kUserTable[] = "confbkp_user_bandwidth_table";
constexpr char kGroupTable[] = "confbkp_group_bandwidth_table";

struct List {
	VLIBSZLIST *p = VLIBCSzListAlloc(1024);
	~List() { VLIBCSzListFree(p); }
};

// The account's id: false after logging.
bool account_id(int kind, const char *name, uint32_t *id)
{
	if (kind == VEXO_BANDWIDTH_USER) {
		uint32_t gid = 0;
		if (VEXOUserGetUGID(name, id, &gid) < 0) {
			CONFBKP_ERR("Fail to get user data, UserName=[%s]", name);
			return false;
		}
	} else if (VEXOGroupGetGID(name, id) < 0) {
		return false;
	}
	return true;
}

// Saves the rules with a state of their own of one account.
int export_account(VEXO_CONFBKP *ctx, int kind, const char *name)
{
	uint32_t id = 0;
	if (!account_id(kind, name, &id)) {
		if (kind == VEXO_BANDWIDTH_GROUP)
			CONFBKP_ERR("Fail to get group data, GroupName=[%s]", name);
		CONFBKP_ERR("GetUserBandwidthInfo fail");
		return -1;
	}
	// Newest first, as the rules were read.
	std::forward_list<VEXOBANDWIDTHCONF> rules;
	for (int protocol : kProtocols) {
		VEXOBANDWIDTHCONF rule;
		if (VEXOBandwidthConfGetByID(kind, id, protocol, &rule) < 0) {
			CONFBKP_ERR("VEXOBandwidthConfGetByID failed. %s:[%s] protocol:[%d] ",
				    kind == VEXO_BANDWIDTH_USER ? "user" : "group", name, protocol);
			CONFBKP_ERR("GetUserBandwidthInfo fail");
			return -1;
		}
		rules.push_front(rule);
	}
	for (const VEXOBANDWIDTHCONF &r : rules) {
		if (r.state == 0)
			continue;
		if (CONFBKP_SQL_RUN(ctx,
				    kind == VEXO_BANDWIDTH_USER
					    ? "insert into confbkp_user_bandwidth_table values(?,?,?,?,?,?,?,?)"
					    : "insert into confbkp_group_bandwidth_table values(?,?,?,?,?,?,?,?)",
				    name, r.protocol, r.state, static_cast<long long>(r.uploadRate),
				    static_cast<long long>(r.downloadRate), static_cast<long long>(r.uploadRate2),
				    static_cast<long long>(r.downloadRate2), r.schedulePlan) != 0) {
			CONFBKP_ERR("UserBandwidthInfoInsertDB fail");
			return -1;
		}
	}
	return 0;
}

bool parse_u64(const char *text, uint64_t *out)
{
	if (!text || !*text || *text == '-')
		return false;
	char *end = nullptr;
	errno = 0;
	const unsigned long long v = std::strtoull(text, &end, 10);
	if (errno || *end)
		return false;
	*out = v;
	return true;
}

// Sets all four protocols of one restored account from the rows of its backed-up name.
int import_item(VEXO_CONFBKP *ctx, const char *table, const char *backed, const char *restored, int kind)
{
	uint32_t id = 0;
	if (!account_id(kind, restored, &id)) {
		if (kind == VEXO_BANDWIDTH_GROUP)
			CONFBKP_ERR("Fail to get user data, GroupName=[%s]", restored);
		return -1;
	}
	char **t = nullptr;
	int rows = 0, cols = 0;
	const std::string sql = std::string("SELECT * FROM '") + table + "' where user_name = ?;";
	if (vexo::confbkp::sql_query(ctx->pDb, sql.c_str(), {backed}, &t, &rows, &cols) != 0)
		return 0;
	std::forward_list<VEXOBANDWIDTHCONF> rules;
	int result = 0;
	for (int protocol : kProtocols) {
		VEXOBANDWIDTHCONF r;
		std::memset(&r, 0, sizeof r);
		r.id = id;
		r.kind = kind;
		r.protocol = protocol;
		r.state = 2;
		for (int i = 1; result == 0 && i <= rows; i++) {
			const char *type = ConfBkpDBGetValue(t, rows, cols, i, "protocol_type");
			if (!type) {
				CONFBKP_ERR("Got a bad protocol_type!");
				result = -1;
				break;
			}
			if (std::atoi(type) != protocol)
				continue;
			uint64_t state = 0;
			struct Need {
				const char *column, *failure;
				uint64_t *out;
			};
			const Need needs[] = {{"state", "Got a bad state!", &state},
					      {"upload_rate", "Got a bad upload_rate!", &r.uploadRate},
					      {"download_rate", "Got a bad download_rate!", &r.downloadRate}};
			for (const Need &n : needs)
				if (result == 0 && !parse_u64(ConfBkpDBGetValue(t, rows, cols, i, n.column), n.out)) {
					CONFBKP_ERR("%s", n.failure);
					CONFBKP_ERR("ParseQueryResult fail");
					result = -1;
				}
			if (result != 0)
				break;
			r.state = static_cast<int>(state);
			if (!parse_u64(ConfBkpDBGetValue(t, rows, cols, i, "upload_rate2"), &r.uploadRate2))
				r.uploadRate2 = 0;
			if (!parse_u64(ConfBkpDBGetValue(t, rows, cols, i, "download_rate2"), &r.downloadRate2))
				r.downloadRate2 = 0;
			if (const char *plan = ConfBkpDBGetValue(t, rows, cols, i, "schedule_plan"))
				std::strncpy(r.schedulePlan, plan, sizeof r.schedulePlan - 1);
			break;
		}
		rules.push_front(r);
	}
	ConfBkpDBResultFree(t, rows, cols);
	if (result != 0)
		return -1;
	for (const VEXOBANDWIDTHCONF &r : rules)
		if (VEXOBandwidthConfSetByID(&r) < 0) {
			CONFBKP_ERR("VEXOBandwidthConfSetByID fail");
			CONFBKP_ERR("UserBandwidthInfoSet fail, %s : %s", kind == VEXO_BANDWIDTH_USER ? "user" : "group",
				    restored);
			return -1;
		}
	return 0;
}

} // namespace

extern "C" int VEXOConfbkpBandwidthExport(VEXO_CONFBKP *pConfbkp)
{
	CONFBKP_NEED_DB(pConfbkp, "Bad parameter");
	return vexo::guard(-1, [&] {
		List users, groups;
		if (!users.p || !groups.p) {
			CONFBKP_ERR("Out of memory!");
			return -1;
		}
		const int nUsers = VEXOUserEnum(&users.p, 1);
		const int nGroups = nUsers < 0 ? -1 : VEXOGroupEnum(&groups.p, 1);
		if (nUsers < 0 || nGroups < 0) {
			CONFBKP_ERR("Fail to enum users");
			return -1;
		}
		for (int i = 0; i < nUsers; i++)
			if (export_account(pConfbkp, VEXO_BANDWIDTH_USER, VLIBCSzListGet(users.p, i)) != 0)
				return -1;
		for (int i = 0; i < nGroups; i++)
			if (export_account(pConfbkp, VEXO_BANDWIDTH_GROUP, VLIBCSzListGet(groups.p, i)) != 0)
				return -1;
		return 0;
	});
}

extern "C" int VEXOConfbkpBandwidthImport(VEXO_CONFBKP *pConfbkp)
{
	CONFBKP_NEED_DB(pConfbkp, "Bad parameter");
	return vexo::guard(-1, [&] {
		struct Kind {
			const VLIBSZLIST *names;
			const char *table;
			int kind;
			const char *(*renamed)(const VEXO_CONFBKP *, const char *);
			const char *label;
		};
		const Kind kinds[] = {
			{ConfBkpUserNameListGet(pConfbkp), kUserTable, VEXO_BANDWIDTH_USER, ConfBkpRestoreUserRenameGet, "user"},
			{ConfBkpGroupNameListGet(pConfbkp), kGroupTable, VEXO_BANDWIDTH_GROUP, ConfBkpRestoreGroupRenameGet,
			 "group"},
		};
		int result = 0;
		for (const Kind &k : kinds) {
			if (!k.names || !ConfBkpDBHasTable(pConfbkp, k.table))
				continue;
			// Each account's rows are read by name: without an index every read would walk
			// the whole table. Reading goes on without one.
			const std::string index = std::string("create index if not exists ") + k.label +
						  "_bandwidth_index on " + k.table + "(user_name);";
			char *err = nullptr;
			if (const int rc = SQLCmdExec(pConfbkp, index.c_str(), &err); rc != 0)
				CONFBKP_ERR("create bandwidth index fail, err = %d", rc);
			sqlite3_free(err);
			for (int i = 0; i < k.names->nItem; i++) {
				const char *name = VLIBCSzListGet(k.names, i);
				if (import_item(pConfbkp, k.table, name, k.renamed(pConfbkp, name), k.kind) != 0) {
					CONFBKP_ERR("VEXOConfbkpBandwidthImportItem() failed, %s=[%s]", k.label, name);
					result = -1;
				}
			}
		}
		return result;
	});
}

namespace {

constexpr vexo::confbkp::ConfbkpService kBandwidth = {
	.key = "app_bandwidth",
	.text = "bandwidth:bandwidth_settings",
	.rank = 60,
	.exportFn = VEXOConfbkpBandwidthExport,
	.importFn = VEXOConfbkpBandwidthImport,
	.logEvent = 0x1210012a,
	.importRank = 50,
};
CONFBKP_SERVICE(kBandwidth);

} // namespace
