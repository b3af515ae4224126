// The key/value rows of the service settings (confbkp_config_tb and the tables of the same
// shape): one row per setting, the key the service's prefix and the setting's name, every value
// stored as an SQL text (an integer in decimal). Rows are written and read in the order of the
// export's inserts, so that of two keys that set one field the later row wins.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "vexobackup/confbkp.h"

namespace vexo::confbkp::config {

constexpr char kTable[] = "confbkp_config_tb";

// The inserts of one export, run together.
class Rows {
public:
	void add(const char *key, int value) { rows_.emplace_back(key, std::to_string(value)); }
	void add(const char *key, const char *text) { rows_.emplace_back(key, text ? text : ""); }
	void add(const char *key, const std::string &text) { rows_.emplace_back(key, text); }

	// Inserts the rows into table (an engine name, never outside text) in order, inside the
	// context's transaction. 0, or -1 at the first failing insert (logged; those before it
	// stay done inside the transaction).
	int exec(VEXO_CONFBKP *pConfbkp, const char *table = kTable) const;

private:
	std::vector<std::pair<std::string, std::string>> rows_;
};

// Gives each row of table whose key begins with prefix (LIKE prefix || '%', the service
// prefixes' "_" keeping its LIKE meaning; NULL: every row) to row(key, value), in stored
// order; either may be NULL. 0; -1 when the query fails, logged at file and line as
// "Failed to query database, SQL command=[...]."; -2 as soon as row answers false.
int read(const char *file, int line, const VEXO_CONFBKP *pConfbkp, const char *table, const char *prefix,
	 const std::function<bool(const char *key, const char *value)> &row);

// A base-10 integer of a value as the services read it: leading digits, 0 for none.
int to_int(const char *value);

// Whether text holds no control character: backed-up texts bound for line-based files, where
// a line break would add settings of its own.
bool plain_text(const char *text);

} // namespace vexo::confbkp::config

// The services' argument check: a false cond logs text at the caller's line, sets 0x0D00 and
// returns -1.
#define CONFBKP_REQUIRE(cond, text) \
	do { \
		if (!(cond)) { \
			CONFBKP_ERR(text); \
			VERR(VLIBC_ERR_BAD_PARAM); \
			return -1; \
		} \
	} while (0)

#define CONFBKP_CONFIG_READ(ctx, table, prefix, row) \
	::vexo::confbkp::config::read(VEXO_SRC_FILE, __LINE__, (ctx), (table), (prefix), (row))
