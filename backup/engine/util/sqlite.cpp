/*
 * Runs SQL on the backup's database connection. Statements run for their effect go through
 * sql_run, which reuses prepared ones; queries are collected into vectors and then packed into one
 * heap block whose row 0 holds the column names. The command lists hold fully formatted SQL and
 * are executed later, in the order they were pushed. Kept statements belong to their connection,
 * so forget_statements has to be called before that connection is closed.
 */
#include "util/sqlite.hpp"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/util.hpp"
#include "vexo/guard.hpp"
#include "vexobackup/confbkp_sql.h"
#include "vexocore/diag.h"

namespace vexo::confbkp {

namespace {

struct StmtFree {
	void operator()(sqlite3_stmt *s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFree>;

using Cell = std::optional<std::string>;

// The rows of every statement of sql (the first one with columns names them), or an SQLite
// code. values bind the first statement's placeholders.
int collect(sqlite3 *db, const char *sql, std::initializer_list<SqlValue> values, std::vector<std::string> &names,
	    std::vector<std::vector<Cell>> &rows)
{
	// sqlite3_prepare_v2 compiles one statement and moves next to the text after it, so the loop
	// takes the statements one by one.
	const char *next = sql;
	bool first = true;
	while (next && *next) {
		sqlite3_stmt *raw = nullptr;
		int rc = sqlite3_prepare_v2(db, next, -1, &raw, &next);
		if (rc != SQLITE_OK)
			return rc;
		Stmt stmt(raw);
		// first stays true here, so the values go to the first real statement even when a comment
		// precedes it.
		if (!stmt)
			continue; // white space or a comment
		if (first) {
			// SQLite would treat an unbound placeholder as NULL, so a wrong number of values is
			// refused instead.
			if (sqlite3_bind_parameter_count(stmt.get()) != static_cast<int>(values.size()))
				return SQLITE_RANGE;
			// SQLite numbers its parameters from 1.
			int i = 1;
			for (const SqlValue &v : values)
				if ((rc = v.bind(stmt.get(), i++)) != SQLITE_OK)
					return rc;
			first = false;
		} else if (sqlite3_bind_parameter_count(stmt.get()) != 0) {
			return SQLITE_RANGE;
		}
		const int ncol = sqlite3_column_count(stmt.get());
		// Taken before stepping, so a query that finds no rows still gives its column names.
		if (ncol > 0 && names.empty())
			for (int c = 0; c < ncol; c++)
				names.emplace_back(sqlite3_column_name(stmt.get(), c));
		while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
			// The packed table has one width, so rows of a later statement must have as many
			// columns as the names.
			if (ncol != static_cast<int>(names.size()))
				return SQLITE_MISMATCH;
			std::vector<Cell> row(static_cast<std::size_t>(ncol));
			for (int c = 0; c < ncol; c++) {
				// A null pointer stands for an SQL NULL or for a lack of memory; the error code
				// tells them apart.
				const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt.get(), c));
				if (text)
					row[static_cast<std::size_t>(c)] = std::string(text);
				else if (sqlite3_errcode(db) == SQLITE_NOMEM)
					return SQLITE_NOMEM;
			}
			rows.push_back(std::move(row));
		}
		if (rc != SQLITE_DONE)
			return rc;
	}
	return SQLITE_OK;
}

// The table in one heap block: the (rows + 1) x cols pointers, then the texts they point at.
char **pack(const std::vector<std::string> &names, const std::vector<std::vector<Cell>> &rows)
{
	// The names count as a row: 2 rows of 3 columns need 9 pointers. Adding up all sizes first
	// lets everything fit in one allocation.
	const std::size_t cols = names.size(), cells = (rows.size() + 1) * cols;
	std::size_t bytes = cells * sizeof(char *);
	for (const auto &n : names)
		bytes += n.size() + 1;
	for (const auto &r : rows)
		for (const auto &c : r)
			bytes += c ? c->size() + 1 : 0;
	// malloc may return null for 0 bytes, which would be taken for a failure.
	auto *block = static_cast<char **>(std::malloc(bytes ? bytes : 1));
	if (!block)
		throw std::bad_alloc();
	char *text = reinterpret_cast<char *>(block + cells);
	std::size_t i = 0;
	// Fills the next pointer slot. A NULL cell uses a slot but no text, so that a cell can still
	// be found at row * cols + column.
	auto put = [&](const Cell &c) {
		if (!c) {
			block[i++] = nullptr;
			return;
		}
		std::memcpy(text, c->c_str(), c->size() + 1);
		block[i++] = text;
		text += c->size() + 1;
	};
	for (const auto &n : names)
		put(n);
	for (const auto &r : rows)
		for (const auto &c : r)
			put(c);
	return block;
}

// Statements kept prepared between runs, by connection and text: an export runs the same
// insert for every account, member and share. A statement is taken out while it runs, so that
// two threads never step one; it goes back reset, its values still bound until the next run
// binds all of them again. The texts are the engine's own, a few per connection.
constexpr std::size_t kKeptPerConnection = 32;
// Guards the map only; statements are stepped without the lock, which is why they are taken out
// first.
std::mutex g_kept_lock;
std::map<sqlite3 *, std::map<std::string, Stmt, std::less<>>> g_kept;

sqlite3_stmt *take_kept(sqlite3 *db, const char *sql)
{
	const std::lock_guard<std::mutex> hold(g_kept_lock);
	const auto conn = g_kept.find(db);
	if (conn == g_kept.end())
		return nullptr;
	const auto at = conn->second.find(std::string_view(sql));
	if (at == conn->second.end())
		return nullptr;
	// Ownership passes to the caller before the entry is erased; otherwise erasing it would
	// finalize the statement.
	sqlite3_stmt *stmt = at->second.release();
	conn->second.erase(at);
	return stmt;
}

// Keeping is a saving only: a statement that cannot be kept (no memory for its entry) is
// finalized, and the run it served still succeeded.
void keep(sqlite3 *db, const char *sql, Stmt stmt) noexcept
{
	// When the reset fails or the connection's store is full, stmt still owns the statement and
	// finalizes it on return.
	if (sqlite3_reset(stmt.get()) != SQLITE_OK)
		return;
	try {
		const std::lock_guard<std::mutex> hold(g_kept_lock);
		auto &conn = g_kept[db];
		if (conn.size() < kKeptPerConnection)
			conn.emplace(sql, std::move(stmt)); // a copy run meanwhile by another thread stays out
	} catch (const std::exception &) {
	}
}

} // namespace

