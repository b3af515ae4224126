// What the crontab backend's sources share: the two task files and the check that makes the
// working copy safe to read. The sources split out of vexoschedule.cpp keep its name in their log
// lines (see CMakeLists.txt).
#pragma once

#include <functional>

#include "vexoscheduler/task.h"

namespace vexo::sched::vexoschedule {

inline constexpr const char kTaskFile[] = "/usr/vexo/etc/scheduled_tasks";
inline constexpr const char kWorkCopy[] = "/tmp/scheduled_tasks";

// Whether the working copy can be read: 1 it is there, 0 there is none, -1 after logging.
// Anything else at its name (another user's file, a file others may write, a link, a folder) is
// replaced by a copy of the persistent file, which only root writes, or removed when there is no
// persistent file. The persistent file is read first, so that a failure leaves no task file
// missing that a later write would start from empty.
int work_copy_ready();

// Hands seen(task) each task that vexoschedule_list gives, in file order, each read into one
// record that is used again: nothing of a task outlives its call. 1 after the walk, 0 with no
// working copy, -1.
int walk_listed_tasks(const std::function<void(const VEXO_SCHED_TASK &)> &seen);

} // namespace vexo::sched::vexoschedule
