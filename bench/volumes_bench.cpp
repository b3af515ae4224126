// Listing the mounted volumes of a volume table of 16, 32 and 64 volumes, and the file-system facts
// of the same volumes, each beside a plain pass over the same files (the table read line by line
// and split, /proc/mounts read once, statfs of each mount point); and parsing 2,500, 5,000 and
// 10,000 volume paths beside a plain parse of their first component (its kind prefix and number),
// also without the paths that name no volume. The ratios are counters; the growth of each over the
// sizes is printed after the run. The listing reads the system's fixed paths, so the program runs
// itself again inside an appliance sandbox whose /proc/mounts holds the 64 volumes and whose volume
// table is laid for each size (the file-system facts are the host's, so no statfs emulation is
// timed).
#include <benchmark/benchmark.h>

#include <sys/statfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "in_sandbox.hpp"
#include "vexosdk/volume.h"

namespace {

constexpr int kVolumes = 64;
constexpr int kPaths = 10000;
const char kVolumeTable[] = "/run/vexostorage/volumetab";

// Volume paths of every kind, with share folders below them, in random order.
const std::vector<std::string> &all_paths()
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

std::vector<std::string> first_paths(int n)
{
	return {all_paths().begin(), all_paths().begin() + n};
}

// The plain peer of a path parse: the letters after "/volume" up to a digit, and the number
// after them; whether the path starts so.
bool plain_parse(const std::string &path)
{
	if (path.compare(0, 7, "/volume") != 0)
		return false;
	std::size_t at = 7;
	while (at < path.size() && std::isalpha(static_cast<unsigned char>(path[at])))
		at++;
	char *end = nullptr;
	const unsigned long number = std::strtoul(path.c_str() + at, &end, 10);
	benchmark::DoNotOptimize(number);
	return end != path.c_str() + at;
}

template <typename Parse>
void parse_against_plain(benchmark::State &state, const char *name, Parse parse, bool volumes_only = false)
{
	const int n = static_cast<int>(state.range(0));
	std::vector<std::string> p = first_paths(n);
	if (volumes_only)
		std::erase_if(p, [](const std::string &s) {
			VOLUME_PATH_INFO info;
			return VolumePathParse(s.c_str(), &info) != 1;
		});
	state.counters["vs_plain_parse"] = bench::paired_growth(
		state, name, n,
		[&] {
			for (auto &s : p)
				benchmark::DoNotOptimize(parse(s.c_str()));
		},
		[&] {
			for (auto &s : p)
				benchmark::DoNotOptimize(plain_parse(s));
		});
	state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(p.size()));
}

void BM_VolumePathParse(benchmark::State &state)
{
	parse_against_plain(state, "BM_VolumePathParse", [](const char *s) {
		VOLUME_PATH_INFO info;
		return VolumePathParse(s, &info);
	});
}
BENCHMARK(BM_VolumePathParse)->ArgName("paths")->Arg(kPaths / 4)->Arg(kPaths / 2)->Arg(kPaths);

// The same without the paths that name no volume, each of which costs a debug syslog line.
void BM_VolumePathParseVolumesOnly(benchmark::State &state)
{
	parse_against_plain(
		state, "BM_VolumePathParseVolumesOnly",
		[](const char *s) {
			VOLUME_PATH_INFO info;
			return VolumePathParse(s, &info);
		},
		true);
}
BENCHMARK(BM_VolumePathParseVolumesOnly)->ArgName("paths")->Arg(kPaths / 4)->Arg(kPaths / 2)->Arg(kPaths);

void BM_VolumePathParseEx(benchmark::State &state)
{
	parse_against_plain(state, "BM_VolumePathParseEx", [](const char *s) {
		VOLUME_PATH_INFO_EX info = {};
		return VolumePathParseEx(s, &info);
	});
}
BENCHMARK(BM_VolumePathParseEx)->ArgName("paths")->Arg(kPaths / 4)->Arg(kPaths / 2)->Arg(kPaths);

