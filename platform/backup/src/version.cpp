#include "backup/version.hpp"

#include "backup/names.hpp"
#include "backup_internal.hpp"

namespace VEXO::Backup {

namespace {

const std::string kVersions = std::string(internal::kRoot) + "/version";

bool safe_component(const std::string &s)
{
	return !s.empty() && s != "." && s != ".." && s.find('/') == std::string::npos &&
	       s.find('\0') == std::string::npos;
}

} // namespace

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

bool VersionManager::fail(int error)
{
	error_ = error;
	return false;
}

bool VersionManager::isReady()
{
	if (const int e = internal::enter("VersionManager::isReady", {}))
		return fail(e);
	return !record_["ready"].isBool() || record_["ready"].asBool();
}

bool VersionManager::getSummary(VersionSummary &summary)
{
	if (const int e = internal::enter("VersionManager::getSummary", {}))
		return fail(e);
	summary = VersionSummary();
	for (const Json::Value &v : record_["versions"]) {
		const time_t t = v["time"].isInt64() ? static_cast<time_t>(v["time"].asInt64()) : 0;
		if (summary.count == 0 || t < summary.start)
			summary.start = t;
		if (summary.count == 0 || t > summary.end)
			summary.end = t;
		++summary.count;
	}
	return true;
}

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
	if (removed != ids.size())
		return fail(ERR_VERSION_NOT_FOUND);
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
