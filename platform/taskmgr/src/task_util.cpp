#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "kyrtask/task.hpp"
#include "store.hpp"
#include "vexo/unique_fd.hpp"

namespace KYR {

// The prefix and 16 random hexadecimal digits, created exclusively as an empty record, which
// reads as a fresh one until the first change.
std::string TaskUtil::getUniqueID(const std::string &owner, const std::string &prefix)
{
	if (!kyrtask::valid_name(owner) || prefix.find('/') != std::string::npos ||
	    prefix.find('\0') != std::string::npos)
		return "";
	kyrtask::OwnerLock lock(owner, true);
	if (!lock)
		return "";
	for (int attempt = 0; attempt < 100; ++attempt) {
		unsigned long long r = 0;
		if (::getrandom(&r, sizeof r, 0) != static_cast<ssize_t>(sizeof r))
			return "";
		char digits[17];
		std::snprintf(digits, sizeof digits, "%016llx", r);
		const std::string id = prefix + digits;
		vexo::UniqueFd fd(::open(kyrtask::record_path(owner, id).c_str(),
					 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
		if (fd)
			return id;
		if (errno != EEXIST)
			return "";
	}
	return "";
}

bool TaskUtil::checkTaskExists(const std::string &owner, const std::string &id)
{
	return kyrtask::valid_name(owner) && kyrtask::valid_name(id) &&
	       ::access(kyrtask::record_path(owner, id).c_str(), F_OK) == 0;
}

} // namespace KYR
