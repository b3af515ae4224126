/*
 * Writes key/value settings to a table of the backup database and reads them back row by row
 * through a callback, with helpers that interpret the stored texts.
 */
#include "util/config_rows.hpp"

#include <cstdlib>

#include "util/sqlite.hpp"
#include "util/util.hpp"
#include "vexobackup/confbkp_sql.h"

namespace vexo::confbkp::config {

int Rows::exec(VEXO_CONFBKP *pConfbkp, const char *table) const
{
	// A table name cannot be a bound parameter, so it is formatted in while key and value are
	// bound. The text is the same for each row, which lets sql_run reuse its prepared statement.
	char *sql = sqlite3_mprintf("insert into %q values(?,?)", table);
	if (!sql)
		throw std::bad_alloc();
	int rc = 0;
	for (const auto &[key, value] : rows_)
		if ((rc = sql_run(VEXO_SRC_FILE, __LINE__, pConfbkp->pDb, sql, {key, value})) != 0)
			break;
	sqlite3_free(sql);
	return rc == 0 ? 0 : -1;
}

int read(const char *file, int line, const VEXO_CONFBKP *pConfbkp, const char *table, const char *prefix,
	 const std::function<bool(const char *key, const char *value)> &row)
{
	char *sql = prefix ? sqlite3_mprintf("SELECT * FROM '%q' WHERE key LIKE ? || '%%';", table)
			   : sqlite3_mprintf("SELECT * FROM '%q';", table);
	if (!sql)
		throw std::bad_alloc();
	char **result = nullptr;
	int rows = 0, cols = 0;
	const int rc = prefix ? sql_query(pConfbkp->pDb, sql, {prefix}, &result, &rows, &cols)
			      : sql_query(pConfbkp->pDb, sql, {}, &result, &rows, &cols);
	if (rc != 0) {
		CONFBKP_ERR_AT(file, line, "Failed to query database, SQL command=[%s].", sql);
		sqlite3_free(sql);
		return -1;
	}
	sqlite3_free(sql);
	int answer = 0;
	try {
		// Row 0 holds the column names, so the data starts at 1.
		for (int r = 1; r <= rows && answer == 0; r++)
			if (!row(ConfBkpDBGetValue(result, rows, cols, r, "key"), ConfBkpDBGetValue(result, rows, cols, r, "value")))
				answer = -2;
	} catch (...) {
		// row may throw, and the result has no owner that would free it.
		ConfBkpDBResultFree(result, rows, cols);
		throw;
	}
	ConfBkpDBResultFree(result, rows, cols);
	return answer;
}

// Lenient: "12abc" gives 12, "abc" and null give 0.
int to_int(const char *value)
{
	return value ? static_cast<int>(std::strtol(value, nullptr, 10)) : 0;
}

bool plain_text(const char *text)
{
	// Read as unsigned so that UTF-8 bytes from 0x80 up pass; as negative chars they would fall
	// below 0x20.
	for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text ? text : ""); *p; p++)
		if (*p < 0x20 || *p == 0x7f)
			return false;
	return true;
}

} // namespace vexo::confbkp::config
