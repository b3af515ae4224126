// The backup library's folders and the accounts the repository and target tests judge rights
// by: 1026 admin (in "administrators"), 1027 plain (in the group staff, 1029) and 1028 maker.
#pragma once

#include "testkit/accounts.hpp"
#include "testkit/sandbox.hpp"

namespace vexo::test::backupapi {

inline void lay_backup_accounts(testkit::Sandbox &sb)
{
	sb.dir("/var/lib/backup", 0755).dir("/var/lib/backup/task", 0700).dir("/var/lib/backup/repository", 0700);
	sb.dir("/var/lib/vexoos", 0755);
	testkit::Accounts()
		.passwd("root", 0, 0, "", "/root")
		.passwd("admin", 1026, 100, "", "/", "/bin/false")
		.passwd("plain", 1027, 100, "", "/", "/bin/false")
		.passwd("maker", 1028, 100, "", "/", "/bin/false")
		.group("root", 0)
		.group("users", 100)
		.group("administrators", 101, "admin")
		.group("staff", 1029, "plain")
		.lay(sb);
}

} // namespace vexo::test::backupapi
