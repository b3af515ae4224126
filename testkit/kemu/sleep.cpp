// Pauses without the wait, for programs whose fixed pauses and polls would only make tests slow.
//
//   sleep skip     sleep(3) returns at once; the clocks are left alone.
//   sleep virtual  sleep, usleep, nanosleep and clock_nanosleep return at once and move this
//                  process's clock on by the time asked for: time, gettimeofday and clock_gettime
//                  (the wall and the monotonic clocks) report the real time plus every pause
//                  so far, so a loop of one-second polls sees its seconds pass. The coarse
//                  clocks stay real: file times come from them, and a reader that trusts a file
//                  whose last change lies a tick in the past compares those times with them.
//
//   clock tick <microseconds>
//                  every reading of the clocks (time, gettimeofday, clock_gettime of the wall
//                  and the monotonic clocks, the coarse ones aside) first moves this process's
//                  clock on by that much, as if that long passed between any two readings: a
//                  deadline is reached after a known number of readings, without waiting and
//                  whatever the machine's speed.
//                  Like the pauses, it counts from the process's first emulated call, which
//                  loads the configuration.
//
// Every pause is traced (op sleep): "<seconds>" for sleep(3), "usleep <microseconds>",
// "nanosleep <s>.<ns>" and "clock_nanosleep <clock> <s>.<ns>" (an absolute time as the pause
// it stands for).
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>
#include <sys/time.h>
#include <unistd.h>

#include "kemu.h"

using kemu::Op;

namespace {

enum class Mode { Real, Skip, Virtual };

std::atomic<Mode> g_mode{Mode::Real};
// The virtual pauses of this process so far. The clocks add it whatever the mode: it stays 0
// until a virtual pause, and time never runs back when a later configuration drops the mode.
// The clock getters therefore never load the configuration themselves.
std::atomic<long long> g_advance_ns{0};

constexpr long long kNs = 1000000000LL;

void reset()
{
	g_mode = Mode::Real;
}

void line(kemu::Line &l)
{
	const std::string how = l.arg("skip|virtual");
	if (l.ok() && how != "skip" && how != "virtual")
		l.fail("unknown word \"" + how + "\" (sleep skip|virtual)");
	if (l.done())
		g_mode = how == "skip" ? Mode::Skip : Mode::Virtual;
}

constexpr kemu::Emulation kSleep = {.word = "sleep", .usage = "skip|virtual", .reset = reset, .line = line};
KEMU_REGISTER(kSleep);

// The clock tick in nanoseconds (0: none).
std::atomic<long long> g_tick_ns{0};

void clock_reset()
{
	g_tick_ns = 0;
}

void clock_line(kemu::Line &l)
{
	const std::string what = l.arg("tick");
	if (l.ok() && what != "tick")
		l.fail("unknown word \"" + what + "\" (clock tick <microseconds>)");
	const std::string text = l.arg("microseconds");
	long long us = 0;
	if (l.ok() && l.number(text, us, "microseconds") && us < 0)
		l.fail("the tick cannot be negative");
	if (l.done())
		g_tick_ns = us * 1000;
}

constexpr kemu::Emulation kClockTick = {
	.word = "clock", .usage = "tick <microseconds>", .reset = clock_reset, .line = clock_line};
KEMU_REGISTER(kClockTick);

bool advances(clockid_t clock)
{
	switch (clock) {
	case CLOCK_REALTIME:
	case CLOCK_MONOTONIC:
	case CLOCK_MONOTONIC_RAW:
	case CLOCK_BOOTTIME:
		return true;
	default:
		return false;
	}
}

std::string seconds_text(long long ns)
{
	char buf[48];
	std::snprintf(buf, sizeof buf, "%lld.%09lld", ns / kNs, ns % kNs);
	return buf;
}

bool is_virtual()
{
	kemu::ensure_loaded();
	return g_mode == Mode::Virtual;
}

int real_clock_gettime(clockid_t clock, struct timespec *ts)
{
	static auto fn = kemu::real<int (*)(clockid_t, struct timespec *)>("clock_gettime");
	return fn(clock, ts);
}

// One reading of the clocks: the tick, when one is configured, passes first.
void tick()
{
	if (const long long t = g_tick_ns; t != 0)
		g_advance_ns += t;
}

// The clock as this process sees it, in nanoseconds.
long long now_ns(clockid_t clock)
{
	struct timespec ts = {};
	real_clock_gettime(clock, &ts);
	long long ns = static_cast<long long>(ts.tv_sec) * kNs + ts.tv_nsec;
	if (advances(clock))
		ns += g_advance_ns;
	return ns;
}

// A virtual pause of ns nanoseconds (negative: none).
void pause_for(long long ns)
{
	if (ns > 0)
		g_advance_ns += ns;
}

} // namespace

