// The versions kept in a backup target. Stored as
// "/var/lib/backup/version/<repository id>/<target id>.json": {"ready": bool (default true),
// "versions": [{"id", "status", "time", "modify", "folders": {<path>: [{"name", "size", "is_dir",
// "mtime"}...]}, "shares": [<name>...]}...]}, oldest first.
#pragma once

#include <cstdint>
#include <ctime>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "backup/repository.hpp"
#include "backup/task.hpp"
#include "backup/transfer.hpp"

struct sqlite3;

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

// Which versions a list gives, and in which order (sort key 2: by time).
struct ListOption {
	int offset = 0;
	int limit = -1; // -1: all
	int sortKey = 2;
	int sortDirection = 2; // 1 ascending, 2 descending
	int64_t timeTo = -1;   // -1: no bound
	int64_t timeFrom = 0;
	bool successOnly = false;
};

class VersionManager {
public:
	// The versions of the repository's target; empty when the target has no record.
	static std::shared_ptr<VersionManager> factory(const Repository &repository, const std::string &targetId);

	bool isReady();
	bool getSummary(VersionSummary &summary);
	// The versions the option selects, in its order; total is the number before offset and limit.
	bool listVersions(const ListOption &option, std::list<VersionInfo> &out, int &total);
	// False with error 6 when there is no such version.
	bool getVersion(const std::string &versionId, VersionInfo &info);
	bool listFolder(const std::string &versionId, const std::string &path, std::list<BrowseInfo> &out);
	// Removes the versions of the list; false, nothing removed, when one is not there.
	bool deleteVersions(const std::list<std::string> &ids);
	int getError(std::string &message) const;
	// The shared folders a version holds (its record's "shares"), as stored; false with error 6
	// when there is no such version.
	bool listShare(const std::string &versionId, std::list<std::string> &out);

	enum { ERR_VERSION_NOT_FOUND = 6 };

private:
	bool fail(int error);
	std::string path_;
	std::string folder_;
	Json::Value record_;
	int error_ = 0;
};

// The files of a repository's destination, kept in the stand-in under
// "/var/lib/backup/destination/<repository id>/".
class TransferAgent {
public:
	static std::shared_ptr<TransferAgent> factory(const Repository &repository);
	// Prepares the agent for the task's target.
	bool setTaskOptions(const Task &task);
	// Whether the file at the remote path (relative to the destination) exists.
	bool isFileExist(const std::string &remotePath);
	bool downloadFile(const std::string &remotePath, const std::string &localPath);
	// The destination answers ("/var/lib/backup/destination/<id>/" is a folder).
	bool isValid();
	// The target whose folders listDir reads; without it, the target of the task given to
	// setTaskOptions. False for an id that is no plain name.
	bool setTargetId(const std::string &targetId);
	// The entries of the target's folder at the relative path ("" its top), folders and regular
	// files, in byte order of their names (links left out); false when the path climbs out of
	// the target (".." or a link), holds NUL or is no folder, or no task was given.
	bool listDir(const std::string &relativePath, std::list<FileInfo> &out);

private:
	std::string root_;
	bool connected_ = false;
	std::string target_;
};

// A temporary file removed when the object ends.
class ScopedTempFile {
public:
	ScopedTempFile(const std::string &prefix, bool create);
	~ScopedTempFile();
	ScopedTempFile(const ScopedTempFile &) = delete;
	ScopedTempFile &operator=(const ScopedTempFile &) = delete;
	std::string getPath() const { return path_; }

private:
	std::string path_;
};

class SmallSqliteTable {
public:
	size_t rows() const { return rows_.size(); }
	// The text of the cell, "" outside the table or for NULL.
	std::string getValue(size_t row, size_t column) const;

private:
	friend class SmallSqliteDb;
	std::vector<std::vector<std::string>> rows_;
};

// A read of a small SQLite file.
class SmallSqliteDb {
public:
	SmallSqliteDb() = default;
	~SmallSqliteDb();
	SmallSqliteDb(const SmallSqliteDb &) = delete;
	SmallSqliteDb &operator=(const SmallSqliteDb &) = delete;
	bool open(const std::string &path);
	// Runs the statement format filled with the table name and a word (both checked to be plain
	// names: letters, digits and "_"); false on any failure.
	bool getTable(SmallSqliteTable &table, const char *format, const std::string &name, const std::string &word);

private:
	::sqlite3 *db_ = nullptr;
};

// Lines of the user-visible backup log: versions deleted, or failing to be.
bool writeLogVersionDelete(const Repository &repository, const std::string &targetId, const std::string &text);
bool writeLogVersionDeleteFailed(const Repository &repository, const std::string &targetId, const std::string &text);

} // namespace VEXO::Backup
