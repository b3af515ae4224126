#include <climits>
#include <cstdint>
#include <cstring>

#include "sz_hash_internal.h"
#include "vexocore/diag.h"

namespace vexo::szhash {

uint32_t hash_key(const char *szKey)
{
	uint32_t sum = 0;
	uint32_t word = 0;
	int shift = 0;
	for (const auto *p = reinterpret_cast<const unsigned char *>(szKey); *p != 0; p++) {
		word |= uint32_t{*p} << shift;
		shift += 8;
		if (shift == 32) {
			sum += word;
			word = 0;
			shift = 0;
		}
	}
	return sum + word;
}

namespace {

bool is_empty(const VLIBSZHASHSLOT &s)
{
	return s.pszKey == nullptr && s.pszValue == nullptr;
}

int home_of(const VLIBSZHASH *pHash, const char *szKey)
{
	return static_cast<int>(hash_key(szKey) % static_cast<uint32_t>(pHash->nSlot));
}

// The slot count after growth: 31, 119, 471, 1879 ...; always more than before.
int64_t grown_slots(int nSlot)
{
	const int64_t n = 4 * int64_t{nSlot} - 5;
	return n > nSlot ? n : int64_t{nSlot} + 1;
}

// The second hash, for the key index: FNV-1a with a final mix, so that keys that differ in a
// few characters spread over the whole table.
uint32_t index_hash(const char *szKey)
{
	uint64_t h = 14695981039346656037ULL;
	for (const auto *p = reinterpret_cast<const unsigned char *>(szKey); *p != 0; p++)
		h = (h ^ *p) * 1099511628211ULL;
	h ^= h >> 33;
	h *= 0xff51afd7ed558ccdULL;
	h ^= h >> 33;
	return static_cast<uint32_t>(h);
}

std::size_t bit_words(int nSlot)
{
	return (static_cast<std::size_t>(nSlot) + 63) / 64;
}

// A power of two above the slot count, so that the table always has an empty entry: the slot
// table's growth rule keeps it at most three-quarters full.
std::size_t table_entries(int nSlot)
{
	std::size_t n = 8;
	while (n <= static_cast<std::size_t>(nSlot))
		n *= 2;
	return n;
}

constexpr std::size_t kIndexAlign = alignof(uint64_t);

struct Index {
	uint64_t *live;   // bit i: slot i holds a key
	uint32_t *table;  // slot + 1 of a live key, 0 for an empty entry
	uint32_t mask;

	explicit Index(const VLIBSZHASH *pHash)
	{
		auto *area = const_cast<char *>(reinterpret_cast<const char *>(&pHash->slot[pHash->nSlot]));
		const auto at = reinterpret_cast<std::uintptr_t>(area + pHash->cbTotal);
		live = reinterpret_cast<uint64_t *>((at + kIndexAlign - 1) & ~(std::uintptr_t{kIndexAlign} - 1));
		table = reinterpret_cast<uint32_t *>(live + bit_words(pHash->nSlot));
		mask = static_cast<uint32_t>(table_entries(pHash->nSlot) - 1);
	}

	bool is_live(int i) const { return (live[i / 64] >> (i % 64)) & 1; }
	void set_live(int i) { live[i / 64] |= uint64_t{1} << (i % 64); }
	void clear_live(int i) { live[i / 64] &= ~(uint64_t{1} << (i % 64)); }

	// The first slot in [from, to) whose key is NULL, or -1.
	int first_free(int from, int to) const
	{
		for (int i = from; i < to;) {
			const uint64_t word = ~live[i / 64] >> (i % 64);
			if (word != 0) {
				const int j = i + __builtin_ctzll(word);
				return j < to ? j : -1;
			}
			i = (i / 64 + 1) * 64;
		}
		return -1;
	}

	// The table entry of szKey, or -1.
	int64_t find(const VLIBSZHASH *pHash, const char *szKey) const
	{
		for (uint32_t e = index_hash(szKey) & mask;; e = (e + 1) & mask) {
			if (table[e] == 0)
				return -1;
			if (std::strcmp(pHash->slot[table[e] - 1].pszKey, szKey) == 0)
				return e;
		}
	}

	void add(const char *szKey, int iSlot)
	{
		uint32_t e = index_hash(szKey) & mask;
		while (table[e] != 0)
			e = (e + 1) & mask;
		table[e] = static_cast<uint32_t>(iSlot) + 1;
		set_live(iSlot);
	}

