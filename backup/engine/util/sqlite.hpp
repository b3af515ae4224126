// Statements with bound values: the one road by which values from the system or from a backup
// reach the backup database, so that no name or text can change what a statement does. The
// statement texts are the caller's own, with a ? for each value; table names in them come from
// the engine, never from outside.
//
//   CONFBKP_SQL_RUN(ctx, "insert into confbkp_user_tb values(?,?,?)", name, uid, expire);
//
// A value keeps its kind: texts are bound as SQL texts, integers as integers, and an unsigned
// value keeps its 32-bit meaning (an expiry of -1 held in an unsigned field is 4294967295).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include <sqlite3.h>

#include "vexobackup/confbkp.h"
#include "vexocore/diag.h"

namespace vexo::confbkp {

class SqlValue {
public:
	SqlValue(const char *text) : text_(text ? text : ""), is_text_(true) {} // NULL: an empty text
	SqlValue(const std::string &text) : text_(text), is_text_(true) {}
	SqlValue(int v) : num_(v) {}
	SqlValue(unsigned v) : num_(v) {}
	SqlValue(long v) : num_(v) {}
	SqlValue(unsigned long v) : num_(static_cast<sqlite3_int64>(v)) {}
	SqlValue(long long v) : num_(v) {}

	int bind(sqlite3_stmt *stmt, int index) const;

private:
	std::string text_;
	sqlite3_int64 num_ = 0;
	bool is_text_ = false;
};

// Runs one statement with the values bound in order. 0, or the SQLite result code negated
// (-1 when the statement's placeholders and the values disagree); a failure logs "Cann't exec
// cmd: <statement> <message>" at file and line, with the statement's own text and no value.
// The statement stays prepared for the next run of the same text on the same connection.
int sql_run(const char *file, int line, sqlite3 *db, const char *sql, std::initializer_list<SqlValue> values);

// Releases the statements that sql_run keeps for db; called before db is closed, which SQLite
// refuses while statements of it are left.
void forget_statements(sqlite3 *db);

// Runs a query with the values bound in order into a result table as ConfBkpDBQuery gives it.
// 0 or -1; nothing is logged.
int sql_query(sqlite3 *db, const char *sql, std::initializer_list<SqlValue> values, char ***table, int *rows,
	      int *cols);

// Copies a database value into a field of size bytes: false (nothing copied) when the value is
// NULL or longer than the field holds, so that a reader fails rather than cut a value.
bool copy_field(char *field, std::size_t size, const char *value);

} // namespace vexo::confbkp

#define CONFBKP_SQL_RUN(ctx, sql, ...) \
	::vexo::confbkp::sql_run(VEXO_SRC_FILE, __LINE__, (ctx)->pDb, (sql), {__VA_ARGS__})
