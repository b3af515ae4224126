// The crontab backend at 250, 500 and 1,000 tasks: saving one new task (which lists every task
// twice, for its id and for the crontab, and rewrites both task files and the crontab) and one
// full list, each beside one plain pass over the same task file (getline, every section's pairs
// into a std::unordered_map) in the same run, with the ratio and the growth exponent over the
// sizes printed; the core's section walk and its per-section reader (the section list, then one
// read of each section, which reads the whole file every time) over the same file. And the
// power schedule's sync with 25, 50 and 100 enabled power-off times on a 500-line crontab, which
// removes the old lines one rewrite at a time and adds each new one with its own rewrite and
// signal to crond (no crond runs in the sandbox: the signal ends at the look for its pid file),
// beside the final crontab written once with plain stdio, synced and renamed, in the same
// iteration, with the ratio and the growth over the sizes. Runs itself in an appliance sandbox.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "backends.h"
#include "growth.hpp"
#include "in_sandbox.hpp"
#include "vexo/io.hpp"
#include "vexocore/file.h"
#include "vexocore/proc.h"
#include "vexoscheduler/power.h"
#include "vexoschedsetter.h"
#include "vexoscheduler/backend.h"
#include "vexoscheduler/list.h"
#include "vexoscheduler/parm.h"

