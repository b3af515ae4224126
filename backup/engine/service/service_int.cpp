/*
 * Feeds the rows of a query result to a callback, with the table held by a local owner so that an
 * early stop or an exception still frees it.
 */
#include "service/service_int.hpp"

#include "vexobackup/confbkp_sql.h"

namespace vexo::confbkp {

int each_row(VEXO_CONFBKP *ctx, const char *sql, const std::function<int(char **, int, int, int)> &row)
{
	char **t = nullptr;
	int rows = 0, cols = 0;
	if (ConfBkpDBQuery(ctx, sql, &t, &rows, &cols) != 0)
		return 0;
	struct Result {
		char **t;
		int rows, cols;
		~Result() { ConfBkpDBResultFree(t, rows, cols); }
	} owner{t, rows, cols};
	for (int i = 1; i <= rows; i++)
		if (const int rc = row(t, rows, cols, i))
			return rc;
	return 0;
}

} // namespace vexo::confbkp
