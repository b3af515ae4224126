#include "vexosdk/service.h"

// No service of this build is described yet, so no service has a type to reload: every
// reload is done at once.
extern "C" int VLIBServiceTypeReload(int typeMask)
{
	(void)typeMask;
	return 0;
}
