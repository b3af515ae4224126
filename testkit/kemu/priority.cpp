// The calling process's CPU and I/O priority: "priority [nice=<n>] [ioprio=<n>]" makes
// getpriority/setpriority of the process itself and ioprio_get/ioprio_set of its own pid act on
// values of the emulation, starting at the ones given (default 0), so that an unprivileged test
// sees a boost to nice -15 or the real-time class succeed. Each set is traced (op priority) as
// "nice <n>" or "ioprio <n>", and rules of op priority make it fail. Without the line every call
// goes to the kernel, a set still traced.
#include <atomic>
#include <cerrno>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "kemu.h"
#include "vendor/interposer.h"

using kemu::Op;

namespace {

constexpr long kWhoProcess = 1; // IOPRIO_WHO_PROCESS

// Set only under the configuration lock; read after ensure_loaded().
std::atomic<bool> g_on{false};
int g_nice0 = 0;
int g_ioprio0 = 0;
// This process's values, once it has set one (a child starts from its parent's).
std::atomic<int> g_nice{0};
std::atomic<int> g_ioprio{0};
std::atomic<bool> g_niceSet{false};
std::atomic<bool> g_ioprioSet{false};

void reset()
{
	g_on = false;
	g_nice0 = 0;
	g_ioprio0 = 0;
}

void line(kemu::Line &l)
{
	int nice = 0, ioprio = 0;
	l.option("nice", nice);
	l.option("ioprio", ioprio);
	if (!l.done())
		return;
	g_nice0 = nice;
	g_ioprio0 = ioprio;
	g_on = true;
}

constexpr kemu::Emulation kPriority = {
	.word = "priority", .usage = "[nice=<n>] [ioprio=<n>]", .reset = reset, .line = line};
KEMU_REGISTER(kPriority);

bool on()
{
	kemu::ensure_loaded();
	return g_on;
}

// Traces a set and gives the errno a rule injects, or 0.
int set_traced(const char *what, long value)
{
	const int err = kemu::inject(Op::Priority, what);
	kemu::trace(Op::Priority, std::string(what) + " " + std::to_string(value), err);
	return err;
}

} // namespace

bool vendor_calls::other(long nr, const long a[kArgWords], long &result, int &err)
{
	if (nr != SYS_ioprio_set && nr != SYS_ioprio_get)
		return false;
	const bool self = a[0] == kWhoProcess && (a[1] == 0 || a[1] == ::getpid());
	if (nr == SYS_ioprio_set) {
		if ((err = set_traced("ioprio", a[2])) != 0) {
			result = -1;
			return true;
		}
		if (!self || !on())
			return false;
		g_ioprio = static_cast<int>(a[2]);
		g_ioprioSet = true;
		result = 0;
		return true;
	}
	if (!self || !on())
		return false;
	result = g_ioprioSet ? g_ioprio.load() : g_ioprio0;
	return true;
}

extern "C" int getpriority(__priority_which_t which, id_t who) noexcept
{
	if (which == PRIO_PROCESS && (who == 0 || who == static_cast<id_t>(::getpid())) && on()) {
		errno = 0;
		return g_niceSet ? g_nice.load() : g_nice0;
	}
	static auto fn = kemu::real<int (*)(__priority_which_t, id_t)>("getpriority");
	return fn(which, who);
}

extern "C" int setpriority(__priority_which_t which, id_t who, int prio) noexcept
{
	if (int err = set_traced("nice", prio)) {
		errno = err;
		return -1;
	}
	if (which == PRIO_PROCESS && (who == 0 || who == static_cast<id_t>(::getpid())) && on()) {
		g_nice = prio;
		g_niceSet = true;
		return 0;
	}
	static auto fn = kemu::real<int (*)(__priority_which_t, id_t, int)>("setpriority");
	return fn(which, who, prio);
}
