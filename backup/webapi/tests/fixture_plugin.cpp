// A module whose handlers each make one mistake the handler fixture must catch, beside one that
// makes none.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "param.h"
#include "webapi/webapi.hpp"

namespace {

// "name" (one path component) and "count" are required.
bool checked(VEXO::APIRequest *request, VEXO::APIResponse *response)
{
	if (!request->HasParam("name") || !request->HasParam("count") || !IsSafeName(ParamString(request, "name", ""))) {
		response->SetError(4400, Json::Value());
		return false;
	}
	return true;
}

void Good_v1(VEXO::APIRequest *request, VEXO::APIResponse *response)
{
	if (!checked(request, response))
		return;
	Json::Value out(Json::objectValue);
	out["count"] = ParamInt(request, "count", 0);
	response->SetSuccess(out);
}

void Shell_v1(VEXO::APIRequest *request, VEXO::APIResponse *response)
{
	const std::string cmd = "echo " + ParamString(request, "name", "") + " >/dev/null";
	(void)std::system(cmd.c_str());
	response->SetError(4401, Json::Value());
}

void Etc_v1(VEXO::APIRequest *request, VEXO::APIResponse *response)
{
	if (!checked(request, response))
		return;
	const int fd = ::open("/etc/touched", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
	if (fd >= 0)
		::close(fd);
	response->SetError(4401, Json::Value());
}

void Throw_v1(VEXO::APIRequest *request, VEXO::APIResponse *response)
{
	Json::Value out(Json::objectValue);
	out["count"] = request->GetParam("count", Json::Value(0)).asInt();
	response->SetSuccess(out);
}

void Silent_v1(VEXO::APIRequest *, VEXO::APIResponse *) {}

// Records each refused request in a log of failed attempts: by adding a line (sound where the
// row names the log), or by writing the log anew (what went before is lost).
void record_failure(VEXO::APIResponse *response, int flags)
{
	const int fd = ::open("/var/lib/attempts.log", O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0644);
	if (fd >= 0) {
		(void)!::write(fd, "failed\n", 7);
		::close(fd);
	}
	response->SetError(4401, Json::Value());
}

void Log_v1(VEXO::APIRequest *request, VEXO::APIResponse *response)
{
	if (checked(request, response))
		record_failure(response, O_APPEND);
}

void Relog_v1(VEXO::APIRequest *request, VEXO::APIResponse *response)
{
	if (checked(request, response))
		record_failure(response, O_TRUNC);
}

const WEBAPI_ENTRY kTable[] = {
	{"Fixture.Good", 1, "get", Good_v1},	 {"Fixture.Shell", 1, "get", Shell_v1},
	{"Fixture.Etc", 1, "get", Etc_v1},	 {"Fixture.Throw", 1, "get", Throw_v1},
	{"Fixture.Silent", 1, "get", Silent_v1}, {"Fixture.Log", 1, "get", Log_v1},
	{"Fixture.Relog", 1, "get", Relog_v1},	 {nullptr, 0, nullptr, nullptr},
};

} // namespace

extern "C" const WEBAPI_ENTRY *GetAPITable(void)
{
	return kTable;
}
