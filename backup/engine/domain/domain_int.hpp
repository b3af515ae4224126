// What the directory-service sources share: the settings rows they read and write, the check
// of texts bound for line files, and the cipher of the two passwords.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "vexobackup/confbkp.h"

namespace vexo::confbkp::domain {

constexpr const char *kTable = "confbkp_config_tb";

using Pair = std::pair<std::string, std::string>;

// Inserts the rows in order; false at the first failure (logged with its statement).
bool insert_rows(VEXO_CONFBKP *ctx, const std::vector<Pair> &rows, const char *file, int line);

// Calls row(key, value) for every settings row whose key starts with prefix, in table order.
// -1 when the query fails (logged "Failed to query database") or a row has no key or value
// ("Got a bad key"), or row's own -1; else 0.
int for_rows(VEXO_CONFBKP *ctx, const char *prefix, const std::function<int(const char *, const char *)> &row,
	     const char *file, int line);

// Whether a text may go into a line of a configuration file: no line break or other control
// character, and, for a quoted value, no double quote.
bool line_safe(const char *text, bool quoted = false);

// The stored form of a password (1369 bytes at most); false when it cannot be made.
bool scramble(const char *plain, std::string &out);
// The password of a stored form (1024 bytes at most); false when it cannot be read.
bool unscramble(const char *stored, std::string &out);

// The fields a settings row may fill: a text copied, or a number read in base 10.
struct TextField {
	const char *key;
	char **slot;
};
struct IntField {
	const char *key;
	int *slot;
};
struct UintField {
	const char *key;
	unsigned *slot;
};

// Fills the field the key names: 1 filled, 0 no such field, -1 out of memory.
int set_field(const char *key, const char *value, std::initializer_list<TextField> texts,
	      std::initializer_list<IntField> ints, std::initializer_list<UintField> uints = {});

// A base-10 number of a row ("" and garbage read as 0, as strtol reads them).
int to_int(const char *value);
unsigned to_uint(const char *value);

} // namespace vexo::confbkp::domain
