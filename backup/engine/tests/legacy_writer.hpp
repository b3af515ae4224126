// A writer of the legacy raw backup file for tests: items and records from tables, in the
// file's big-endian words. The engine itself only reads these files.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <variant>
#include <vector>

namespace vexo::test::backup::raw {

inline std::string word(int32_t v)
{
	const auto u = static_cast<uint32_t>(v);
	return {static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8), static_cast<char>(u)};
}

// A long item, or a string item holding the text and its zero byte.
using Item = std::variant<int32_t, std::string>;

inline std::string items(std::initializer_list<Item> list)
{
	std::string out;
	for (const Item &i : list) {
		if (const auto *v = std::get_if<int32_t>(&i)) {
			out += word(2) + word(4) + word(*v);
		} else {
			const std::string &s = std::get<std::string>(i);
			out += word(1) + word(static_cast<int32_t>(s.size() + 1)) + s + std::string(1, '\0');
		}
	}
	return out;
}

inline std::string head(int32_t category = 1) { return "VEXO" + word(category) + word(0); }

inline std::string record(int32_t command, int32_t version, const std::string &payload)
{
	return word(command) + word(version) + word(static_cast<int32_t>(payload.size())) + payload;
}

// One account of a user record of that version.
struct User {
	std::string name, hash = "$6$r$hash", full = "full", smb1 = "FEDCBA9876543210FEDCBA9876543210",
			   smb2 = "0123456789ABCDEF0123456789ABCDEF", mail = "";
	int32_t expire = 0, priv = 0, change = 0;
};

inline std::string users(int32_t version, const std::vector<User> &list)
{
	std::string out = items({static_cast<int32_t>(list.size())});
	for (const User &u : list) {
		out += items({u.name, u.hash, u.full, u.smb1, u.smb2, u.expire});
		if (version > 6)
			out += items({u.priv});
		out += items({u.mail});
		if (version > 2)
			out += items({u.change});
	}
	return record(0x100, version, out);
}

// One group {name, gid, description, members}.
struct Group {
	std::string name;
	int32_t gid;
	std::string desc;
	std::vector<std::string> members;
};

inline std::string groups(const std::vector<Group> &list)
{
	std::string out = items({static_cast<int32_t>(list.size())});
	for (const Group &g : list) {
		out += items({1, g.name, g.gid, g.desc, static_cast<int32_t>(g.members.size())});
		for (const std::string &m : g.members)
			out += items({m});
	}
	return record(0x200, 1, out);
}

// One user's quota entries {device, device number, quota}.
struct QuotaEntry {
	std::string device;
	int32_t number, quota;
};
struct UserQuota {
	std::string name;
	std::vector<QuotaEntry> entries;
};

// A quota record: RAID mode (the flag set or a version above 4) announces the number of
// entries per user, taken from the first user.
inline std::string quotas(int32_t version, int32_t raid, const std::vector<UserQuota> &list)
{
	std::string out = items({static_cast<int32_t>(list.size()), raid});
	if (raid != 0 || version > 4)
		out += items({list.empty() ? 0 : static_cast<int32_t>(list[0].entries.size())});
	for (const UserQuota &u : list) {
		out += items({u.name});
		for (const QuotaEntry &e : u.entries)
			out += items({e.device, e.number, e.quota});
	}
	return record(0x1000000, version, out);
}

} // namespace vexo::test::backup::raw
