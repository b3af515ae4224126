/*
 * Moves directory-service settings between memory and the key/value table of the backup database.
 * On export, insert_rows writes pairs one by one; on restore, for_rows walks the rows under a key
 * prefix and hands each to a callback, which can use set_field to store it in a record. The
 * remaining helpers check texts before they reach line-based files, convert passwords to and from
 * their stored form and parse numbers.
 */
#include "domain/domain_int.hpp"

#include <cstdlib>
#include <cstring>

#include "util/sqlite.hpp"
#include "util/util.hpp"
#include "vexocore/cipher.h"
#include "vexobackup/confbkp_sql.h"
#include "vexobackup/confbkp_util.h"

namespace vexo::confbkp::domain {

// Rows before a failing one are not taken back here. Keys and values are bound to the two
// placeholders, so quotes in them need no escaping.
bool insert_rows(VEXO_CONFBKP *ctx, const std::vector<Pair> &rows, const char *file, int line)
{
	for (const Pair &row : rows)
		if (sql_run(file, line, ctx->pDb, "insert into confbkp_config_tb values(?,?)",
			    {row.first, row.second}) != 0)
			return false;
	return true;
}

int for_rows(VEXO_CONFBKP *ctx, const char *prefix, const std::function<int(const char *, const char *)> &row,
	     const char *file, int line)
{
	static const char kSql[] = "SELECT key, value FROM confbkp_config_tb WHERE key LIKE ? ESCAPE '\\';";
	// LIKE wildcards in the prefix are escaped to match literally: a prefix "LDAP_" becomes
	// "LDAP\_%", so "LDAPX1" is not selected.
	std::string pattern;
	for (const char *p = prefix; *p; p++) {
		if (*p == '%' || *p == '_' || *p == '\\')
			pattern += '\\';
		pattern += *p;
	}
	pattern += '%';
	char **table = nullptr;
	int rows = 0, cols = 0;
	if (!ctx || !ctx->pDb || sql_query(ctx->pDb, kSql, {pattern}, &table, &rows, &cols) != 0) {
		CONFBKP_ERR_AT(file, line, "Failed to query database, SQL command=[%s].", kSql);
		return -1;
	}
	int rc = 0;
	// LIKE ignores case: the prefix is compared exactly here.
	for (int i = 1; rc == 0 && i <= rows; i++) {
		const char *key = ConfBkpDBGetValue(table, rows, cols, i, "key");
		const char *value = ConfBkpDBGetValue(table, rows, cols, i, "value");
		if (!key || !value) {
			CONFBKP_ERR_AT(file, line, "Got a bad key %s & value %s", key ? key : "(null)",
				       value ? value : "(null)");
			// A bad row ends the walk, but the callback has already seen the rows before it.
			rc = -1;
		} else if (std::strncmp(key, prefix, std::strlen(prefix)) == 0) {
			// Any nonzero result stops the walk and is returned. A callback must therefore turn
			// the 1 that set_field gives for a filled field into 0.
			rc = row(key, value);
		}
	}
	// Reached after success and failure alike. The table is gone afterwards, so a callback has to
	// copy any text it keeps.
	ConfBkpDBResultFree(table, rows, cols);
	return rc;
}

bool line_safe(const char *text, bool quoted)
{
	if (!text)
		return false;
	// Bytes are compared unsigned so that UTF-8 passes: 0xC3 is 195 here, but as a signed char it
	// would be -61 and fall below 0x20. Tabs are refused too.
	for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; p++)
		if (*p < 0x20 || *p == 0x7f || (quoted && *p == '"'))
			return false;
	return true;
}

bool scramble(const char *plain, std::string &out)
{
	// The size counts the terminator, leaving at most 1368 characters.
	char buf[1369] = "";
	if (!VLIBCryptSzEncrypt(plain, buf, sizeof buf))
		return false;
	out = buf;
	return true;
}

bool unscramble(const char *stored, std::string &out)
{
	char buf[1024] = "";
	if (!VLIBCryptSzDecrypt(stored, buf, sizeof buf))
		return false;
	out = buf;
	return true;
}

int set_field(const char *key, const char *value, std::initializer_list<TextField> texts,
	      std::initializer_list<IntField> ints, std::initializer_list<UintField> uints)
{
	// Keys match exactly and the lists are tried in order, texts first, so a key present in two
	// lists fills only the first.
	for (const TextField &t : texts)
		if (std::strcmp(key, t.key) == 0)
			return ConfbkpStrDup(t.slot, value) ? 1 : -1;
	for (const IntField &n : ints)
		if (std::strcmp(key, n.key) == 0) {
			*n.slot = to_int(value);
			return 1;
		}
	for (const UintField &n : uints)
		if (std::strcmp(key, n.key) == 0) {
			*n.slot = to_uint(value);
			return 1;
		}
	return 0;
}

int to_int(const char *value)
{
	// Reading stops at the first character that is no digit, so "12abc" gives 12; null is read as
	// "".
	return static_cast<int>(std::strtol(value ? value : "", nullptr, 10));
}

unsigned to_uint(const char *value)
{
	// strtoul accepts a sign, so "-1" becomes 4294967295.
	return static_cast<unsigned>(std::strtoul(value ? value : "", nullptr, 10));
}

} // namespace vexo::confbkp::domain
