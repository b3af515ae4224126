// The settings-migration steps, by family. Each family is one source in this folder (named after
// the family: accounts.cpp, network.cpp, ...) holding its steps as plain functions without
// arguments that read and rewrite the files they work on and return a negative value for a
// failure; a failed step never stops the others. A family's steps are declared here under its
// name and registered by their rows in tables.cpp.
#pragma once

#include "migration.h"
