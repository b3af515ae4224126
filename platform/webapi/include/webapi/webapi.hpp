// The web API framework as a plug-in module sees it: the request and response objects handed to
// a handler, the download object a handler makes to send a file, and the dispatch row the
// framework reads from the module's table.
//
// A module exports GetAPITable(), which returns the address of its first row; the framework
// reads rows up to the one whose fields are all zero and sends each request to the handler of
// the row whose API name and method are equal to the request's, byte for byte, and whose version
// is equal to it. The handler answers through the response object at most once and returns.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

#include <json/value.h>

namespace VEXO {

class APIHost; // the framework's side, which builds the objects and reads the answer

// One request, read only for the handler.
class APIRequest {
public:
	// The parameter name, or a copy of def when the request lacks it; the empty name gives all
	// of the request's parameters as one object.
	Json::Value GetParam(const std::string &name, const Json::Value &def) const;
	bool HasParam(const std::string &name) const;
	bool IsDemoMode() const;
	uid_t GetLoginUID() const;
	std::string GetLoginUserName() const;
	std::string GetUILanguage() const;

	APIRequest(const APIRequest &) = delete;
	APIRequest &operator=(const APIRequest &) = delete;

private:
	friend class APIHost;
	APIRequest() = default;

	Json::Value params_{Json::objectValue};
	bool demo_ = false;
	uid_t uid_ = 0;
	std::string user_;
	std::string lang_;
};

// The answer to one request.
class APIResponse {
public:
	void SetSuccess(const Json::Value &value);
	void SetError(int code, const Json::Value &data);
	// With false the framework writes no answer of its own (a handler streaming a file).
	void SetEnableOutput(bool on);

	APIResponse(const APIResponse &) = delete;
	APIResponse &operator=(const APIResponse &) = delete;

private:
	friend class APIHost;
	APIResponse() = default;

	enum class Answer { None, Success, Error };
	Answer answer_ = Answer::None;
	Json::Value value_;
	int code_ = 0;
	bool output_ = true;
};

// A file sent as the answer, made by the download handler on its own stack.
class APIDownload {
public:
	APIDownload();
	~APIDownload();
	APIDownload(const APIDownload &) = delete;
	APIDownload &operator=(const APIDownload &) = delete;

	void SetHeader(const std::string &name, const std::string &value);
	void SetMimeType(const std::string &type);
	// The body is written by this process rather than handed to the web server by path.
	void SetXSendFileDisabled();
	// Writes the headers and then the file at path to the request's output (standard output).
	// False, with nothing written, when the file cannot be opened; false when a write fails.
	bool Output(const std::string &path);

private:
	std::vector<std::pair<std::string, std::string>> headers_;
	std::string mime_;
	bool xsendfile_ = true;
};

} // namespace VEXO

// A handler: the request and the response of one call; the handler owns neither.
typedef void (*WEBAPI_HANDLER)(VEXO::APIRequest *request, VEXO::APIResponse *response);

// One dispatch row: four machine words, in this order.
struct WEBAPI_ENTRY {
	const char *szAPI;    // full API name
	int32_t version;
	const char *szMethod;
	WEBAPI_HANDLER handler;
};

// The module's entry, exported under its plain name.
typedef const WEBAPI_ENTRY *(*WEBAPI_GET_TABLE)(void);
