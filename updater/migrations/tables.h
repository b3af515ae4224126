// The two migration tables the engine walks (tables.cpp). Each ends with {0, nullptr,
// CONFIG_UPDATE_ALL}.
#pragma once

#include "migration.h"

// The main table: the steps of a normal upgrade and of the boot scripts' events.
extern const CONFIG_UPDATE_ENTRY kConfigUpdateTable[];
// Steps the boot scripts run at their events on every boot (-c only), all with build 0.
extern const CONFIG_UPDATE_ENTRY kBootEventTable[];
