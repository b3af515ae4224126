// A module that uses every operation of the framework, for the host's tests.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "webapi/webapi.hpp"

namespace {

void ParamGet_v1(VEXO::APIRequest *request, VEXO::APIResponse *response)
{
	Json::Value out(Json::objectValue);
	out["all"] = request->GetParam("", Json::Value("unused"));
	out["name"] = request->GetParam("name", Json::Value("default"));
	out["has_name"] = request->HasParam("name");
	out["has_empty"] = request->HasParam("");
	response->SetSuccess(out);
}

void ParamGet_v2(VEXO::APIRequest *, VEXO::APIResponse *response)
{
	response->SetSuccess(Json::Value(Json::arrayValue));
}

void LoginGet_v1(VEXO::APIRequest *request, VEXO::APIResponse *response)
{
	Json::Value out(Json::objectValue);
	out["uid"] = static_cast<Json::UInt>(request->GetLoginUID());
	out["user"] = request->GetLoginUserName();
	out["lang"] = request->GetUILanguage();
	out["demo"] = request->IsDemoMode();
	response->SetSuccess(out);
}

// Answers with the code and data it is given; "success" answers with "data" instead.
void AnswerGive_v1(VEXO::APIRequest *request, VEXO::APIResponse *response)
{
	const Json::Value data = request->GetParam("data", Json::Value());
	if (request->GetParam("success", Json::Value(false)).asBool())
		response->SetSuccess(data);
	else
		response->SetError(request->GetParam("code", Json::Value(-1)).asInt(), data);
}

void AnswerNone_v1(VEXO::APIRequest *, VEXO::APIResponse *) {}

// Sends "path"; "body" writes the bytes here rather than handing the file over by path.
void FileDownload_v1(VEXO::APIRequest *request, VEXO::APIResponse *response)
{
	response->SetEnableOutput(false);
	VEXO::APIDownload download;
	download.SetMimeType("application/octet-stream");
	download.SetHeader("content-disposition", "attachment; filename=\"a b.qcf\"");
	download.SetHeader("Cache-Control", "max-age=60");
	if (request->GetParam("body", Json::Value(false)).asBool())
		download.SetXSendFileDisabled();
	if (!download.Output(request->GetParam("path", Json::Value("")).asString())) {
		response->SetEnableOutput(true);
		response->SetError(117, Json::Value());
	}
}

// The parent answers with the child's pid and whether children are reaped without a wait; the
// child leaves "mark" behind and returns without answering.
void ForkStart_v1(VEXO::APIRequest *request, VEXO::APIResponse *response)
{
	const std::string mark = request->GetParam("mark", Json::Value("")).asString();
	const pid_t pid = ::fork();
	if (pid < 0) {
		response->SetError(4401, Json::Value());
		return;
	}
	if (pid == 0) {
		std::ofstream(mark) << "returned\n";
		response->SetSuccess(Json::Value("from the child"));
		return;
	}
	struct sigaction act;
	::sigaction(SIGCHLD, nullptr, &act);
	Json::Value out(Json::objectValue);
	out["nocldwait"] = (act.sa_flags & SA_NOCLDWAIT) != 0 && act.sa_handler == SIG_DFL;
	response->SetSuccess(out);
}

void ThrowRun_v1(VEXO::APIRequest *, VEXO::APIResponse *response)
{
	response->SetSuccess(Json::Value("lost"));
	throw std::runtime_error("broken handler");
}

// What the upload left: the file's content, its folder's mode and the file's path.
void UploadGet_v1(VEXO::APIRequest *request, VEXO::APIResponse *response)
{
	const std::string path = request->GetParam("archive", Json::Value("")).asString();
	std::ifstream in(path, std::ios::binary);
	Json::Value out(Json::objectValue);
	out["path"] = path;
	out["content"] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	struct stat st = {};
	::stat(path.substr(0, path.rfind('/')).c_str(), &st);
	out["folder_mode"] = static_cast<Json::UInt>(st.st_mode & 07777);
	response->SetSuccess(out);
}

const WEBAPI_ENTRY kTable[] = {
	{"Test.Param", 1, "get", ParamGet_v1},
	{"Test.Param", 2, "get", ParamGet_v2},
	{"Test.Login", 1, "get", LoginGet_v1},
	{"Test.Answer", 1, "give", AnswerGive_v1},
	{"Test.Answer", 1, "none", AnswerNone_v1},
	{"Test.File", 1, "download", FileDownload_v1},
	{"Test.Fork", 1, "start", ForkStart_v1},
	{"Test.Throw", 1, "run", ThrowRun_v1},
	{"Test.Upload", 1, "get", UploadGet_v1},
	{"Test.Answer", 1, "give", AnswerNone_v1}, // never reached: the first equal row serves
	{nullptr, 0, nullptr, nullptr},
	{"Test.After", 1, "end", AnswerNone_v1}, // past the end of the table
};

} // namespace

extern "C" __attribute__((visibility("default"))) const WEBAPI_ENTRY *GetAPITable(void)
{
	return kTable;
}
