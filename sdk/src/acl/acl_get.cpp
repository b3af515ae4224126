/*
 * Loads the stored list of a path or descriptor into a heap list. The raw attribute is a head
 * followed by entries of fixed size, so its length gives the entry count; VEXOACLAlloc makes that
 * many zeroed entries and parse fills them in stored order. The archive bits are read last, for
 * the inherited flag. Success hands the caller a list even when it has no entries, with 0 returned
 * instead of 1.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <syslog.h>

#include "acl/acl_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"

namespace {

template <typename T> T field(const unsigned char *p)
{
	// Copying the bytes allows a read at any offset, whatever alignment T needs.
	T v;
	std::memcpy(&v, p, sizeof v);
	return v;
}

// Fills e from a stored entry; an entry that fails a check stays zero.
void parse(const unsigned char *p, VEXO_ACE *e)
{
	const unsigned tag = field<uint16_t>(p);
	const uint32_t stored = field<uint32_t>(p + 4);
	const unsigned inherit = field<uint16_t>(p + 8);
	const int id = field<int32_t>(p + 12);
	const int level = field<int32_t>(p + 16);
	const int perm = vexo::acl::perm_from_stored(stored);
	if (!vexo::acl::inherit_valid(inherit)) {
		VLOG_ERR("failed to parse: ACE Owner id: 0x%X, ACE tag: 0x%X, perm: 0x%X, EA_inherit: 0x%X, inherit: 0x%X",
			 id, tag, perm, inherit, inherit);
		return;
	}
	// Stored bits without a pair in the permission table are dropped, so a word of 0x20 alone also
	// ends here as 0.
	if (perm == 0) {
		VLOG_ERR("failed to parse: ACE Owner id: 0x%X, ACE tag: 0x%X, EA_inherit: 0x%X, EA_perm: 0x%X, perm: 0x%X",
			 id, tag, inherit, stored, perm);
		return;
	}
	const unsigned allowBits = tag & vexo::acl::kTagAllowMask;
	const int type = vexo::acl::type_of_tag(tag);
	if (type == 0) {
		VLOG_ERR("failed to parse: idtype: 0x%X", tag & vexo::acl::kTagKindMask);
		return;
	}
	if (allowBits != vexo::acl::kTagAllow && allowBits != vexo::acl::kTagDeny)
		return;
	e->type = type;
	e->id = (type == VEXO_ACE_OWNER || type == VEXO_ACE_EVERYONE) ? -1 : id;
	e->perm = perm;
	e->inherit = static_cast<uint16_t>(inherit);
	e->allow = allowBits == vexo::acl::kTagAllow ? 1 : 0;
	e->level = level;
}

} // namespace

extern "C" int VEXOACLGet(const char *path, int fd, int kind, VEXO_ACL **acl)
{
	return vexo::guard(-1, [&] {
		if (!acl || (!path && fd < 0)) {
			VLIBCErrSet(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		void *raw = nullptr;
		int length = 0;
		const int got = VEXOACLRawGetFromEA(path, fd, kind, &raw, &length);
		if (got < 0)
			return -1;
		std::unique_ptr<void, decltype(&std::free)> owned(raw, &std::free);
		int n = 0;
		if (got > 0) {
			// A partial entry at the end rejects the whole attribute, because parse reads full
			// entries and checks no length itself.
			if (length <= 3 || (length - vexo::acl::kHeadSize) % vexo::acl::kEntrySize != 0) {
				VLOG_ERR("failed to count acl from EA of '%d', errno=%m", fd);
				VLIBCErrSet(VLIBC_ERR_PROCESS);
				return -1;
			}
			n = (length - vexo::acl::kHeadSize) / vexo::acl::kEntrySize;
		}
		VEXO_ACL *list = VEXOACLAlloc(n);
		if (!list) {
			VLOG_ERR("failed to alloc VEXO ACL of '%d'", fd);
			VLIBCErrSet(VLIBC_ERR_NO_MEMORY);
			return -1;
		}
		std::unique_ptr<VEXO_ACL, decltype(&VEXOACLFree)> result(list, &VEXOACLFree);
		if (got > 0) {
			const auto *bytes = static_cast<const unsigned char *>(raw);
			list->version = field<uint16_t>(bytes);
			const unsigned char *p = bytes + vexo::acl::kHeadSize;
			// An entry that parse rejects keeps its place as a zeroed one, so the count still
			// matches the stored length.
			for (VEXO_ACE *e = list->first; e; e = e->next, p += vexo::acl::kEntrySize)
				parse(p, e);
		}
		int bits = 0;
		// Failure here discards the parsed list and leaves *acl untouched.
		if (VEXOACLArchiveGet(path, fd, &bits) != 0)
			return -1;
		list->inherited = (bits & VEXO_ACL_ARCHIVE_INHERITED) ? 1 : 0;
		*acl = result.release();
		return n > 0 ? 1 : 0;
	});
}
