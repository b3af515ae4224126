// The string list and the string hash beside std::vector with std::sort and std::unordered_map,
// over the same 100,000 strings. The list's caseless order (kind 16) and the vector's caseless
// sort use the same comparison, so the ratios show the containers, not the comparison. And the
// hash with the sequential keys "key1" ... "keyN" of a settings file, whose byte sums gather in
// few home slots: setting them, and VLIBCFileGetPair of a file of N such lines beside getline
// into a std::unordered_map, at 250,000, 500,000 and 1,000,000 keys, with the ratio and the
// growth exponent over the sizes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "growth.hpp"
#include "vexocore/file.h"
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


template <typename F> double seconds_of(F &&f)
{
	const auto start = std::chrono::steady_clock::now();
	f();
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string sequential_key(int i)
{
	return "key" + std::to_string(i);
}

// Setting "key1" ... "keyN" into a fresh hash, beside the same into a std::unordered_map.
void BM_SzHashSetSequential(benchmark::State &state)
{
	const int n = static_cast<int>(state.range(0));
	double a = 0, b = 0;
	for (auto _ : state) {
		a += seconds_of([&] {
			VLIBSZHASH *pHash = VLIBCSzHashAlloc(0);
			for (int i = 1; i <= n; i++)
				VLIBCSzHashSetValue(&pHash, sequential_key(i).c_str(), "value");
			if (pHash->nPair != n)
				state.SkipWithError("a key is missing");
			VLIBCSzHashFree(pHash);
		});
		state.PauseTiming();
		b += seconds_of([&] {
			std::unordered_map<std::string, std::string> m;
			for (int i = 1; i <= n; i++)
				m.insert_or_assign(sequential_key(i), "value");
			benchmark::DoNotOptimize(m.size());
		});
		state.ResumeTiming();
	}
	state.counters["ratio"] = b > 0 ? a / b : 0;
	bench::record_growth("BM_SzHashSetSequential", n, a / static_cast<double>(state.iterations()));
}

// A settings file of n lines "keyI=valueI" in a fresh folder; removed with it at exit.
const std::string &pair_file(int n)
{
	static std::map<int, std::string> files;
	auto it = files.find(n);
	if (it != files.end())
		return it->second;
	// A plain array: it outlives the strings destroyed before the removal at exit.
	static char dir[4096];
	if (dir[0] == '\0') {
		const char *tmp = std::getenv("TMPDIR");
		std::snprintf(dir, sizeof dir, "%s/bench_strings.XXXXXX", tmp && *tmp ? tmp : "/tmp");
		if (!::mkdtemp(dir))
			std::abort();
		std::atexit([] { std::system(("rm -rf '" + std::string(dir) + "'").c_str()); });
	}
	std::string path = std::string(dir) + "/pairs" + std::to_string(n);
	std::ofstream out(path);
	for (int i = 1; i <= n; i++)
		out << "key" << i << "=value" << i << "\n";
	return files[n] = path;
}

void BM_FileGetPairSequential(benchmark::State &state)
{
	const int n = static_cast<int>(state.range(0));
	const std::string &path = pair_file(n);
	double a = 0, b = 0;
	for (auto _ : state) {
		a += seconds_of([&] {
			VLIBSZHASH *pHash = VLIBCSzHashAlloc(0);
			if (VLIBCFileGetPair(path.c_str(), &pHash) != n)
				state.SkipWithError("a pair is missing");
			VLIBCSzHashFree(pHash);
		});
		state.PauseTiming();
		b += seconds_of([&] {
			std::ifstream in(path);
			std::unordered_map<std::string, std::string> m;
			for (std::string line; std::getline(in, line);) {
				const std::size_t eq = line.find('=');
				m.insert_or_assign(line.substr(0, eq), line.substr(eq + 1));
			}
			benchmark::DoNotOptimize(m.size());
		});
		state.ResumeTiming();
	}
	state.counters["ratio"] = b > 0 ? a / b : 0;
	bench::record_growth("BM_FileGetPairSequential", n, a / static_cast<double>(state.iterations()));
}

} // namespace

BENCHMARK(BM_SzHashSetSequential)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileGetPairSequential)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond);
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

int main(int argc, char **argv)
{
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	bench::print_growth();
	return 0;
}
