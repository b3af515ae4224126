/*
 * Answers which options a storage target can offer and records newly made buckets, both through
 * JSON files on the local disk. getAvailableOptions walks the catalogue until an entry fits the
 * manager's repository and copies its options out, while create adds a description of the bucket
 * to a growing list. Both ask internal::enter first, and a nonzero answer becomes the manager's
 * error before anything is read or written.
 */
#include <string>

#include "backup/target.hpp"
#include "backup_internal.hpp"

namespace VEXO::Backup {

namespace {

constexpr const char *kAvailable = "/var/lib/backup/available.json";
constexpr const char *kCreated = "/var/lib/backup/created.json";

// Every member of match has to agree, so an empty object fits any repository. The comparison
// covers the JSON type as well as the value: "873" does not equal 873.
bool matches(const Repository &repository, const Json::Value &match)
{
	if (!match.isObject())
		return false;
	for (const std::string &key : match.getMemberNames()) {
		Json::Value have;
		if (key == "transfer_type")
			have = repository.getTransferType();
		else if (key == "target_type")
			have = repository.getTargetType();
		else if (!repository.getOptions().optGet(key, have))
			return false;
		if (have != match[key])
			return false;
	}
	return true;
}

} // namespace

bool TargetManager::getAvailableOptions(OptionMap &options)
{
	if (const int e = internal::enter("TargetManager::getAvailableOptions",
					  {repository_.getTransferType(), repository_.getTargetType()}))
		return fail(e);
	// The first fitting entry decides, so the order in the file matters: an entry with an integer
	// error ends the search even if a later one would offer options.
	for (const Json::Value &entry : internal::read_json(kAvailable)) {
		if (!entry.isObject() || !matches(repository_, entry["match"]))
			continue;
		if (entry["error"].isInt())
			return fail(entry["error"].asInt());
		const Json::Value &offered = entry["options"];
		for (const std::string &key : offered.getMemberNames())
			options.optSet(key, offered[key]);
		return true;
	}
	return fail(ERR_NOT_FOUND);
}

bool TargetManager::create()
{
	const std::string bucket = repository_.getOptions().optString(RepositoryNames::SZK_REMOTE_BUCKET);
	if (const int e = internal::enter("TargetManager::create", {repository_.getTransferType(), bucket}))
		return fail(e);
	if (bucket.empty())
		return fail(ERR_BAD_PARAM);
	Json::Value created = internal::read_json(kCreated);
	// append needs an array, so any other content gives way to an empty list first.
	if (!created.isArray())
		created = Json::Value(Json::arrayValue);
	Json::Value entry(Json::objectValue);
	entry["transfer_type"] = repository_.getTransferType();
	entry["target_type"] = repository_.getTargetType();
	entry["bucket"] = bucket;
	entry["region"] = repository_.getOptions().optString(RepositoryNames::SZK_REMOTE_REGION);
	created.append(entry);
	return internal::write_json(internal::kRoot, kCreated, created) || fail(ERR_NO_PERMISSION);
}

} // namespace VEXO::Backup
