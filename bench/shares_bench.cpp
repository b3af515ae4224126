// Share enumeration (internal shares, answered from the record alone, and USB and eSATA shares,
// whose records are read again) at 500, 1,000 and 2,000 shares, each beside a cursor walk that
// only unpacks the same records and beside every record read once through dbopen's own cursor,
// in the same iteration; and smb.conf regeneration at the same sizes, first in its process and
// after one changed record (changed before the clock runs), each beside writing the same text
// with plain stdio with the one fsync and the rename the regeneration makes; with the ratios and
// the growth of each over the sizes. The share database and smb.conf live at the system's fixed
// paths, so the program runs itself again inside an appliance sandbox; shares carry 50-name
// lists.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <db_185.h>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "growth.hpp"
#include "in_sandbox.hpp"
#include "testkit/tempdir.hpp"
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

bool store_shares(int count)
{
	for (const char *d : {"/usr/vexo", "/usr/vexo/etc", "/volume1"})
		::mkdir(d, 0755);
	VEXOSHAREDB *db = VEXOShareDBOpen();
	if (!db)
		return false;
	bool ok = true;
	for (int i = 0; i < count && ok; i++) {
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

// The database holds n shares (stored anew when it holds another number).
bool hold_shares(int n)
{
	static int held = kShares;
	if (held == n)
		return true;
	::unlink(VEXO_SHARE_DB_PATH);
	held = store_shares(n) ? n : -1;
	return held == n;
}

// Every record of the share database read once through dbopen's own cursor, as stored: the
// read of the database that an enumeration or a regeneration makes whatever else it does. The
// bytes read, or -1.
long plain_db_read()
{
	BTREEINFO info{};
	DB *db = dbopen(VEXO_SHARE_DB_PATH, O_RDONLY, 0, DB_BTREE, &info);
	if (!db)
		return -1;
	long bytes = 0;
	DBT k{}, d{};
	for (unsigned flag = R_FIRST; db->seq(db, &k, &d, flag) == 0; flag = R_NEXT)
		bytes += static_cast<long>(k.size + d.size);
	db->close(db);
	return bytes;
}

// Every record through the share database's cursor, unpacked and nothing more: the walk that an
// enumeration makes whatever it keeps. The records walked.
int cursor_walk()
{
	VEXOSHAREDB *db = VEXOShareDBOpen();
	VEXOSHARE *s = nullptr;
	int n = 0;
	while (db && VEXOShareDBCursorGet(db, &s) == 0)
		n++;
	VEXOShareFree(s);
	VEXOShareDBClose(db);
	return n;
}

// The enumeration with mask over n shares (half of them match either mask), timed, beside the
// cursor walk and the plain read of the same records; records its time per call under name.
void enum_with(benchmark::State &state, const char *name, unsigned mask)
{
	const int n = static_cast<int>(state.range(0));
	if (!hold_shares(n)) {
		state.SkipWithError("no share database");
		return;
	}
	std::string failure;
	double a = 0, b = 0, c = 0;
	for (auto _ : state) {
		a += bench::seconds_of([&] {
			VLIBSZLIST *names = VLIBCSzListAlloc(1024);
			const int got = names ? VEXOShareEnum(&names, mask) : -1;
			VLIBCSzListFree(names);
			if (got != n / 2)
				failure = "VEXOShareEnum gave " + std::to_string(got);
		});
		state.PauseTiming();
		b += bench::seconds_of([&] {
			const int walked = cursor_walk();
			if (walked != n)
				failure = "the walk gave " + std::to_string(walked);
		});
		c += bench::seconds_of([&] {
			if (plain_db_read() <= 0)
				failure = "the plain read failed";
		});
		state.ResumeTiming();
		if (!failure.empty())
			break;
	}
	if (!failure.empty()) {
		state.SkipWithError(failure.c_str());
		return;
	}
	state.counters["vs_cursor_walk"] = b > 0 ? a / b : 0;
	state.counters["vs_db_read"] = c > 0 ? a / c : 0;
	state.SetItemsProcessed(state.iterations() * n);
	bench::record_growth(name, n, a / static_cast<double>(state.iterations()));
}

void sizes(benchmark::internal::Benchmark *b)
{
	b->Arg(kShares / 4)->Arg(kShares / 2)->Arg(kShares)->Unit(benchmark::kMillisecond);
}

void BM_ShareEnumMask1(benchmark::State &state)
{
	enum_with(state, "BM_ShareEnumMask1", 0x1);
}
BENCHMARK(BM_ShareEnumMask1)->Apply(sizes);

void BM_ShareEnumMask6(benchmark::State &state)
{
	enum_with(state, "BM_ShareEnumMask6", 0x6);
}
BENCHMARK(BM_ShareEnumMask6)->Apply(sizes);

int dump()
{
	VEXOSHAREDB *db = VEXOShareDBOpen();
	const int r = db ? VEXOShareDBDump(db) : -1;
	VEXOShareDBClose(db);
	return r;
}

// A first regeneration in its process (a child forked for each), which formats every section.
int dump_in_child()
{
	const pid_t pid = ::fork();
	if (pid == 0)
		::_exit(dump() == 0 ? 0 : 1);
	int status = 0;
	return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
}

// The comment of share i (one of those laid) changed before each regeneration, as a share update
// regenerates the file for one changed record.
int change_one(int i)
{
	VEXOSHAREDB *db = VEXOShareDBOpen();
	VEXOSHARE *s = nullptr;
	const std::string name = "share" + std::to_string(i);
	int r = db ? VEXOShareDBGet(db, name.c_str(), &s) : -1;
	if (r == 0) {
		const std::string comment = "changed " + std::to_string(i);
		char *old = s->comment;
		s->comment = const_cast<char *>(comment.c_str());
		r = VEXOShareDBSet(db, name.c_str(), s);
		s->comment = old;
	}
	VEXOShareFree(s);
	VEXOShareDBClose(db);
	return r;
}

// The same text as the regeneration leaves written with plain stdio to a temporary file that is
// flushed, synced once and renamed over the file the last plain write left: the one fsync and the
// rename over a file of the same size that the regeneration makes too. smb.conf stays as the
// last regeneration left it, as it does between the regenerations of a run of share updates.
bool plain_write(const std::string &text)
{
	return bench::synced_rewrite(text, "/usr/vexo/etc/smb.conf.plain", "/usr/vexo/etc/smb.conf.peer");
}

// Runs prepare(i), i the iteration's number modulo the shares laid (not timed), then the
// regeneration (timed) and the plain write beside it, per iteration; records the regeneration's
// time per call under name.
template <typename Prepare, typename Dump>
void dump_against_plain(benchmark::State &state, const char *name, Prepare prepare, Dump regenerate)
{
	const int n = static_cast<int>(state.range(0));
	if (!hold_shares(n) || dump() != 0) {
		state.SkipWithError("no share database");
		return;
	}
	const std::string text = testkit::read_file("/usr/vexo/etc/smb.conf");
	int i = 0;
	bool failed = false;
	double a = 0, b = 0, c = 0;
	for (auto _ : state) {
		state.PauseTiming();
		failed |= prepare(i++ % n) != 0; // the shares laid in turn
		state.ResumeTiming();
		a += bench::seconds_of([&] { failed |= regenerate() != 0; });
		state.PauseTiming();
		b += bench::seconds_of([&] { failed |= !plain_write(text); });
		c += bench::seconds_of([&] { failed |= plain_db_read() <= 0; });
		state.ResumeTiming();
	}
	if (failed) {
		state.SkipWithError("VEXOShareDBDump failed");
		return;
	}
	state.counters["vs_plain_stdio"] = b > 0 ? a / b : 0;
	state.counters["vs_stdio_and_db_read"] = b + c > 0 ? a / (b + c) : 0;
	state.SetItemsProcessed(state.iterations() * n);
	bench::record_growth(name, n, a / static_cast<double>(state.iterations()));
}

void BM_ShareDBDumpFirst(benchmark::State &state)
{
	dump_against_plain(state, "BM_ShareDBDumpFirst", [](int) { return 0; }, [] { return dump_in_child(); });
}
BENCHMARK(BM_ShareDBDumpFirst)->Apply(sizes);

// The record is changed before the clock runs: the regeneration of the file is what is timed.
void BM_ShareDBDumpOneChanged(benchmark::State &state)
{
	dump_against_plain(state, "BM_ShareDBDumpOneChanged", change_one, [] { return dump(); });
}
BENCHMARK(BM_ShareDBDumpOneChanged)->Apply(sizes);

void lay_conf(testkit::Sandbox &sb)
{
	sb.file("/usr/vexo/etc/smb.conf", "[global]\n\tworkgroup = HOUSE\n\tsecurity = user\n");
}

} // namespace

int main(int argc, char **argv)
{
	return bench::main_in_sandbox(argc, argv, lay_conf, [] {
		std::printf("vs_cursor_walk: every record walked through the share database's cursor and unpacked, "
			    "nothing kept; vs_db_read: every record read once, as stored, through dbopen's cursor\n");
		std::printf("vs_plain_stdio: the same text written with plain stdio, flushed, synced once with fsync and "
			    "renamed over a file of the same size, as the regeneration does over smb.conf; the changed "
			    "record is stored before the regeneration is timed; vs_stdio_and_db_read: the same write "
			    "and every record of the share database read once, as stored, through dbopen's cursor\n");
		return store_shares(kShares);
	});
}