// SQLITE_TRANSIENT makes SQLite copy the text, which is needed because a kept statement outlives
// the value it was bound from.
int SqlValue::bind(sqlite3_stmt *stmt, int index) const
{
	if (is_text_)
		return sqlite3_bind_text(stmt, index, text_.data(), static_cast<int>(text_.size()), SQLITE_TRANSIENT);
	return sqlite3_bind_int64(stmt, index, num_);
}

// Runs the first statement of sql and discards its rows. Gives 0, -1 for a missing argument or a
// wrong number of values, and otherwise the negated SQLite code, such as -19 for a constraint
// violation.
int sql_run(const char *file, int line, sqlite3 *db, const char *sql, std::initializer_list<SqlValue> values)
{
	if (!db || !sql)
		return -1;
	sqlite3_stmt *raw = take_kept(db, sql);
	int rc = raw ? SQLITE_OK : sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
	Stmt stmt(raw);
	// Text with no statement in it prepares without an error but yields null.
	if (rc == SQLITE_OK && !stmt)
		rc = SQLITE_MISUSE;
	if (rc == SQLITE_OK && sqlite3_bind_parameter_count(stmt.get()) != static_cast<int>(values.size())) {
		CONFBKP_ERR_AT(file, line, "Cann't exec cmd: %s %s", sql, "wrong number of values");
		return -1;
	}
	int i = 1;
	for (const SqlValue &v : values)
		if (rc == SQLITE_OK)
			rc = v.bind(stmt.get(), i++);
	if (rc == SQLITE_OK) {
		while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
		}
		if (rc == SQLITE_DONE) {
			// Only a statement that ran to its end is kept; one that failed is finalized when stmt
			// goes out of scope.
			keep(db, sql, std::move(stmt));
			return 0;
		}
	}
	CONFBKP_ERR_AT(file, line, "Cann't exec cmd: %s %s", sql, sqlite3_errmsg(db));
	if (rc == SQLITE_NOMEM)
		VERR(VLIBC_ERR_NO_MEMORY);
	return -rc;
}

