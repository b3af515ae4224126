// The hardware control device ("bios <path> [0x<request>=<value>]... [eup=<r>] [superio=<b>]"): the fixture file at
// path (Sandbox::dev_file, or a file a test lays at "/dev/vexobios") stands for the board's
// control device. Every request on a descriptor of it is traced (op ioctl) as "<path>
// 0x<request> <argument bytes in hex>", the argument's size being the one the request number
// encodes, so a test can assert the exact record a caller sent; the request then succeeds with
// result 0. A request given an answer ("0x80044b29=1": the board type) that reads back fills
// its argument with the value, in the host's byte order and the argument's size (at most 8
// bytes); any other leaves the argument unchanged.
// The board's EuP answer, request 0xc0044bda, is the request's result: eup=<r> (0 unless given).
// The Super I/O pair keeps one register byte per process, superio=<byte> (0 unless given) at
// each load: 0xc0034bd9 stores the third byte of its {4, 0xfa, value} argument, 0xc0034bd8
// reads it back into that byte (the trace shows the argument as the caller sent it).
// Rules of op ioctl match "<path>:0x<request>" (lower-case hex, eight digits), so
// "fail ioctl 1 EIO path=/dev/vexobios:0xc1344b13" fails the first such request.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <linux/ioctl.h>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kemu.h"

using kemu::Op;

namespace {

constexpr unsigned long kEupQuery = 0xC0044BDA;
constexpr unsigned long kSuperIoRead = 0xC0034BD8;
constexpr unsigned long kSuperIoWrite = 0xC0034BD9;

// The answers of each device, by request, and the result of its EuP request.
struct Answers {
	std::map<unsigned long, uint64_t> fill;
	int eup = 0;
	unsigned char superio = 0;
};

// The Super I/O register byte of each device.
std::map<std::string, unsigned char> &g_superio()
{
	static auto *registers = new std::map<std::string, unsigned char>;
	return *registers;
}
std::mutex g_superio_lock;

// Never destroyed, and made on first use: calls may come before constructors and during exit.
kemu::FileFacts<Answers> &g_answers()
{
	static auto *answers = new kemu::FileFacts<Answers>;
	return *answers;
}

void reset()
{
	g_answers().reset();
	std::lock_guard<std::mutex> hold(g_superio_lock);
	g_superio().clear();
}

void line(kemu::Line &l)
{
	const std::string path = l.arg("path");
	Answers answers;
	l.option("eup", answers.eup);
	l.option("superio", answers.superio);
	while (l.ok() && l.more()) {
		const std::string a = l.arg("answer");
		const size_t eq = a.find('=');
		unsigned long req;
		uint64_t value;
		if (eq == std::string::npos)
			l.fail("not 0x<request>=<value>: \"" + a + "\"");
		else if (l.number(a.substr(0, eq), req, "the request") && l.number(a.substr(eq + 1), value, "the value"))
			answers.fill[req] = value;
	}
	if (l.done()) {
		{
			std::lock_guard<std::mutex> hold(g_superio_lock);
			g_superio()[path] = answers.superio;
		}
		g_answers().add(path, std::move(answers));
	}
}

// The answer configured for request req of the device at path, if any.
bool answer_of(const std::string &path, unsigned long req, uint64_t &value)
{
	Answers answers;
	if (!g_answers().get(path, answers))
		return false;
	auto a = answers.fill.find(req);
	if (a == answers.fill.end())
		return false;
	value = a->second;
	return true;
}

bool on_ioctl(const std::string &path, int, unsigned long req, void *arg, int &result)
{
	char name[16];
	std::snprintf(name, sizeof name, "0x%08lx", req);
	std::string detail = path + " " + name + " ";
	const size_t size = _IOC_SIZE(req);
	const unsigned char *p = static_cast<const unsigned char *>(arg);
	for (size_t i = 0; p && i < size; i++) {
		char b[3];
		std::snprintf(b, sizeof b, "%02x", p[i]);
		detail += b;
	}
	int err = kemu::inject(Op::Ioctl, path + ":" + name);
	uint64_t value;
	if (!err && (_IOC_DIR(req) & _IOC_READ) && arg && answer_of(path, req, value))
		std::memcpy(arg, &value, std::min<size_t>(size, sizeof value));
	if (!err && arg && (req == kSuperIoRead || req == kSuperIoWrite)) {
		std::lock_guard<std::mutex> hold(g_superio_lock);
		unsigned char *bytes = static_cast<unsigned char *>(arg);
		if (req == kSuperIoWrite)
			g_superio()[path] = bytes[2];
		else
			bytes[2] = g_superio()[path];
	}
	kemu::answered(detail, err, result);
	Answers answers;
	if (!err && req == kEupQuery && g_answers().get(path, answers))
		result = answers.eup;
	return true;
}

constexpr kemu::Emulation kBios = {.word = "bios",
				    .usage = "<path> [0x<request>=<value>]... [eup=<result>] [superio=<byte>]",
				    .reset = reset,
				    .line = line,
				    .device = true,
				    .ioctl = on_ioctl};
KEMU_REGISTER(kBios);

} // namespace
