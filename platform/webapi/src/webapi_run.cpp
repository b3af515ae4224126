// webapi-run: one web API request handed to a module's handler, as the framework's worker does
// it, with the answer printed as one compact JSON line.
//
//   webapi-run [--plugin SO] [--uid N] [--user NAME] [--lang L] [--demo] [--upload NAME=FILE]
//              API VERSION METHOD [PARAMS]
//
// Without API, VERSION and METHOD the request is one JSON object on standard input:
// {"api","version","method","params","uid","user","lang","demo"}. PARAMS is a JSON object.
// "--upload NAME=FILE" copies FILE into a fresh folder under "/tmp/webapi_upload/", as the web
// server stores an uploaded file, and passes the copy's path as parameter NAME; the folder goes
// when the request ends.
//
// Exit status: 0 once the request ran (whatever its answer), 2 for a bad command line, request
// or module, 3 when the handler let an exception escape.
#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <json/reader.h>

#include "host.hpp"
#include "vexo/io.hpp"

// Under the leak checker, the exit check of some requests' workers crashed in its tracer thread
// here: the worker runs without it (the sanitizers' other checks stay on, and the modules' code
// is leak-checked by its in-process tests).
extern "C" const char *__lsan_default_options()
{
	return "detect_leaks=0";
}

namespace {

constexpr int kBadUse = 2;
constexpr int kException = 3;
constexpr const char *kUploadRoot = "/tmp/webapi_upload";

struct Upload {
	std::string name;
	std::string file;
};

[[noreturn]] void fail(const std::string &why)
{
	std::cerr << "webapi-run: " << why << "\n";
	std::exit(kBadUse);
}

std::optional<long long> parse_int(const std::string &text)
{
	if (text.empty())
		return std::nullopt;
	errno = 0;
	char *end = nullptr;
	const long long v = std::strtoll(text.c_str(), &end, 10);
	if (errno != 0 || *end != '\0')
		return std::nullopt;
	return v;
}

Json::Value parse_json(const std::string &text, const char *what)
{
	Json::CharReaderBuilder builder;
	builder["failIfExtra"] = true;
	builder["rejectDupKeys"] = true;
	std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
	Json::Value value;
	std::string errors;
	if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors))
		fail(std::string(what) + " is no JSON: " + errors);
	if (!value.isObject())
		fail(std::string(what) + " is no JSON object");
	return value;
}

// The request object of standard input; its members override the command line's options.
void read_request(VEXO::APIRequestInfo &info)
{
	const std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
	const Json::Value req = parse_json(text, "the request");
	if (!req["api"].isString() || !req["method"].isString() || !req["version"].isInt())
		fail("the request needs \"api\" and \"method\" texts and an integer \"version\"");
	info.api = req["api"].asString();
	info.method = req["method"].asString();
	info.version = req["version"].asInt();
	// An optional member of the kind is_kind tells, or a bad request.
	auto member = [&](const char *name, bool (Json::Value::*is_kind)() const, const char *kind) {
		const Json::Value *v = req.find(name, name + std::strlen(name));
		if (v && !((*v).*is_kind)())
			fail(std::string("\"") + name + "\" is no " + kind);
		return v;
	};
	if (const Json::Value *v = member("params", &Json::Value::isObject, "JSON object"))
		info.params = *v;
	if (const Json::Value *v = member("uid", &Json::Value::isUInt, "user id"))
		info.uid = v->asUInt();
	if (const Json::Value *v = member("user", &Json::Value::isString, "text"))
		info.user = v->asString();
	if (const Json::Value *v = member("lang", &Json::Value::isString, "text"))
		info.lang = v->asString();
	if (const Json::Value *v = member("demo", &Json::Value::isBool, "switch"))
		info.demo = v->asBool();
}

// The folder of this request's uploads, made on the first one: private to the server's user.
class UploadFolder {
public:
	~UploadFolder()
	{
		if (!path_.empty() && ::getpid() == owner_) {
			std::error_code ec;
			std::filesystem::remove_all(path_, ec);
		}
	}

	std::string store(const std::string &file)
	{
		if (path_.empty()) {
			if (::mkdir(kUploadRoot, 0700) != 0 && errno != EEXIST)
				fail(std::string("cannot create ") + kUploadRoot + ": " + std::strerror(errno));
			struct stat st;
			if (::lstat(kUploadRoot, &st) != 0 || !S_ISDIR(st.st_mode))
				fail(std::string(kUploadRoot) + " is no folder");
			std::string pattern = std::string(kUploadRoot) + "/XXXXXX";
			if (!::mkdtemp(pattern.data()))
				fail(std::string("cannot create an upload folder: ") + std::strerror(errno));
			path_ = pattern;
			owner_ = ::getpid();
		}
		const std::string target = path_ + "/" + std::filesystem::path(file).filename().string();
		std::error_code ec;
		if (!std::filesystem::copy_file(file, target, std::filesystem::copy_options::none, ec)) {
			std::error_code ignored;
			std::filesystem::remove_all(path_, ignored);
			fail("cannot copy " + file + ": " + ec.message());
		}
		return target;
	}

private:
	std::string path_;
	pid_t owner_ = 0;
};

