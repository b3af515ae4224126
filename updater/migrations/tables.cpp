// The migration tables. A step is a plain function of its family's source in this folder,
// declared in steps.h; it is registered by its row here, and nothing else names it.
#include "migrations/steps.h"
#include "migrations/tables.h"

// In the order the steps run: build order, except where a step had to run before steps of
// earlier builds. Add a step as one row {build, step, event} at its place.
const CONFIG_UPDATE_ENTRY kConfigUpdateTable[] = {
	{0, nullptr, CONFIG_UPDATE_ALL},
};

const CONFIG_UPDATE_ENTRY kBootEventTable[] = {
	{0, nullptr, CONFIG_UPDATE_ALL},
};
