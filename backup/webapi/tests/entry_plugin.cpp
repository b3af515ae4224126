// A module of three handlers defined the way the module defines its own: the rows' first checks
// and the entry's guard, seen through the framework's host.
#include <new>
#include <string>

#include "error.h"
#include "handler.h"
#include "param.h"

namespace {

// One required name that the library would build a path from, refused in demo mode.
WEBAPI_DEFINE_HANDLER(EntryEcho_v1, .required = {"name"}, .refuses_demo = true, .path_names = {"name"})
{
	Json::Value data(Json::objectValue);
	data["name"] = ParamString(request, "name", "");
	response->SetSuccess(data);
}

// A body that runs out of memory answers the row's failure code: the usual 4401 ...
WEBAPI_DEFINE_HANDLER(EntryThrow_v1)
{
	if (request->HasParam("answer_first"))
		response->SetSuccess(Json::Value());
	throw std::bad_alloc();
}

// ... or the one the row names.
WEBAPI_DEFINE_HANDLER(EntrySystem_v1, .failure = WEBAPI_ERR_SYSTEM)
{
	throw std::bad_alloc();
}

const WEBAPI_ENTRY kTable[] = {
	{"Entry.Echo", 1, "get", EntryEcho_v1},
	{"Entry.Throw", 1, "get", EntryThrow_v1},
	{"Entry.System", 1, "get", EntrySystem_v1},
	{nullptr, 0, nullptr, nullptr},
};

} // namespace

extern "C" const WEBAPI_ENTRY *GetAPITable(void)
{
	return kTable;
}