const WEBAPI_ENTRY *find_row(const WEBAPI_ENTRY *row, const VEXO::APIRequestInfo &info)
{
	for (; row->szAPI || row->version || row->szMethod || row->handler; ++row) {
		if (row->szAPI && row->szMethod && row->handler && row->version == info.version &&
		    info.api == row->szAPI && info.method == row->szMethod)
			return row;
	}
	return nullptr;
}

void print_line(const std::string &line)
{
	const std::string text = line + "\n";
	vexo::write_all(STDOUT_FILENO, text.data(), text.size());
}

// The command line: options first, then either nothing (the request comes on standard input)
// or API VERSION METHOD [PARAMS].
struct CommandLine {
	std::string plugin = "libbackupapi.so";
	std::vector<Upload> uploads;
};

// Reads the options into cmd and info; returns the index of the first word after them.
int read_options(int argc, char **argv, CommandLine &cmd, VEXO::APIRequestInfo &info)
{
	int i = 1;
	auto value = [&](const char *opt) -> std::string {
		if (i + 1 >= argc)
			fail(std::string(opt) + " needs a value");
		return argv[++i];
	};
	for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
		const std::string opt = argv[i];
		if (opt == "--plugin") {
			cmd.plugin = value("--plugin");
		} else if (opt == "--uid") {
			const auto uid = parse_int(value("--uid"));
			if (!uid || *uid < 0 || *uid > 0xFFFFFFFFLL)
				fail("--uid needs a user id");
			info.uid = static_cast<uid_t>(*uid);
		} else if (opt == "--user") {
			info.user = value("--user");
		} else if (opt == "--lang") {
			info.lang = value("--lang");
		} else if (opt == "--demo") {
			info.demo = true;
		} else if (opt == "--upload") {
			const std::string arg = value("--upload");
			const auto eq = arg.find('=');
			if (eq == std::string::npos || eq + 1 == arg.size())
				fail("--upload needs NAME=FILE");
			cmd.uploads.push_back({arg.substr(0, eq), arg.substr(eq + 1)});
		} else {
			fail("unknown option " + opt);
		}
	}
	return i;
}

// The request named by the words after the options, or read from standard input without them.
void read_words(int argc, char **argv, int i, VEXO::APIRequestInfo &info)
{
	const int rest = argc - i;
	if (rest == 0) {
		read_request(info);
	} else if (rest == 3 || rest == 4) {
		info.api = argv[i];
		const auto version = parse_int(argv[i + 1]);
		if (!version || *version < INT32_MIN || *version > INT32_MAX)
			fail("VERSION is no integer");
		info.version = static_cast<int>(*version);
		info.method = argv[i + 2];
		if (rest == 4)
			info.params = parse_json(argv[i + 3], "PARAMS");
	} else {
		fail("usage: webapi-run [--plugin SO] [--uid N] [--user NAME] [--lang L] [--demo] "
		     "[--upload NAME=FILE] API VERSION METHOD [PARAMS]");
	}
}

// The module's table row for the request, or null when it has none.
const WEBAPI_ENTRY *load_row(const std::string &plugin, const VEXO::APIRequestInfo &info)
{
	void *module = ::dlopen(plugin.c_str(), RTLD_NOW);
	if (!module)
		fail(std::string("cannot load the module: ") + ::dlerror());
	auto get_table = reinterpret_cast<WEBAPI_GET_TABLE>(::dlsym(module, "GetAPITable"));
	if (!get_table)
		fail("the module has no GetAPITable");
	return find_row(get_table(), info);
}

// Runs the handler and prints its answer; returns the exit status.
int run_handler(const WEBAPI_ENTRY &row, const VEXO::APIRequestInfo &info)
{
	VEXO::APIHost host(info);
	const pid_t self = ::getpid();
	try {
		row.handler(&host.request(), &host.response());
	} catch (const std::exception &e) {
		if (::getpid() != self)
			::_exit(kException);
		Json::Value out(Json::objectValue);
		out["success"] = false;
		out["exception"] = e.what();
		print_line(VEXO::compact_json(out));
		return kException;
	} catch (...) {
		if (::getpid() != self)
			::_exit(kException);
		print_line("{\"exception\":\"unknown\",\"success\":false}");
		return kException;
	}
	// A forked child that returns has nobody to answer: the parent answered the request.
	if (::getpid() != self)
		::_exit(0);
	if (host.output_enabled())
		print_line(host.answer());
	return 0;
}

} // namespace

int main(int argc, char **argv)
{
	VEXO::APIRequestInfo info;
	CommandLine cmd;
	read_words(argc, argv, read_options(argc, argv, cmd, info), info);

	const WEBAPI_ENTRY *row = load_row(cmd.plugin, info);
	if (!row) {
		print_line("{\"no_row\":true,\"success\":false}");
		return 0;
	}

	UploadFolder folder;
	for (const Upload &u : cmd.uploads)
		info.params[u.name] = folder.store(u.file);

	// The core's process helpers collect the children they wait for themselves and expect
	// every other child to be reaped by the kernel.
	struct sigaction act = {};
	act.sa_handler = SIG_DFL;
	act.sa_flags = SA_NOCLDWAIT;
	::sigaction(SIGCHLD, &act, nullptr);

	return run_handler(*row, info);
}
