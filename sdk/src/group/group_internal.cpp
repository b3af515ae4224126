/*
 * Ties the group handle's databases to their file names and turns a category into a file path.
 */
#include "group/group_internal.h"

#include <cstring>

namespace vexo::group {

namespace {

constexpr const char *kGroupFiles[] = {vexo::account::kGroupName, vexo::account::kGroupId,
				       vexo::account::kGroupDescDb};

} // namespace

vexo::account::FileSet group_files(VEXO_GROUP_DB *db)
{
	// Only the first handle's address is passed, with a count of 3, so kGroupFiles must keep the
	// order of the handles in VEXO_GROUP_DB.
	return {&db->pdbName, kGroupFiles, 3};
}

std::string extra_admin_path(const char *szCategory)
{
	if (!szCategory || !*szCategory || std::strchr(szCategory, '/') || std::strstr(szCategory, ".."))
		return {};
	return std::string("/usr/vexo/etc/extra-admin-") + szCategory;
}

} // namespace vexo::group
