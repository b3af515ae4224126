// A plain share record stored straight in the share database of the appliance root.
#pragma once

#include <gtest/gtest.h>

#include "vexosdk/share.h"

namespace vexo::test::updater {

inline void StoreShare(VEXOSHAREDB *db, const char *name, const char *path)
{
	VEXOSHARE t{};
	t.name = const_cast<char *>(name);
	t.path = const_cast<char *>(path);
	t.comment = t.denyList = t.rwList = t.roList = const_cast<char *>("");
	t.browseable = 1;
	t.keyLength = 32;
	ASSERT_EQ(VEXOShareDBSet(db, nullptr, &t), 0) << name;
}

} // namespace vexo::test::updater
