/*
 * Answers questions about the stored versions of a backup target, reaches files in a repository's
 * destination folder, and supplies temporary files and read-only SQLite queries.
 * VersionManager::factory loads a target's JSON record once; the queries work on that copy in
 * memory, and deleteVersions writes it back. A TransferAgent comes from its own factory and needs
 * setTaskOptions before it looks up or copies files. VersionManager methods report failure as
 * false and keep the number for getError.
 */
#include "backup/version.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "backup/names.hpp"
#include "backup_internal.hpp"
#include "vexo/io.hpp"

namespace VEXO::Backup {

namespace {

const std::string kVersions = std::string(internal::kRoot) + "/version";

// The target id becomes part of a file name, so it must be one component. A NUL would cut the path
// short at c_str().
bool safe_component(const std::string &s)
{
	return !s.empty() && s != "." && s != ".." && s.find('/') == std::string::npos &&
	       s.find('\0') == std::string::npos;
}

} // namespace

// Repository 1 and target "t1" lead to "version/1/t1.json" below the root. A refusal or an
// unreadable record gives a null pointer without an error number, as there is no manager to hold
// one.
std::shared_ptr<VersionManager> VersionManager::factory(const Repository &repository, const std::string &targetId)
{
	if (internal::enter("VersionManager::factory", {std::to_string(repository.getId()), targetId}) ||
	    !safe_component(targetId))
		return nullptr;
	auto manager = std::make_shared<VersionManager>();
	manager->folder_ = kVersions + "/" + std::to_string(repository.getId());
	manager->path_ = manager->folder_ + "/" + targetId + ".json";
	const auto record = internal::read_record(manager->path_);
	if (!record)
		return nullptr;
	manager->record_ = *record;
	return manager;
}

// Returns false so that callers can write "return fail(e)". A later success does not reset the
// number, so getError tells something only right after a failure.
bool VersionManager::fail(int error)
{
	error_ = error;
	return false;
}

bool VersionManager::isReady()
{
	if (const int e = internal::enter("VersionManager::isReady", {}))
		return fail(e);
	// A missing or non-boolean "ready" counts as ready. A stored false makes the result false
	// without setting an error.
	return !record_["ready"].isBool() || record_["ready"].asBool();
}

bool VersionManager::getSummary(VersionSummary &summary)
{
	if (const int e = internal::enter("VersionManager::getSummary", {}))
		return fail(e);
	summary = VersionSummary();
	for (const Json::Value &v : record_["versions"]) {
		const time_t t = v["time"].isInt64() ? static_cast<time_t>(v["time"].asInt64()) : 0;
		// The first version sets both bounds whatever its time is; later ones only widen them.
		// Times 200, 100, 300 give start 100, end 300 and count 3. A version without a usable time
		// counts as 0 and so pulls start down to 0.
		if (summary.count == 0 || t < summary.start)
			summary.start = t;
		if (summary.count == 0 || t > summary.end)
			summary.end = t;
		++summary.count;
	}
	return true;
}

// The first version with this id wins. Missing or mistyped fields become 0, and info is written
// only when the version is found.
bool VersionManager::getVersion(const std::string &versionId, VersionInfo &info)
{
	if (const int e = internal::enter("VersionManager::getVersion", {versionId}))
		return fail(e);
	for (const Json::Value &v : record_["versions"]) {
		if (!v["id"].isString() || v["id"].asString() != versionId)
			continue;
		info.id = versionId;
		info.status = v["status"].isInt() ? v["status"].asInt() : 0;
		info.time = v["time"].isInt64() ? static_cast<time_t>(v["time"].asInt64()) : 0;
		info.modify = v["modify"].isUInt64() ? v["modify"].asUInt64() : 0;
		return true;
	}
	return fail(ERR_VERSION_NOT_FOUND);
}

bool VersionManager::listFolder(const std::string &versionId, const std::string &path, std::list<BrowseInfo> &out)
{
	if (const int e = internal::enter("VersionManager::listFolder", {versionId, path}))
		return fail(e);
	for (const Json::Value &v : record_["versions"]) {
		if (!v["id"].isString() || v["id"].asString() != versionId)
			continue;
		const Json::Value &folders = v["folders"];
		// The folder map is keyed by the full path text, so path must match a key exactly.
		// isObject comes first because isMember may not be asked of other JSON types. An unknown
		// path and an unknown version give different errors.
		if (!folders.isObject() || !folders.isMember(path) || !folders[path].isArray())
			return fail(ERR_NOT_FOUND);
		out.clear();
		for (const Json::Value &e : folders[path]) {
			BrowseInfo b;
			b.name = e["name"].isString() ? e["name"].asString() : "";
			b.size = e["size"].isUInt() ? e["size"].asUInt() : 0;
			b.isDir = e["is_dir"].isBool() && e["is_dir"].asBool();
			b.mtime = e["mtime"].isInt64() ? e["mtime"].asInt64() : 0;
			out.push_back(b);
		}
		return true;
	}
	return fail(ERR_VERSION_NOT_FOUND);
}

// Deletes all the given versions or none.
bool VersionManager::deleteVersions(const std::list<std::string> &ids)
{
	std::string joined;
	for (const std::string &id : ids)
		joined += (joined.empty() ? "" : ",") + id;
	if (const int e = internal::enter("VersionManager::deleteVersions", {joined}))
		return fail(e);
	Json::Value kept(Json::arrayValue);
	size_t removed = 0;
	for (const Json::Value &v : record_["versions"]) {
		bool listed = false;
		for (const std::string &id : ids)
			listed = listed || (v["id"].isString() && v["id"].asString() == id);
		if (listed)
			++removed;
		else
			kept.append(v);
	}
	// With ids "a" and "x" and only "a" stored, removed is 1 against 2 and nothing is deleted. An
	// id given twice fails the same way, since it matches one entry but counts as two.
	if (removed != ids.size())
		return fail(ERR_VERSION_NOT_FOUND);
	// The change is made on a copy and record_ follows only after the write succeeded, so memory
	// does not run ahead of the file.
	Json::Value record = record_;
	record["versions"] = kept;
	if (!internal::write_json(folder_, path_, record))
		return fail(ERR_NO_PERMISSION);
	record_ = record;
	return true;
}

int VersionManager::getError(std::string &message) const
{
	message = error_ ? "error " + std::to_string(error_) : "";
	return error_;
}

} // namespace VEXO::Backup

