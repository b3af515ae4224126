// The versions kept in a backup target. Stored as
// "/var/lib/backup/version/<repository id>/<target id>.json": {"ready": bool (default true),
// "versions": [{"id", "status", "time", "modify", "folders": {<path>: [{"name", "size", "is_dir",
// "mtime"}...]}}...]}, oldest first.
#pragma once

#include <cstdint>
#include <ctime>
#include <list>
#include <memory>
#include <string>

#include <json/value.h>

#include "backup/repository.hpp"

namespace VEXO::Backup {

struct VersionInfo {
	std::string id;
	int status = 0;
	time_t time = 0;
	unsigned long long modify = 0;
};

struct VersionSummary {
	int count = 0;
	time_t start = 0;
	time_t end = 0;
};

struct BrowseInfo {
	std::string name;
	uint32_t size = 0;
	bool isDir = false;
	int64_t mtime = 0;
};

class VersionManager {
public:
	// The versions of the repository's target; empty when the target has no record.
	static std::shared_ptr<VersionManager> factory(const Repository &repository, const std::string &targetId);

	bool isReady();
	bool getSummary(VersionSummary &summary);
	// False with error 6 when there is no such version.
	bool getVersion(const std::string &versionId, VersionInfo &info);
	bool listFolder(const std::string &versionId, const std::string &path, std::list<BrowseInfo> &out);
	// Removes the versions of the list; false, nothing removed, when one is not there.
	bool deleteVersions(const std::list<std::string> &ids);
	int getError(std::string &message) const;

	enum { ERR_VERSION_NOT_FOUND = 6 };

private:
	bool fail(int error);
	std::string path_;
	std::string folder_;
	Json::Value record_;
	int error_ = 0;
};

// Lines of the user-visible backup log: versions deleted, or failing to be.
bool writeLogVersionDelete(const Repository &repository, const std::string &targetId, const std::string &text);
bool writeLogVersionDeleteFailed(const Repository &repository, const std::string &targetId, const std::string &text);

} // namespace VEXO::Backup
