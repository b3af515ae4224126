// Shared internals of the string list: block layout arithmetic, string storage, the two orders
// and the searches.
#pragma once

#include <cstddef>

#include "vexocore/szlist.h"

namespace vexo::szlist {

// The header ends where the item pointers begin.
constexpr int kHeader = static_cast<int>(offsetof(VLIBSZLIST, pszItem));
constexpr int kPtr = static_cast<int>(sizeof(char *));
constexpr int kMinSize = 512;

enum class Order { none, bytes, caseless };

// The order a sort kind stands for: bit 0x01 wins over bit 0x10.
Order order_of(int sortType);

inline char *block_end(VLIBSZLIST *pList)
{
	return reinterpret_cast<char *>(pList) + pList->cbTotal;
}

// A filler reads as the empty string and owns no string bytes.
inline bool is_filler(const VLIBSZLIST *pList, const char *p)
{
	return p == pList->pEmpty;
}

// Lays out an empty list over a block of cbTotal bytes.
void init(VLIBSZLIST *pList, int cbTotal, int sortType);

// Bytes a string of len bytes takes from the string area if stored now: len + 1, and one more
// for an empty string that would otherwise land on the pEmpty byte and so read as a filler.
std::size_t string_cost(const VLIBSZLIST *pList, std::size_t len);

// Copies len bytes of sz and a NUL below pEnd and returns the copy. The caller has made sure
// there is room and accounts for cbFree.
char *store_string(VLIBSZLIST *pList, const char *sz, std::size_t len);

// -1, 0 or 1; the caseless order gives -2 when a text cannot be compared.
int compare(Order order, const char *a, const char *b);

// Binary search of a list sorted in order: the index of an equal item, else the bitwise
// complement of the insertion point. A failed caseless comparison ends it as not found.
int search(const VLIBSZLIST *pList, Order order, const char *sz);

// The index of an item equal to sz in order, or -1 (0x0D00 when the list is sorted the other
// way). Sorted lists are binary-searched, unsorted ones scanned, skipping fillers.
int find(const VLIBSZLIST *pList, const char *sz, Order order);

} // namespace vexo::szlist
