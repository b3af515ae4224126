// One holder of a privilege over a repository or a target.
#pragma once

#include <cstdint>
#include <string>

namespace VEXO::Backup {

struct UserInfo {
	bool isGroup = false;
	uint32_t id = 0; // uid or gid
	std::string name;
	bool removable = true;
};

} // namespace VEXO::Backup
