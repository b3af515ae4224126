// What the key/value services share: their rows in confbkp_config_tb written in order, read
// back by prefix in that order, and the checks on texts that go into line files.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "util/sqlite.hpp"
#include "util/util.hpp"
#include "vexobackup/confbkp.h"

namespace vexo::confbkp::kv {

struct Row {
	const char *key;
	SqlValue value;
};

// Inserts the rows in order, stopping at the first failure. 0 or -1.
int insert(VEXO_CONFBKP *pConfbkp, const std::vector<Row> &rows);

// The shape of the line a row without key or value logs.
enum class BadRow { Plain, Bracketed };

// Calls fn(key, value) for every row whose key begins with szPrefix, in insert order. 0, or -1
// when the query fails ("Failed to query database, SQL command=[...]") or a row lacks its key
// or value ("Got a bad key %s & value %s", or "Got a bad key [%s], value [%s]").
int query(VEXO_CONFBKP *pConfbkp, const char *szPrefix, BadRow shape,
	  const std::function<void(const std::string &key, const char *value)> &fn);

// A base-10 number of a backed-up value (what atoi reads).
int to_int(const char *value);

// Whether the text may be written as one line's value: no control character, no '"'.
bool line_safe(const char *text);

// A heap copy of value into *slot (the old one freed).
void set_text(char **slot, const char *value);

// Copies value into a field of size bytes, cut to fit.
void set_field(char *field, std::size_t size, const char *value);

// VLIBServiceIsEnabled, a no-memory failure during it thrown on (1 or 0).
int service_enabled(const char *szService);
// VLIBCFileExist and VLIBCFileCheckKeyValue in the same way.
int file_exists(const char *szPath);
int check_key(const char *szFile, const char *szKey, const char *szValue);

// A NULL context (or database) or record: "Paremeter error!" and true.
bool bad_args(const void *a, const void *b);

// The destroy function of a record that owns nothing.
template <class Rec> constexpr int (*kNoDestroy)(Rec *) = nullptr;

// Queries a service's record from the backup, runs fn(record) and destroys the record on every
// path. fn's result, or -1 when the query fails; each failure is logged with its text at the
// caller's file and line (destroyFailed NULL: nothing logged for it).
template <class Rec, class Fn>
int on_record(VEXO_CONFBKP *pConfbkp, int (*query)(VEXO_CONFBKP *, Rec *), int (*destroy)(Rec *), Fn &&fn,
	      const char *file, int line, const char *queryFailed, const char *destroyFailed)
{
	Rec rec{};
	if (query(pConfbkp, &rec) != 0) {
		CONFBKP_ERR_AT(file, line, "%s", queryFailed);
		return -1;
	}
	struct Release {
		Rec *rec;
		int (*destroy)(Rec *);
		const char *file, *failed;
		int line;
		~Release()
		{
			if (destroy && destroy(rec) != 0 && failed)
				CONFBKP_ERR_AT(file, line, "%s", failed);
		}
	} release{&rec, destroy, file, destroyFailed, line};
	return fn(static_cast<const Rec &>(rec));
}

// "yes" or "no".
inline const char *yes_no(int on)
{
	return on ? "yes" : "no";
}

} // namespace vexo::confbkp::kv

// kv::on_record at this file and line.
#define CONFBKP_ON_RECORD(ctx, query, destroy, queryFailed, destroyFailed, fn) \
	::vexo::confbkp::kv::on_record((ctx), (query), (destroy), (fn), VEXO_SRC_FILE, __LINE__, (queryFailed), \
				       (destroyFailed))