	// Empties entry e, moving later entries of the same run back so that no search stops short.
	void erase(const VLIBSZHASH *pHash, uint32_t e)
	{
		for (uint32_t j = (e + 1) & mask; table[j] != 0; j = (j + 1) & mask) {
			const uint32_t want = index_hash(pHash->slot[table[j] - 1].pszKey) & mask;
			// The entry at j may fill the hole at e when its own place is not within (e, j].
			if (((j - want) & mask) >= ((j - e) & mask)) {
				table[e] = table[j];
				e = j;
			}
		}
		table[e] = 0;
	}
};

} // namespace

uint64_t index_bytes(int nSlot)
{
	return kIndexAlign - 1 + uint64_t{bit_words(nSlot)} * sizeof(uint64_t) +
	       uint64_t{table_entries(nSlot)} * sizeof(uint32_t);
}

std::size_t block_bytes(int nSlot, int cbSize)
{
	const uint64_t n = uint64_t{sizeof(VLIBSZHASH)} + uint64_t(nSlot) * sizeof(VLIBSZHASHSLOT) +
			   uint64_t(cbSize) + index_bytes(nSlot);
	return n > SIZE_MAX ? 0 : static_cast<std::size_t>(n);
}

void index_clear(VLIBSZHASH *pHash)
{
	Index ix(pHash);
	std::memset(ix.live, 0, bit_words(pHash->nSlot) * sizeof(uint64_t));
	std::memset(ix.table, 0, (std::size_t{ix.mask} + 1) * sizeof(uint32_t));
}

void index_remove(VLIBSZHASH *pHash, int iSlot)
{
	Index ix(pHash);
	const int64_t e = ix.find(pHash, pHash->slot[iSlot].pszKey);
	if (e >= 0)
		ix.erase(pHash, static_cast<uint32_t>(e));
	ix.clear_live(iSlot);
}

int lookup(const VLIBSZHASH *pHash, const char *szKey)
{
	const Index ix(pHash);
	const int64_t e = ix.find(pHash, szKey);
	return e < 0 ? -1 : static_cast<int>(ix.table[e]) - 1;
}

// The walk from the home slot takes an empty home slot, else the first slot after it whose key
// is NULL (empty or removed; the walk would stop at the first empty one, and no free slot lies
// before it unseen), wrapping round; a removed home slot is the last resort.
int place(const VLIBSZHASH *pHash, const char *szKey)
{
	const int own = lookup(pHash, szKey);
	if (own >= 0)
		return own;
	const Index ix(pHash);
	const int home = home_of(pHash, szKey);
	if (is_empty(pHash->slot[home]))
		return home;
	int i = ix.first_free(home + 1, pHash->nSlot);
	if (i < 0)
		i = ix.first_free(0, home);
	if (i < 0 && !ix.is_live(home))
		i = home;
	return i;
}

char *store(VLIBSZHASH *pHash, const char *sz, std::size_t len)
{
	char *p = pHash->pFree;
	std::memcpy(p, sz, len);
	p[len] = '\0';
	pHash->pFree += len + 1;
	pHash->cbFree -= static_cast<int>(len + 1);
	return p;
}

void store_pair(VLIBSZHASH *pHash, int iSlot, const char *szKey, const char *szValue)
{
	pHash->slot[iSlot].pszKey = store(pHash, szKey, std::strlen(szKey));
	pHash->slot[iSlot].pszValue = store(pHash, szValue, std::strlen(szValue));
	pHash->nPair++;
	Index(pHash).add(pHash->slot[iSlot].pszKey, iSlot);
}

VLIBSZHASH *make_room(VLIBSZHASH *pHash, int64_t cbNeed)
{
	const int nFreeSlots = pHash->nSlot - pHash->nPair;
	const bool bSlots = static_cast<double>(nFreeSlots) / pHash->nSlot < 0.25;
	const bool bBytes = cbNeed >= pHash->cbFree;
	if (!bSlots && !bBytes)
		return pHash;

	const int64_t nSlot = bSlots ? grown_slots(pHash->nSlot) : pHash->nSlot;
	int64_t cbTotal = pHash->cbTotal;
	if (bBytes) {
		// Room for as many more pairs of today's average size as there are free slots.
		const int64_t cbAverage = pHash->nPair > 0 ? pHash->cbTotal / pHash->nPair : cbNeed;
		cbTotal += cbAverage * nFreeSlots + cbNeed;
	}
	if (nSlot > INT_MAX || cbTotal > INT_MAX) {
		VERR(VLIBC_ERR_NO_MEMORY);
		return nullptr;
	}
	VLIBSZHASH *pNew = VLIBCSzHashAllocator(static_cast<int>(nSlot), static_cast<int>(cbTotal));
	if (pNew == nullptr)
		return nullptr;
	for (int i = 0; i < pHash->nSlot; i++) {
		const VLIBSZHASHSLOT &s = pHash->slot[i];
		if (s.pszKey != nullptr)
			store_pair(pNew, place(pNew, s.pszKey), s.pszKey, s.pszValue);
	}
	return pNew;
}

} // namespace vexo::szhash
