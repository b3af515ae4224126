// Shared internals of the string hash: the hash function, the probe walks, pair storage and
// the growth rule.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vexocore/szhash.h"

namespace vexo::szhash {

constexpr int kInitialSlots = 31;
constexpr int kMinSize = 512;

// The sum, modulo 2^32, of the key's bytes read as little-endian 32-bit words, the last one
// padded with zero bytes.
uint32_t hash_key(const char *szKey);

inline char *string_area(VLIBSZHASH *pHash)
{
	return reinterpret_cast<char *>(&pHash->slot[pHash->nSlot]);
}

// The live slot holding szKey, or -1.
int lookup(const VLIBSZHASH *pHash, const char *szKey);

// Where szKey goes: its own slot, an empty home slot, else the first free (empty or removed)
// slot met while probing up to the first empty one; -1 when there is none.
int place(const VLIBSZHASH *pHash, const char *szKey);

// The index that follows the string area inside the block, so that finding a key or the slot a
// new key takes does not walk the probe sequence: the slots that hold live keys as a bit set,
// and a table from a second hash of each live key to its slot. The slot that each operation
// picks is the one the probe walk of the slot table picks; only the walk is saved. A zeroed
// index is the index of a zeroed slot table.
uint64_t index_bytes(int nSlot);
// The block's size with the index for nSlot slots and cbSize string bytes; 0 when that passes
// the address space.
std::size_t block_bytes(int nSlot, int cbSize);
// Forgets every pair: for VLIBCHashRemoveAll.
void index_clear(VLIBSZHASH *pHash);
// Slot iSlot no longer holds its key (about to be cleared by the caller).
void index_remove(VLIBSZHASH *pHash, int iSlot);

// Copies len bytes of sz and a NUL to pFree and returns the copy; the caller made room.
char *store(VLIBSZHASH *pHash, const char *sz, std::size_t len);

// Stores a new pair in a free slot.
void store_pair(VLIBSZHASH *pHash, int iSlot, const char *szKey, const char *szValue);

// A hash that can take cbNeed more string bytes and one more pair: pHash itself when no growth
// is due, else a rebuilt copy with the live pairs re-inserted in slot order (pHash untouched;
// the caller frees it once done with its strings). NULL with 0x0200.
VLIBSZHASH *make_room(VLIBSZHASH *pHash, int64_t cbNeed);

} // namespace vexo::szhash
