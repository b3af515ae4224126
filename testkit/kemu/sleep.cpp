// sleep(3) without the wait ("sleep skip" in the configuration), for programs whose fixed pauses
// would only make tests slow. Every call is traced (op sleep): "<seconds>".
#include <atomic>
#include <string>
#include <unistd.h>
#include <vector>

#include "kemu.h"

using kemu::Op;

namespace {

std::atomic<bool> g_skip{false};

void reset()
{
	g_skip = false;
}

void line(kemu::Line &l)
{
	if (const std::string how = l.arg("skip"); l.ok() && how != "skip")
		l.fail("unknown word \"" + how + "\" (sleep skip)");
	if (l.done())
		g_skip = true;
}

constexpr kemu::Emulation kSleep = {.word = "sleep", .usage = "skip", .reset = reset, .line = line};
KEMU_REGISTER(kSleep);

} // namespace

extern "C" unsigned int sleep(unsigned int seconds)
{
	kemu::ensure_loaded();
	kemu::trace(Op::Sleep, std::to_string(seconds));
	if (g_skip)
		return 0;
	static auto fn = kemu::real<unsigned int (*)(unsigned int)>("sleep");
	return fn(seconds);
}