// Finalizes every statement kept for db. An unfinalized one would make sqlite3_close answer
// SQLITE_BUSY, and an entry left behind could be found again by a new connection at the same
// address.
void forget_statements(sqlite3 *db)
{
	const std::lock_guard<std::mutex> hold(g_kept_lock);
	g_kept.erase(db);
}

// The outputs are written only on success, and the table is then released with
// ConfBkpDBResultFree. SQL without result columns succeeds with a null table and zero counts.
int sql_query(sqlite3 *db, const char *sql, std::initializer_list<SqlValue> values, char ***table, int *rows,
	      int *cols)
{
	if (!db || !sql || !table || !rows || !cols)
		return -1;
	std::vector<std::string> names;
	std::vector<std::vector<Cell>> data;
	const int rc = collect(db, sql, values, names, data);
	if (rc != SQLITE_OK) {
		if (rc == SQLITE_NOMEM)
			VERR(VLIBC_ERR_NO_MEMORY);
		return -1;
	}
	*table = names.empty() ? nullptr : pack(names, data);
	*rows = names.empty() ? 0 : static_cast<int>(data.size());
	*cols = static_cast<int>(names.size());
	return 0;
}

// Refuses a text that does not fit instead of cutting it: a field of 8 bytes takes at most 7
// characters. On false the field is unchanged.
bool copy_field(char *field, std::size_t size, const char *value)
{
	if (!field || !value || size == 0)
		return false;
	const std::size_t len = std::strlen(value);
	if (len >= size)
		return false;
	std::memcpy(field, value, len + 1);
	return true;
}

} // namespace vexo::confbkp

namespace {

// The result comes from SQLite's allocator and must go back through sqlite3_free, not free. Its
// formats include %q, which doubles single quotes.
char *vformat(const char *format, va_list ap)
{
	return sqlite3_vmprintf(format, ap);
}

} // namespace

extern "C" char *SQLCmdAlloc(const char *szFormat, ...)
{
	VCHECK_ARG(szFormat != nullptr, nullptr);
	va_list ap;
	va_start(ap, szFormat);
	char *cmd = vformat(szFormat, ap);
	va_end(ap);
	if (!cmd)
		VERR(VLIBC_ERR_NO_MEMORY);
	return cmd;
}

extern "C" void SQLCmdFree(char *szCmd)
{
	sqlite3_free(szCmd);
}

// The head carries no command; it holds the tail pointer, so that a push need not walk the list.
extern "C" SQLCMD_LIST *SQLCmdListAlloc(void)
{
	auto *head = static_cast<SQLCMD_LIST *>(std::calloc(1, sizeof(SQLCMD_LIST)));
	if (!head) {
		CONFBKP_ERR("calloc() failed, err=[%d/%m]", errno);
		VERR(VLIBC_ERR_NO_MEMORY);
		return nullptr;
	}
	head->pTail = head;
	return head;
}

// Formats the command at once, so the arguments need not outlive the call. Returns the new node,
// which the list owns, or null with the list unchanged.
extern "C" SQLCMD_LIST *SQLCmdListPush(SQLCMD_LIST *pList, const char *szFormat, ...)
{
	VCHECK_ARG(pList != nullptr && szFormat != nullptr, nullptr);
	va_list ap;
	va_start(ap, szFormat);
	char *cmd = vformat(szFormat, ap);
	va_end(ap);
	if (!cmd) {
		CONFBKP_ERR("sqlite3_vmprintf() failed, err=[%d/%m]", errno);
		VERR(VLIBC_ERR_NO_MEMORY);
		return nullptr;
	}
	auto *node = static_cast<SQLCMD_LIST *>(std::calloc(1, sizeof(SQLCMD_LIST)));
	if (!node) {
		CONFBKP_ERR("calloc() failed, err=[%d/%m]", errno);
		VERR(VLIBC_ERR_NO_MEMORY);
		sqlite3_free(cmd);
		return nullptr;
	}
	node->szCmd = cmd;
	SQLCMD_LIST *tail = pList->pTail ? pList->pTail : pList;
	while (tail->next) // a list whose nodes were linked by hand
		tail = tail->next;
	tail->next = node;
	pList->pTail = node;
	return node;
}

