// What the application privilege importers share: owners of the lists they pass around and
// the split of a stored list.
#pragma once

#include <cstdint>
#include <set>

#include "vexocore/szlist.h"
#include "vexoos/apppriv.h"
#include "vexosdk/user.h"

namespace vexo::confbkp::apppriv {

struct SzList {
	VLIBSZLIST *p;
	explicit SzList(VLIBSZLIST *list = VLIBCSzListAlloc(512)) : p(list) {}
	~SzList() { VLIBCSzListFree(p); }
	SzList(const SzList &) = delete;
	SzList &operator=(const SzList &) = delete;
};

struct RuleList {
	VLIBCDLIST *p = VLIBAppPrivDListAlloc();
	~RuleList() { VLIBCDListFree(p); }
	RuleList() = default;
	RuleList(const RuleList &) = delete;
	RuleList &operator=(const RuleList &) = delete;
};

struct User {
	VEXOUSER *p = nullptr;
	~User() { VEXOUserFree(p); }
};

// Pushes the non-empty pieces of text between sep onto *list; false (logged as the split's
// failure at the caller's file and line) when memory runs out.
bool split(const char *text, char sep, VLIBSZLIST **list, const char *file, int line);

// The ids of the stored rules of a type, ascending without repeats.
std::set<uint32_t> rule_ids(VLIBCDLIST *rules, RULE_TYPE type);

} // namespace vexo::confbkp::apppriv
