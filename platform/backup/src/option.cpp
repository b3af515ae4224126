/*
 * Holds options as one JSON object in memory, with secrets in plain text there and encrypted in
 * the form meant for storage. toStored and fromStored convert between the two, and both ask
 * isSecret which string values need the cipher. The typed getters treat a value of another type
 * like a missing one.
 */
#include <cstring>
#include <initializer_list>
#include <vector>

#include <json/writer.h>

#include "backup/names.hpp"
#include "backup/option.hpp"
#include "vexocore/cipher.h"

namespace VEXO::Backup {

bool OptionMap::isSecret(const std::string &key)
{
	for (const char *k : {RepositoryNames::SZK_PASSWORD, RepositoryNames::SZK_SECRET_KEY, TaskNames::SZK_ENC_PASSWORD})
		if (key == k)
			return true;
	return false;
}

bool OptionMap::optSet(const std::string &key, const Json::Value &value)
{
	if (key.empty())
		return false;
	options_[key] = value;
	return true;
}

bool OptionMap::optGet(const std::string &key, Json::Value &value) const
{
	if (!options_.isMember(key))
		return false;
	value = options_[key];
	return true;
}

// Takes a JSON boolean only: the number 1 or the text "true" gives false, and value keeps what it
// held.
bool OptionMap::optGet(const std::string &key, bool &value) const
{
	const Json::Value *v = options_.find(key.data(), key.data() + key.size());
	if (!v || !v->isBool())
		return false;
	value = v->asBool();
	return true;
}

std::string OptionMap::optToJsonString() const
{
	Json::StreamWriterBuilder builder;
	builder["indentation"] = "";
	return Json::writeString(builder, options_);
}

bool OptionMap::optIsExist(const std::string &key) const
{
	return options_.isMember(key);
}

bool OptionMap::optRemove(const std::string &key)
{
	return options_.removeMember(key, nullptr);
}

std::string OptionMap::optString(const std::string &key, const std::string &def) const
{
	const Json::Value *v = options_.find(key.data(), key.data() + key.size());
	return v && v->isString() ? v->asString() : def;
}

bool OptionMap::optBool(const std::string &key, bool def) const
{
	const Json::Value *v = options_.find(key.data(), key.data() + key.size());
	return v && v->isBool() ? v->asBool() : def;
}

int OptionMap::optInt(const std::string &key, int def) const
{
	// find returns a null pointer for an absent key and inserts nothing; the text "3" or the
	// number 3000000000 gives def, as neither is an int.
	const Json::Value *v = options_.find(key.data(), key.data() + key.size());
	return v && v->isInt() ? v->asInt() : def;
}

Json::Value OptionMap::toStored() const
{
	Json::Value stored(Json::objectValue);
	for (const std::string &key : options_.getMemberNames()) {
		const Json::Value &v = options_[key];
		if (!isSecret(key) || !v.isString()) {
			stored[key] = v;
			continue;
		}
		const std::string plain = v.asString();
		// Four characters for each group of three, the last one started or spare, plus the
		// terminator: 10 bytes get 4 * (3 + 1) + 1 = 17.
		std::vector<char> out(4 * (plain.size() / 3 + 1) + 1);
		if (!VLIBCryptSzEncrypt(plain.c_str(), out.data(), static_cast<int>(out.size())))
			continue; // a secret is never stored in the clear
		stored[key] = out.data();
	}
	return stored;
}

// Builds the new set aside and puts it in place at the end, so a secret that fails to decrypt
// leaves options_ as it was. Null is accepted as an empty set.
bool OptionMap::fromStored(const Json::Value &stored)
{
	Json::Value options(Json::objectValue);
	if (!stored.isNull() && !stored.isObject())
		return false;
	for (const std::string &key : stored.getMemberNames()) {
		const Json::Value &v = stored[key];
		if (!isSecret(key) || !v.isString()) {
			options[key] = v;
			continue;
		}
		const std::string scrambled = v.asString();
		std::vector<char> out(3 * (scrambled.size() / 4 + 1) + 1);
		if (!VLIBCryptSzDecrypt(scrambled.c_str(), out.data(), static_cast<int>(out.size())))
			return false;
		options[key] = out.data();
	}
	options_ = options;
	return true;
}

} // namespace VEXO::Backup