namespace VEXO::Backup {

// Filters, sorts, then cuts out a page. total counts the versions that pass the filter, before
// paging, so a caller can tell how many pages there are.
bool VersionManager::listVersions(const ListOption &option, std::list<VersionInfo> &out, int &total)
{
	if (const int e = internal::enter("VersionManager::listVersions",
					  {std::to_string(option.offset), std::to_string(option.limit),
					   std::to_string(option.sortDirection)}))
		return fail(e);
	std::list<VersionInfo> all;
	for (const Json::Value &v : record_["versions"]) {
		VersionInfo info;
		// getVersion is a journalled call of its own, so a fault there drops one version from the
		// list and sets error_, although this call goes on.
		if (!v["id"].isString() || !getVersion(v["id"].asString(), info))
			continue;
		// Both time bounds are inclusive, and a negative timeTo means no upper bound.
		if ((option.successOnly && info.status != 2) || info.time < option.timeFrom ||
		    (option.timeTo >= 0 && info.time > option.timeTo))
			continue;
		all.push_back(info);
	}
	// 1 sorts oldest first, any other value newest first. list::sort is stable, so versions of
	// equal time keep their order in the record.
	all.sort([&](const VersionInfo &a, const VersionInfo &b) {
		return option.sortDirection == 1 ? a.time < b.time : a.time > b.time;
	});
	total = static_cast<int>(all.size());
	out.clear();
	int index = 0;
	for (const VersionInfo &info : all) {
		// With 5 versions, offset 1 and limit 2, the entries at 1 and 2 are returned and total is
		// 5. A negative limit means no limit, 0 returns none.
		if (index++ < option.offset)
			continue;
		if (option.limit >= 0 && static_cast<int>(out.size()) >= option.limit)
			break;
		out.push_back(info);
	}
	return true;
}

std::shared_ptr<TransferAgent> TransferAgent::factory(const Repository &repository)
{
	if (internal::enter("TransferAgent::factory", {std::to_string(repository.getId())}) || repository.getId() < 1)
		return nullptr;
	auto agent = std::make_shared<TransferAgent>();
	// The trailing slash matters: other methods append names straight to root_. The folder need
	// not exist yet; isValid tests that.
	agent->root_ = std::string(internal::kRoot) + "/destination/" + std::to_string(repository.getId()) + "/";
	return agent;
}

bool TransferAgent::setTaskOptions(const Task &task)
{
	if (internal::enter("TransferAgent::setTaskOptions", {std::to_string(task.getId()), task.getTargetId()}))
		return false;
	// Opens the way for isFileExist, downloadFile and listDir. A target chosen earlier through
	// setTargetId takes precedence over the task's.
	connected_ = true;
	if (target_.empty())
		target_ = task.getTargetId();
	return true;
}

bool TransferAgent::isFileExist(const std::string &remotePath)
{
	struct stat st {};
	// lstat does not follow a link in the last component, so such a link does not count as a file.
	return !internal::enter("TransferAgent::isFileExist", {remotePath}) && connected_ &&
	       ::lstat((root_ + remotePath).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool TransferAgent::downloadFile(const std::string &remotePath, const std::string &localPath)
{
	if (internal::enter("TransferAgent::downloadFile", {remotePath, localPath}) || !connected_)
		return false;
	// The whole source is read before the local file is opened, so a failed read does not truncate
	// the destination.
	std::string content;
	if (!vexo::read_file((root_ + remotePath).c_str(), content))
		return false;
	// Without O_CREAT the local file has to exist already, for example one made by ScopedTempFile;
	// O_NOFOLLOW refuses a link in its place.
	const int fd = ::open(localPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
	if (fd < 0)
		return false;
	const bool written = vexo::write_all(fd, content.data(), content.size());
	// close comes first in the condition so that the descriptor is released after a failed write
	// too; its own result counts because a write error can surface only there.
	return ::close(fd) == 0 && written;
}

ScopedTempFile::ScopedTempFile(const std::string &prefix, bool create)
{
	// mkostemp replaces the six X in place, hence the writable buffer. On failure path_ stays
	// empty and the destructor has nothing to remove.
	std::string name = "/tmp/" + prefix + "XXXXXX";
	const int fd = ::mkostemp(name.data(), O_CLOEXEC);
	if (fd < 0)
		return;
	::close(fd);
	// Without create only the name is kept and no file stands behind it. The destructor still
	// removes whatever lies there by then.
	if (!create)
		::unlink(name.c_str());
	path_ = name;
}

ScopedTempFile::~ScopedTempFile()
{
	if (!path_.empty())
		::unlink(path_.c_str());
}

// A position outside the table gives an empty string, the same as a NULL stored by getTable.
std::string SmallSqliteTable::getValue(size_t row, size_t column) const
{
	return row < rows_.size() && column < rows_[row].size() ? rows_[row][column] : std::string();
}

SmallSqliteDb::~SmallSqliteDb()
{
	if (db_)
		sqlite3_close(db_);
}

bool SmallSqliteDb::open(const std::string &path)
{
	if (internal::enter("SmallSqliteDb::open", {path}) || db_)
		return false;
	if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
		// SQLite usually hands out a handle even when opening fails, and it has to be closed.
		// Resetting db_ allows another open and keeps the destructor from closing it twice.
		sqlite3_close(db_);
		db_ = nullptr;
		return false;
	}
	return true;
}

namespace {

// The words are pasted into the SQL text, where a table name cannot be a bound parameter, so only
// letters, digits and underscores are let in. The unsigned char matters because isalnum is
// undefined for negative values.
bool plain_name(const std::string &s)
{
	return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

} // namespace

bool SmallSqliteDb::getTable(SmallSqliteTable &table, const char *format, const std::string &name, const std::string &word)
{
	if (internal::enter("SmallSqliteDb::getTable", {name, word}) || !db_ || !plain_name(name) || !plain_name(word))
		return false;
	// format may use "%s" at most twice, first for name and then for word. Each replaces two
	// characters, so the sum of the lengths plus one for the NUL is always enough.
	std::vector<char> sql(std::strlen(format) + name.size() + word.size() + 1);
	std::snprintf(sql.data(), sql.size(), format, name.c_str(), word.c_str());
	sqlite3_stmt *stmt = nullptr;
	if (sqlite3_prepare_v2(db_, sql.data(), -1, &stmt, nullptr) != SQLITE_OK)
		return false;
	SmallSqliteTable out;
	int rc = SQLITE_OK;
	while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
		std::vector<std::string> row;
		for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
			const unsigned char *text = sqlite3_column_text(stmt, c);
			row.emplace_back(text ? reinterpret_cast<const char *>(text) : "");
		}
		out.rows_.push_back(std::move(row));
	}
	// Finalized before the result is judged, because sqlite3_close refuses a connection with open
	// statements. Any end other than SQLITE_DONE means the rows are incomplete, so they are
	// dropped and table keeps its old content.
	sqlite3_finalize(stmt);
	if (rc != SQLITE_DONE)
		return false;
	table = std::move(out);
	return true;
}

} // namespace VEXO::Backup
