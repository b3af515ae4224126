#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <grp.h>
#include <memory>
#include <pwd.h>
#include <syslog.h>
#include <vector>

#include "acl/acl_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"

namespace {

// Runs lookup(buffer) with a buffer of first bytes, doubled after each ERANGE, at most tries
// times. The answer: found, not there, or failed (code set).
enum class Found { Yes, No, Failed };

template <typename Lookup>
Found with_buffer(size_t first, int tries, const char *what, const char *name, Lookup lookup)
{
	std::vector<char> buf(first);
	for (int i = 0; i < tries; i++, buf.resize(buf.size() * 2)) {
		bool there = false;
		const int rc = lookup(buf, there);
		if (rc == 0)
			return there ? Found::Yes : Found::No;
		if (rc != ERANGE) {
			VLIBCErrSet(rc == ENOMEM ? VLIBC_ERR_NO_MEMORY : VLIBC_ERR_EXEC);
			return Found::Failed;
		}
	}
	VLOG_ERR("%s failed. [%s]. Too many buffer needed.", what, name);
	VLIBCErrSet(VLIBC_ERR_NO_MEMORY);
	return Found::Failed;
}

// The id of an account record looked up by name (getpwnam_r, getgrnam_r), its buffer first
// bytes and doubled up to tries times; missing is the code of an account that does not exist.
template <typename Rec, typename Call, typename Id>
int account_id(const char *name, size_t first, int tries, const char *what, int missing, Call call, Id idOf, int *id)
{
	Rec rec{}, *res = nullptr;
	switch (with_buffer(first, tries, what, name, [&](std::vector<char> &b, bool &there) {
		const int rc = call(name, &rec, b.data(), b.size(), &res);
		there = res != nullptr;
		return rc;
	})) {
	case Found::Yes:
		*id = static_cast<int>(idOf(rec));
		return 0;
	case Found::No:
		VLIBCErrSet(missing);
		return -1;
	default:
		return -1;
	}
}

int user_id(const char *name, int *id)
{
	return account_id<struct passwd>(name, 4096, 17, "getpwnam_r", 0x1D00, ::getpwnam_r,
					 [](const struct passwd &p) { return p.pw_uid; }, id);
}

int group_id(const char *name, int *id)
{
	return account_id<struct group>(name, 64 * 1024, 13, "getgrnam_r", 0x1800, ::getgrnam_r,
					 [](const struct group &g) { return g.gr_gid; }, id);
}

// A domain group, through the domain-name module.
int domain_group_id(const char *name, int *id)
{
	constexpr int kNotFound = 0x1800;
	void *module = ::dlopen(vexo::acl::kWinbindModule, RTLD_NOW | RTLD_LOCAL);
	if (!module) {
		VLIBCErrSet(kNotFound);
		return -1;
	}
	std::unique_ptr<void, int (*)(void *)> closer(module, &::dlclose);
	auto toSid = reinterpret_cast<vexo::acl::NameToSid>(::dlsym(module, "_nss_winbind_nametosid"));
	auto toGid = reinterpret_cast<vexo::acl::SidToGid>(::dlsym(module, "_nss_winbind_sidtogid"));
	if (!toSid || !toGid) {
		VLOG_ERR("dlsym failed.");
		VLIBCErrSet(kNotFound);
		return -1;
	}
	std::vector<char> sid(vexo::acl::kSidSize);
	int sidType = 0;
	if (toSid(name, &sidType, sid.data(), sid.size()) != 1) {
		VLOG_ERR("name[%s] to sid fail\n", name);
		VLIBCErrSet(kNotFound);
		return -1;
	}
	sid.back() = '\0';
	gid_t gid = 0;
	if (toGid(sid.data(), &gid) != 1) {
		VLOG_ERR("sid to gid fail\n");
		VLIBCErrSet(kNotFound);
		return -1;
	}
	*id = static_cast<int>(gid);
	return 0;
}

} // namespace

extern "C" int VEXOACLAceNameToID(int type, const char *name, int *id)
{
	return vexo::guard(-1, [&] {
		if (!name || !id) {
			VLOG_ERR("bad parameters");
			VLIBCErrSet(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		switch (type) {
		case VEXO_ACE_USER:
			return user_id(name, id);
		case VEXO_ACE_GROUP:
			return std::strchr(name, '\\') ? domain_group_id(name, id) : group_id(name, id);
		case VEXO_ACE_OWNER:
		case VEXO_ACE_EVERYONE:
			*id = -1;
			return 0;
		default:
			VLIBCErrSet(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
	});
}
