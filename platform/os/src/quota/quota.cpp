// User quotas by volume device, one "user device limit" row each.
#include <cstring>
#include <string>
#include <vector>

#include "journal/journal.h"
#include "text/text.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexoos/quota.h"

namespace {

// Rows with exactly three fields count as quotas; the functions below match on the first two and
// take the third as the limit.
constexpr char kQuotas[] = "/var/lib/vexoos/quota";
constexpr char kSupport[] = "/var/lib/vexoos/quota_support";

// Callers hand this record over a C interface, so a change of its size would break those already
// built.
static_assert(sizeof(VEXOQUOTA) == 16, "the SDK's quota record is 16 bytes");

} // namespace

extern "C" int VEXOSupportQUOTA(void)
{
	return vexo::guard(0, [&] {
		if (const int code = vexo::os::enter("VEXOSupportQUOTA", {})) {
			VERR(code);
			return 0;
		}
		std::vector<vexo::os::Row> rows;
		if (!vexo::os::load_rows(kSupport, rows))
			return 0;
		// Support is the default once the rows have loaded: no rows or an empty first row give 1,
		// and just a first field of "0" gives 0.
		return rows.empty() || rows[0].empty() || rows[0][0] != "0" ? 1 : 0;
	});
}

extern "C" int VEXOQuotaGet(const char *szUser, const char *szDevice, VEXOQUOTA *pQuota, int location)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOQuotaGet", {vexo::os::arg(szUser), vexo::os::arg(szDevice),
								      std::to_string(location)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(szUser && szDevice && pQuota, -1);
		std::vector<vexo::os::Row> rows;
		if (!vexo::os::load_rows(kQuotas, rows))
			return -1;
		// Cleared after the rows have loaded, so a failed read leaves the caller's record alone. A
		// user without a row gets a limit of 0 and success; with several matching rows the last
		// one counts.
		std::memset(pQuota, 0, sizeof *pQuota);
		for (const vexo::os::Row &r : rows)
			if (r.size() == 3 && r[0] == szUser && r[1] == szDevice)
				pQuota->limit = std::stof(r[2]);
		return 0;
	});
}

extern "C" int VEXOQuotaSet(const char *szUser, const char *szDevice, const VEXOQUOTA *pQuota, int location)
{
	return vexo::guard(-1, [&] {
		char limit[64] = "";
		// Formatted before the entry call because the journal takes the text too. Nine significant
		// digits bring a float back unchanged.
		if (pQuota)
			std::snprintf(limit, sizeof limit, "%.9g", static_cast<double>(pQuota->limit));
		if (const int code = vexo::os::enter("VEXOQuotaSet", {vexo::os::arg(szUser), vexo::os::arg(szDevice),
								      pQuota ? limit : "(null)", std::to_string(location)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(szUser && szDevice && pQuota && vexo::os::plain_text(szUser) && vexo::os::plain_text(szDevice),
			     -1);
		std::vector<vexo::os::Row> rows, kept;
		if (!vexo::os::load_rows(kQuotas, rows))
			return -1;
		// Rows of other users or devices, and rows of another shape, are carried over. The old row
		// of this pair is left out and the new one goes to the end, which keeps one row for each
		// pair.
		for (vexo::os::Row &r : rows)
			if (!(r.size() == 3 && r[0] == szUser && r[1] == szDevice))
				kept.push_back(std::move(r));
		kept.push_back({szUser, szDevice, limit});
		return vexo::os::save_rows(kQuotas, kept) ? 0 : -1;
	});
}