extern "C" unsigned int sleep(unsigned int seconds)
{
	kemu::ensure_loaded();
	kemu::trace(Op::Sleep, std::to_string(seconds));
	if (g_mode == Mode::Virtual)
		pause_for(static_cast<long long>(seconds) * kNs);
	if (g_mode != Mode::Real)
		return 0;
	static auto fn = kemu::real<unsigned int (*)(unsigned int)>("sleep");
	return fn(seconds);
}

extern "C" int usleep(useconds_t usec)
{
	if (!is_virtual()) {
		static auto fn = kemu::real<int (*)(useconds_t)>("usleep");
		return fn(usec);
	}
	kemu::trace(Op::Sleep, "usleep " + std::to_string(usec));
	pause_for(static_cast<long long>(usec) * 1000);
	return 0;
}

extern "C" int nanosleep(const struct timespec *req, struct timespec *rem)
{
	if (!is_virtual() || !req) {
		static auto fn = kemu::real<int (*)(const struct timespec *, struct timespec *)>("nanosleep");
		return fn(req, rem);
	}
	if (req->tv_nsec < 0 || req->tv_nsec >= kNs || req->tv_sec < 0) {
		errno = EINVAL;
		return -1;
	}
	const long long ns = static_cast<long long>(req->tv_sec) * kNs + req->tv_nsec;
	kemu::trace(Op::Sleep, "nanosleep " + seconds_text(ns));
	pause_for(ns);
	if (rem)
		*rem = {};
	return 0;
}

extern "C" int clock_nanosleep(clockid_t clock, int flags, const struct timespec *req, struct timespec *rem)
{
	if (!is_virtual() || !req || !advances(clock)) {
		static auto fn =
			kemu::real<int (*)(clockid_t, int, const struct timespec *, struct timespec *)>("clock_nanosleep");
		return fn(clock, flags, req, rem);
	}
	if (req->tv_nsec < 0 || req->tv_nsec >= kNs || req->tv_sec < 0)
		return EINVAL;
	long long ns = static_cast<long long>(req->tv_sec) * kNs + req->tv_nsec;
	if (flags & TIMER_ABSTIME)
		ns -= now_ns(clock);
	if (ns < 0)
		ns = 0;
	kemu::trace(Op::Sleep, "clock_nanosleep " + std::to_string(clock) + " " + seconds_text(ns));
	pause_for(ns);
	if (rem && !(flags & TIMER_ABSTIME))
		*rem = {};
	return 0;
}

extern "C" int clock_gettime(clockid_t clock, struct timespec *ts)
{
	if (advances(clock))
		tick();
	const int ret = real_clock_gettime(clock, ts);
	if (ret == 0 && g_advance_ns != 0 && advances(clock)) {
		const long long ns = static_cast<long long>(ts->tv_sec) * kNs + ts->tv_nsec + g_advance_ns;
		ts->tv_sec = static_cast<time_t>(ns / kNs);
		ts->tv_nsec = static_cast<long>(ns % kNs);
	}
	return ret;
}

extern "C" int gettimeofday(struct timeval *tv, void *tz)
{
	static auto fn = kemu::real<int (*)(struct timeval *, void *)>("gettimeofday");
	tick();
	if (g_advance_ns == 0)
		return fn(tv, tz);
	if (tz && fn(nullptr, tz) != 0)
		return -1;
	const long long ns = now_ns(CLOCK_REALTIME);
	tv->tv_sec = static_cast<time_t>(ns / kNs);
	tv->tv_usec = static_cast<suseconds_t>((ns % kNs) / 1000);
	return 0;
}

extern "C" time_t time(time_t *out)
{
	tick();
	if (g_advance_ns == 0) {
		static auto fn = kemu::real<time_t (*)(time_t *)>("time");
		return fn(out);
	}
	const time_t t = static_cast<time_t>(now_ns(CLOCK_REALTIME) / kNs);
	if (out)
		*out = t;
	return t;
}
