// Helpers the handlers share, none of which keeps state between calls: the request's parameters
// and the records it names (request.cpp), JSON lists and texts (json_list.cpp), temporary data
// (tmp_folder.cpp) and the pages of accounts with or without a privilege (account_page.cpp).
// All of them log under the name "util.cpp".
#pragma once

#include <cstdint>
#include <ctime>
#include <list>
#include <string>

#include <json/value.h>

#include "backup/repository.hpp"
#include "backup/task.hpp"
#include "backup/user.hpp"
#include "webapi/webapi.hpp"

// 1 when the request carries every name of the list (ended by a null entry), 0 at the first
// missing one; an empty or absent list gives 1. Callers answer 4400 on 0.
int ParamValidate(VEXO::APIRequest *request, const char *const *names);

// True when value is an array with an element equal to the JSON text text.
bool JsonArrayHas(const Json::Value &value, const std::string &text);
// Appends every element of the array, as text, to list.
void JsonToStrList(const Json::Value &value, std::list<std::string> &list);
// The items as an array of texts.
Json::Value JsonFromStrList(const std::list<std::string> &list);
// Appends the items to text, separated by ", ".
void ListToString(const std::list<std::string> &list, std::string &text);
// The value as JSON text on one line, without spaces.
std::string JsonCompact(const Json::Value &value);

// The temporary folder of the volume best suited to temporary data. 0, or -1 with text as it was.
int VolumeTmpPathGet(std::string &text);
// A new folder "BKP_TEMP_XXXXXX" in that volume's temporary folder, or in "/tmp" when there is
// none; text is its path followed by "/". 0, or -1 logged at the caller's file and line
// (VEXO_SRC_FILE, __LINE__). The caller removes it with RemoveAll.
int TmpFolderGet(std::string &text, const char *file, int line);
// Removes a file, or a folder with everything below it; a link is removed itself, never
// followed. 0 (also when nothing is there), or -1 at the first failure.
int RemoveAll(const char *path);

// Repository settings from a JSON object (all of the request's parameters); changed tells
// whether the target manager changed anything. With isCreate the transfer and target types are
// taken first.
bool SetRepositoryByJson(VEXO::Backup::Repository &repository, const Json::Value &json, bool &changed,
			 bool isCreate);
bool SetRepositoryByRequest(VEXO::Backup::Repository &repository, const VEXO::APIRequest *request, bool &changed,
			    bool isCreate);
// The repository of "repo_id", or one described by the request. 1, or 0 once it answered
// 4401 (no such repository) or 4400 (the description is not valid).
int LoadRepositoryByRequest(VEXO::Backup::Repository &repository, const VEXO::APIRequest *request,
			    VEXO::APIResponse *response);
// The task of "task_id" with its repository, or a task for "target_id" of the repository the
// request gives. 1, or 0 (answered only where LoadRepositoryByRequest answered).
int LoadTaskAndRepositoryByRequest(VEXO::Backup::Task &task, VEXO::Backup::Repository &repository,
				   const VEXO::APIRequest *request, VEXO::APIResponse *response);
// The same for a handler: false once the request was answered (4400 where the loader did not
// answer itself), the failure logged at the caller's file and line.
bool WebApiLoadTaskAndRepository(VEXO::Backup::Task &task, VEXO::Backup::Repository &repository,
				 const VEXO::APIRequest *request, VEXO::APIResponse *response, const char *file,
				 int line);

// 1 when the task is still bound to the target (or nothing can be checked), 0 when it is not
// or when loading fails.
int CheckLinkKey(int repositoryId, const std::string &targetId, int taskId);
// The backup tasks of the repository's target, in the library's order: their ids, or the names
// of those whose link key is linkKey (every one for an empty linkKey).
std::list<int> GetTaskIdByTarget(int repositoryId, const std::string &targetId);
std::list<std::string> GetTaskNameByTarget(int repositoryId, const std::string &targetId, const std::string &linkKey);

// 0 when the task's destination is usable, else a web API code; for rsync destinations that
// cannot be reached detail may get a JSON text of the failures by name.
int CheckDestStatus(VEXO::Backup::Repository &repository, VEXO::Backup::Task &task, std::string &detail);

// One page request of a user or group list.
struct USER_LIST_PARAM {
	int32_t type = 0;     // 1 local, 2 domain, 8 LDAP, 11 all three
	bool isGroup = false; // list groups
	int64_t offset = 0;
	int64_t limit = -1; // -1: no limit
	std::string substr; // name filter
};

// One account collected for the list of accounts without a privilege.
struct USER_LIST_INFO {
	uint32_t id = 0;
	std::string name;
	std::string description;
	bool enabled = false; // it does not hold the privilege yet
};

// From "type", "offset", "limit" and "substr".
void Jason2ListParam(const VEXO::APIRequest *request, USER_LIST_PARAM &param);
// One page of the holders of a privilege into result ("user", "total"). 1.
int GetPrivilegedUserList(const std::list<VEXO::Backup::UserInfo> &list, const USER_LIST_PARAM &param,
			  Json::Value &result);
// One page of all accounts of the kind, each marked whether it may still be given the
// privilege. False when the account enumeration fails.
bool GetNonPrivilegedUserList(const std::list<VEXO::Backup::UserInfo> &list, const USER_LIST_PARAM &param,
			      Json::Value &result);

// Writes the image backup tool's input file naming the application folders (apps: names) to
// restore to dest, and sets outPath to it; the caller removes it. True or false.
bool GenImgBkpAppInputFile(const Json::Value &apps, const std::string &dest, const std::string &metaPath,
			   const std::string &dataPath, std::string &outPath);

// A time as local time in the form "%F %H:%M:%S" ("" when it cannot be shown).
std::string LocalTimeText(time_t t);
