// The backup library's folders and the accounts the repository and target tests judge rights
// by: 1026 admin (in "administrators"), 1027 plain (in the group staff, 1029) and 1028 maker.
#pragma once

#include "testkit/sandbox.hpp"

namespace vexo::test::backupapi {

inline void lay_backup_accounts(testkit::Sandbox &sb)
{
	sb.dir("/var/lib/backup", 0755).dir("/var/lib/backup/task", 0700).dir("/var/lib/backup/repository", 0700);
	sb.dir("/var/lib/vexoos", 0755);
	sb.file("/etc/passwd",
		"root:x:0:0::/root:/bin/sh\nadmin:x:1026:100::/:/bin/false\nplain:x:1027:100::/:/bin/false\n"
		"maker:x:1028:100::/:/bin/false\n",
		0644);
	sb.file("/etc/group", "root:x:0:\nusers:x:100:\nadministrators:x:101:admin\nstaff:x:1029:plain\n", 0644);
}

} // namespace vexo::test::backupapi
