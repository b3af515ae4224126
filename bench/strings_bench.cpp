// The string list and the string hash, each beside its std peer in the same iteration: pushing
// (beside std::vector push_back), building a sorted list by sorted inserts and by pushing then
// sorting once (both beside std::vector push_back and std::sort), finding every item (beside
// std::binary_search in the sorted vector), setting and getting every key (beside
// std::unordered_map insert_or_assign and find), over the first 25,000, 50,000 and 100,000 of
// the same random strings, with the ratio (measured / peer) and the growth exponent over the
// sizes. The list's caseless order (kind 16) and the vector's caseless sort use the same
// comparison, so the ratios show the containers, not the comparison. And the hash with the
// sequential keys "key1" ... "keyN" of a settings file, whose byte sums gather in few home
// slots: setting them, and VLIBCFileGetPair of a file of N such lines beside getline into a
// std::unordered_map, at 250,000, 500,000 and 1,000,000 keys, with the ratio and the growth
// exponent over the sizes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "paired.hpp"
#include "vexocore/file.h"
#include "vexocore/szhash.h"
#include "vexocore/szlist.h"
#include "vexocore/unicode.h"

namespace {

constexpr int kCount = 100000;

// Distinct names of 8 to 20 letters and digits in mixed case, in random order.
const std::vector<std::string> &all_names()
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

// The first n names (n at most kCount).
std::span<const std::string> names(int n)
{
	return std::span<const std::string>(all_names()).first(static_cast<std::size_t>(n));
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

// The label of a benchmark whose first argument is a sort kind and whose second the size.
std::string with_kind(const char *name, int kind)
{
	return std::string(name) + "/kind:" + std::to_string(kind);
}

// The peer of building a sorted list: the same strings copied into a vector and sorted once.
std::vector<std::string> sorted_vector(int kind, int n)
{
	std::vector<std::string> v;
	for (const std::string &s : names(n))
		v.push_back(s);
	std::sort(v.begin(), v.end(), less_of(kind));
	return v;
}

VLIBSZLIST *sorted_list(int kind, int n)
{
	VLIBSZLIST *pList = VLIBCSzListAlloc(0);
	for (const std::string &s : names(n))
		VLIBCSzListPush(&pList, s.c_str());
	VLIBCSzListSortItems(pList, kind);
	return pList;
}

void BM_SzListPush(benchmark::State &state)
{
	const int n = static_cast<int>(state.range(0));
	state.counters["ratio"] = bench::paired_growth(
		state, "BM_SzListPush", n,
		[&] {
			VLIBSZLIST *pList = VLIBCSzListAlloc(0);
			for (const std::string &s : names(n))
				VLIBCSzListPush(&pList, s.c_str());
			benchmark::DoNotOptimize(pList->nItem);
			VLIBCSzListFree(pList);
		},
		[&] {
			std::vector<std::string> v;
			for (const std::string &s : names(n))
				v.push_back(s);
			benchmark::DoNotOptimize(v.data());
		});
}

// Pushing into a sorted list places every item by binary search.
void BM_SzListSortedInsert(benchmark::State &state)
{
	const int kind = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
	state.counters["ratio"] = bench::paired_growth(
		state, with_kind("BM_SzListSortedInsert", kind), n,
		[&] {
			VLIBSZLIST *pList = VLIBCSzListAlloc(0);
			VLIBCSzListSortItems(pList, kind);
			for (const std::string &s : names(n))
				VLIBCSzListPush(&pList, s.c_str());
			benchmark::DoNotOptimize(pList->nItem);
			VLIBCSzListFree(pList);
		},
		[&] { benchmark::DoNotOptimize(sorted_vector(kind, n).data()); });
}

// Pushing unsorted, then sorting once.
void BM_SzListPushThenSort(benchmark::State &state)
{
	const int kind = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
	state.counters["ratio"] = bench::paired_growth(
		state, with_kind("BM_SzListPushThenSort", kind), n,
		[&] {
			VLIBSZLIST *pList = sorted_list(kind, n);
			benchmark::DoNotOptimize(pList->nItem);
			VLIBCSzListFree(pList);
		},
		[&] { benchmark::DoNotOptimize(sorted_vector(kind, n).data()); });
}

// Every item found in a sorted list of n, beside std::binary_search in the sorted vector.
void BM_SzListFind(benchmark::State &state)
{
	const int kind = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
	VLIBSZLIST *pList = sorted_list(kind, n);
	const std::vector<std::string> v = sorted_vector(kind, n);
	auto find = kind == VLIBC_SZLIST_SORT_BYTES ? VLIBCSzListFind : VLIBCSzListCaseFind;
	bool missed = false;
	state.counters["ratio"] = bench::paired_growth(
		state, with_kind("BM_SzListFind", kind), n,
		[&] {
			long found = 0;
			for (const std::string &s : names(n))
				found += find(pList, s.c_str()) >= 0;
			missed |= found != n;
		},
		[&] {
			long found = 0;
			for (const std::string &s : names(n))
				found += std::binary_search(v.begin(), v.end(), s, less_of(kind));
			missed |= found != n;
		});
	if (missed)
		state.SkipWithError("an item was not found");
	VLIBCSzListFree(pList);
}

void BM_SzHashSet(benchmark::State &state)
{
	const int n = static_cast<int>(state.range(0));
	state.counters["ratio"] = bench::paired_growth(
		state, "BM_SzHashSet", n,
		[&] {
			VLIBSZHASH *pHash = VLIBCSzHashAlloc(0);
			for (const std::string &s : names(n))
				VLIBCSzHashSetValue(&pHash, s.c_str(), "value");
			benchmark::DoNotOptimize(pHash->nPair);
			VLIBCSzHashFree(pHash);
		},
		[&] {
			std::unordered_map<std::string, std::string> m;
			for (const std::string &s : names(n))
				m.insert_or_assign(s, "value");
			benchmark::DoNotOptimize(m.size());
		});
}

// Every key got from a hash of n, beside find in a std::unordered_map of the same n.
void BM_SzHashGet(benchmark::State &state)
{
	const int n = static_cast<int>(state.range(0));
	VLIBSZHASH *pHash = VLIBCSzHashAlloc(0);
	std::unordered_map<std::string, std::string> m;
	for (const std::string &s : names(n)) {
		VLIBCSzHashSetValue(&pHash, s.c_str(), "value");
		m.insert_or_assign(s, "value");
	}
	bool missed = false;
	state.counters["ratio"] = bench::paired_growth(
		state, "BM_SzHashGet", n,
		[&] {
			long found = 0;
			for (const std::string &s : names(n))
				found += VLIBCSzHashGetValue(pHash, s.c_str()) != nullptr;
			missed |= found != n;
		},
		[&] {
			long found = 0;
			for (const std::string &s : names(n))
				found += m.find(s) != m.end();
			missed |= found != n;
		});
	if (missed)
		state.SkipWithError("a key was not found");
	VLIBCSzHashFree(pHash);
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
		a += bench::seconds_of([&] {
			VLIBSZHASH *pHash = VLIBCSzHashAlloc(0);
			for (int i = 1; i <= n; i++)
				VLIBCSzHashSetValue(&pHash, sequential_key(i).c_str(), "value");
			if (pHash->nPair != n)
				state.SkipWithError("a key is missing");
			VLIBCSzHashFree(pHash);
		});
		state.PauseTiming();
		b += bench::seconds_of([&] {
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
		a += bench::seconds_of([&] {
			VLIBSZHASH *pHash = VLIBCSzHashAlloc(0);
			if (VLIBCFileGetPair(path.c_str(), &pHash) != n)
				state.SkipWithError("a pair is missing");
			VLIBCSzHashFree(pHash);
		});
		state.PauseTiming();
		b += bench::seconds_of([&] {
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


void sizes(benchmark::internal::Benchmark *b)
{
	b->Arg(kCount / 4)->Arg(kCount / 2)->Arg(kCount)->Unit(benchmark::kMillisecond);
}

// The sort kind kept as the first argument, the size added as the second.
void kinds_and_sizes(benchmark::internal::Benchmark *b)
{
	b->ArgsProduct({{VLIBC_SZLIST_SORT_BYTES, VLIBC_SZLIST_SORT_CASELESS}, {kCount / 4, kCount / 2, kCount}})
		->ArgNames({"kind", "n"})
		->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_SzHashSetSequential)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileGetPairSequential)->Arg(250000)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SzListPush)->Apply(sizes);
BENCHMARK(BM_SzListSortedInsert)->Apply(kinds_and_sizes);
BENCHMARK(BM_SzListPushThenSort)->Apply(kinds_and_sizes);
BENCHMARK(BM_SzListFind)->Apply(kinds_and_sizes);
BENCHMARK(BM_SzHashSet)->Apply(sizes);
BENCHMARK(BM_SzHashGet)->Apply(sizes);

int main(int argc, char **argv)
{
	return bench::main_here(argc, argv);
}
