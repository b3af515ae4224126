// The crontab backend over 1,000 tasks: saving one new task (which lists every task twice, for
// its id and for the crontab, and rewrites both task files and the crontab) and one full list,
// beside a single pass of the core section reader over the same task file, which is what a list
// costs before each section becomes a task. Runs itself in an appliance sandbox.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "backends.h"
#include "in_sandbox.hpp"
#include "vexocore/file.h"
#include "vexocore/proc.h"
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
	return ok && VLIBCExec("/bin/cp", "-f", kWorkCopy, "/usr/vexo/etc/scheduled_tasks", nullptr) == 0;
}

void lay(testkit::Sandbox &sb)
{
	sb.file("/etc/crontab", "SHELL=/bin/sh\n0\t3\t*\t*\t*\troot\t/usr/vexo/bin/vexo_poweroff_feasible_check\n");
	sb.file("/usr/vexo/etc/.keep", "");
}

} // namespace

int main(int argc, char **argv)
{
	return bench::main_in_sandbox(argc, argv, lay, lay_tasks);
}
