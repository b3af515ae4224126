// What the access control list functions share: the attribute format, the bit maps, entry
// removal by a filter, and the effective-uid switch.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

#include "vexosdk/acl.h"

namespace vexo::acl {

// The stored form: a 4-byte head (version, 0) and 20-byte entries, little-endian on the
// appliance (native order).
inline constexpr int kHeadSize = 4;
inline constexpr int kEntrySize = 20;
inline constexpr int kMaxEntries = 200;

inline constexpr const char *kSelfName = "system.vexo_acl_self";
// The attribute of a kind, or nullptr.
const char *attr_name(int kind);

// Stored tag bits.
inline constexpr unsigned kTagDeny = 0x1, kTagAllow = 0x2;
inline constexpr unsigned kTagAllowMask = 0x3, kTagKindMask = 0x3C;
// The stored id kind of an entry type, 0 when it has none; and back (0 when none).
unsigned tag_kind(int type);
int type_of_tag(unsigned tag);

// Permission bits between memory and the stored form.
uint32_t perm_to_stored(int perm);
int perm_from_stored(uint32_t stored);

// Whether inheritance flags are valid (within 0xF; 0x1 only with 0x2 or 0x4).
bool inherit_valid(unsigned inherit);

// Archive bits: the library's value to the extended-stat word and back.
uint32_t archive_to_kernel(int bits, uint32_t word, bool set);
int archive_from_kernel(uint32_t word);

// Records the code for err (VEXOACLErrnoMap) and returns it.
int fail_errno(int err);

// Entries matching every field given.
struct Filter {
	std::optional<int> position{}; // only that one entry (0-based)
	std::optional<int> allow{};
	std::optional<bool> inherited{}; // level non-zero
};

// Unlinks the matching entries and hands them over as a chain (first match first, the others
// after it in reverse order of their place), keeping first, last and count right. The number
// removed.
int remove(VEXO_ACL *acl, const Filter &f, VEXO_ACE **removed);
void free_chain(VEXO_ACE *chain);

// The effective uid switched to root for the life of the object, when it is not root already.
class RootEuid {
public:
	RootEuid();
	~RootEuid();
	RootEuid(const RootEuid &) = delete;
	RootEuid &operator=(const RootEuid &) = delete;
	bool ok() const { return ok_; }
	bool switched() const { return switched_; }
	uid_t user() const { return user_; }
	// Back to the caller's effective uid now; false when that failed.
	bool restore();

private:
	uid_t user_;
	bool switched_ = false;
	bool ok_ = true;
};

// The domain-name module's calls, each answering 1 on success: the SID text of a name (its SID
// type into *sidType), and the gid of a SID.
using NameToSid = int (*)(const char *name, int *sidType, char *sid, size_t size);
using SidToGid = int (*)(const char *sid, gid_t *gid);
inline constexpr const char *kWinbindModule = "/lib/libnss_winbind.so.2";
inline constexpr size_t kSidSize = 1024;

} // namespace vexo::acl
