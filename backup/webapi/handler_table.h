// The rows of the dispatch table with what the framework does not see: each handler's name and
// its row of first checks. Internal to the module (the tests read it); the framework reads gTable.
#pragma once

#include "first_checks.h"
#include "gtable.h"

struct WebApiHandlerRow {
	const char *api; // the full API name
	int version;
	const char *method;
	const char *handler;
	const WebApiPolicy *policy;
};

// In the order of gTable, without its all-zero row.
extern const WebApiHandlerRow kWebApiHandlerRows[kWebApiRows - 1];
