// The export driver's internals: the walk over a routine table, which the exported export
// runs on grgConfbkpRoutine.
#pragma once

#include "vexobackup/confbkp_export.h"

namespace vexo::confbkp {

// Exports every row of table (ended by a row without an export function) into a new archive
// at path (NULL: the default name in the working directory). 0 or -1.
int export_with(const CONFBKP_ROUTINE *table, const char *path);

} // namespace vexo::confbkp
