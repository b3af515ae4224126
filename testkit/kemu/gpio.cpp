// The GPIO node of an expansion-unit host ("gpio <path> 3xxx|9705 [<register>=<value>]..."):
// a plain file would lose the "gpio=" line to the next command written over it. Every word
// written to the fixture file at path is traced (op ioctl) as "<path> 0x<word>"; the file is then
// rewritten as "gpio=0x<value>\n", the value of the register the last command selected.
//   3xxx  a word c x 128 for a configured register c selects it; any other word is the output
//         word, which is folded back into registers 3 (and 6 when configured), 4 and 5 the way
//         the chip reports its outputs there (bits 5, 10, 11, 12 and 15 to bits 3 and 4 of
//         register 4 and 2, 3 and 4 of register 5; the rest, shifted left by 2, to register 3).
//   9705  words carry (register - 16) << 10, strobe bits 0x300 and the value bits 0..7: a word
//         without 0x200 selects the register, a word without 0x100 writes the value bits.
// Registers start at the configured values (0 when not given).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>

#include "kemu.h"

using kemu::real;

namespace {

struct Chip {
	bool f9705 = false;
	std::map<int, long> regs;
	int selected = 0;
};

std::mutex &g_mu()
{
	static auto *mu = new std::mutex;
	return *mu;
}

std::map<std::string, Chip> &g_chips()
{
	static auto *chips = new std::map<std::string, Chip>;
	return *chips;
}

void reset()
{
	std::lock_guard<std::mutex> lock(g_mu());
	g_chips().clear();
}

void line(kemu::Line &l)
{
	const std::string path = l.arg("path");
	const std::string family = l.arg("family");
	Chip chip;
	if (family == "9705")
		chip.f9705 = true;
	else if (family != "3xxx")
		l.fail("unknown family \"" + family + "\" (3xxx|9705)");
	while (l.ok() && l.more()) {
		const std::string a = l.arg("register");
		const size_t eq = a.find('=');
		int reg;
		long value;
		if (eq == std::string::npos)
			l.fail("not <register>=<value>: \"" + a + "\"");
		else if (l.number(a.substr(0, eq), reg, "the register") && l.number(a.substr(eq + 1), value, "the value"))
			chip.regs[reg] = value;
	}
	if (l.done()) {
		std::lock_guard<std::mutex> lock(g_mu());
		g_chips().emplace(path, chip);
	}
}

void fold_3xxx(Chip &c, long w)
{
	constexpr long kMapped = 0x20 | 0x400 | 0x800 | 0x1000 | 0x8000;
	auto bit = [w](long from, long to) { return (w & from) ? to : 0; };
	for (int first : {3, 6})
		if (first == 3 || c.regs.count(first))
			c.regs[first] = (c.regs[first] & 0x3) | ((w & ~kMapped) << 2);
	c.regs[4] = (c.regs[4] & ~0x18L) | bit(0x20, 0x8) | bit(0x400, 0x10);
	c.regs[5] = (c.regs[5] & ~0x1cL) | bit(0x800, 0x4) | bit(0x1000, 0x8) | bit(0x8000, 0x10);
}

void apply(Chip &c, long w)
{
	if (!c.f9705) {
		if (w % 128 == 0 && c.regs.count(static_cast<int>(w / 128)))
			c.selected = static_cast<int>(w / 128);
		else
			fold_3xxx(c, w);
		return;
	}
	const int reg = static_cast<int>((w >> 10) & 0xf) + 16;
	if ((w & 0x300) == 0x100)
		c.selected = reg;
	else if ((w & 0x300) == 0x200)
		c.regs[reg] = w & 0xff;
}

bool answer(const std::string &path, long value)
{
	static auto open_ = real<int (*)(const char *, int, ...)>("open");
	static auto pwrite_ = real<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite");
	char text[32];
	const int n = std::snprintf(text, sizeof text, "gpio=0x%lx\n", value);
	int fd = open_(path.c_str(), O_WRONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	bool ok = pwrite_(fd, text, static_cast<size_t>(n), 0) == n && ::ftruncate(fd, n) == 0;
	::close(fd);
	return ok;
}

bool on_write(const std::string &path, int, const void *buf, size_t n, off_t, ssize_t &result)
{
	const std::string text(static_cast<const char *>(buf), n);
	kemu::trace(kemu::Op::Ioctl, path + " " + text);
	int err = 0;
	char *end = nullptr;
	const long w = std::strtol(text.c_str(), &end, 16);
	if (end == text.c_str() || text.compare(0, 2, "0x") != 0)
		err = EINVAL;
	if (!err) {
		std::lock_guard<std::mutex> lock(g_mu());
		auto it = g_chips().find(path);
		if (it == g_chips().end())
			err = ENODEV;
		else {
			apply(it->second, w);
			if (!answer(path, it->second.regs[it->second.selected]))
				err = EIO;
		}
	}
	result = err ? -1 : static_cast<ssize_t>(n);
	if (err)
		errno = err;
	return true;
}

constexpr kemu::Emulation kGpio = {.word = "gpio",
				    .usage = "<path> 3xxx|9705 [<register>=<value>]...",
				    .reset = reset,
				    .line = line,
				    .device = true,
				    .write = on_write};
KEMU_REGISTER(kGpio);

} // namespace
