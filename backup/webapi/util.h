// Helpers the handlers share.
#pragma once

#include "webapi/webapi.hpp"

// 1 when the request carries every name of the list (ended by a null entry), 0 at the first
// missing one; an empty or absent list gives 1. Callers answer 4400 on 0.
int ParamValidate(VEXO::APIRequest *request, const char *const *names);
