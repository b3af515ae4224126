// What the configuration backup and restore handlers share: the steps of a restore.
#pragma once

#include <string>

#include <json/value.h>

#include "error.h"
#include "vexocore/szlist.h"
#include "webapi/webapi.hpp"

// Whether the restore task's archive version can be restored: 0, 4429 for a newer system's
// archive or 4428 for an unknown one, or 4401 when its tree cannot be built. Unless checkOnly,
// out becomes the tree of what can be restored (an array of fixed items for legacy archives).
int ConfigVersionTreeGet(const std::string &qcfId, bool showShares, const std::string &version, bool checkOnly,
			 Json::Value &out);
// A restore task made from the request's "qcf_path" (an absolute path without ".."): 0 with
// qcfId set, or -1 with any task it made removed.
int ConfigTaskFromPath(const VEXO::APIRequest *request, std::string &qcfId);
// The service keys of "category_or_service_ids" pushed onto *list: each text split at ",",
// "all" for every service of a backup. 1, or 0 (not an array, or a failure).
int ServiceIdListGet(const Json::Value &ids, VLIBSZLIST **list);

// A string list of initial size 1024 that frees itself; list is NULL when it could not be made,
// and may be replaced as it grows (pass &list).
struct ConfbkpSzList {
	VLIBSZLIST *list = VLIBCSzListAlloc(1024);
	ConfbkpSzList() = default;
	ConfbkpSzList(const ConfbkpSzList &) = delete;
	ConfbkpSzList &operator=(const ConfbkpSzList &) = delete;
	~ConfbkpSzList() { VLIBCSzListFree(list); }
};