extern "C" void SQLCmdListFree(SQLCMD_LIST *pList)
{
	while (pList) {
		// Read before the node that holds it is freed. The head's null command is fine, since
		// sqlite3_free ignores null.
		SQLCMD_LIST *next = pList->next;
		sqlite3_free(pList->szCmd);
		std::free(pList);
		pList = next;
	}
}

// Stops at the first command that fails. No transaction is opened here, so undoing the earlier
// commands is up to the caller.
extern "C" int SQLCmdListExec(VEXO_CONFBKP *pConfbkp, SQLCMD_LIST *pList)
{
	VCHECK_ARG(pConfbkp != nullptr && pConfbkp->pDb != nullptr && pList != nullptr, -1);
	return vexo::guard(-1, [&] {
		// Starts after the head, which has no command of its own.
		for (const SQLCMD_LIST *node = pList->next; node; node = node->next) {
			if (!node->szCmd) {
				CONFBKP_ERR("sqlite cmd not found!");
				continue;
			}
			char *err = nullptr;
			const int rc = sqlite3_exec(pConfbkp->pDb, node->szCmd, nullptr, nullptr, &err);
			if (rc != SQLITE_OK) {
				CONFBKP_ERR("Cann't exec cmd: %s %s\n", vexo::confbkp::redacted(node->szCmd).c_str(),
					    err ? err : sqlite3_errstr(rc));
				sqlite3_free(err);
				if (rc == SQLITE_NOMEM)
					VERR(VLIBC_ERR_NO_MEMORY);
				return -1;
			}
		}
		return 0;
	});
}

// Returns the negated SQLite code on failure. If pszErr is given, it then receives SQLite's
// message, which may be null and which the caller releases with sqlite3_free.
extern "C" int SQLCmdExec(VEXO_CONFBKP *pConfbkp, const char *szCmd, char **pszErr)
{
	VCHECK_ARG(pConfbkp != nullptr && pConfbkp->pDb != nullptr && szCmd != nullptr, -1);
	return vexo::guard(-1, [&] {
		char *err = nullptr;
		const int rc = sqlite3_exec(pConfbkp->pDb, szCmd, nullptr, nullptr, &err);
		if (rc == SQLITE_OK) {
			sqlite3_free(err);
			return 0;
		}
		CONFBKP_ERR("sql exec [%s] failed, %s", vexo::confbkp::redacted(szCmd).c_str(),
			    err ? err : sqlite3_errstr(rc));
		if (pszErr)
			*pszErr = err;
		else
			sqlite3_free(err);
		if (rc == SQLITE_NOMEM)
			VERR(VLIBC_ERR_NO_MEMORY);
		return -rc;
	});
}

// Passes no values, so SQL whose first statement has placeholders is refused.
extern "C" int ConfBkpDBQuery(const VEXO_CONFBKP *pConfbkp, const char *szSql, char ***pppTable, int *pRows,
			      int *pCols)
{
	VCHECK_ARG(pConfbkp != nullptr && pConfbkp->pDb != nullptr && szSql != nullptr && pppTable != nullptr &&
			   pRows != nullptr && pCols != nullptr,
		   -1);
	return vexo::guard(-1, [&] { return vexo::confbkp::sql_query(pConfbkp->pDb, szSql, {}, pppTable, pRows, pCols); });
}

// Rows count from 1, as row 0 holds the names. With 3 columns, row 2 of the second column is cell
// 2 * 3 + 1 = 7. Names are compared with regard to case, and the first match wins. The text lies
// inside the table's block and is valid until that is freed.
extern "C" const char *ConfBkpDBGetValue(char **ppTable, int rows, int cols, int row, const char *szColumn)
{
	if (!ppTable || !szColumn || rows <= 0 || cols <= 0 || row <= 0 || row > rows)
		return nullptr;
	for (int c = 0; c < cols; c++)
		if (ppTable[c] && std::strcmp(ppTable[c], szColumn) == 0)
			return ppTable[row * cols + c];
	return nullptr;
}

// One free is enough because pointers and texts share a block; a single cell must never be freed.
extern "C" void ConfBkpDBResultFree(char **ppTable, int, int)
{
	std::free(ppTable);
}