namespace {

constexpr char kWorkCopy[] = "/tmp/scheduled_tasks";

bool lay_tasks(int count);

// Lays count tasks unless they are laid already.
bool hold_tasks(benchmark::State &state)
{
	static int laid = 0;
	const int count = static_cast<int>(state.range(0));
	if (laid != count && !lay_tasks(count)) {
		state.SkipWithError("the tasks could not be laid");
		return false;
	}
	laid = count;
	return true;
}

// One plain pass over the task file: every section's key=value lines into its own map.
std::size_t plain_pass()
{
	std::ifstream in(kWorkCopy);
	std::vector<std::unordered_map<std::string, std::string>> sections;
	for (std::string line; std::getline(in, line);) {
		if (!line.empty() && line[0] == '[') {
			sections.emplace_back();
			continue;
		}
		const std::size_t eq = line.find('=');
		if (!sections.empty() && eq != std::string::npos)
			sections.back()[line.substr(0, eq)] = line.substr(eq + 1);
	}
	return sections.size();
}

// Runs measured beside the plain pass, and after (not timed) after each; records the time per
// call of measured and the ratio.
template <typename Measured, typename After = void (*)()>
void against_plain_pass(benchmark::State &state, const char *name, Measured measured, After after = [] {})
{
	double a = 0, b = 0;
	for (auto _ : state) {
		a += bench::seconds_of(measured);
		state.PauseTiming();
		after();
		b += bench::seconds_of([] { benchmark::DoNotOptimize(plain_pass()); });
		state.ResumeTiming();
	}
	state.counters["ratio"] = b > 0 ? a / b : 0;
	if (state.iterations() > 0)
		bench::record_growth(name, static_cast<int>(state.range(0)), a / static_cast<double>(state.iterations()));
}

void BM_TaskSaveNew(benchmark::State &state)
{
	if (!hold_tasks(state))
		return;
	VEXO_SCHED_TASK *task = nullptr;
	against_plain_pass(
		state, "BM_TaskSaveNew",
		[&] {
			task = VEXOSchedTaskAlloc();
			VEXOSchedCTaskSetCommand(task, "/usr/bin/true");
			benchmark::DoNotOptimize(VEXOSchedTaskSave(task));
		},
		[&] {
			vexoschedule_remove(task->id);
			VEXOSchedTaskFree(task);
		});
}

void BM_ScheduleList(benchmark::State &state)
{
	if (!hold_tasks(state))
		return;
	against_plain_pass(state, "BM_ScheduleList", [&] {
		VEXO_SCHED_TASK *list = nullptr;
		if (vexoschedule_list(&list, nullptr) != state.range(0))
			state.SkipWithError("the list misses tasks");
		VEXOSchedTaskListFree(&list);
	});
}

// The core's one-pass walk of every section.
void BM_SectionWalk(benchmark::State &state)
{
	if (!hold_tasks(state))
		return;
	VLIBSZHASH *pairs = VLIBCSzHashAlloc(1024);
	against_plain_pass(state, "BM_SectionWalk", [&] {
		benchmark::DoNotOptimize(VLIBCFileWalkSections(
			kWorkCopy, &pairs, [](const char *, int, VLIBSZHASH **, void *) { return 0; }, nullptr));
	});
	VLIBCSzHashFree(pairs);
}

// Every section's pairs, read once each with the core's per-section reader.
void BM_SectionReaderPass(benchmark::State &state)
{
	if (!hold_tasks(state))
		return;
	against_plain_pass(state, "BM_SectionReaderPass", [&] {
		VLIBSZLIST *names = VLIBCSzListAlloc(0);
		VLIBSZHASH *pairs = VLIBCSzHashAlloc(1024);
		VLIBCFileEnumSection(kWorkCopy, &names);
		for (int i = 0; i < names->nItem; i++) {
			VLIBCHashRemoveAll(pairs);
			benchmark::DoNotOptimize(VLIBCFileGetSection(kWorkCopy, names->pszItem[i], &pairs));
		}
		VLIBCSzHashFree(pairs);
		VLIBCSzListFree(names);
	});
}

void sizes(benchmark::internal::Benchmark *b)
{
	b->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_TaskSaveNew)->Apply(sizes);
BENCHMARK(BM_ScheduleList)->Apply(sizes);
BENCHMARK(BM_SectionWalk)->Apply(sizes);
BENCHMARK(BM_SectionReaderPass)->Apply(sizes);

constexpr int kPowerOffTimes = 100;
constexpr int kCrontabLines = 500;
// Where the peer writes the crontab the sync leaves: the sync's own file stays as it left it.
constexpr char kPeerCrontab[] = "/etc/crontab.peer";
constexpr char kPeerTemporary[] = "/etc/crontab.peer.tmp";

// n enabled power-off times, each day at its own minute, synced once so that the crontab holds
// their lines as a sync leaves them; laid unless n are laid already.
bool hold_power_times(int n)
{
	static int laid = 0;
	if (laid == n)
		return true;
	laid = 0;
	std::vector<VEXO_POWER_SCHED_ENTRY> off(static_cast<std::size_t>(n));
	for (int i = 0; i < n; i++)
		off[static_cast<std::size_t>(i)] = {1, 127, static_cast<uint8_t>(i / 60), static_cast<uint8_t>(i % 60)};
	if (VEXOAutoPowerConfSet(VEXO_POWER_SCHED_OFF, n, off.data()) != n || vexoautopower_sync() != 0)
		return false;
	laid = n;
	return true;
}

// The sync of n power-off times (timed) beside the crontab it leaves written once with plain
// stdio, synced and renamed over a file of the same size.
void BM_PowerSync(benchmark::State &state)
{
	const int n = static_cast<int>(state.range(0));
	std::string text;
	if (!hold_power_times(n) || !vexo::read_file("/etc/crontab", text) ||
	    !bench::synced_rewrite(text, kPeerTemporary, kPeerCrontab)) {
		state.SkipWithError("no power schedule");
		return;
	}
	bool failed = false;
	const bench::PairedTimes t = bench::paired_times(
		state, [&] { failed |= vexoautopower_sync() != 0; },
		[&] { failed |= !bench::synced_rewrite(text, kPeerTemporary, kPeerCrontab); });
	if (failed) {
		state.SkipWithError("the sync or the plain rewrite failed");
		return;
	}
	state.counters["ratio"] = t.ratio();
	bench::record_growth("BM_PowerSync", n, t.measured);
}
BENCHMARK(BM_PowerSync)
	->ArgName("off_times")
	->Arg(kPowerOffTimes / 4)
	->Arg(kPowerOffTimes / 2)
	->Arg(kPowerOffTimes)
	->Unit(benchmark::kMillisecond);

// Both task files with count weekly tasks, ids 1 to count, laid as the backend writes them.
bool lay_tasks(int count)
{
	std::FILE *out = std::fopen(kWorkCopy, "w");
	VEXO_SCHED_TASK *task = static_cast<VEXO_SCHED_TASK *>(std::calloc(1, sizeof(VEXO_SCHED_TASK)));
	VLIBSZHASH *pairs = VLIBCSzHashAlloc(1024);
	bool ok = out != nullptr && task != nullptr && pairs != nullptr;
	for (int id = 1; ok && id <= count; id++) {
		VEXOSchedCTaskSetID(task, id);
		VEXOSchedCTaskSetName(task, ("nightly job " + std::to_string(id)).c_str());
		VEXOSchedCTaskSetTypeWeekly(task);
		VEXOSchedCTaskSetWeek(task, "0111110");
		VEXOSchedCTaskSetEnabled(task, 1);
		VEXOSchedCTaskSetRunHour(task, static_cast<unsigned>(id % 24));
		VEXOSchedCTaskSetRunMin(task, static_cast<unsigned>(id % 60));
		VEXOSchedCTaskSetCommand(task, ("/usr/bin/backup-run --task " + std::to_string(id)).c_str());
		ok = VEXOSchedTaskToHash(&pairs, task) == 0 &&
		     VLIBCSzHashFileWrite(out, std::to_string(id).c_str(), pairs, nullptr) == 0;
	}
	VLIBCSzHashFree(pairs);
	std::free(task);
	if (out != nullptr && std::fclose(out) != 0)
		ok = false;
	return ok && VLIBCExec("/bin/cp", "-f", kWorkCopy, "/usr/vexo/etc/scheduled_tasks", nullptr) == 0;
}

void lay(testkit::Sandbox &sb)
{
	std::string crontab = "SHELL=/bin/sh\n";
	for (int i = 1; i < kCrontabLines; i++)
		crontab += std::to_string(i % 60) + "\t" + std::to_string(i % 24) + "\t*\t*\t*\troot\t/usr/bin/job-" +
			   std::to_string(i) + "\n";
	sb.file("/etc/crontab", crontab);
	sb.file("/usr/vexo/etc/.keep", "");
	sb.file("/etc.defaults/vexoinfo.conf", "maxlanport=\"1\"\n");
	sb.dev_file("/dev/vexobios", "");
	sb.kemu("bios /dev/vexobios eup=2\n");
}

} // namespace

int main(int argc, char **argv)
{
	return bench::main_in_sandbox(argc, argv, lay, [] { return hold_power_times(kPowerOffTimes); });
}
