// Runs one shared request helper in an appliance root and prints what it answered, for the
// sandbox tests of the helpers.
//
//   helper_probe tmpvol | tmpfolder
//   helper_probe rm PATH|null
//   helper_probe request loadrepo|loadtask|listparam|priv|nonpriv PARAMS [HOLDERS]
//   helper_probe checklink REPO TARGET TASK
//   helper_probe tasks REPO TARGET LINKKEY
//   helper_probe checkdest TASK
//   helper_probe genimg APPS DEST META DATA
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <list>
#include <memory>
#include <string>

#include <json/reader.h>
#include <json/writer.h>

#include "host.hpp"
#include "util.h"
#include "vexo/io.hpp"
#include "vexocore/error.h"

namespace {

using VEXO::Backup::Repository;
using VEXO::Backup::Task;

// Bad JSON ends the probe with status 2, the same as unusable arguments, before any helper has
// run.
Json::Value parse(const std::string &text)
{
	Json::CharReaderBuilder b;
	std::unique_ptr<Json::CharReader> r(b.newCharReader());
	Json::Value v;
	if (!r->parse(text.data(), text.data() + text.size(), &v, nullptr)) {
		std::cerr << "bad JSON: " << text << "\n";
		std::exit(2);
	}
	return v;
}

// [{"group":bool,"id":n,"name":s,"removable":bool}, ...]
std::list<VEXO::Backup::UserInfo> holders(const Json::Value &rows)
{
	std::list<VEXO::Backup::UserInfo> out;
	for (const Json::Value &r : rows) {
		VEXO::Backup::UserInfo u;
		u.isGroup = r["group"].asBool();
		u.id = r["id"].asUInt();
		u.name = r["name"].asString();
		// Only "removable" defaults to true; a row that leaves out the others gets false, 0 or an
		// empty name.
		u.removable = r.get("removable", true).asBool();
		out.push_back(u);
	}
	return out;
}

// The error code is read only for a negative result, so a success line carries no leftover code: 0
// prints "rc=0", while -1 with code 0x0D00 prints "rc=-1 err=0x0D00".
void print_rc(int rc)
{
	if (rc < 0)
		std::printf("rc=%d err=0x%04X\n", rc, VLIBCErrGet());
	else
		std::printf("rc=%d\n", rc);
}

int request(int argc, char **argv)
{
	const std::string what = argv[2];
	VEXO::APIRequestInfo info;
	info.params = parse(argv[3]);
	// Request and response belong to this one host, so an error a helper sets on the response
	// shows up in host.answer().
	VEXO::APIHost host(info);
	const VEXO::APIRequest *req = &host.request();
	Repository repo;
	Task task;
	if (what == "loadrepo") {
		// The helper runs in its own statement because the order in which printf's arguments are
		// evaluated is not fixed; repo must be filled before its getters are read.
		const int rc = LoadRepositoryByRequest(repo, req, &host.response());
		std::printf("rc=%d id=%d transfer=%s target=%s\n%s\n", rc, repo.getId(), repo.getTransferType().c_str(),
			    repo.getTargetType().c_str(), host.answer().c_str());
	} else if (what == "loadtask") {
		const int rc = LoadTaskAndRepositoryByRequest(task, repo, req, &host.response());
		Json::Value enc;
		// Keeps an option that was not set apart from one set to false: the first prints "unset".
		const bool has = task.options().optGet(Task::SZK_TRANS_ENCRYPT, enc);
		std::printf("rc=%d task=%d target=%s encrypt=%s repo=%d\n%s\n", rc, task.getId(),
			    task.getTargetId().c_str(), has ? (enc.asBool() ? "true" : "false") : "unset", repo.getId(),
			    host.answer().c_str());
	} else if (what == "listparam") {
		USER_LIST_PARAM p;
		Jason2ListParam(req, p);
		std::printf("type=%d group=%d offset=%lld limit=%lld substr=[%s]\n", p.type, p.isGroup ? 1 : 0,
			    static_cast<long long>(p.offset), static_cast<long long>(p.limit), p.substr.c_str());
	} else if (what == "priv" || what == "nonpriv") {
		USER_LIST_PARAM p;
		Jason2ListParam(req, p);
		// Without HOLDERS the helper gets an empty list.
		const auto list = holders(argc > 4 ? parse(argv[4]) : Json::Value(Json::arrayValue));
		Json::Value result(Json::objectValue);
		// The inner choice belongs to the second call alone: "priv" prints the helper's own
		// number, "nonpriv" turns its bool into 1 or 0.
		const int rc = what == "priv" ? GetPrivilegedUserList(list, p, result)
					      : GetNonPrivilegedUserList(list, p, result) ? 1 : 0;
		std::printf("rc=%d\n%s\n", rc, VEXO::compact_json(result).c_str());
	} else {
		return 2;
	}
	return 0;
}

} // namespace

// The exit status tells only whether the probe could do its work: 2 for unusable arguments, 3 when
// checkdest cannot load its task or repository. A helper's own failure is printed and still ends
// with 0.
int main(int argc, char **argv)
{
	if (argc < 2)
		return 2;
	const std::string cmd = argv[1];
	if (cmd == "tmpvol" || cmd == "tmpfolder") {
		// The preset text shows in the output when the helper leaves path alone.
		std::string path = "unset";
		const int rc = cmd == "tmpvol" ? VolumeTmpPathGet(path) : TmpFolderGet(path, "helper_probe.cpp", __LINE__);
		std::printf("rc=%d\n%s\n", rc, path.c_str());
	} else if (cmd == "rm" && argc == 3) {
		// The word "null" stands for a null pointer, which a command line cannot otherwise pass.
		print_rc(RemoveAll(std::string(argv[2]) == "null" ? nullptr : argv[2]));
	} else if (cmd == "request" && argc >= 4) {
		return request(argc, argv);
	} else if (cmd == "checklink" && argc == 5) {
		// atoi gives 0 for text that is not a number, so a mistyped id reaches the helper as 0.
		std::printf("%d\n", CheckLinkKey(std::atoi(argv[2]), argv[3], std::atoi(argv[4])));
	} else if (cmd == "tasks" && argc == 5) {
		for (int id : GetTaskIdByTarget(std::atoi(argv[2]), argv[3]))
			std::printf("id %d\n", id);
		for (const std::string &name : GetTaskNameByTarget(std::atoi(argv[2]), argv[3], argv[4]))
			std::printf("name %s\n", name.c_str());
	} else if (cmd == "checkdest" && argc == 3) {
		Task task;
		Repository repo;
		// The order counts: the repository id comes from the task, so the task must load first.
		if (!task.load(std::atoi(argv[2])) || !repo.load(task.getRepositoryId()))
			return 3;
		std::string detail = "untouched";
		const int code = CheckDestStatus(repo, task, detail);
		std::printf("%d %s\n", code, detail.c_str());
	} else if (cmd == "genimg" && argc == 6) {
		std::string out = "unset";
		const bool ok = GenImgBkpAppInputFile(parse(argv[2]), argv[3], argv[4], argv[5], out);
		std::printf("%s %s\n", ok ? "true" : "false", out.c_str());
		std::string text;
		// The input file is read back only after the helper reports success, as out may still hold
		// "unset" otherwise.
		if (ok && vexo::read_file(out.c_str(), text))
			std::printf("%s", text.c_str());
	} else {
		return 2;
	}
	return 0;
}
