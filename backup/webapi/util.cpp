#include "util.h"

int ParamValidate(VEXO::APIRequest *request, const char *const *names)
{
	for (; names && *names; ++names)
		if (!request->HasParam(*names))
			return 0;
	return 1;
}
