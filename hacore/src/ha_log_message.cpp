// The cluster event log: the database on the active node, its queries, and both ends of the
// passive node's forwarding.
#include "vexohacore/ha_log.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "hacore_internal.h"
#include "vexo/guard.hpp"
#include "vexo/text.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexohacore/ha_conf.h"
#include "vexohacore/ha_file_lock.h"
#include "vexohacore/ha_msg.h"
#include "vexohacore/ha_node.h"

static_assert(sizeof(HA_LOGMESSAGE) == 2208, "the event record is 2208 bytes");

namespace {

constexpr char kDb[] = HA_LOG_DB_PATH;
constexpr char kCreate[] = "CREATE TABLE HALogMessage(HostName,LogType,LogClass,User,Event,Datetime,ReserveField1,"
			   "ReserveField2,ReserveField3);";
constexpr char kInsert[] =
	"INSERT INTO HALogMessage VALUES( ?, ?, ?, ?, ?, datetime('now','localtime'), '', '', '');";
constexpr int kBusyMs = 5000;
constexpr int kLockWait = 10;
constexpr int kPart = 1024;
constexpr int kAnswerLooks = 12;
constexpr char kRequestTag[] = "LOGREQ  ";
constexpr char kSuccess[] = "SUCCESS ";
constexpr char kFail[] = "FAIL    ";

struct DbClose {
	void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, DbClose>;
struct StmtFinalize {
	void operator()(sqlite3_stmt *st) const { sqlite3_finalize(st); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalize>;
struct SqliteFree {
	void operator()(char *p) const { sqlite3_free(p); }
};
using SqliteText = std::unique_ptr<char, SqliteFree>;

// Opens the existing database (never creates it). On failure db holds the handle that carries
// the error text, or none when even that could not be allocated.
bool open_db(Db &db)
{
	sqlite3 *h = nullptr;
	const int rc = sqlite3_open_v2(kDb, &h, SQLITE_OPEN_READWRITE, nullptr);
	db.reset(h);
	return rc == SQLITE_OK;
}

const char *db_error(const Db &db)
{
	return db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(SQLITE_NOMEM);
}

// Whether the file is a database that holds the event table already.
bool has_table()
{
	Db db;
	if (!open_db(db))
		return false;
	sqlite3_busy_timeout(db.get(), kBusyMs);
	sqlite3_stmt *raw = nullptr;
	if (sqlite3_prepare_v2(db.get(), "SELECT 1 FROM sqlite_master WHERE type='table' AND name='HALogMessage';", -1,
			       &raw, nullptr) != SQLITE_OK)
		return false;
	Stmt st(raw);
	return sqlite3_step(st.get()) == SQLITE_ROW;
}

struct LockRelease {
	int type;
	~LockRelease() { HAFileUnlock(type); }
};

// Makes sure the database exists and holds the table. Only a file that holds the table is left
// alone: an empty file (just touched by another writer, or left by an old release) gets the
// table too. Creation is serialised between processes by lock 3.
int prepare_db()
{
	if (hacore::exists(kDb) && has_table())
		return 0;
	if (HAFileLock(HA_FILE_LOCK_TOUCH_DB, kLockWait) != 0) {
		VLOG_ERR("Failed to lock");
		return -1;
	}
	LockRelease release{HA_FILE_LOCK_TOUCH_DB};
	if (hacore::exists(kDb) && has_table())
		return 0;
	{
		vexo::UniqueFd fd(::open(kDb, O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
		if (!fd) {
			VLOG_ERR("Failed to touch file [%s]", kDb);
			return -1;
		}
	}
	Db db;
	if (!open_db(db)) {
		VLOG_ERR("Can't open database: %s\n", db_error(db));
		return -1;
	}
	sqlite3_busy_timeout(db.get(), kBusyMs);
	char *err = nullptr;
	if (sqlite3_exec(db.get(), kCreate, nullptr, nullptr, &err) != SQLITE_OK) {
		SqliteText hold(err);
		VLOG_ERR("SQL error: %s", err ? err : db_error(db));
		return -1;
	}
	return 0;
}

// Appends term to a filter part, joined by " OR "; false when the part would grow too long.
bool add_term(std::string &part, const std::string &term)
{
	if (part.size() + term.size() + 4 > kPart - 1) {
		VLOG_ERR("The database query string is too long");
		return false;
	}
	if (!part.empty())
		part += " OR ";
	part += term;
	return true;
}

// The host part (HostName compared with each name as an SQL string literal) and the class part
// of a filter.
bool filter_text(const HA_LOGMESSAGE_FILTER *f, std::string &hosts, std::string &classes)
{
	if (f->ppszHostName == nullptr || f->cHostName < 1 || f->pLogClass == nullptr || f->cLogClass < 1) {
		VLOG_ERR("Error parameter.");
		return false;
	}
	for (int i = 0; i < f->cHostName; i++) {
		const char *name = f->ppszHostName[i];
		if (name == nullptr) {
			VLOG_ERR("Error parameter.");
			return false;
		}
		std::string term = "HostName='";
		for (const char *p = name; *p != '\0'; ++p) {
			if (*p == '\'')
				term += '\'';
			term += *p;
		}
		term += '\'';
		if (!add_term(hosts, term))
			return false;
	}
	for (int i = 0; i < f->cLogClass; i++)
		if (!add_term(classes, "LogClass='" + std::to_string(f->pLogClass[i]) + "'"))
			return false;
	return true;
}

// Preparation and the filter of a query; extra is the length the query adds beyond the parts.
bool query_parts(const HA_LOGMESSAGE_FILTER *filter, size_t extra, std::string &hosts, std::string &classes)
{
	if (prepare_db() != 0) {
		VLOG_ERR("Failed to read log message from database(%s)", kDb);
		return false;
	}
	if (!filter_text(filter, hosts, classes)) {
		VLOG_ERR("Failed to set query string.");
		return false;
	}
	if (hosts.size() + classes.size() + 54 + extra >= kPart) {
		VLOG_ERR("The database query string is too long");
		return false;
	}
	return true;
}

// Opens the database for a query or an insert, with the busy timeout.
bool open_for_use(Db &db)
{
	if (!open_db(db)) {
		VLOG_ERR("Can't open database %s: %s", kDb, db_error(db));
		return false;
	}
	sqlite3_busy_timeout(db.get(), kBusyMs);
	return true;
}

void copy_field(char *field, size_t width, const char *value)
{
	std::snprintf(field, width, "%s", value ? value : "");
}

// The first line of the answer file: false when it cannot be opened.
bool read_answer(char (&line)[16])
{
	vexo::UniqueFd fd(::open(HA_LOG_RESP_PATH, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
	std::unique_ptr<std::FILE, int (*)(std::FILE *)> in(fd ? ::fdopen(fd.get(), "r") : nullptr, std::fclose);
	if (!in)
		return false;
	fd.release();
	line[0] = '\0';
	if (std::fgets(line, sizeof line, in.get()) == nullptr)
		line[0] = '\0';
	return true;
}

// The request file as the peer's message daemon put it in place: only the fixed name, a
// regular file in root's "/tmp/ha", opened without following a link.
std::FILE *open_request(const char *path)
{
	if (std::strcmp(path, HA_LOG_REQ_PATH) != 0 || !hacore::ha_tmp_dir_ok())
		return nullptr;
	vexo::UniqueFd fd(::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
	struct stat st;
	if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
		return nullptr;
	std::FILE *in = ::fdopen(fd.get(), "r");
	if (in != nullptr)
		fd.release();
	return in;
}

// Stores the request at path (already opened as in); true when stored.
bool store_request(std::FILE *in, const char *path)
{
	char line[1024] = {};
	if (const int err = hacore::remove_first_line(in, path, line, sizeof line)) {
		VERR(err);
		VLOG_ERR("Failed to remove first line.");
		return false;
	}
	if (std::strncmp(line, kRequestTag, 8) != 0) {
		VLOG_ERR("unknown mark.");
		return false;
	}
	auto rec = std::make_unique<HA_LOGMESSAGE>();
	std::memset(rec.get(), 0, sizeof *rec);
	const struct {
		const char *key;
		char *field;
		int width;
	} keys[] = {
		{"HostName", rec->HostName, sizeof rec->HostName},
		{"LogType", rec->LogType, sizeof rec->LogType},
		{"LogClass", rec->LogClass, sizeof rec->LogClass},
		{"User", rec->User, sizeof rec->User},
		{"Event", rec->Event, sizeof rec->Event},
	};
	for (const auto &k : keys) {
		// Length + 1: 1 is an empty value, 0 an absent key.
		if (VLIBCFileGetKeyValue(path, k.key, k.field, k.width, 0) <= 1) {
			VLOG_ERR("Failed to get %s from %s", k.key, path);
			return false;
		}
	}
	if (HALogMessDBWrite(rec.get()) != 0) {
		VLOG_ERR("Failed to write log message into database.");
		return false;
	}
	return true;
}

// The record of an event of this node; false when the host name is unknown. A line break of the
// event or the user becomes a space: the passive node forwards the record as one line per field,
// and the active node stores its own events the same way, so an event reads alike from either.
bool local_record(HA_LOGMESSAGE &rec, int logClass, int logType, const char *event, const char *user)
{
	std::memset(&rec, 0, sizeof rec);
	if (GetLocalHostname(rec.HostName) != 1) {
		VLOG_ERR("Failed to handle HA vexolog.");
		return false;
	}
	copy_field(rec.LogType, sizeof rec.LogType, std::to_string(logType).c_str());
	copy_field(rec.LogClass, sizeof rec.LogClass, std::to_string(logClass).c_str());
	copy_field(rec.User, sizeof rec.User, user);
	copy_field(rec.Event, sizeof rec.Event, event);
	vexo::line_breaks_to_spaces(rec.User);
	vexo::line_breaks_to_spaces(rec.Event);
	return true;
}

// The forwarding of one event under lock 4: request written, sent, answer awaited.
int forward(const HA_LOGMESSAGE &rec)
{
	const char *req = HA_LOG_REQ_PATH;
	const struct {
		const char *key;
		const char *value;
	} keys[] = {
		{"HostName", rec.HostName}, {"LogType", rec.LogType}, {"LogClass", rec.LogClass},
		{"User", rec.User},         {"Event", rec.Event},
	};
	for (const auto &k : keys) {
		if (VLIBCFileSetKeyValue(req, k.key, k.value, nullptr) != 1) {
			VLOG_ERR("Failed to set %s=%s to %s", k.key, k.value, req);
			return -1;
		}
	}
	if (HASendLogMessage(req) != 1) {
		VLOG_ERR("Failed to send log message information.");
		return -1;
	}
	for (int look = 1; look <= kAnswerLooks; look++) {
		if (::access(HA_LOG_RESP_PATH, F_OK) == 0) {
			char line[16];
			if (!read_answer(line)) {
				VLOG_ERR("Failed to open %s", HA_LOG_RESP_PATH);
				return -1;
			}
			if (std::strncmp(line, kFail, 8) == 0) {
				VLOG_ERR("Failed to send syslog to active node.");
				return -1;
			}
			return 0;
		}
		if (look < kAnswerLooks)
			::sleep(1);
	}
	VLOG_ERR("Wait for syslog response from remote node timeout.");
	return -1;
}

} // namespace

extern "C" int HAReadLogTotalCount(const HA_LOGMESSAGE_FILTER *filter, int *count)
{
	if (filter == nullptr || count == nullptr) {
		VLOG_ERR("Error parameter.");
		return -1;
	}
	return vexo::guard(-1, [&] {
		std::string hosts, classes;
		if (!query_parts(filter, 0, hosts, classes))
			return -1;
		const std::string sql = "SELECT COUNT(*) FROM HALogMessage WHERE (" + hosts + ") AND (" + classes + ");";
		Db db;
		if (!open_for_use(db))
			return -1;
		sqlite3_stmt *raw = nullptr;
		if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
			VLOG_ERR("Could not create prepare statement: %s", db_error(db));
			return -1;
		}
		Stmt st(raw);
		if (sqlite3_step(st.get()) != SQLITE_ROW) {
			VLOG_ERR("Could not step (execute) prepared statement: %s", db_error(db));
			return -1;
		}
		*count = sqlite3_column_int(st.get(), 0);
		return 0;
	});
}

extern "C" int HALogMessageRead(const HA_LOGMESSAGE_FILTER *filter, HA_LOGMESSAGE **records, int *count, int offset,
				int limit)
{
	if (filter == nullptr || records == nullptr || count == nullptr || offset < 0 || limit < 0) {
		VLOG_ERR("Error parameter.");
		return -1;
	}
	*records = nullptr;
	*count = 0;
	return vexo::guard(-1, [&] {
		std::string hosts, classes;
		const size_t digits = std::to_string(offset).size() + std::to_string(limit).size();
		if (!query_parts(filter, digits, hosts, classes))
			return -1;
		const std::string sql = "SELECT * FROM HALogMessage WHERE (" + hosts + ") AND (" + classes +
					") ORDER BY Datetime DESC limit " + std::to_string(offset) + "," +
					std::to_string(limit) + ";";
		Db db;
		if (!open_for_use(db))
			return -1;
		char **table = nullptr;
		int rows = 0, cols = 0;
		char *err = nullptr;
		if (sqlite3_get_table(db.get(), sql.c_str(), &table, &rows, &cols, &err) != SQLITE_OK) {
			SqliteText hold(err);
			VLOG_ERR("SQL error: %s\n", err ? err : db_error(db));
			return -1;
		}
		std::unique_ptr<char *, void (*)(char **)> hold(table, sqlite3_free_table);
		if (rows == 0)
			return 0;
		if (cols < 6) {
			VLOG_ERR("SQL error: %s\n", "unexpected columns");
			return -1;
		}
		auto *out = static_cast<HA_LOGMESSAGE *>(std::calloc(static_cast<size_t>(rows), sizeof(HA_LOGMESSAGE)));
		if (out == nullptr) {
			VERR(VLIBC_ERR_NO_MEMORY);
			return -1;
		}
		for (int r = 0; r < rows; r++) {
			char *const *cell = table + static_cast<size_t>(r + 1) * static_cast<size_t>(cols);
			HA_LOGMESSAGE &m = out[r];
			copy_field(m.HostName, sizeof m.HostName, cell[0]);
			copy_field(m.LogType, sizeof m.LogType, cell[1]);
			copy_field(m.LogClass, sizeof m.LogClass, cell[2]);
			copy_field(m.User, sizeof m.User, cell[3]);
			copy_field(m.Event, sizeof m.Event, cell[4]);
			copy_field(m.Datetime, sizeof m.Datetime, cell[5]);
		}
		*records = out;
		*count = rows;
		return 0;
	});
}

int HALogMessDBWrite(const _tag_HA_LOGMESSAGE_ *record)
{
	if (record == nullptr) {
		VLOG_ERR("Error parameter");
		return -1;
	}
	return vexo::guard(-1, [&] {
		if (prepare_db() != 0) {
			VLOG_ERR("Failed to write log message from database(%s)", kDb);
			return -1;
		}
		Db db;
		if (!open_for_use(db))
			return -1;
		sqlite3_stmt *raw = nullptr;
		if (sqlite3_prepare_v2(db.get(), kInsert, -1, &raw, nullptr) != SQLITE_OK) {
			VLOG_ERR("Could not create prepare statement: %s", db_error(db));
			return -1;
		}
		Stmt st(raw);
		const char *fields[] = {record->HostName, record->LogType, record->LogClass, record->User, record->Event};
		const size_t widths[] = {sizeof record->HostName, sizeof record->LogType, sizeof record->LogClass,
					 sizeof record->User, sizeof record->Event};
		for (int i = 0; i < 5; i++) {
			// A field fills at most its width, terminated or not.
			const int len = static_cast<int>(::strnlen(fields[i], widths[i]));
			if (sqlite3_bind_text(st.get(), i + 1, fields[i], len, SQLITE_TRANSIENT) != SQLITE_OK) {
				VLOG_ERR("Could not bind variable: %s", db_error(db));
				return -1;
			}
		}
		if (sqlite3_step(st.get()) != SQLITE_DONE) {
			VLOG_ERR("Could not step (execute) prepared statement: %s", db_error(db));
			return -1;
		}
		return 0;
	});
}

extern "C" int HALogMessageClearAll(void)
{
	return vexo::guard(-1, [&] {
		// A missing database stays missing: an empty file in its place would pass for a
		// prepared database.
		Db db;
		if (!open_db(db)) {
			VLOG_ERR("Can't open database: %s\n", db_error(db));
			return -1;
		}
		char *err = nullptr;
		if (sqlite3_exec(db.get(), "DELETE FROM HALogMessage", nullptr, nullptr, &err) != SQLITE_OK) {
			SqliteText hold(err);
			VLOG_ERR("SQL error: %s", err ? err : db_error(db));
			return -1;
		}
		return 0;
	});
}

extern "C" int HALogMessageWrite(int logClass, int logType, const char *event, const char *user)
{
	if (event == nullptr || user == nullptr) {
		VLOG_ERR("Error parameter.");
		return -1;
	}
	return vexo::guard(-1, [&] {
		auto rec = std::make_unique<HA_LOGMESSAGE>();
		if (!local_record(*rec, logClass, logType, event, user))
			return -1;
		if (HALogMessDBWrite(rec.get()) != 0) {
			VLOG_ERR("Failed to write log message into database.");
			return -1;
		}
		return 0;
	});
}

int HASendLogMessage(const char *path)
{
	if (path == nullptr) {
		VLOG_ERR("Fail to send log message.");
		return 0;
	}
	if (SendAisMsg(kRequestTag, 8, path) != 0) {
		VLOG_ERR("Failed to send ais msg");
		return 0;
	}
	return 1;
}

extern "C" int HAReceiveLogMessage(const char *path)
{
	return vexo::guard(0, [&] {
		bool ok = false;
		if (path == nullptr) {
			VLOG_ERR("Failed to send log message.");
		} else if (std::strcmp(path, HA_LOG_REQ_PATH) != 0) {
			// Only the fixed request file is ever rewritten and removed.
			VLOG_ERR("Refused request file [%s]", path);
		} else {
			std::unique_ptr<std::FILE, int (*)(std::FILE *)> in(open_request(path), std::fclose);
			if (!in)
				VLOG_ERR("Failed to remove first line.");
			else
				ok = store_request(in.get(), path);
			// Never through a "/tmp/ha" that is not root's own folder.
			if (hacore::ha_tmp_dir_ok())
				::unlink(path);
		}
		char answer[17];
		std::snprintf(answer, sizeof answer, "LOGRESP %s", ok ? kSuccess : kFail);
		if (SendAisMsg(answer, 16, nullptr) != 0) {
			VLOG_ERR("Failed to send ais msg");
			VLOG_ERR("Failed to send the syslog response to passive node.");
		}
		return ok ? 1 : 0;
	});
}

extern "C" int HALogMessageSend(int logClass, int logType, const char *event, const char *user)
{
	if (event == nullptr || user == nullptr) {
		VLOG_ERR("Error parameter.");
		return -1;
	}
	return vexo::guard(-1, [&] {
		const int peer = HANodeStatusGet(HA_NODE_REMOTE);
		if (peer != HA_NODE_STATUS_ONLINE && peer != HA_NODE_STATUS_WARNING_ONLINE)
			return -1;
		auto rec = std::make_unique<HA_LOGMESSAGE>();
		if (!local_record(*rec, logClass, logType, event, user))
			return -1;
		if (HAFileLock(HA_FILE_LOCK_VEXOLOG_SEND, kLockWait) != 0) {
			VLOG_ERR("Failed to lock");
			return -1;
		}
		struct Cleanup {
			~Cleanup()
			{
				::unlink(HA_LOG_REQ_PATH);
				::unlink(HA_LOG_RESP_PATH);
				HAFileUnlock(HA_FILE_LOCK_VEXOLOG_SEND);
			}
		} cleanup;
		// Files a timed-out exchange may have left must not pass for this one's.
		::unlink(HA_LOG_REQ_PATH);
		::unlink(HA_LOG_RESP_PATH);
		return forward(*rec);
	});
}
