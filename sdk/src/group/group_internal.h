// What the group index functions share.
#pragma once

#include <string>

#include "user/user_internal.h"
#include "vexosdk/group.h"

namespace vexo::group {

vexo::account::FileSet group_files(VEXO_GROUP_DB *db);

// The extra-administrator file of a category, or "" for a category that is empty or could
// step out of the folder ("/" or "..").
std::string extra_admin_path(const char *szCategory);

// The members of an extra-administrator file, in the order they are stored.
inline constexpr const char *kExtraAdminLists[] = {"local_uid", "local_gid", "directory_uid", "directory_gid"};

} // namespace vexo::group
