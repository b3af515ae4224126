// Decompressing the system archive onto the volume: the updater's placement (a child process
// running xz, the parent polling the growing tar for progress) against a plain "xz -dc" of the
// same archive to the same file, and the ratio of the two. The archive holds 200 MiB of
// compressible text, made and compressed with xz by the benchmark itself. The placement writes
// the system's fixed paths (/tmp/update.progress), so the program runs itself again inside an
// appliance sandbox whose /volume1 lies in the build tree.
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

constexpr long long kSystemBytes = 200ll << 20;
const char kWorkDir[] = "/volume1/upd@te";
const char kArchive[] = "/volume1/upd@te/hda1.tgz";
const char kTar[] = "/volume1/VexoUpgrade.tar";

// The run state the placement reads, as the stage driver leaves it after the boot patch.
UPDT_RUN gBenchRun;

// The best time of each, in seconds, for the ratio.
double g_placement = 0, g_xz = 0;

// Text lines of words from a small vocabulary: xz shrinks it to about a fifth.
bool make_archive()
{
	std::FILE *f = std::fopen("/tmp/system", "we");
	if (!f) {
		std::fprintf(stderr, "cannot make the sample archive\n");
		return false;
	}
	const char *words[] = {"usr", "lib", "share", "bin", "etc", "vexo", "module", "config", "locale",
			       "python", "firmware", "kernel", "update", "service", "volume", "package"};
	std::mt19937 rng(2024);
	std::string line;
	for (long long written = 0; written < kSystemBytes; written += static_cast<long long>(line.size())) {
		line.clear();
		for (int w = 0; w < 8; w++) {
			line += words[rng() % 16];
			line += w == 7 ? '\n' : '/';
		}
		line += std::to_string(rng() % 100000) + "\n";
		std::fwrite(line.data(), 1, line.size(), f);
	}
	if (std::fclose(f) != 0)
		return false;
	::mkdir("/volume1", 0755);
	::mkdir(kWorkDir, 0755);
	if (std::system("xz -T4 -3 -c /tmp/system > /volume1/upd@te/hda1.tgz && rm /tmp/system") == 0)
		return true;
	std::fprintf(stderr, "cannot make the sample archive\n");
	return false;
}

// Seconds one decompression into the tar takes; negative when it failed or left less than the
// whole system.
template <typename Run> double timed(Run run)
{
	::unlink(kTar);
	const auto start = std::chrono::steady_clock::now();
	const bool ok = run();
	const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	struct stat st;
	return ok && ::stat(kTar, &st) == 0 && st.st_size >= kSystemBytes ? s : -1;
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
// give the plain xz's and the ratio of the best times.
void BM_PlacementAgainstXzDc(benchmark::State &state)
{
	std::strcpy(gBenchRun.volume, "/volume1");
	std::strcpy(gBenchRun.workDir, kWorkDir);
	gBenchRun.decompress = true;
	// No system-migration copy into an installed root: only the decompression is timed.
	gBenchRun.ubi = true;
	gBenchRun.patchVersion.extractsize = kSystemBytes >> 10;
	double xzTotal = 0;
	bool xzFirst = false;
	for (auto _ : state) {
		double xz = 0, placement = 0;
		if (xzFirst)
			xz = timed(xz_dc);
		placement = timed(place);
		if (!xzFirst)
			xz = timed(xz_dc);
		xzFirst = !xzFirst;
		if (xz < 0 || placement < 0) {
			state.SkipWithError("a decompression failed");
			break;
		}
		state.SetIterationTime(placement);
		xzTotal += xz;
		g_placement = g_placement > 0 ? std::min(g_placement, placement) : placement;
		g_xz = g_xz > 0 ? std::min(g_xz, xz) : xz;
	}
	state.counters["xz_dc_ms"] = state.iterations() ? 1000 * xzTotal / static_cast<double>(state.iterations()) : 0;
	state.counters["best_ratio"] = g_xz > 0 ? g_placement / g_xz : 0;
	state.SetBytesProcessed(state.iterations() * kSystemBytes);
}
BENCHMARK(BM_PlacementAgainstXzDc)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

} // namespace

int main(int argc, char **argv)
{
	const int rc = bench::main_in_sandbox(argc, argv, [](testkit::Sandbox &) {}, make_archive);
	if (g_placement > 0 && g_xz > 0)
		std::printf("placement / xz -dc, best of each: %.3f (%.3f s against %.3f s)\n", g_placement / g_xz,
			    g_placement, g_xz);
	return rc;
}
