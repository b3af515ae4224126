// Per-account bandwidth rules, one "kind id protocol state up down up2 down2 plan" row each.
#include <cstring>
#include <string>
#include <vector>

#include "journal/journal.h"
#include "text/text.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexoos/bandwidth.h"

namespace {

constexpr char kRules[] = "/var/lib/vexoos/bandwidth_rules";

bool known(int kind, int protocol)
{
	return (kind == VEXO_BANDWIDTH_USER || kind == VEXO_BANDWIDTH_GROUP) &&
	       (protocol == VEXO_BANDWIDTH_FOLIARIUM || protocol == VEXO_BANDWIDTH_WEBDAV ||
		protocol == VEXO_BANDWIDTH_FTP || protocol == VEXO_BANDWIDTH_RSYNC || protocol == VEXO_BANDWIDTH_ALL);
}

bool same_rule(const vexo::os::Row &row, int kind, uint32_t id, int protocol)
{
	return row.size() == 9 && row[0] == std::to_string(kind) && row[1] == std::to_string(id) &&
	       row[2] == std::to_string(protocol);
}

} // namespace

extern "C" int VEXOBandwidthConfGetByID(int kind, uint32_t id, int protocol, VEXOBANDWIDTHCONF *pConf)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOBandwidthConfGetByID",
						     {std::to_string(kind), std::to_string(id), std::to_string(protocol)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(pConf && known(kind, protocol), -1);
		std::vector<vexo::os::Row> rows;
		if (!vexo::os::load_rows(kRules, rows))
			return -1;
		std::memset(pConf, 0, sizeof *pConf);
		pConf->id = id;
		pConf->kind = kind;
		pConf->protocol = protocol;
		for (const vexo::os::Row &r : rows)
			if (same_rule(r, kind, id, protocol)) {
				pConf->state = std::stoi(r[3]);
				pConf->uploadRate = std::stoull(r[4]);
				pConf->downloadRate = std::stoull(r[5]);
				pConf->uploadRate2 = std::stoull(r[6]);
				pConf->downloadRate2 = std::stoull(r[7]);
				std::strncpy(pConf->schedulePlan, r[8].c_str(), sizeof pConf->schedulePlan - 1);
			}
		return 0;
	});
}

extern "C" int VEXOBandwidthConfSetByID(const VEXOBANDWIDTHCONF *pConf)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter(
			    "VEXOBandwidthConfSetByID",
			    {pConf ? std::to_string(pConf->kind) : "(null)", pConf ? std::to_string(pConf->id) : "",
			     pConf ? std::to_string(pConf->protocol) : "", pConf ? std::to_string(pConf->state) : "",
			     pConf ? std::to_string(pConf->uploadRate) : "", pConf ? std::to_string(pConf->downloadRate) : "",
			     pConf ? std::to_string(pConf->uploadRate2) : "",
			     pConf ? std::to_string(pConf->downloadRate2) : "",
			     pConf ? vexo::os::arg(pConf->schedulePlan) : ""})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(pConf && known(pConf->kind, pConf->protocol) &&
				     ::memchr(pConf->schedulePlan, '\0', sizeof pConf->schedulePlan) &&
				     vexo::os::plain_text(pConf->schedulePlan),
			     -1);
		std::vector<vexo::os::Row> rows;
		if (!vexo::os::load_rows(kRules, rows))
			return -1;
		std::vector<vexo::os::Row> kept;
		for (vexo::os::Row &r : rows)
			if (!same_rule(r, pConf->kind, pConf->id, pConf->protocol))
				kept.push_back(std::move(r));
		kept.push_back({std::to_string(pConf->kind), std::to_string(pConf->id), std::to_string(pConf->protocol),
				std::to_string(pConf->state), std::to_string(pConf->uploadRate),
				std::to_string(pConf->downloadRate), std::to_string(pConf->uploadRate2),
				std::to_string(pConf->downloadRate2), pConf->schedulePlan});
		return vexo::os::save_rows(kRules, kept) ? 0 : -1;
	});
}
