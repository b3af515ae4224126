// Lookups of one account by id for display: its name, description and kind, over the same
// accounts the enumerations of vexoos/account.h walk.
#pragma once

#include <string>
#include <sys/types.h>

class UserInfoFromUid {
public:
	// True when an account of that uid exists; its facts then replace the earlier ones.
	bool UidSet(uid_t uid);
	const std::string &Name() const { return name_; }
	const std::string &Description() const { return desc_; } // the full-name field
	int AuthType() const { return auth_; }                    // 1 local, 2 domain, 8 LDAP

private:
	std::string name_, desc_;
	int auth_ = 0;
};

class GroupInfoFromGid {
public:
	bool GidSet(gid_t gid);
	const std::string &Name() const { return name_; }
	const std::string &Description() const { return desc_; }
	int AuthType() const { return auth_; }

private:
	std::string name_, desc_;
	int auth_ = 0;
};
