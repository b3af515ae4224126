/*
 * Translates entry and archive bits between the library's values and the stored or kernel words,
 * and edits entry chains. One table row serves both directions, so reading and writing cannot
 * disagree about a bit. Other helpers turn errno into the library's error state and hold effective
 * uid 0 for the life of an object.
 */
#include "acl/acl_internal.h"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

#include "vexocore/error.h"

namespace vexo::acl {

namespace {

// A bit of one word and its bit in another.
struct BitPair {
	uint32_t from, to;
};

// Memory bit -> stored bit.
constexpr BitPair kPerms[] = {{0x1, 0x1},      {0x2, 0x2},     {0x4, 0x4},     {0x8, 0x8},     {0x10, 0x40},
			      {0x20, 0x80},    {0x40, 0x100},  {0x80, 0x200},  {0x100, 0x400}, {0x200, 0x1000},
			      {0x400, 0x2000}, {0x800, 0x800}, {0x1000, 0x4000}};

// Library value -> bit of the extended stat's archive word, in the order they are applied.
constexpr BitPair kArchive[] = {{0x1, 0x40}, {0x2, 0x20}, {0x4, 0x80}, {0x8, 0x100}, {0x10, 0x200}};

// The bits of word mapped through the table, forwards or back.
template <std::size_t N> uint32_t translate(const BitPair (&table)[N], uint32_t word, bool forward)
{
	// Bits without a pair are dropped. With kPerms, 0x11 forwards gives 0x41, and 0x41 back gives
	// 0x11.
	uint32_t out = 0;
	for (auto &p : table)
		if (word & (forward ? p.from : p.to))
			out |= forward ? p.to : p.from;
	return out;
}

constexpr struct {
	int type;
	unsigned tag;
} kKinds[] = {{VEXO_ACE_USER, 0x4}, {VEXO_ACE_GROUP, 0x8}, {VEXO_ACE_EVERYONE, 0x10}, {VEXO_ACE_OWNER, 0x20}};

} // namespace

const char *attr_name(int kind)
{
	switch (kind) {
	case VEXO_ACL_KIND_INHERIT:
		return "system.vexo_acl_inherit";
	case VEXO_ACL_KIND_SELF:
		return kSelfName;
	case VEXO_ACL_KIND_PSEUDO:
		return "system.vexo_acl_pseudo_inherit_only";
	default:
		return nullptr;
	}
}

unsigned tag_kind(int type)
{
	for (auto &k : kKinds)
		if (k.type == type)
			return k.tag;
	return 0;
}

// Bits outside kTagKindMask are ignored; 0 means no known kind, and parse rejects such an entry.
int type_of_tag(unsigned tag)
{
	for (auto &k : kKinds)
		if (k.tag == (tag & kTagKindMask))
			return k.type;
	return 0;
}

uint32_t perm_to_stored(int perm)
{
	return translate(kPerms, static_cast<uint32_t>(perm), true);
}

int perm_from_stored(uint32_t stored)
{
	return static_cast<int>(translate(kPerms, stored, false));
}

bool inherit_valid(unsigned inherit)
{
	if (inherit & ~0xFu)
		return false;
	// Inherit-only without files or directories would leave an entry that applies nowhere.
	return !(inherit & VEXO_ACE_INHERIT_ONLY) || (inherit & (VEXO_ACE_INHERIT_FILES | VEXO_ACE_INHERIT_DIRS));
}

uint32_t archive_to_kernel(int bits, uint32_t word, bool set)
{
	const uint32_t kernel = translate(kArchive, static_cast<uint32_t>(bits), true);
	// Bits outside the table pass through: setting 0x2 in word 0x1040 gives 0x1060, and clearing
	// 0x1 from that gives 0x1020.
	return set ? (word | kernel) : (word & ~kernel);
}

int archive_from_kernel(uint32_t word)
{
	return static_cast<int>(translate(kArchive, word, false));
}

int fail_errno(int err)
{
	const int code = VEXOACLErrnoMap(err);
	VLIBCErrSet(code);
	return code;
}

// Unset filter fields match anything; set ones must all match. A caller that passes removed owns
// the chain it gets, otherwise the matches are freed.
int remove(VEXO_ACL *acl, const Filter &f, VEXO_ACE **removed)
{
	VEXO_ACE *head = nullptr, *prev = nullptr;
	int n = 0, pos = 0;
	for (VEXO_ACE *e = acl->first; e;) {
		// Taken first, since moving e to the removed chain overwrites its link.
		VEXO_ACE *next = e->next;
		const bool match = (!f.position || *f.position == pos) && (!f.allow || *f.allow == e->allow) &&
				   (!f.inherited || *f.inherited == (e->level != 0));
		pos++;
		if (!match) {
			prev = e;
			e = next;
			continue;
		}
		(prev ? prev->next : acl->first) = next;
		if (acl->last == e)
			acl->last = prev;
		acl->count--;
		if (!head) {
			head = e;
			e->next = nullptr;
		} else {
			// Later matches go in right behind the head, so removing A, B, C, D yields A, D, C, B,
			// the order VEXOACLAceSort keeps.
			e->next = head->next;
			head->next = e;
		}
		n++;
		// A position names a single entry, so the walk can end.
		if (f.position)
			break;
		e = next;
	}
	if (removed)
		*removed = head;
	else
		free_chain(head);
	return n;
}

void free_chain(VEXO_ACE *chain)
{
	while (chain) {
		VEXO_ACE *next = chain->next;
		std::free(chain);
		chain = next;
	}
}

RootEuid::RootEuid() : user_(::geteuid())
{
	// Already root: nothing is switched, so restore has nothing to undo.
	if (user_ == 0)
		return;
	ok_ = ::seteuid(0) == 0;
	switched_ = ok_;
}

RootEuid::~RootEuid()
{
	restore();
}

bool RootEuid::restore()
{
	if (!switched_)
		return true;
	// Cleared before the call, so the destructor does not repeat an explicit restore, even a
	// failed one.
	switched_ = false;
	return ::seteuid(user_) == 0;
}

} // namespace vexo::acl
