/*
 * Shared helpers for services that keep their settings as key/value rows in the backup database.
 * Rows go in one statement at a time and come back through a callback, which usually fills a
 * record with the text and number converters at the end. The probes of the running system go
 * through across, so a memory failure inside the library call surfaces as an exception here.
 */
#include "service/config_kv.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "util/util.hpp"
#include "vexo/guard.hpp"
#include "vexocore/file.h"
#include "vexosdk/service.h"
#include "vexobackup/confbkp_sql.h"

namespace vexo::confbkp::kv {

// Opens no transaction of its own: when the third row fails, the first two have already been run.
int insert(VEXO_CONFBKP *pConfbkp, const std::vector<Row> &rows)
{
	for (const Row &row : rows)
		if (sql_run(VEXO_SRC_FILE, __LINE__, pConfbkp->pDb, "insert into confbkp_config_tb values(?,?)",
			    {row.key, row.value}) != 0)
			return -1;
	return 0;
}

int query(VEXO_CONFBKP *pConfbkp, const char *szPrefix, BadRow shape,
	  const std::function<void(const std::string &key, const char *value)> &fn)
{
	// The prefix is bound, then joined with '%' in SQL. LIKE still reads '_' and '%' inside it as
	// wildcards, so the prefix a_ also picks up the key ab1.
	static const char kSql[] = "SELECT * FROM 'confbkp_config_tb' WHERE key LIKE ? || '%' ORDER BY rowid;";
	char **table = nullptr;
	int rows = 0, cols = 0;
	if (sql_query(pConfbkp->pDb, kSql, {szPrefix}, &table, &rows, &cols) != 0) {
		CONFBKP_ERR("Failed to query database, SQL command=[%s].", kSql);
		return -1;
	}
	int rc = 0;
	for (int i = 1; i <= rows; i++) {
		const char *key = ConfBkpDBGetValue(table, rows, cols, i, "key");
		const char *value = ConfBkpDBGetValue(table, rows, cols, i, "value");
		// Rows before the bad one have already reached fn, so on -1 the caller may hold a partly
		// filled record.
		if (!key || !value) {
			if (shape == BadRow::Plain)
				CONFBKP_ERR("Got a bad key %s & value %s", key ? key : "(null)", value ? value : "(null)");
			else
				CONFBKP_ERR("Got a bad key [%s], value [%s]", key ? key : "(null)", value ? value : "(null)");
			rc = -1;
			break;
		}
		// The callback can throw, for example from set_text, and the table has no destructor to
		// release it.
		try {
			fn(key, value);
		} catch (...) {
			ConfBkpDBResultFree(table, rows, cols);
			throw;
		}
	}
	ConfBkpDBResultFree(table, rows, cols);
	return rc;
}

bool bad_args(const void *a, const void *b)
{
	if (a && b)
		return false;
	CONFBKP_ERR("Paremeter error!");
	VERR(VLIBC_ERR_BAD_PARAM);
	return true;
}

int service_enabled(const char *szService)
{
	// Any answer other than 1, a negative one included, counts as not enabled.
	return vexo::across([&] { return VLIBServiceIsEnabled(szService); }) == 1 ? 1 : 0;
}

int file_exists(const char *szPath)
{
	return vexo::across([&] { return VLIBCFileExist(szPath); });
}

int check_key(const char *szFile, const char *szKey, const char *szValue)
{
	return vexo::across([&] { return VLIBCFileCheckKeyValue(szFile, szKey, szValue, 0); });
}

int to_int(const char *value)
{
	// Reading stops at the first non-digit: "22abc" gives 22, and text without a number gives 0.
	return static_cast<int>(std::strtol(value, nullptr, 10));
}

bool line_safe(const char *text)
{
	// Bytes are compared unsigned so that UTF-8 bytes from 0x80 up pass instead of looking
	// negative and below 0x20. Null and empty text pass too.
	for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); p && *p; p++)
		if (*p < 0x20 || *p == 0x7F || *p == '"')
			return false;
	return true;
}

void set_text(char **slot, const char *value)
{
	// The copy is made before the old text is freed, so a failed allocation leaves the slot intact
	// and value may even point into it.
	char *copy = ::strdup(value);
	if (!copy)
		throw std::bad_alloc();
	std::free(*slot);
	*slot = copy;
}

void set_field(char *field, std::size_t size, const char *value)
{
	std::snprintf(field, size, "%s", value);
}

} // namespace vexo::confbkp::kv
