/*
 * Keeps a repository's fields in memory and moves them to and from its JSON record. load and list
 * share from_record, which checks and decrypts, while save builds the record afresh and leaves the
 * choice of a new id to store_record. The setters change memory alone, so save has to follow for a
 * change to last.
 */
#include <initializer_list>
#include <string>

#include "backup/repository.hpp"
#include "backup_internal.hpp"

namespace VEXO::Backup {

namespace {

bool one_of(const std::string &word, std::initializer_list<const char *> words)
{
	for (const char *w : words)
		if (word == w)
			return true;
	return false;
}

// The repository of a stored record; false when the record is not one.
bool from_record(const Json::Value &record, int id, int &out_id, std::string &name, std::string &transfer,
		 std::string &target, OptionMap &options, Json::Value &targets)
{
	if (!record["transfer_type"].isString() || !record["target_type"].isString())
		return false;
	// Decrypts into a separate map, and the outputs are assigned after the last check, so a record
	// that fails leaves the caller's fields untouched.
	OptionMap o;
	if (!o.fromStored(record["options"]))
		return false;
	// The id comes from the file's name; the "id" inside the record is not consulted.
	out_id = id;
	name = record["name"].isString() ? record["name"].asString() : "";
	transfer = record["transfer_type"].asString();
	target = record["target_type"].asString();
	options = o;
	targets = record["targets"].isObject() ? record["targets"] : Json::Value(Json::objectValue);
	return true;
}

} // namespace

Repository::~Repository() = default;

bool Repository::load(int id)
{
	if (internal::enter("Repository::load", {std::to_string(id)}) || id < 1)
		return false;
	const auto record = internal::read_record(internal::record_path(internal::kRepositories, id));
	return record && from_record(*record, id, id_, name_, transfer_, target_, options_, targets_);
}

bool Repository::save()
{
	if (internal::enter("Repository::save", {std::to_string(id_), transfer_, target_}))
		return false;
	Json::Value record(Json::objectValue);
	record["name"] = name_;
	record["transfer_type"] = transfer_;
	record["target_type"] = target_;
	record["options"] = options_.toStored();
	record["targets"] = targets_;
	// A new id is kept in the object, so the next save writes the same file instead of creating
	// another.
	const int id = internal::store_record(internal::kRepositories, id_, record);
	if (id)
		id_ = id;
	return id != 0;
}

bool Repository::remove()
{
	return !internal::enter("Repository::remove", {std::to_string(id_)}) &&
	       internal::remove_record(internal::kRepositories, id_);
}

bool Repository::list(std::list<Repository> &out)
{
	if (internal::enter("Repository::list", {}))
		return false;
	out.clear();
	for (int id : internal::record_ids(internal::kRepositories)) {
		Repository r;
		const auto record = internal::read_record(internal::record_path(internal::kRepositories, id));
		// A record that cannot be read or decrypted is left out and the result stays true, so the
		// list can be shorter than the one from listId.
		if (record && from_record(*record, id, r.id_, r.name_, r.transfer_, r.target_, r.options_, r.targets_))
			out.push_back(r);
	}
	return true;
}

// A word outside the list is refused and the former type stays. Loading a record does not repeat
// this check.
bool Repository::setTransferType(const std::string &type)
{
	if (internal::enter("Repository::setTransferType", {type}) ||
	    !one_of(type, {SZV_TRANS_LOCAL, SZV_TRANS_RSYNC, SZV_TRANS_RSYNC_Cairnbox, SZV_TRANS_IMAGE_LOCAL,
			   SZV_TRANS_IMAGE_REMOTE, SZV_TRANS_CLOUD, SZV_TRANS_AWS_S3}))
		return false;
	transfer_ = type;
	return true;
}

bool Repository::setTargetType(const std::string &type)
{
	if (internal::enter("Repository::setTargetType", {type}) ||
	    !one_of(type, {SZV_TARGET_SINGLE, SZV_TARGET_MULTI, SZV_TARGET_IMAGE, SZV_TARGET_CLOUD, SZV_TARGET_SHARE,
			   SZV_TARGET_CLOUD_MULTIVERSION}))
		return false;
	target_ = type;
	return true;
}

bool Repository::setOption(const std::string &key, const std::string &value, bool secret)
{
	// The journal gets "*" in place of a secret, whether the caller marks it or isSecret knows the
	// key.
	return !internal::enter("Repository::setOption",
				{key, secret || OptionMap::isSecret(key) ? "*" : value, secret ? "1" : "0"}) &&
	       options_.optSet(key, value);
}

bool Repository::setTargetMember(const std::string &targetId, const char *member, const Json::Value &value)
{
	// isMember comes before the index because operator[] on a non-const value would insert the
	// missing id.
	if (!targets_.isObject() || !targets_.isMember(targetId) || !targets_[targetId].isObject())
		return false;
	targets_[targetId][member] = value;
	return true;
}

} // namespace VEXO::Backup
