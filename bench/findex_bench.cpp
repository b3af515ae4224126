// The file-index queue: a change queued through VEXOFindexAdd for changes spread over 1,000
// file-indexed shares (share lookup, open, lock, one synchronous append) beside a plain O_APPEND
// write of the same line; and the whole-share line (op 8) on a 100 MB queue, whose cost is the
// scan for an "R:" line already there, beside one grep for it over the same file. The share
// database and the queues live at fixed paths, so the program runs itself again inside an
// appliance sandbox.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "in_sandbox.hpp"
#include "testkit/run.hpp"
#include "vexocore/error.h"
#include "vexosdk/findex.h"
#include "vexosdk/share.h"

namespace {

constexpr int kShares = 1000;
constexpr off_t kBigQueue = 100 << 20;
const std::string kBig = "/volume1/@eaDir/s0/VEXO@file_index_queue";

std::string share_path(int i)
{
	return "/volume1/s" + std::to_string(i);
}

std::string changed(int i)
{
	return share_path(i % kShares) + "/photos/2024/IMG_" + std::to_string(i) + ".jpg";
}

bool prepare()
{
	VEXOSHAREDB *db = VEXOShareDBOpen();
	if (!db)
		return false;
	bool ok = true;
	for (int i = 0; i < kShares && ok; i++) {
		const std::string name = "s" + std::to_string(i), path = share_path(i), store = "/volume1/@eaDir/" + name;
		VEXOSHARE t{};
		t.name = const_cast<char *>(name.c_str());
		t.path = const_cast<char *>(path.c_str());
		t.comment = t.denyList = t.rwList = t.roList = const_cast<char *>("");
		t.status = VEXO_SHARE_FILE_INDEX;
		t.keyLength = 32;
		ok = VEXOShareDBSet(db, nullptr, &t) == 0 && ::mkdir(path.c_str(), 0755) == 0 &&
		     ::mkdir(store.c_str(), 0777) == 0;
	}
	VEXOShareDBClose(db);
	// Share 0's queue: 100 MB of changes without a whole-share line.
	const int fd = ::open(kBig.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
	std::string block;
	for (int i = 0; block.size() < (1 << 20); i++)
		block += "a:photos/2024/IMG_" + std::to_string(i) + ".jpg\n";
	block.resize(1 << 20);
	block.back() = '\n';
	for (off_t done = 0; ok && done < kBigQueue; done += static_cast<off_t>(block.size()))
		ok = ::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size());
	::close(fd);
	return ok && VEXOFindexIsSupported() == 1;
}

void BM_FindexAdd(benchmark::State &state)
{
	int i = 1; // share 0 keeps its big queue
	for (auto _ : state) {
		VLIBCErrSet(0);
		VEXOFindexAdd(changed(i++).c_str(), nullptr, VEXO_FINDEX_ADD);
		if (VLIBCErrGet()) {
			state.SkipWithError("VEXOFindexAdd failed");
			break;
		}
		if (i % kShares == 0)
			i++;
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindexAdd);

void BM_PlainAppend(benchmark::State &state)
{
	int i = 1;
	for (auto _ : state) {
		const std::string file = changed(i);
		const std::string queue = "/volume1/@eaDir/s" + std::to_string(i % kShares) + "/plain_queue";
		const std::string line = "a:" + file.substr(share_path(i % kShares).size() + 1) + "\n";
		const int fd = ::open(queue.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
		if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
			state.SkipWithError("append failed");
			break;
		}
		::close(fd);
		if (++i % kShares == 0)
			i++;
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainAppend);

void BM_ReindexOn100MBQueue(benchmark::State &state)
{
	for (auto _ : state) {
		VLIBCErrSet(0);
		VEXOFindexAdd("/volume1/s0", nullptr, VEXO_FINDEX_REINDEX);
		state.PauseTiming();
		if (VLIBCErrGet() || ::truncate(kBig.c_str(), kBigQueue) != 0) // the next scan finds none again
			state.SkipWithError("op 8 failed");
		state.ResumeTiming();
	}
	state.SetBytesProcessed(state.iterations() * kBigQueue);
}
BENCHMARK(BM_ReindexOn100MBQueue)->Unit(benchmark::kMillisecond);

void BM_GrepOn100MBQueue(benchmark::State &state)
{
	for (auto _ : state) {
		const auto r = testkit::run_program({"/usr/bin/grep", "-q", "-x", "R:", kBig});
		if (r.status != 1) { // none found
			state.SkipWithError("grep failed");
			break;
		}
	}
	state.SetBytesProcessed(state.iterations() * kBigQueue);
}
BENCHMARK(BM_GrepOn100MBQueue)->Unit(benchmark::kMillisecond);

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
