// Lays what the task tests need inside an appliance root through the real libraries:
//   task_probe share <name> <path> <status bits> [<read list>]
//   task_probe schedule <type> <enabled 0|1> <hour> <minute> [<year> <month> <day>]
//   task_probe busy <task id>
// (a schedule's id is printed; busy prints "1 <status>" or "0 <status>"). Exit 0 on success.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "task_info.h"
#include "vexoschedsetter.h"
#include "vexoscheduler/backend.h"
#include "vexosdk/share.h"

namespace {

int share(int argc, char **argv)
{
	::mkdir("/usr/vexo", 0755);
	::mkdir("/usr/vexo/etc", 0755);
	VEXOSHAREDB *db = VEXOShareDBOpen();
	if (!db)
		return 1;
	VEXOSHARE t{};
	t.name = argv[0];
	t.path = argv[1];
	t.comment = t.denyList = t.rwList = t.roList = const_cast<char *>("");
	t.browseable = 1;
	t.status = std::atoi(argv[2]);
	if (argc > 3)
		t.roList = argv[3];
	const int rc = VEXOShareDBSet(db, nullptr, &t);
	VEXOShareDBClose(db);
	return rc == 0 ? 0 : 1;
}

int schedule(int argc, char **argv)
{
	::mkdir("/usr/vexo", 0755);
	::mkdir("/usr/vexo/etc", 0755);
	if (std::FILE *f = std::fopen("/etc/crontab", "a"))
		std::fclose(f);
	VEXO_SCHED_TASK *t = VEXOSchedTaskAlloc();
	if (!t)
		return 1;
	VEXOSchedCTaskSetName(t, "backup");
	VEXOSchedCTaskSetCommand(t, "/bin/true");
	t->type = std::atoi(argv[0]);
	t->state = std::atoi(argv[1]) ? VEXO_SCHED_STATE_ENABLED : VEXO_SCHED_STATE_DISABLED;
	t->runHour = static_cast<uint32_t>(std::atoi(argv[2]));
	t->runMin = static_cast<uint32_t>(std::atoi(argv[3]));
	if (argc >= 7) {
		t->startYear = static_cast<uint32_t>(std::atoi(argv[4]));
		t->startMonth = static_cast<uint32_t>(std::atoi(argv[5]));
		t->startDay = static_cast<uint32_t>(std::atoi(argv[6]));
	}
	const int rc = VEXOSchedTaskSave(t);
	std::printf("%d\n", t->id);
	VEXOSchedTaskFree(t);
	return rc == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
	const std::string what = argc > 1 ? argv[1] : "";
	if (what == "share" && (argc == 5 || argc == 6))
		return share(argc - 2, argv + 2);
	if (what == "busy" && argc == 3) {
		std::string status = "unset";
		const bool busy = IsTaskBusy(std::atoi(argv[2]), status);
		std::printf("%d %s\n", busy ? 1 : 0, status.c_str());
		return 0;
	}
	if (what == "schedule" && argc >= 6)
		return schedule(argc - 2, argv + 2);
	std::fprintf(stderr, "usage: task_probe share|schedule|busy ...\n");
	return 2;
}
