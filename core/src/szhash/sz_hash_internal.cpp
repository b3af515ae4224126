#include <climits>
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

bool holds(const VLIBSZHASHSLOT &s, const char *szKey)
{
	return s.pszKey != nullptr && std::strcmp(s.pszKey, szKey) == 0;
}

int home_of(const VLIBSZHASH *pHash, const char *szKey)
{
	return static_cast<int>(hash_key(szKey) % static_cast<uint32_t>(pHash->nSlot));
}

int next_slot(const VLIBSZHASH *pHash, int i)
{
	return i + 1 == pHash->nSlot ? 0 : i + 1;
}

// The slot count after growth: 31, 119, 471, 1879 ...; always more than before.
int64_t grown_slots(int nSlot)
{
	const int64_t n = 4 * int64_t{nSlot} - 5;
	return n > nSlot ? n : int64_t{nSlot} + 1;
}

} // namespace

int lookup(const VLIBSZHASH *pHash, const char *szKey)
{
	const int home = home_of(pHash, szKey);
	if (holds(pHash->slot[home], szKey))
		return home;
	if (is_empty(pHash->slot[home]))
		return -1;
	for (int i = next_slot(pHash, home); i != home; i = next_slot(pHash, i)) {
		if (holds(pHash->slot[i], szKey))
			return i;
		if (is_empty(pHash->slot[i]))
			return -1;
	}
	return -1;
}

int place(const VLIBSZHASH *pHash, const char *szKey)
{
	const int home = home_of(pHash, szKey);
	if (is_empty(pHash->slot[home]) || holds(pHash->slot[home], szKey))
		return home;
	int iFree = -1;
	for (int i = next_slot(pHash, home); i != home; i = next_slot(pHash, i)) {
		const VLIBSZHASHSLOT &s = pHash->slot[i];
		if (s.pszKey == nullptr) {
			if (iFree < 0)
				iFree = i;
			if (s.pszValue == nullptr)
				break;
		} else if (std::strcmp(s.pszKey, szKey) == 0) {
			return i;
		}
	}
	// A removed home slot is the last resort, for a table with no other free slot.
	if (iFree < 0 && pHash->slot[home].pszKey == nullptr)
		iFree = home;
	return iFree;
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
