// The string list and the string hash beside std::vector with std::sort and std::unordered_map,
// over the same 100,000 strings. The list's caseless order (kind 16) and the vector's caseless
// sort use the same comparison, so the ratios show the containers, not the comparison.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "vexocore/szhash.h"
#include "vexocore/szlist.h"
#include "vexocore/unicode.h"

namespace {

constexpr int kCount = 100000;

// Distinct names of 8 to 20 letters and digits in mixed case, in random order.
const std::vector<std::string> &names()
{
	static const std::vector<std::string> v = [] {
		std::mt19937 rng(12345);
		const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
		std::vector<std::string> out;
		out.reserve(kCount);
		for (int i = 0; i < kCount; i++) {
			std::string s;
			const int len = 8 + static_cast<int>(rng() % 13);
			for (int j = 0; j < len; j++)
				s += alphabet[rng() % (sizeof alphabet - 1)];
			out.push_back(s + "_" + std::to_string(i));
		}
		return out;
	}();
	return v;
}

bool less_bytes(const std::string &a, const std::string &b)
{
	return std::strcmp(a.c_str(), b.c_str()) < 0;
}

bool less_caseless(const std::string &a, const std::string &b)
{
	return VLIBCUnicodeUTF8StrCaseCmp(a.c_str(), b.c_str()) < 0;
}

auto less_of(int kind)
{
	return kind == VLIBC_SZLIST_SORT_BYTES ? less_bytes : less_caseless;
}

VLIBSZLIST *sorted_list(int kind)
{
	VLIBSZLIST *pList = VLIBCSzListAlloc(0);
	for (const std::string &s : names())
		VLIBCSzListPush(&pList, s.c_str());
	VLIBCSzListSortItems(pList, kind);
	return pList;
}

void BM_SzListPush(benchmark::State &state)
{
	for (auto _ : state) {
		VLIBSZLIST *pList = VLIBCSzListAlloc(0);
		for (const std::string &s : names())
			VLIBCSzListPush(&pList, s.c_str());
		benchmark::DoNotOptimize(pList->nItem);
		VLIBCSzListFree(pList);
	}
}

void BM_VectorPush(benchmark::State &state)
{
	for (auto _ : state) {
		std::vector<std::string> v;
		for (const std::string &s : names())
			v.push_back(s);
		benchmark::DoNotOptimize(v.data());
	}
}

// Pushing into a sorted list places every item by binary search.
void BM_SzListSortedInsert(benchmark::State &state)
{
	const int kind = static_cast<int>(state.range(0));
	for (auto _ : state) {
		VLIBSZLIST *pList = VLIBCSzListAlloc(0);
		VLIBCSzListSortItems(pList, kind);
		for (const std::string &s : names())
			VLIBCSzListPush(&pList, s.c_str());
		benchmark::DoNotOptimize(pList->nItem);
		VLIBCSzListFree(pList);
	}
}

// Pushing unsorted, then sorting once.
void BM_SzListPushThenSort(benchmark::State &state)
{
	const int kind = static_cast<int>(state.range(0));
	for (auto _ : state) {
		VLIBSZLIST *pList = sorted_list(kind);
		benchmark::DoNotOptimize(pList->nItem);
		VLIBCSzListFree(pList);
	}
}

void BM_VectorPushSort(benchmark::State &state)
{
	const int kind = static_cast<int>(state.range(0));
	for (auto _ : state) {
		std::vector<std::string> v;
		for (const std::string &s : names())
			v.push_back(s);
		std::sort(v.begin(), v.end(), less_of(kind));
		benchmark::DoNotOptimize(v.data());
	}
}

void BM_SzListFind(benchmark::State &state)
{
	const int kind = static_cast<int>(state.range(0));
	VLIBSZLIST *pList = sorted_list(kind);
	auto find = kind == VLIBC_SZLIST_SORT_BYTES ? VLIBCSzListFind : VLIBCSzListCaseFind;
	for (auto _ : state) {
		long found = 0;
		for (const std::string &s : names())
			found += find(pList, s.c_str()) >= 0;
		if (found != kCount)
			state.SkipWithError("an item was not found");
	}
	VLIBCSzListFree(pList);
}

void BM_VectorBinarySearch(benchmark::State &state)
{
	const int kind = static_cast<int>(state.range(0));
	std::vector<std::string> v = names();
	std::sort(v.begin(), v.end(), less_of(kind));
	for (auto _ : state) {
		long found = 0;
		for (const std::string &s : names())
			found += std::binary_search(v.begin(), v.end(), s, less_of(kind));
		if (found != kCount)
			state.SkipWithError("an item was not found");
	}
}

void BM_SzHashSet(benchmark::State &state)
{
	for (auto _ : state) {
		VLIBSZHASH *pHash = VLIBCSzHashAlloc(0);
		for (const std::string &s : names())
			VLIBCSzHashSetValue(&pHash, s.c_str(), "value");
		benchmark::DoNotOptimize(pHash->nPair);
		VLIBCSzHashFree(pHash);
	}
}

void BM_UnorderedMapSet(benchmark::State &state)
{
	for (auto _ : state) {
		std::unordered_map<std::string, std::string> m;
		for (const std::string &s : names())
			m.insert_or_assign(s, "value");
		benchmark::DoNotOptimize(m.size());
	}
}

void BM_SzHashGet(benchmark::State &state)
{
	VLIBSZHASH *pHash = VLIBCSzHashAlloc(0);
	for (const std::string &s : names())
		VLIBCSzHashSetValue(&pHash, s.c_str(), "value");
	for (auto _ : state) {
		long found = 0;
		for (const std::string &s : names())
			found += VLIBCSzHashGetValue(pHash, s.c_str()) != nullptr;
		if (found != kCount)
			state.SkipWithError("a key was not found");
	}
	VLIBCSzHashFree(pHash);
}

void BM_UnorderedMapGet(benchmark::State &state)
{
	std::unordered_map<std::string, std::string> m;
	for (const std::string &s : names())
		m.insert_or_assign(s, "value");
	for (auto _ : state) {
		long found = 0;
		for (const std::string &s : names())
			found += m.find(s) != m.end();
		if (found != kCount)
			state.SkipWithError("a key was not found");
	}
}

} // namespace

BENCHMARK(BM_SzListPush)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorPush)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SzListSortedInsert)->Arg(VLIBC_SZLIST_SORT_BYTES)->Arg(VLIBC_SZLIST_SORT_CASELESS)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SzListPushThenSort)->Arg(VLIBC_SZLIST_SORT_BYTES)->Arg(VLIBC_SZLIST_SORT_CASELESS)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorPushSort)->Arg(VLIBC_SZLIST_SORT_BYTES)->Arg(VLIBC_SZLIST_SORT_CASELESS)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SzListFind)->Arg(VLIBC_SZLIST_SORT_BYTES)->Arg(VLIBC_SZLIST_SORT_CASELESS)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorBinarySearch)->Arg(VLIBC_SZLIST_SORT_BYTES)->Arg(VLIBC_SZLIST_SORT_CASELESS)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SzHashSet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedMapSet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SzHashGet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedMapGet)->Unit(benchmark::kMillisecond);