// The volume table holds the first n volumes (laid anew when it holds another number).
bool hold_table(int n)
{
	static int held = 0;
	if (held == n)
		return true;
	std::string table;
	for (int i = 1; i <= n; i++) {
		const std::string v = std::to_string(i);
		table += "/dev/md" + v + " /volume" + v + " normal none loc-internal cnr-internal\n";
	}
	std::ofstream(kVolumeTable) << table;
	held = n;
	return true;
}

// The plain peer of both: the volume table read line by line and split at spaces, /proc/mounts
// read once, and statfs of each volume's mount point. The volumes found mounted.
int plain_pass()
{
	std::string mounts;
	{
		std::ifstream in("/proc/mounts");
		mounts.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}
	std::ifstream table(kVolumeTable);
	int mounted = 0;
	for (std::string line; std::getline(table, line);) {
		char device[256], mountPoint[256];
		if (std::sscanf(line.c_str(), "%255s %255s", device, mountPoint) != 2)
			continue;
		struct statfs st {};
		mounted += mounts.find(std::string(" ") + mountPoint + " ") != std::string::npos &&
			   ::statfs(mountPoint, &st) == 0;
	}
	return mounted;
}

void BM_MountVolInfoEnum(benchmark::State &state)
{
	const int n = static_cast<int>(state.range(0));
	hold_table(n);
	int count = 0, plain = 0;
	state.counters["vs_plain_pass"] = bench::paired_growth(
		state, "BM_MountVolInfoEnum", n,
		[&] {
			VEXOMOUNTVOLINFO *list = VEXOMountVolInfoEnum(nullptr, 0);
			count = 0;
			for (auto *v = list; v; v = v->next)
				count++;
			VEXOMountVolInfoFree(list);
		},
		[&] { plain = plain_pass(); });
	if (count != n || plain != n)
		state.SkipWithError("the volume list is not the volumes of the table");
	state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_MountVolInfoEnum)->ArgName("volumes")->Arg(kVolumes / 4)->Arg(kVolumes / 2)->Arg(kVolumes);

void BM_FSInfoGetAll(benchmark::State &state)
{
	const int n = static_cast<int>(state.range(0));
	hold_table(n);
	VLIBSZLIST *list = VLIBCSzListAlloc(0);
	for (int i = 1; i <= n; i++)
		VLIBCSzListPush(&list, ("/volume" + std::to_string(i)).c_str());
	state.counters["vs_plain_pass"] = bench::paired_growth(
		state, "BM_FSInfoGetAll", n,
		[&] {
			FS_INFO **infos = nullptr;
			benchmark::DoNotOptimize(FSInfoGetAll(list, &infos));
			for (int i = 0; infos && i < n; i++)
				FSInfoFree(infos[i]);
			std::free(infos);
		},
		[] { benchmark::DoNotOptimize(plain_pass()); });
	VLIBCSzListFree(list);
	state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FSInfoGetAll)->ArgName("volumes")->Arg(kVolumes / 4)->Arg(kVolumes / 2)->Arg(kVolumes);

// The 64 volumes mounted; the volume table is laid for each size.
void lay_volumes(testkit::Sandbox &sb)
{
	std::string mounts = "/dev/md0 / ext4 rw,relatime 0 0\n";
	for (int i = 1; i <= kVolumes; i++) {
		const std::string n = std::to_string(i);
		mounts += "/dev/md" + n + " /volume" + n + " ext4 rw,relatime,usrquota 0 0\n";
		mounts += "tmpfs /volume" + n + "/@tmp tmpfs rw 0 0\n";
		sb.dir("/volume" + n);
	}
	sb.proc_file("/proc/mounts", mounts);
	sb.dir("/run/vexostorage");
}

} // namespace

int main(int argc, char **argv)
{
	return bench::main_in_sandbox(argc, argv, lay_volumes, [] { return true; });
}
