/*
 * Stores an object's own access control list and brings its archive bits in line with it.
 * VEXOACLSet drops the inherited entries from the caller's list itself, then sorts, encodes and
 * writes the rest or, when none is left, removes the attribute. The archive bits follow last,
 * under a root effective uid that is given up again before the return.
 */
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/xattr.h>
#include <syslog.h>
#include <vector>

#include "acl/acl_internal.h"
#include "vexo/guard.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"

namespace {

// The file-control command that sets (1) or clears (0) the file's ACL archive bit.
constexpr int kSetAclArchive = 525;

// Copies bytes, so p needs no alignment for T; the order is the machine's own, as the stored form
// wants.
template <typename T> void put(unsigned char *p, T v)
{
	std::memcpy(p, &v, sizeof v);
}

// The stored value of the list's entries; false (logged) when one has no stored form.
bool dump(const VEXO_ACL *acl, std::vector<unsigned char> &out)
{
	// The zero fill covers bytes not written below, such as 2, 3, 10 and 11 of an entry. count
	// alone sizes the buffer, so it must match the chain: two entries give 4 + 2 * 20 = 44 bytes.
	out.assign(vexo::acl::kHeadSize + vexo::acl::kEntrySize * static_cast<size_t>(acl->count), 0);
	put<uint16_t>(out.data(), static_cast<uint16_t>(acl->version));
	unsigned char *p = out.data() + vexo::acl::kHeadSize;
	for (const VEXO_ACE *e = acl->first; e; e = e->next, p += vexo::acl::kEntrySize) {
		const unsigned kind = vexo::acl::tag_kind(e->type);
		if (!kind || (e->allow != 0 && e->allow != 1)) {
			VLOG_ERR("failed to dump tag: %d, type: %d", e->allow, e->type);
			return false;
		}
		const uint32_t perm = vexo::acl::perm_to_stored(e->perm);
		if (!vexo::acl::inherit_valid(e->inherit) || perm == 0) {
			VLOG_ERR("failed to parse: inherit: %X", e->inherit);
			return false;
		}
		// These two types name no single account, so -1 is stored whatever id holds.
		const bool anyone = e->type == VEXO_ACE_OWNER || e->type == VEXO_ACE_EVERYONE;
		put<uint16_t>(p, static_cast<uint16_t>(kind | (e->allow ? vexo::acl::kTagAllow : vexo::acl::kTagDeny)));
		put<uint32_t>(p + 4, perm);
		put<uint16_t>(p + 8, e->inherit);
		put<int32_t>(p + 12, anyone ? -1 : e->id);
		put<int32_t>(p + 16, 0);
	}
	return true;
}

// Removes the own list's attribute and clears the ACL archive bit through the descriptor.
int remove_own(const char *path, int fd)
{
	// Closes only a descriptor opened here; the caller's own stays open.
	vexo::UniqueFd own;
	if (fd < 0) {
		own.reset(::open(path, O_RDONLY | O_CLOEXEC));
		if (!own) {
			vexo::acl::fail_errno(errno);
			return -1;
		}
		fd = own.get();
	}
	// An attribute that is already absent counts as removed, so the archive bit still gets
	// cleared.
	if (::fremovexattr(fd, vexo::acl::kSelfName) != 0 && errno != ENODATA) {
		const int err = errno;
		if (vexo::acl::fail_errno(err) == VLIBC_ERR_PROCESS) {
			errno = err;
			VLOG_ERR("failed to fsetxattr on [%s], errno=%m", path ? path : "");
		}
		return -1;
	}
	if (::fcntl(fd, kSetAclArchive, 0) != 0) {
		const int err = errno;
		if (vexo::acl::fail_errno(err) == VLIBC_ERR_PROCESS) {
			errno = err;
			VLOG_ERR("failed to set archive bit to [%d] of [fd:%d], errno=%m", 0, fd);
		}
		return -1;
	}
	return 0;
}

} // namespace

extern "C" int VEXOACLSet(const char *path, int fd, VEXO_ACL *acl)
{
	return vexo::guard(-1, [&] {
		if (!acl || (!path && fd < 0)) {
			VLIBCErrSet(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		// Only the object's own entries are stored; inherited ones come from its parents.
		vexo::acl::remove(acl, {.inherited = true}, nullptr);
		// remove has updated count, so it now covers the object's own entries alone.
		if (acl->count > 0) {
			// With this limit the value never exceeds 4 + 200 * 20 = 4004 bytes.
			if (acl->count > vexo::acl::kMaxEntries) {
				VLIBCErrSet(VEXO_ACL_ERR_NO_SPACE);
				return -1;
			}
			// Must come before dump, which writes the entries in list order.
			if (VEXOACLAceSort(acl) != 0) {
				VLIBCErrSet(VLIBC_ERR_PROCESS);
				return -1;
			}
			std::vector<unsigned char> value;
			if (!dump(acl, value)) {
				VLOG_ERR("failed to dump acl to EA of '%d', errno=%X", fd, VLIBC_ERR_PROCESS);
				VLIBCErrSet(VLIBC_ERR_PROCESS);
				return -1;
			}
			if (VEXOACLRawSetToEA(path, fd, value.data(), static_cast<int>(value.size())) != 0)
				return -1;
		} else if (remove_own(path, fd) != 0) {
			return -1;
		}
		// Root is taken only for the archive bits; the attribute was written with the caller's own
		// rights.
		vexo::acl::RootEuid root;
		if (!root.ok()) {
			VLOG_ERR("failed to set euid to root, errno=%m");
			vexo::acl::fail_errno(errno);
			return -1;
		}
		// Each of the two flags below lands in either set or clear. An empty list that inherits
		// gives set = ACL_SET and INHERITED, clear = HAS_ACL.
		int set = VEXO_ACL_ARCHIVE_ACL_SET, clear = 0;
		(acl->count > 0 ? set : clear) |= VEXO_ACL_ARCHIVE_HAS_ACL;
		(acl->inherited ? set : clear) |= VEXO_ACL_ARCHIVE_INHERITED;
		const int rc = VEXOACLArchiveSet(path, fd, set, clear);
		const uid_t user = root.user();
		// Restored by hand and not left to the destructor, so that a failure can be reported; it
		// then replaces rc.
		if (!root.restore()) {
			VLOG_ERR("failed to set euid to user [%u], errno=%m", static_cast<unsigned>(user));
			vexo::acl::fail_errno(errno);
			return -1;
		}
		return rc;
	});
}
