// The kernel emulation's configuration is strict: the test that writes a bad one fails at once.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "testkit/kemu.hpp"
#include "testkit/sandbox.hpp"
#include "testkit/sweep.hpp"
#include "testkit/tempdir.hpp"

namespace vexo::test::kit {

namespace {

// The fault kemu_check() names, or "" when the configuration is good.
std::string fault(const std::string &config)
{
	try {
		testkit::kemu_check(config);
	} catch (const std::invalid_argument &e) {
		return e.what();
	}
	return "";
}

TEST(KemuConfig, RefusesWhatItDoesNotKnow)
{
	const struct {
		const char *config, *names;
	} cases[] = {
		{"mdt /dev/mtd1 erase=4096\n", "line 1: \"mdt\": unknown word \"mdt\""},
		{"trace open\nfail opne 1 EIO\n", "line 2: \"fail\": unknown operation \"opne\""},
		{"trace opne\n", "unknown operation \"opne\""},
		{"fail open 1 EFOO\n", "unknown errno \"EFOO\""},
		{"fail open 1 0\n", "unknown errno \"0\""},
		{"fail open 1 EIO paht=/etc\n", "unknown word \"paht=/etc\""},
		{"fail open 1 EIO count=-1\n", "count= is 0"},
		{"fail open first EIO\n", "bad number for the call number: \"first\""},
		{"fail open 0 EIO\n", "the call number counts from 1"},
		{"fail open\n", "missing call number"},
		{"trace all open\n", "unknown word \"open\""},
		{"vendor 4O5 1\n", "bad number for the call number: \"4O5\""},
		{"vendor 405 -1 ENOMEN\n", "unknown errno \"ENOMEN\""},
		{"vendor 5000 1\n", "the call number is below 1024"},
		{"mtd /dev/mtd1 erase=64k\n", "bad number for erase: \"64k\""},
		{"mtd /dev/mtd1\n", "erase= and write= are sizes above 0"},
		{"mtd /dev/mtd1 erase=4096 bad=1,x\n", "bad number for bad: \"x\""},
		{"mtd /dev/mtd1 erase=4096 loked\n", "unknown word \"loked\""},
		{"mtd /dev/mtd1 erase=4096 type=-1\n", "bad number for type: \"-1\""},
		{"disk /dev/sda power=0x100\n", "bad number for power: \"0x100\""},
		{"disk\n", "missing path"},
		{"bios /dev/vexobios 0x80044b29\n", "not 0x<request>=<value>"},
		{"counter /proc/x extra\n", "unknown word \"extra\""},
		{"statfs /volume1 type=ext9\n", "bad number for type: \"ext9\""},
		{"statfs /volume1 bavial=1\n", "unknown word \"bavial=1\""},
		{"mount /dev/vexoboot2 vfat EBUSSY\n", "unknown errno \"EBUSSY\""},
		{"extstat /etc/f crtime=1.5\n", "bad number for crtime: \"1.5\""},
		{"sysinfo totalram=lots\n", "bad number for totalram: \"lots\""},
		{"sleep 5\n", "unknown word \"5\""},
		{"kill 0\n", "the step number counts from 1"},
		{"kill third\n", "bad number for the step number: \"third\""},
		{"kill 3 upto\n", "unknown word \"upto\""},
	};
	for (auto &c : cases) {
		const std::string f = fault(c.config);
		EXPECT_NE(f.find(c.names), std::string::npos) << c.config << " gave: " << f;
	}
	// An unknown word shows what a line may be.
	EXPECT_NE(fault("mdt x\n").find("  mtd <path> erase=<bytes>"), std::string::npos);
	EXPECT_NE(fault("trace opne\n").find("ops: open write"), std::string::npos);
}

TEST(KemuConfig, TakesEveryKindOfLine)
{
	const char *const good[] = {
		"",
		"# a comment\n\n   \ntrace all # and one after a line\n",
		"fail open 2 ENOSPC count=0 path=/etc/x exe=dd\nfail ioctl 1 5 path=/dev/mtd1:MEMERASE\n",
		"fail write 1 EWOULDBLOCK\nfail read 1 EDQUOT\ntrace close_range\n",
		"vendor 405 -1 ENOMEM\nvendor 413 1\n",
		"mtd /dev/mtd1 erase=0x4000 write=2048 oob=64 type=nand bad=1,3 locked\nmtd /dev/mtd2 erase=4096 type=3\n",
		"disk /dev/sda identify=/tmp/id smart=/tmp/s packet power=0x80 size=1048576000\n",
		"bios /dev/vexobios 0x80044b29=1 0x40044b01=0xffffffff\ncounter /proc/sys/kernel/vexo_install_flag\n",
		"statfs /volume1 type=btrfs bsize=4096 blocks=3000000000 bfree=1 bavail=1 dev=0x901\nstatfs /v type=0x9123683E\n",
		"mount /dev/vexoboot2 vfat 0 dir=/bootdev\nmount /dev/vexoboot2 ext2 EBUSY\n",
		"extstat /etc/f crtime=-1 crtime_nsec=7 archive=0x240\nsysinfo totalram=536870912 mem_unit=4096\nsleep skip\n",
		"sleep virtual\ntrace sleep\n",
		"kill 3\nkill 12 upto=updater changes\n",
	};
	for (const char *c : good)
		EXPECT_EQ(fault(c), "") << c;
}

TEST(KemuConfig, ASandboxRefusesABadConfigurationAndAProcessStopsOnOne)
{
	testkit::Sandbox sb;
	EXPECT_THROW(sb.kemu("fail open 1 EFOO\n"), std::invalid_argument);
	// A file written past the check: no process runs on without the rules the test meant.
	testkit::write_file(sb.host("/.testkit/kemu.conf"), "fail write 1 EIO\nfail open 1 EFOO\n");
	auto r = sb.run({"/bin/sh", "-c", "echo x >/tmp/f"});
	EXPECT_EQ(r.status, testkit::kKemuBadConfigStatus);
	EXPECT_NE(r.err.find("kemu: /.testkit/kemu.conf line 2: \"fail\": unknown errno \"EFOO\""), std::string::npos)
		<< r.err;
}

// The kill rule counts the steps of every process in the root (MTD requests, and the file
// operations that change the tree), and at its step ends the process making it with its parents
// up to the named program: the steps after it never happen.
TEST(KemuKill, EndsTheRunAtTheNthStepAcrossProcesses)
{
	const std::string script = "mkdir /tmp/a; echo x >/tmp/b; dd if=/dev/mtd1 of=/tmp/c bs=4096 count=1 2>/dev/null; "
				   "printf y | dd of=/dev/mtd1 bs=1 conv=notrunc 2>/dev/null; mv /tmp/b /tmp/d; rm /tmp/c";
	auto lay = [](testkit::Sandbox &sb, const std::string &rule) {
		sb.dev_file("/dev/mtd1", std::string(4096, '\xff'));
		sb.kemu("mtd /dev/mtd1 erase=4096\n" + rule);
	};
	testkit::Sandbox whole;
	lay(whole, "kill 100000\n");
	// bash: the run's own name, which the rule ends with the command it started.
	auto r = whole.run({"/bin/bash", "-c", script});
	ASSERT_EQ(r.status, 0) << r.err;
	const int steps = std::stoi(whole.read("/.testkit/kemu.steps"));
	EXPECT_EQ(steps, 7); // mkdir, two creates, a read and a write of the flash, rename, unlink
	// Without the read of the flash, which changes nothing; each step counted is traced.
	testkit::Sandbox changes;
	lay(changes, "kill 100000 changes trace\n");
	ASSERT_EQ(changes.run({"/bin/bash", "-c", script}).status, 0);
	EXPECT_EQ(changes.read("/.testkit/kemu.steps"), "6\n");
	std::vector<std::string> traced;
	for (auto &s : testkit::traced_steps(changes.kemu_trace()))
		traced.push_back(std::to_string(s.number) + " " + s.kind + " " + s.what);
	EXPECT_EQ(traced, (std::vector<std::string>{"1 mkdir /tmp/a", "2 open /tmp/b", "3 open /tmp/c", "4 write /dev/mtd1",
						     "5 rename /tmp/b /tmp/d", "6 unlink /tmp/c"}));
	// Killed at the open of /tmp/c: dd and the shell that started it end there.
	const struct {
		std::string rule;
		bool a, b, c, d, flashed;
	} cases[] = {
		{"kill 1 upto=bash\n", false, false, false, false, false},
		{"kill 3 upto=bash\n", true, true, false, false, false},
		{"kill " + std::to_string(steps) + " upto=bash\n", true, false, true, true, true},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.rule);
		testkit::Sandbox sb;
		lay(sb, c.rule);
		auto k = sb.run({"/bin/bash", "-c", script});
		EXPECT_EQ(k.status, 128 + 9) << k.err;
		EXPECT_EQ(sb.exists("/tmp/a"), c.a);
		EXPECT_EQ(sb.exists("/tmp/b"), c.b);
		EXPECT_EQ(sb.exists("/tmp/c"), c.c);
		EXPECT_EQ(sb.exists("/tmp/d"), c.d);
		EXPECT_EQ(sb.read("/.testkit/dev/mtd1")[0] == 'y', c.flashed);
	}
}

} // namespace

} // namespace vexo::test::kit
