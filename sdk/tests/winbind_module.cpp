// A stand-in for the domain-name module at "/lib/libnss_winbind.so.2": two domain groups, one
// of them without a gid. Built without _nss_winbind_sidtogid (WINBIND_NO_GID_CALL) it is a
// module missing a call.
#include <cstddef>
#include <cstring>
#include <sys/types.h>

namespace {

constexpr int kSuccess = 1, kNotFound = 0;

const struct {
	const char *name, *sid;
	gid_t gid;
} kGroups[] = {{"CORP\\users", "S-1-5-21-1-2-3-513", 200000}, {"CORP\\orphans", "S-1-5-21-1-2-3-999", 0}};

} // namespace

extern "C" int _nss_winbind_nametosid(const char *name, int *sidType, char *sid, size_t size)
{
	for (auto &g : kGroups)
		if (std::strcmp(name, g.name) == 0 && std::strlen(g.sid) < size) {
			std::strcpy(sid, g.sid);
			*sidType = 2; // a domain group
			return kSuccess;
		}
	return kNotFound;
}

#ifndef WINBIND_NO_GID_CALL
extern "C" int _nss_winbind_sidtogid(const char *sid, gid_t *gid)
{
	for (auto &g : kGroups)
		if (std::strcmp(sid, g.sid) == 0 && g.gid != 0) {
			*gid = g.gid;
			return kSuccess;
		}
	return kNotFound;
}
#endif
