// Listing the mounted volumes of a volume table and mount table of 64 volumes, and parsing
// 10,000 volume paths. The listing reads the system's fixed paths, so the program runs itself
// again inside an appliance sandbox whose /proc/mounts and volume table hold the 64 volumes
// (the file-system facts are the host's, so no statfs emulation is timed).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "in_sandbox.hpp"
#include "vexosdk/volume.h"

namespace {

constexpr int kVolumes = 64;
constexpr int kPaths = 10000;

// Volume paths of every kind, with share folders below them, in random order.
const std::vector<std::string> &paths()
{
	static const std::vector<std::string> v = [] {
		std::mt19937 rng(4242);
		const char *kinds[] = {"/volume%u/share%u/dir/file", "/volumeX%u/share%u", "/volumeUSB%u/usbshare%u-1/f",
				       "/volumeUSB%u/usbshare/x%u", "/volumeSATA%u/satashare/%u",
				       "/volumeGluster%u/brick%u/a", "/volume%u.snap_%u/share/f", "/tmp/%u/%u"};
		std::vector<std::string> out;
		for (int i = 0; i < kPaths; i++) {
			char buf[128];
			std::snprintf(buf, sizeof buf, kinds[rng() % 8], static_cast<unsigned>(rng() % kVolumes + 1),
				      static_cast<unsigned>(rng() % 100));
			out.emplace_back(buf);
		}
		return out;
	}();
	return v;
}

void BM_VolumePathParse(benchmark::State &state)
{
	const auto &p = paths();
	for (auto _ : state)
		for (auto &s : p) {
			VOLUME_PATH_INFO info;
			benchmark::DoNotOptimize(VolumePathParse(s.c_str(), &info));
		}
	state.SetItemsProcessed(state.iterations() * kPaths);
}
BENCHMARK(BM_VolumePathParse);

// The same without the paths that name no volume, each of which costs a debug syslog line.
void BM_VolumePathParseVolumesOnly(benchmark::State &state)
{
	std::vector<std::string> p;
	for (auto &s : paths()) {
		VOLUME_PATH_INFO info;
		if (VolumePathParse(s.c_str(), &info) == 1)
			p.push_back(s);
	}
	for (auto _ : state)
		for (auto &s : p) {
			VOLUME_PATH_INFO info;
			benchmark::DoNotOptimize(VolumePathParse(s.c_str(), &info));
		}
	state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(p.size()));
}
BENCHMARK(BM_VolumePathParseVolumesOnly);

void BM_VolumePathParseEx(benchmark::State &state)
{
	const auto &p = paths();
	for (auto _ : state)
		for (auto &s : p) {
			VOLUME_PATH_INFO_EX info = {};
			benchmark::DoNotOptimize(VolumePathParseEx(s.c_str(), &info));
		}
	state.SetItemsProcessed(state.iterations() * kPaths);
}
BENCHMARK(BM_VolumePathParseEx);

void BM_MountVolInfoEnum64(benchmark::State &state)
{
	int count = 0;
	for (auto _ : state) {
		VEXOMOUNTVOLINFO *list = VEXOMountVolInfoEnum(nullptr, 0);
		count = 0;
		for (auto *v = list; v; v = v->next)
			count++;
		VEXOMountVolInfoFree(list);
	}
	if (count != kVolumes)
		state.SkipWithError("the volume list is not the 64 volumes of the fixture");
	state.SetItemsProcessed(state.iterations() * kVolumes);
}
BENCHMARK(BM_MountVolInfoEnum64);

void BM_FSInfoGetAll64(benchmark::State &state)
{
	VLIBSZLIST *list = VLIBCSzListAlloc(0);
	for (int i = 1; i <= kVolumes; i++)
		VLIBCSzListPush(&list, ("/volume" + std::to_string(i)).c_str());
	for (auto _ : state) {
		FS_INFO **infos = nullptr;
		benchmark::DoNotOptimize(FSInfoGetAll(list, &infos));
		for (int i = 0; infos && i < kVolumes; i++)
			FSInfoFree(infos[i]);
		std::free(infos);
	}
	VLIBCSzListFree(list);
	state.SetItemsProcessed(state.iterations() * kVolumes);
}
BENCHMARK(BM_FSInfoGetAll64);

// The 64 volumes of the fixture.
void lay_volumes(testkit::Sandbox &sb)
{
	std::string mounts = "/dev/md0 / ext4 rw,relatime 0 0\n", table;
	for (int i = 1; i <= kVolumes; i++) {
		const std::string n = std::to_string(i);
		mounts += "/dev/md" + n + " /volume" + n + " ext4 rw,relatime,usrquota 0 0\n";
		mounts += "tmpfs /volume" + n + "/@tmp tmpfs rw 0 0\n";
		table += "/dev/md" + n + " /volume" + n + " normal none loc-internal cnr-internal\n";
		sb.dir("/volume" + n);
	}
	sb.proc_file("/proc/mounts", mounts);
	sb.file("/run/vexostorage/volumetab", table);
}

} // namespace

int main(int argc, char **argv)
{
	return bench::main_in_sandbox(argc, argv, lay_volumes, [] { return true; });
}
