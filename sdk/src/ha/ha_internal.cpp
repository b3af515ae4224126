/*
 * Raises a storage CGI process's priorities only after its present ones were read, so the
 * destructor has values to put back; other callers stay as they are.
 */
#include "ha/ha_internal.h"

#include "vexosdk/ha.h"

namespace vexo::ha {

Boost::Boost() : oomScoreAdj_(VEXO_HA_PRIORITY_UNSET), oomAdj_(VEXO_HA_PRIORITY_UNSET)
{
	if (VEXOHAIsStorageCgiCaller() == 1 && VEXOHAGetPriority(&nice_, &ioprio_, &oomScoreAdj_, &oomAdj_) == 1) {
		VEXOHASetPriority(kBoostNice, kBoostIoprio, kBoostOomScoreAdj, kBoostOomAdj);
		boosted_ = true;
	}
}

Boost::~Boost()
{
	if (boosted_)
		VEXOHASetPriority(nice_, ioprio_, oomScoreAdj_, oomAdj_);
}

} // namespace vexo::ha
