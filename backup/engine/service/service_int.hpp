// What the settings kept in tables of their own share: the context check of their entry
// points and the walk over a backup table's rows.
#pragma once

#include <functional>

#include "util/util.hpp"
#include "vexobackup/confbkp.h"
#include "vexocore/error.h"

// Returns -1 from the caller, after logging text at its line, when the context has no database.
#define CONFBKP_NEED_DB(ctx, text)                  \
	do {                                        \
		if (!(ctx) || !(ctx)->pDb) {        \
			CONFBKP_ERR(text);          \
			VERR(VLIBC_ERR_BAD_PARAM);  \
			return -1;                  \
		}                                   \
	} while (0)

namespace vexo::confbkp {

// Runs the query and calls row(table, rows, cols, i) for its rows in order until one answers
// non-zero, which becomes the result. A query that cannot run (a backup without the table)
// gives 0 with no row.
int each_row(VEXO_CONFBKP *ctx, const char *sql, const std::function<int(char **, int, int, int)> &row);

} // namespace vexo::confbkp
