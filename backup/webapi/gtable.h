// The module's entry and its dispatch table, exported under their plain names.
#pragma once

#include "webapi/webapi.hpp"

// 77 rows and the all-zero row that ends the table.
constexpr int kWebApiRows = 78;

extern "C" {
extern const WEBAPI_ENTRY gTable[kWebApiRows];
const WEBAPI_ENTRY *GetAPITable(void);
}
