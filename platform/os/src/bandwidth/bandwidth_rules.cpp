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

constexpr char kBandwidthRules[] = "/var/lib/vexoos/bandwidth_rules";

// Rows "kind id protocol state up down up2 down2 plan", known by kind, id and protocol.
const vexo::os::RowFile &bandwidth_rules()
{
	// Built once, on the first call, and shared afterwards. The 9 is the number of columns in a
	// row and the 3 the number of leading columns that identify it.
	static const vexo::os::RowFile file(kBandwidthRules, 9, 3);
	return file;
}

// Both the kind and the protocol must be valid. This set is wider than the one for the global
// limits: it also takes VEXO_BANDWIDTH_FOLIARIUM and VEXO_BANDWIDTH_ALL.
bool known(int kind, int protocol)
{
	return (kind == VEXO_BANDWIDTH_USER || kind == VEXO_BANDWIDTH_GROUP) &&
	       (protocol == VEXO_BANDWIDTH_FOLIARIUM || protocol == VEXO_BANDWIDTH_WEBDAV ||
		protocol == VEXO_BANDWIDTH_FTP || protocol == VEXO_BANDWIDTH_RSYNC || protocol == VEXO_BANDWIDTH_ALL);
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
		vexo::os::Row r;
		// A failed lookup returns before the record is touched. An account without a rule is no
		// failure: the row then stays empty and the record carries just its key and zeros.
		if (!bandwidth_rules().find({std::to_string(kind), std::to_string(id), std::to_string(protocol)}, &r))
			return -1;
		// Clearing comes before the fields are set, both to give zero rates when there is no row
		// and to leave a terminator behind the plan copied below.
		std::memset(pConf, 0, sizeof *pConf);
		pConf->id = id;
		pConf->kind = kind;
		pConf->protocol = protocol;
		if (!r.empty()) {
			// Columns 0 to 2 repeat the key that was searched for, so the values begin at column
			// 3.
			pConf->state = std::stoi(r[3]);
			pConf->uploadRate = std::stoull(r[4]);
			pConf->downloadRate = std::stoull(r[5]);
			pConf->uploadRate2 = std::stoull(r[6]);
			pConf->downloadRate2 = std::stoull(r[7]);
			// One byte less than the field is copied, so the last byte keeps its zero and a plan
			// that fills the field is still terminated.
			std::strncpy(pConf->schedulePlan, r[8].c_str(), sizeof pConf->schedulePlan - 1);
		}
		return 0;
	});
}

extern "C" int VEXOBandwidthConfSetByID(const VEXOBANDWIDTHCONF *pConf)
{
	return vexo::guard(-1, [&] {
		// The journal entry is made before the parameter check, so each argument has to cope with
		// a null record.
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
		// memchr shows that the plan ends inside its array before plain_text reads it as a string;
		// swapping the two could read past the field.
		VCHECK_PARAM(pConf && known(pConf->kind, pConf->protocol) &&
				     ::memchr(pConf->schedulePlan, '\0', sizeof pConf->schedulePlan) &&
				     vexo::os::plain_text(pConf->schedulePlan),
			     -1);
		// The column order must match the indexes the getter uses: state at 3, the four rates at 4
		// to 7 and the plan at 8.
		return bandwidth_rules().change({}, {{std::to_string(pConf->kind), std::to_string(pConf->id),
					    std::to_string(pConf->protocol), std::to_string(pConf->state),
					    std::to_string(pConf->uploadRate), std::to_string(pConf->downloadRate),
					    std::to_string(pConf->uploadRate2), std::to_string(pConf->downloadRate2),
					    pConf->schedulePlan}})
			       ? 0
			       : -1;
	});
}
