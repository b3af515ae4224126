// The crontab backend over 1,000 tasks: saving one new task (which lists every task twice, for
// its id and for the crontab, and rewrites both task files and the crontab) and one full list,
// beside a single pass of the core section reader over the same task file, which is what a list
// costs before each section becomes a task. And the power schedule's sync with 100 enabled
// power-off times on a 500-line crontab, which removes the old lines one rewrite at a time and
// adds each new one with its own rewrite and signal to crond, beside one rewrite of the same
// final crontab. Runs itself in an appliance sandbox.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "backends.h"
#include "in_sandbox.hpp"
#include "vexo/io.hpp"
#include "vexocore/file.h"
#include "vexocore/proc.h"
#include "vexo/rewrite.hpp"
#include "vexoscheduler/power.h"
#include "vexoschedsetter.h"
#include "vexoscheduler/backend.h"
#include "vexoscheduler/list.h"
#include "vexoscheduler/parm.h"

namespace {

constexpr int kTasks = 1000;
constexpr char kWorkCopy[] = "/tmp/scheduled_tasks";

void BM_TaskSaveNew(benchmark::State &state)
{
	for (auto _ : state) {
		VEXO_SCHED_TASK *task = VEXOSchedTaskAlloc();
		VEXOSchedCTaskSetCommand(task, "/usr/bin/true");
		benchmark::DoNotOptimize(VEXOSchedTaskSave(task));
		state.PauseTiming();
		vexoschedule_remove(task->id);
		VEXOSchedTaskFree(task);
		state.ResumeTiming();
	}
}
BENCHMARK(BM_TaskSaveNew)->Unit(benchmark::kMillisecond);

void BM_ScheduleList(benchmark::State &state)
{
	for (auto _ : state) {
		VEXO_SCHED_TASK *list = nullptr;
		benchmark::DoNotOptimize(vexoschedule_list(&list, nullptr));
		VEXOSchedTaskListFree(&list);
	}
}
BENCHMARK(BM_ScheduleList)->Unit(benchmark::kMillisecond);

// Every section's pairs, read once each with the core reader.
void BM_SectionReaderPass(benchmark::State &state)
{
	for (auto _ : state) {
		VLIBSZLIST *names = VLIBCSzListAlloc(0);
		VLIBSZHASH *pairs = VLIBCSzHashAlloc(1024);
		VLIBCFileEnumSection(kWorkCopy, &names);
		for (int i = 0; i < names->nItem; i++) {
			VLIBCHashRemoveAll(pairs);
			benchmark::DoNotOptimize(VLIBCFileGetSection(kWorkCopy, names->pszItem[i], &pairs));
		}
		VLIBCSzHashFree(pairs);
		VLIBCSzListFree(names);
	}
}
BENCHMARK(BM_SectionReaderPass)->Unit(benchmark::kMillisecond);

constexpr int kPowerOffTimes = 100;
constexpr int kCrontabLines = 500;

void BM_PowerSync100(benchmark::State &state)
{
	for (auto _ : state)
		benchmark::DoNotOptimize(vexoautopower_sync());
}
BENCHMARK(BM_PowerSync100)->Unit(benchmark::kMillisecond);

// The crontab the sync leaves, written at once.
void BM_CrontabOneRewrite(benchmark::State &state)
{
	std::string text;
	if (!vexo::read_file("/etc/crontab", text))
		state.SkipWithError("no crontab");
	for (auto _ : state) {
		vexo::Rewrite rw;
		benchmark::DoNotOptimize(rw.begin("/etc/crontab") && rw.write(text) && rw.commit(0, 0, 0644));
	}
}
BENCHMARK(BM_CrontabOneRewrite)->Unit(benchmark::kMillisecond);

// kPowerOffTimes enabled power-off times, each day at its own minute.
bool lay_power_schedule()
{
	VEXO_POWER_SCHED_ENTRY off[kPowerOffTimes];
	for (int i = 0; i < kPowerOffTimes; i++)
		off[i] = {1, 127, static_cast<uint8_t>(i / 60), static_cast<uint8_t>(i % 60)};
	return VEXOAutoPowerConfSet(VEXO_POWER_SCHED_OFF, kPowerOffTimes, off) == kPowerOffTimes &&
	       vexoautopower_sync() == 0;
}

// Both task files with kTasks weekly tasks, ids 1 to kTasks, laid as the backend writes them.
bool lay_tasks()
{
	std::FILE *out = std::fopen(kWorkCopy, "w");
	VEXO_SCHED_TASK *task = static_cast<VEXO_SCHED_TASK *>(std::calloc(1, sizeof(VEXO_SCHED_TASK)));
	VLIBSZHASH *pairs = VLIBCSzHashAlloc(1024);
	bool ok = out != nullptr && task != nullptr && pairs != nullptr;
	for (int id = 1; ok && id <= kTasks; id++) {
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
	return ok && VLIBCExec("/bin/cp", "-f", kWorkCopy, "/usr/vexo/etc/scheduled_tasks", nullptr) == 0 &&
	       lay_power_schedule();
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
	return bench::main_in_sandbox(argc, argv, lay, lay_tasks);
}
