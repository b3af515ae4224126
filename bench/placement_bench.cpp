// Decompressing the system archive onto the volume: the updater's placement (a child process
// running xz, the parent polling the growing tar for progress) against a plain "xz -dc" of the
// same archive to the same file in the same iteration, at 50, 100 and 200 MiB of system; the
// ratio of the best times of the two is a counter, and the growth of the placement over the
// sizes is printed after the run. The system is compressible text, made and compressed with xz
// by the benchmark itself in parts of 50 MiB; the archive of a size is its first parts one after
// another, a stream each, which xz decompresses as one file. The placement writes the system's
// fixed paths (/tmp/update.progress), so the program runs itself again inside an appliance
// sandbox whose /volume1 lies in the build tree.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "in_sandbox.hpp"
#include "placement.h"

namespace {

constexpr int kPartMiB = 50;
constexpr int kParts = 4;
constexpr long long kPartBytes = static_cast<long long>(kPartMiB) << 20;
const char kWorkDir[] = "/volume1/upd@te";
const char kArchive[] = "/volume1/upd@te/hda1.tgz";
const char kTar[] = "/volume1/VexoUpgrade.tar";

// The run state the placement reads, as the stage driver leaves it after the boot patch.
UPDT_RUN gBenchRun;

std::string part_path(int i)
{
	return "/volume1/part" + std::to_string(i) + ".xz";
}

// Text lines of words from a small vocabulary, cut into parts of at least 50 MiB at line ends,
// each compressed on its own: xz shrinks it to about a fifth.
bool make_parts()
{
	::mkdir("/volume1", 0755);
	::mkdir(kWorkDir, 0755);
	const char *words[] = {"usr", "lib", "share", "bin", "etc", "vexo", "module", "config", "locale",
			       "python", "firmware", "kernel", "update", "service", "volume", "package"};
	std::mt19937 rng(2024);
	std::string line;
	for (int part = 0; part < kParts; part++) {
		std::FILE *f = std::fopen("/tmp/system", "we");
		if (!f) {
			std::fprintf(stderr, "cannot make the sample archive\n");
			return false;
		}
		for (long long written = 0; written < kPartBytes; written += static_cast<long long>(line.size())) {
			line.clear();
			for (int w = 0; w < 8; w++) {
				line += words[rng() % 16];
				line += w == 7 ? '\n' : '/';
			}
			line += std::to_string(rng() % 100000) + "\n";
			std::fwrite(line.data(), 1, line.size(), f);
		}
		const std::string xz = "xz -T4 -3 -c /tmp/system > " + part_path(part) + " && rm /tmp/system";
		if (std::fclose(f) != 0 || std::system(xz.c_str()) != 0) {
			std::fprintf(stderr, "cannot make the sample archive\n");
			return false;
		}
	}
	return true;
}

// The archive of mib MiB of system in the work folder (made anew when it holds another size).
bool hold_archive(int mib)
{
	static int held = 0;
	if (held == mib)
		return true;
	held = 0;
	std::string cat = "cat";
	for (int part = 0; part < mib / kPartMiB; part++)
		cat += " " + part_path(part);
	cat += std::string(" > ") + kArchive;
	if (mib % kPartMiB != 0 || mib / kPartMiB > kParts || std::system(cat.c_str()) != 0)
		return false;
	held = mib;
	return true;
}

// Seconds one decompression into the tar takes; negative when it failed or left less than
// bytes.
template <typename Run> double timed(Run run, long long bytes)
{
	::unlink(kTar);
	const auto start = std::chrono::steady_clock::now();
	const bool ok = run();
	const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	struct stat st;
	return ok && ::stat(kTar, &st) == 0 && st.st_size >= bytes ? s : -1;
}

bool place()
{
	return place_archive(gBenchRun);
}

bool xz_dc()
{
	return std::system("xz -dc /volume1/upd@te/hda1.tgz > /volume1/VexoUpgrade.tar") == 0;
}

// Each iteration decompresses the archive both ways, in alternating order, so that a change
// of the machine's load strikes both alike; the reported time is the placement's, the counters
// give the plain xz's mean and the ratio of the best times. The argument is the system's size
// in MiB.
void BM_PlacementAgainstXzDc(benchmark::State &state)
{
	const int mib = static_cast<int>(state.range(0));
	const long long bytes = static_cast<long long>(mib) << 20;
	if (!hold_archive(mib)) {
		state.SkipWithError("no archive of that size");
		return;
	}
	std::strcpy(gBenchRun.volume, "/volume1");
	std::strcpy(gBenchRun.workDir, kWorkDir);
	gBenchRun.decompress = true;
	// No system-migration copy into an installed root: only the decompression is timed.
	gBenchRun.ubi = true;
	gBenchRun.patchVersion.extractsize = bytes >> 10;
	double xzTotal = 0, placementTotal = 0, bestXz = 0, bestPlacement = 0;
	bool xzFirst = false;
	for (auto _ : state) {
		double xz = 0, placement = 0;
		if (xzFirst)
			xz = timed(xz_dc, bytes);
		placement = timed(place, bytes);
		if (!xzFirst)
			xz = timed(xz_dc, bytes);
		xzFirst = !xzFirst;
		if (xz < 0 || placement < 0) {
			state.SkipWithError("a decompression failed");
			return;
		}
		state.SetIterationTime(placement);
		xzTotal += xz;
		placementTotal += placement;
		bestPlacement = bestPlacement > 0 ? std::min(bestPlacement, placement) : placement;
		bestXz = bestXz > 0 ? std::min(bestXz, xz) : xz;
	}
	const double n = static_cast<double>(state.iterations());
	state.counters["xz_dc_ms"] = 1000 * xzTotal / n;
	state.counters["best_ratio"] = bestXz > 0 ? bestPlacement / bestXz : 0;
	state.SetBytesProcessed(state.iterations() * bytes);
	bench::record_growth("BM_PlacementAgainstXzDc", mib, placementTotal / n);
}
BENCHMARK(BM_PlacementAgainstXzDc)
	->ArgName("MiB")
	->Arg(kPartMiB)
	->Arg(2 * kPartMiB)
	->Arg(kParts * kPartMiB)
	->Unit(benchmark::kMillisecond)
	->UseManualTime()
	->Iterations(6);

} // namespace

int main(int argc, char **argv)
{
	return bench::main_in_sandbox(argc, argv, [](testkit::Sandbox &) {}, make_parts);
}
