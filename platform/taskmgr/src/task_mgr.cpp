/*
 * Finds an owner's tasks by listing the record files in the owner's folder, and opens single ones
 * through Task's private constructor. It keeps no list of its own, so each call shows what is on
 * disk at that time.
 */
#include <dirent.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "kyrtask/task.hpp"
#include "store.hpp"

namespace KYR {

TaskMgr::TaskMgr(const std::string &owner) : owner_(owner) {}

Json::Value TaskMgr::getAllTaskId(const std::string &prefix) const
{
	Json::Value ids(Json::arrayValue);
	if (!kyrtask::valid_name(owner_))
		return ids;
	struct CloseDir {
		void operator()(DIR *d) const { ::closedir(d); }
	};
	std::unique_ptr<DIR, CloseDir> dir(::opendir(kyrtask::owner_dir(owner_).c_str()));
	if (!dir)
		return ids;
	static const std::string kSuffix = ".json";
	std::vector<std::string> found;
	while (const dirent *e = ::readdir(dir.get())) {
		const std::string name = e->d_name;
		// compare() gives nonzero when the ending differs; the size test also drops a bare
		// ".json", whose id would be empty.
		if (name.size() <= kSuffix.size() || name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix))
			continue; // not a record (a record being written is "<id>.json.XXXXXX")
		std::string id = name.substr(0, name.size() - kSuffix.size());
		if (id.compare(0, prefix.size(), prefix) == 0 && kyrtask::valid_name(id))
			found.push_back(std::move(id));
	}
	// readdir() promises no order.
	std::sort(found.begin(), found.end());
	for (const std::string &id : found)
		ids.append(id);
	return ids;
}

Task *TaskMgr::getTask(const std::string &id) const
{
	// With create false, asking for an unknown id leaves no record behind.
	std::unique_ptr<Task> task(new Task(owner_, id, false));
	return task->open_ ? task.release() : nullptr;
}

} // namespace KYR
