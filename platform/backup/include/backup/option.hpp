// The options of a backup record: named JSON values. Secret options (passwords and keys) are
// kept in the stored record scrambled with the core library's cipher, never in the clear.
#pragma once

#include <string>

#include <json/value.h>

namespace VEXO::Backup {

class OptionMap {
public:
	bool optSet(const std::string &key, const Json::Value &value);
	bool optGet(const std::string &key, Json::Value &value) const;
	// The option when it is a bool; false, value untouched, otherwise.
	bool optGet(const std::string &key, bool &value) const;
	// All options as one JSON object text, named by their keys (secrets in the clear).
	std::string optToJsonString() const;
	bool optIsExist(const std::string &key) const;
	bool optRemove(const std::string &key);
	// The option as the type, or def when it is absent or of another kind.
	std::string optString(const std::string &key, const std::string &def = "") const;
	bool optBool(const std::string &key, bool def = false) const;
	int optInt(const std::string &key, int def = 0) const;
	// All options, secrets in the clear.
	const Json::Value &toJson() const { return options_; }

	// The stored form (secrets scrambled) and back; false when a secret does not unscramble.
	Json::Value toStored() const;
	bool fromStored(const Json::Value &stored);

	static bool isSecret(const std::string &key);

private:
	Json::Value options_{Json::objectValue};
};

} // namespace VEXO::Backup
