// Share enumeration (internal shares, answered from the record alone, and USB and eSATA shares,
// whose records are read again) and smb.conf regeneration, each beside a plain cursor walk that only unpacks the same
// records. The share database and smb.conf live at the system's fixed paths, so the program
// runs itself again inside an appliance sandbox; it stores 2,000 shares with 50-name lists.
#include <benchmark/benchmark.h>

#include <string>
#include <sys/stat.h>

#include "in_sandbox.hpp"
#include "vexocore/szlist.h"
#include "vexosdk/share.h"

namespace {

constexpr int kShares = 2000;
constexpr int kNames = 50;

std::string name_list(int share, const char *prefix)
{
	std::string out;
	for (int i = 0; i < kNames; i++) {
		if (i)
			out += ',';
		out.append(prefix).append(std::to_string((share * 7 + i) % 1000));
	}
	return out;
}

// Half the shares on internal volumes, a quarter on USB and a quarter on eSATA disks.
std::string share_path(int i)
{
	switch (i % 4) {
	case 1:
		return "/volumeUSB" + std::to_string(i) + "/usbshare";
	case 3:
		return "/volumeSATA" + std::to_string(i) + "/satashare";
	default:
		return "/volume1/share" + std::to_string(i);
	}
}

bool store_shares()
{
	for (const char *d : {"/usr/vexo", "/usr/vexo/etc", "/volume1"})
		::mkdir(d, 0755);
	VEXOSHAREDB *db = VEXOShareDBOpen();
	if (!db)
		return false;
	bool ok = true;
	for (int i = 0; i < kShares && ok; i++) {
		const std::string name = "share" + std::to_string(i), path = share_path(i),
				  comment = "the files of " + name, rw = name_list(i, "user"),
				  ro = name_list(i + 1, "user"), deny = name_list(i, "guest");
		VEXOSHARE t{};
		t.name = const_cast<char *>(name.c_str());
		t.path = const_cast<char *>(path.c_str());
		t.comment = const_cast<char *>(comment.c_str());
		t.rwList = const_cast<char *>(rw.c_str());
		t.roList = const_cast<char *>(ro.c_str());
		t.denyList = const_cast<char *>(deny.c_str());
		t.browseable = 1;
		t.keyLength = 32;
		ok = VEXOShareDBSet(db, nullptr, &t) == 0;
	}
	VEXOShareDBClose(db);
	return ok;
}

void enum_with(benchmark::State &state, unsigned mask)
{
	for (auto _ : state) {
		VLIBSZLIST *names = VLIBCSzListAlloc(1024);
		const int n = names ? VEXOShareEnum(&names, mask) : -1;
		VLIBCSzListFree(names);
		if (n != kShares / 2) {
			state.SkipWithError(("VEXOShareEnum gave " + std::to_string(n)).c_str());
			break;
		}
	}
	state.SetItemsProcessed(state.iterations() * kShares);
}

void BM_ShareEnumMask1(benchmark::State &state)
{
	enum_with(state, 0x1);
}
BENCHMARK(BM_ShareEnumMask1)->Unit(benchmark::kMillisecond);

void BM_ShareEnumMask6(benchmark::State &state)
{
	enum_with(state, 0x6);
}
BENCHMARK(BM_ShareEnumMask6)->Unit(benchmark::kMillisecond);

void BM_ShareDBDump(benchmark::State &state)
{
	for (auto _ : state) {
		VEXOSHAREDB *db = VEXOShareDBOpen();
		const int r = db ? VEXOShareDBDump(db) : -1;
		VEXOShareDBClose(db);
		if (r != 0) {
			state.SkipWithError("VEXOShareDBDump failed");
			break;
		}
	}
	state.SetItemsProcessed(state.iterations() * kShares);
}
BENCHMARK(BM_ShareDBDump)->Unit(benchmark::kMillisecond);

// Every record through the cursor, unpacked and nothing more.
void BM_PlainCursorWalk(benchmark::State &state)
{
	for (auto _ : state) {
		VEXOSHAREDB *db = VEXOShareDBOpen();
		VEXOSHARE *s = nullptr;
		int n = 0;
		while (db && VEXOShareDBCursorGet(db, &s) == 0)
			n++;
		VEXOShareFree(s);
		VEXOShareDBClose(db);
		if (n != kShares) {
			state.SkipWithError(("the walk gave " + std::to_string(n)).c_str());
			break;
		}
	}
	state.SetItemsProcessed(state.iterations() * kShares);
}
BENCHMARK(BM_PlainCursorWalk)->Unit(benchmark::kMillisecond);

void lay_conf(testkit::Sandbox &sb)
{
	sb.file("/usr/vexo/etc/smb.conf", "[global]\n\tworkgroup = HOUSE\n\tsecurity = user\n");
}

} // namespace

int main(int argc, char **argv)
{
	return bench::main_in_sandbox(argc, argv, lay_conf, store_shares);
}
