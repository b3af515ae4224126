// The identity a process acts as. A web API worker acts as root and takes a user's identity
// for work done on that user's behalf; the system's libraries judge rights by the acting
// identity. A ProcessPrivilege remembers the identity it was made under and brings it back
// when it is destroyed.
#pragma once

#include <sys/types.h>

class ProcessPrivilege {
public:
	ProcessPrivilege();
	~ProcessPrivilege();
	ProcessPrivilege(const ProcessPrivilege &) = delete;
	ProcessPrivilege &operator=(const ProcessPrivilege &) = delete;

	bool BeRoot();
	bool BeUser(uid_t uid);

	// The identity the process acts as now (root, 0, at the start).
	static uid_t ActingUid();

private:
	uid_t saved_;
};
