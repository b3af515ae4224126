// The switches of the name-service sources share one walk over the account databases.
#pragma once

namespace vexo::nss {

// For passwd, shadow and group in turn: removes szOther, sets szSource by bOn, and when bOn is 1
// adds szOther again after it. 0 or -1 at the first failure.
int switch_source(const char *szSource, const char *szOther, int bOn);

} // namespace vexo::nss
