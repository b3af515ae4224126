// The file-index queue: a change queued through VEXOFindexAdd for changes spread over 250, 500
// and 1,000 file-indexed shares (share lookup by path, open, lock, one synchronous append)
// beside a plain O_APPEND | O_SYNC write of the same line into the same share's store folder;
// and the whole-share line (op 8) on a queue of 25, 50 and 100 MB, whose cost is the scan for
// an "R:" line already there, beside one grep for it over the same file. Both pairs run in the
// same iteration, with the ratio to the peer ("vs_sync_append", "vs_grep") and the growth of
// the measured call over the sizes. The share database and the queues live at fixed paths, so
// the program runs itself again inside an appliance sandbox.
#include <benchmark/benchmark.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "growth.hpp"
#include "in_sandbox.hpp"
#include "testkit/run.hpp"
#include "vexocore/error.h"
#include "vexosdk/findex.h"
#include "vexosdk/share.h"

namespace {

const std::string kBig = "/volume1/@eaDir/s0/VEXO@file_index_queue";

std::string share_path(int i)
{
	return "/volume1/s" + std::to_string(i);
}

// The i-th change of a run over shares shares.
std::string changed(int i, int shares)
{
	return share_path(i % shares) + "/photos/2024/IMG_" + std::to_string(i) + ".jpg";
}

bool made_dir(const std::string &path, mode_t mode)
{
	return ::mkdir(path.c_str(), mode) == 0 || errno == EEXIST;
}

// The share database holds shares file-indexed shares s0, s1, ... with their folders and store
// folders (stored anew when it holds another number).
bool hold_shares(int shares)
{
	static int held = 0;
	if (held == shares)
		return true;
	held = 0;
	::unlink(VEXO_SHARE_DB_PATH);
	VEXOSHAREDB *db = VEXOShareDBOpen();
	if (!db)
		return false;
	bool ok = true;
	for (int i = 0; i < shares && ok; i++) {
		const std::string name = "s" + std::to_string(i), path = share_path(i), store = "/volume1/@eaDir/" + name;
		VEXOSHARE t{};
		t.name = const_cast<char *>(name.c_str());
		t.path = const_cast<char *>(path.c_str());
		t.comment = t.denyList = t.rwList = t.roList = const_cast<char *>("");
		t.status = VEXO_SHARE_FILE_INDEX;
		t.keyLength = 32;
		ok = VEXOShareDBSet(db, nullptr, &t) == 0 && made_dir(path, 0755) && made_dir(store, 0777);
	}
	VEXOShareDBClose(db);
	if (ok)
		held = shares;
	return ok;
}

// Share 0's queue: bytes of changes without a whole-share line.
bool lay_big_queue(off_t bytes)
{
	const int fd = ::open(kBig.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
	if (fd < 0)
		return false;
	std::string block;
	for (int i = 0; block.size() < (1 << 20); i++)
		block += "a:photos/2024/IMG_" + std::to_string(i) + ".jpg\n";
	block.resize(1 << 20);
	block.back() = '\n';
	bool ok = true;
	for (off_t done = 0; ok && done < bytes; done += static_cast<off_t>(block.size()))
		ok = ::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size());
	return ::close(fd) == 0 && ok;
}

bool prepare()
{
	return VEXOFindexIsSupported() == 1;
}

// The same line appended to a queue of its own in the same store folder, opened with the flags
// the queue is written with (O_APPEND | O_SYNC), written and closed.
bool plain_append(int i, int shares)
{
	const std::string queue = "/volume1/@eaDir/s" + std::to_string(i % shares) + "/plain_queue";
	const std::string line = "a:" + changed(i, shares).substr(share_path(i % shares).size() + 1) + "\n";
	const int fd = ::open(queue.c_str(), O_WRONLY | O_APPEND | O_SYNC | O_CREAT | O_CLOEXEC, 0644);
	if (fd < 0)
		return false;
	const bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
	return ::close(fd) == 0 && ok;
}

void BM_FindexAdd(benchmark::State &state)
{
	const int shares = static_cast<int>(state.range(0));
	if (!hold_shares(shares)) {
		state.SkipWithError("no share database");
		return;
	}
	int i = 1; // share 0 keeps its big queue
	bool failed = false;
	const bench::PairedTimes t = bench::paired_times(
		state,
		[&] {
			VLIBCErrSet(0);
			VEXOFindexAdd(changed(i, shares).c_str(), nullptr, VEXO_FINDEX_ADD);
			failed |= VLIBCErrGet() != 0;
		},
		[&] {
			failed |= !plain_append(i, shares);
			if (++i % shares == 0)
				i++;
		});
	if (failed) {
		state.SkipWithError("VEXOFindexAdd or the plain append failed");
		return;
	}
	state.counters["vs_sync_append"] = t.ratio();
	state.SetItemsProcessed(state.iterations());
	bench::record_growth("BM_FindexAdd", shares, t.measured);
}
// Real time: the synchronous append waits for the disk, which the CPU time leaves out.
BENCHMARK(BM_FindexAdd)->ArgName("shares")->Arg(250)->Arg(500)->Arg(1000)->UseRealTime();

void BM_ReindexOnQueue(benchmark::State &state)
{
	const int mib = static_cast<int>(state.range(0));
	const off_t bytes = static_cast<off_t>(mib) << 20;
	if (!hold_shares(1000) || !lay_big_queue(bytes)) {
		state.SkipWithError("no queue");
		return;
	}
	double a = 0, b = 0;
	bool failed = false;
	for (auto _ : state) {
		a += bench::seconds_of([&] {
			VLIBCErrSet(0);
			VEXOFindexAdd("/volume1/s0", nullptr, VEXO_FINDEX_REINDEX);
			failed |= VLIBCErrGet() != 0;
		});
		state.PauseTiming();
		failed |= ::truncate(kBig.c_str(), bytes) != 0; // the next scan finds none again
		b += bench::seconds_of([&] {
			// none found
			failed |= testkit::run_program({"/usr/bin/grep", "-q", "-x", "R:", kBig}).status != 1;
		});
		state.ResumeTiming();
	}
	if (failed) {
		state.SkipWithError("op 8 or grep failed");
		return;
	}
	state.counters["vs_grep"] = b > 0 ? a / b : 0;
	state.SetBytesProcessed(state.iterations() * bytes);
	bench::record_growth("BM_ReindexOnQueue", mib, a / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ReindexOnQueue)->ArgName("MiB")->Arg(25)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

void lay(testkit::Sandbox &sb)
{
	sb.file("/etc.defaults/vexoinfo.conf", "supportfileindex=\"yes\"\n");
	sb.dir("/usr/vexo/etc").dir("/volume1/@eaDir", 0777);
}

} // namespace

int main(int argc, char **argv)
{
	return bench::main_in_sandbox(argc, argv, lay, prepare);
}
