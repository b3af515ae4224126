// Expansion-unit operations on the emulated GPIO node: the register protocol of both chip
// families, the operations' bits, and the unit-level forwarding across a unit's chips.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/sem.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "disk_fixture.hpp"
#include "vexocore/error.h"
#include "vexosdk/ebox.h"

namespace vexo::test::sdk {

namespace {

using strings = std::vector<std::string>;

std::string host_dir(int n)
{
	return "/sys/class/scsi_host/host" + std::to_string(n) + "/";
}

// host_dir() ends in a slash, so the node's name is appended as it is.
std::string gpio_path(int n)
{
	return host_dir(n) + VEXO_EBOX_GPIO_NODE;
}

// One emulated chip: its host number, the identity strings written to its host node, and the
// register values the emulator starts with.
struct Host {
	int n;
	const char *chip, *emid, *model;
	std::string regs; // "<register>=<value> ..."
	std::string more = "";
};

// The tests share one pattern: hosts() lays nodes and starts the emulation, chip() opens a handle,
// and words() shows what reached the GPIO node. The empty configuration in TearDown ends the
// emulation, so one test's registers and faults do not carry over into the next.
class EBoxOps : public ::testing::Test {
protected:
	void SetUp() override { sdk::platform(); }
	void TearDown() override { testkit::kemu_configure(""); }

	// Lays the hosts' nodes and emulates their GPIO nodes, pauses in virtual time.
	static void hosts(const std::vector<Host> &list, const std::string &more = "")
	{
		testkit::kemu_configure(""); // the nodes are plain files while they are laid
		std::string conf = "sleep virtual\n";
		for (auto &h : list) {
			sdk::unit_host(h.n, h.chip, h.emid, h.model, "/dev/sdia", h.more);
			lay(gpio_path(h.n), "gpio=0x0\n");
			// The chip name picks the emulated family: "88SE9705" contains "9705" and gets that
			// protocol, while "0x3726" falls to the 3xxx one.
			conf += "gpio " + gpio_path(h.n) + (std::strstr(h.chip, "9705") ? " 9705 " : " 3xxx ") + h.regs + "\n";
		}
		sdk::configure(1, conf + more);
	}

	// The words written to host n's GPIO node since the last call for it.
	strings words(int n)
	{
		// Newly fetched requests join those kept from earlier calls. Words for other hosts stay in
		// seen_, so asking for host 2 first does not lose what was sent to host 3.
		for (auto &r : sdk::requests())
			seen_.push_back(r);
		strings out, rest;
		// The space ends the path in the match, and cutting off the whole head leaves just the
		// word, such as "0x200".
		const std::string head = gpio_path(n) + " ";
		for (auto &r : seen_)
			if (r.rfind(head, 0) == 0)
				out.push_back(r.substr(head.size()));
			else
				rest.push_back(r);
		seen_ = rest;
		return out;
	}
	strings seen_;

	VEXO_EBOX_HANDLE chip(int n)
	{
		VEXO_EBOX_HANDLE h;
		EXPECT_EQ(VEXOEBoxHandleGet(host_dir(n).c_str(), &h, n), 1);
		// Drops whatever opening the handle sent, so the next words(n) holds only what the test
		// itself caused.
		words(n);
		return h;
	}
	sdk::Log log_;
};

// A 3xxx read is one word, the register number shifted left by seven (4 gives 0x200), and a write
// sends its word unchanged. The 9705 takes three words per access: both strobe bits 0x300 set, one
// of them dropped, both set again. Dropping 0x200 reads and dropping 0x100 writes, so register 20
// is read with 0x1300, 0x1100, 0x1300.
TEST_F(EBoxOps, RegisterProtocolOfBothFamilies)
{
	hosts({{2, "0x3726", "0", "Heron", "4=0x1a"}, {3, "88SE9705", "0", "Merlin", "20=0x2d"}});
	VEXO_EBOX_HANDLE a = chip(2), b = chip(3);
	int v = 0;
	EXPECT_EQ(VEXOEBoxGpioInfoGet(4, &a, &v, 1), 1);
	EXPECT_EQ(v, 0x1a);
	EXPECT_EQ(words(2), (strings{"0x200"}));
	EXPECT_EQ(VEXOEBoxGpioInfoSet(0, &a, 0x820, 1), 1);
	EXPECT_EQ(words(2), (strings{"0x820"}));

	// For this family the command is the register's base word, to which strobes and data are
	// added. A number without a register, such as 31, yields 255.
	EXPECT_EQ(b.ops.GpioCmdGet(&b, 20), 0x1000);
	EXPECT_EQ(b.ops.GpioCmdGet(&b, 31), 255);
	EXPECT_EQ(VEXOEBoxGpioInfoGet(20, &b, &v, 1), 1);
	EXPECT_EQ(v, 0x2d);
	EXPECT_EQ(words(3), (strings{"0x1300", "0x1100", "0x1300"}));
	// The word is the base 0x1000 plus the data 0x21; the strobes are added on the way out, which
	// gives 0x1321, 0x1221, 0x1321.
	EXPECT_EQ(VEXOEBoxGpioInfoSet(0, &b, 0x1021, 0), 1);
	EXPECT_EQ(words(3), (strings{"0x1321", "0x1221", "0x1321"}));
	EXPECT_EQ(VEXOEBoxGpioInfoGet(20, &b, &v, 0), 1);
	EXPECT_EQ(v, 0x21); // the write reached the register
	// Empties the list, so the emptiness check below covers just the refused calls.
	words(3);

	VLIBCErrSet(0);
	EXPECT_EQ(VEXOEBoxGpioInfoGet(12, &b, &v, 0), 0); // no register of the family
	EXPECT_EQ(VLIBCErrGet(), VEXO_EBOX_ERR_GPIO);
	EXPECT_EQ(VEXOEBoxGpioInfoGet(0, &a, &v, 1), 0);
	// The register number is checked before the chip is touched: the refused read sent no strobe.
	EXPECT_TRUE(words(3).empty());
	EXPECT_EQ(VEXOEBoxIsHostDirNum(2), 1);
	EXPECT_EQ(VEXOEBoxIsHostDirNum(9), 0);
}

// The 3xxx output word cannot be patched in place, so it is put together from the input registers
// before a writer changes its bits. The result code and the word are separate: the powered-off row
// returns 0 and still stores 0x20.
TEST_F(EBoxOps, OutputWordRebuiltFromInputRegisters)
{
	const struct {
		const char *emid, *model, *regs;
		int rc, word;
	} cases[] = {
		{"0", "Heron", "3=0x80 4=0x18 5=0x1c", 1, 0x9c20 | 0x20},
		{"0", "Heron", "3=0x82 4=0 5=0", 0, 0x20}, // powered off
		{"1", "Falcon", "3=0x40 4=0x8 5=0x4 6=0x400", 1, 0x830},
		{"1", "Heron", "3=0x40 6=0x400", 0, -1}, // a second module of a model without one: no table
	};
	for (auto &c : cases) {
		SCOPED_TRACE(std::string(c.model) + " " + c.regs);
		hosts({{2, "0x3726", c.emid, c.model, c.regs}});
		VEXO_EBOX_HANDLE h = chip(2);
		// The -1 shows whether the word was stored at all; it survives in the row whose model has
		// no table.
		int w = -1;
		EXPECT_EQ(VEXOEBox3xxxAllInputInfoGet(&h, &w), c.rc);
		EXPECT_EQ(w, c.word);
	}
	// Takes the log without checking it, since this test makes no claim about what the refused
	// rows report.
	log_.take();
}

// Each writer's bits: the words it sends after reading the current value.
TEST_F(EBoxOps, WritersReplaceTheirBits)
{
	using Op = int (*)(VEXO_EBOX_HANDLE *);
	// Lambdas without captures convert to the plain function pointer, so each row can carry its
	// own call. The data shows that neighbouring bits survive. On the 9705, fan speed 3 turns 0x2d
	// into 0x2e: the low two bits change and 0x2c stays. On the 3xxx, 0x7c in register 3 is 0x1f
	// after a shift by two, and the disk's status change clears bit 2 of that, leaving 0x1b.
	const struct {
		const char *chip, *model, *regs;
		Op op;
		int rc;
		strings last; // the words of the write
	} cases[] = {
		// 3xxx: reads of registers 3, 4 and 5 (0x180, 0x200, 0x280), then the output word
		{"0x3726", "Heron", "3=0 4=0x8 5=0x4", [](VEXO_EBOX_HANDLE *h) { return h->ops.FanControl(h, 3); }, 1, {"0xc00"}},
		{"0x3726", "Heron", "3=0 4=0x8 5=0x4", [](VEXO_EBOX_HANDLE *h) { return h->ops.FanControl(h, 1); }, 1, {"0xc20"}},
		{"0x3726", "Heron", "3=0 4=0x18 5=0", [](VEXO_EBOX_HANDLE *h) { return h->ops.FanControl(h, 7); }, 1, {"0x0"}},
		{"0x3726", "Heron", "3=0 4=0 5=0", [](VEXO_EBOX_HANDLE *h) { return h->ops.LedRaidReadyControl(h, 2); }, 1, {"0x1000"}},
		{"0x3726", "Heron", "3=0x7c 4=0 5=0", [](VEXO_EBOX_HANDLE *h) { return h->ops.LedDiskStatusControl(h, 2, 3); }, 1, {"0x1b"}},
		{"0x3726", "Heron", "3=0 4=0 5=0", [](VEXO_EBOX_HANDLE *h) { return h->ops.LedDiskStatusAllControl(h, 4); }, 1, {"0x1f"}},
		{"0x3726", "Crane", "3=0 4=0 5=0", [](VEXO_EBOX_HANDLE *h) { return h->ops.PowerBtnDisableSet(h, 1); }, 1, {"0x8000"}},
		// 9705: the register's read strobes, then its write strobes
		{"88SE9705", "Merlin", "20=0x2d", [](VEXO_EBOX_HANDLE *h) { return h->ops.FanControl(h, 3); }, 1, {"0x132e", "0x122e", "0x132e"}},
		{"88SE9705", "Merlin", "20=0x01", [](VEXO_EBOX_HANDLE *h) { return h->ops.LedRaidReadyControl(h, 1); }, 1, {"0x1305", "0x1205", "0x1305"}},
		{"88SE9705", "Merlin", "17=0x40", [](VEXO_EBOX_HANDLE *h) { return h->ops.LedDiskLight(h, 1); }, 1, {"0x700", "0x600", "0x700"}},
		{"88SE9705", "Merlin", "17=0", [](VEXO_EBOX_HANDLE *h) { return h->ops.DeepSleepLedCtl(h, 1); }, 1, {"0x780", "0x680", "0x780"}},
		{"88SE9705", "Merlin", "20=0", [](VEXO_EBOX_HANDLE *h) { return h->ops.PowerBtnDisableSet(h, 1); }, 1, {"0x1320", "0x1220", "0x1320"}},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(std::string(c.model) + " " + c.regs);
		hosts({{2, c.chip, "0", c.model, c.regs}});
		VEXO_EBOX_HANDLE h = chip(2);
		EXPECT_EQ(c.op(&h), c.rc);
		strings w = words(2);
		// The iterator arithmetic below would step before the start of a shorter list, so this has
		// to stop the test.
		ASSERT_GE(w.size(), c.last.size());
		// Only the tail is compared, because a writer first sends the words that read the current
		// value.
		EXPECT_EQ(strings(w.end() - static_cast<long>(c.last.size()), w.end()), c.last);
	}
	// None of the writers above may log anything.
	EXPECT_TRUE(log_.take().empty());
}

TEST_F(EBoxOps, ReadersTakeTheirBits)
{
	using Op = int (*)(VEXO_EBOX_HANDLE *);
	// The families differ in polarity: bit 0x2 of register 4 means off on the 3xxx, while bit 0x20
	// of register 18 means on for the 9705. A failed fan overrides the speed: with register 18 at
	// 0x20 the speed is 5, with 0x21 it is 1. The redundant-power rows pack two results into one
	// number, return value times 16 plus mask, so 0x23 is a return of 2 with mask 3.
	const struct {
		const char *chip, *model, *regs;
		Op op;
		int rc;
	} cases[] = {
		{"0x3726", "Heron", "4=0x0", [](VEXO_EBOX_HANDLE *h) { return h->ops.IsPowerOn(h, nullptr); }, 1},
		{"0x3726", "Heron", "4=0x2", [](VEXO_EBOX_HANDLE *h) { return h->ops.IsPowerOn(h, nullptr); }, 0},
		{"0x3726", "Heron", "4=0x8", [](VEXO_EBOX_HANDLE *h) { return h->ops.FanSpeedGet(h); }, 4},
		{"0x3726", "Heron", "4=0x0", [](VEXO_EBOX_HANDLE *h) { return h->ops.FanSpeedGet(h); }, 6},
		{"0x3726", "Heron", "4=0x1", [](VEXO_EBOX_HANDLE *h) { return h->ops.FanSpeedGet(h); }, 1},
		{"0x3726", "Crane", "5=0x10", [](VEXO_EBOX_HANDLE *h) { return h->ops.IsPowerBtnDisabled(h); }, 1},
		{"0x3726", "Crane", "5=0x20", [](VEXO_EBOX_HANDLE *h) { return h->ops.SwitchModeGet(h); }, 1},
		{"0x3726", "Falconpx", "4=0x60", [](VEXO_EBOX_HANDLE *h) { int m; return h->ops.RedundantPowerStatGet(h, &m) * 16 + m; }, 0x23},
		{"88SE9705", "Merlin", "18=0x20", [](VEXO_EBOX_HANDLE *h) { return h->ops.IsPowerOn(h, nullptr); }, 1},
		{"88SE9705", "Merlin", "18=0x2a", [](VEXO_EBOX_HANDLE *h) { return h->ops.WhichFanErr(h, nullptr); }, 0xa},
		{"88SE9705", "Merlin", "18=0x20 20=0x1", [](VEXO_EBOX_HANDLE *h) { return h->ops.FanSpeedGet(h); }, 5},
		{"88SE9705", "Merlin", "18=0x21 20=0x1", [](VEXO_EBOX_HANDLE *h) { return h->ops.FanSpeedGet(h); }, 1},
		{"88SE9705", "Merlin", "19=0x1", [](VEXO_EBOX_HANDLE *h) { return h->ops.SwitchModeGet(h); }, 1},
		{"88SE9705", "Merlinpx", "18=0xa0", [](VEXO_EBOX_HANDLE *h) { int m; return h->ops.RedundantPowerStatGet(h, &m) * 16 + m; }, 0x12},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(std::string(c.model) + " " + c.regs);
		hosts({{2, c.chip, "0", c.model, c.regs}});
		VEXO_EBOX_HANDLE h = chip(2);
		EXPECT_EQ(c.op(&h), c.rc);
	}
}

TEST_F(EBoxOps, FailedFans)
{
	// Register and bit order depend on the model. Crane's 0xc in register 1 shifts down to 3,
	// whereas Falcon's register 6 maps 0x4 to 4 and 0x10 to 1, so 0x14 gives 5. The power-off bit
	// wins over a fan bit: Heron's 0x3 and Crane's 0x6 report no failure.
	const struct {
		const char *model, *regs;
		int rc;
	} cases[] = {
		{"Heron", "4=0x1", 1}, {"Heron", "4=0x3", 0}, {"Heron", "4=0", 0},
		{"Crane", "1=0x4", 1}, {"Crane", "1=0xc", 3}, {"Crane", "1=0x6", 0}, // powered off
		{"Falcon", "6=0x4", 4}, {"Falconpx", "6=0x10", 1}, {"Falcon", "6=0x14", 5}, {"Osprey", "6=0x4", 1},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(std::string(c.model) + " " + c.regs);
		hosts({{2, "0x3726", "0", c.model, c.regs}});
		VEXO_EBOX_HANDLE h = chip(2);
		EXPECT_EQ(h.ops.WhichFanErr(&h, nullptr), c.rc);
	}
}

TEST_F(EBoxOps, ErrorHandlingAndPowerState)
{
	hosts({{2, "0x3726", "0", "Heron", "3=0 4=0 5=0"}});
	// Lays the host node again with error_handle=yes, the state in which the operations must leave
	// the chip alone.
	lay(sdk::host_node(2), "deviceid=0x3726\nEMID=0\nUnique=Heron\nvexo_device_list=/dev/sdia\nerror_handle=yes\n");
	VEXO_EBOX_HANDLE h = chip(2);
	EXPECT_EQ(h.ops.FanControl(&h, 1), 1);
	EXPECT_EQ(h.ops.FanSpeedGet(&h), 6);
	// This is the check that counts: a speed of 6 is also what register 4 at 0 would give, but
	// here no word was sent to get it.
	EXPECT_TRUE(words(2).empty());

	// Powering on a unit that is on writes nothing; powering it off is a long press.
	hosts({{2, "0x3726", "0", "Heron", "3=0 4=0 5=0"}});
	h = chip(2);
	// The return of 0 comes from finding the unit already on; the one word sent is the read of
	// register 4.
	EXPECT_EQ(h.ops.PowerControl(&h, 1), 0);
	EXPECT_EQ(words(2), (strings{"0x200"}));
	EXPECT_EQ(h.ops.PowerControl(&h, 0), 1);
	// After the read, the button bit 0x40 is set and then released with 0x0. The pause between
	// them passes in virtual time.
	EXPECT_EQ(words(2), (strings{"0x200", "0x40", "0x0"}));
	// An operation the model lacks is a null pointer, so callers must test it before calling.
	EXPECT_EQ(h.ops.PsuBuzzerMute, nullptr);

	// Register 18 without 0x20 means the unit is off, so here the power-on does press the button:
	// bit 0x10 of register 20 goes up and comes down again.
	hosts({{2, "88SE9705", "0", "Merlinpx", "17=0x3 18=0"}});
	h = chip(2);
	EXPECT_EQ(h.ops.PowerControl(&h, 1), 1);
	strings w = words(2);
	EXPECT_EQ(strings(w.end() - 6, w.end()), (strings{"0x1310", "0x1210", "0x1310", "0x1300", "0x1200", "0x1300"}));
	EXPECT_EQ(h.ops.PsuBuzzerMute(&h), 1);
	w = words(2);
	// Three writes of three words each pulse bit 0x20 of register 17 low, high, low, while the 0x3
	// already in the register is kept.
	EXPECT_EQ(strings(w.end() - 9, w.end()), (strings{"0x703", "0x603", "0x703", "0x723", "0x623", "0x723", "0x703", "0x603", "0x703"}));

	// A speed outside the accepted range is refused as a bad parameter, and a null handle also
	// returns 0.
	EXPECT_EQ(h.ops.FanControl(&h, 10), 0);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	EXPECT_EQ(h.ops.FanControl(nullptr, 1), 0);
}

TEST_F(EBoxOps, UnitForwardsToItsChips)
{
	hosts({{2, "88SE9705", "0", "Kestrel", "17=0 18=0x20"}, {3, "88SE9705", "1", "Kestrel", "17=0"}});
	VEXO_EBOX_UNIT_HANDLE unit;
	ASSERT_EQ(VEXOEBoxUnitHandleGet(host_dir(2).c_str(), &unit, 2), 1);
	ASSERT_EQ(VEXOEBoxHandleGet(host_dir(2).c_str(), unit.chain, 2), 1);
	// The second chip lives on the heap because it is linked into the chain whose head goes to
	// VEXOEBoxHandleFree below.
	auto *second = static_cast<VEXO_EBOX_HANDLE *>(std::calloc(1, sizeof(VEXO_EBOX_HANDLE)));
	ASSERT_EQ(VEXOEBoxHandleGet(host_dir(3).c_str(), second, 3), 1);
	unit.chain->chain = second;
	// Host 3's words are not dropped here, so the exact list expected from it below also shows
	// that opening its handle sent nothing.
	words(2);

	EXPECT_EQ(VEXOEBoxUnitDiskCountGet(&unit), 6);
	// Disk numbers start at 0 and run on across the chain. With three disks per chip, disk 4 is
	// number 1 on the second chip, hence bit 0x2 on host 3 and silence on host 2.
	EXPECT_EQ(VEXOEBoxUnitLedDiskStatusControl(&unit, 4, 4), 1);
	EXPECT_TRUE(words(2).empty());
	EXPECT_EQ(words(3), (strings{"0x700", "0x500", "0x700", "0x702", "0x602", "0x702"}));
	// The unit has six disks, 0 to 5, so 6 is past the end.
	EXPECT_EQ(VEXOEBoxUnitLedDiskStatusControl(&unit, 6, 4), 0);
	EXPECT_EQ(VEXOEBoxUnitLedDiskStatusAllControl(&unit, 4), 1);
	EXPECT_EQ(VEXOEBoxUnitIsPowerOn(&unit, nullptr), 1);
	EXPECT_EQ(VEXOEBoxUnitGpioCmdGet(&unit, 17), 0x400);
	EXPECT_STREQ(VEXOEBoxUnitModelGet(&unit), "Vexolith-Kestrel");
	EXPECT_EQ(VEXOEBoxUnitFanCountGet(&unit), 2);
	EXPECT_EQ(VEXOEBoxUnitIsSupportPowerBtnDisable(&unit), 1);
	EXPECT_EQ(VEXOEBoxUnitLedDiskLight(&unit, 1), 1);
	char buf[VEXO_EBOX_DEVICE_LIST_SIZE];
	EXPECT_EQ(VEXOEBoxUnitDiskPathGet(&unit, buf, sizeof buf), 1);
	// The chips' lists are joined with a comma. The path appears twice because hosts() gives each
	// host the same device.
	EXPECT_STREQ(buf, "/dev/sdia,/dev/sdia");
	// Starts at -1 so that the 0 below must have been stored by the call.
	int busy = -1;
	EXPECT_EQ(VEXOEBoxUnitErrorProcessGet(&unit, &busy), 1);
	EXPECT_EQ(busy, 0);
	int mask;
	EXPECT_EQ(VEXOEBoxUnitRedundantPowerStatGet(&unit, &mask), 0); // no such slot on this model

	// The unit's own semaphore slots never block.
	EXPECT_EQ(VEXOEBoxUnitWait(&unit), 1);
	EXPECT_EQ(VEXOEBoxUnitWait(&unit), 1);
	EXPECT_EQ(VEXOEBoxUnitSignal(&unit), 1);
	EXPECT_EQ(log_.take(), (strings{"ebox_unit_wait.cpp:N This function should not be called!!!",
					"ebox_unit_wait.cpp:N This function should not be called!!!",
					"ebox_unit_signal.cpp:N This function should not be called!!!."}));
	VEXOEBoxHandleFree(unit.chain);

	// Without a handle or chips.
	VEXO_EBOX_UNIT_HANDLE empty;
	// Zeroing leaves the chain null, a unit without chips.
	std::memset(&empty, 0, sizeof empty);
	// With no chip to map the register, the number comes back unchanged.
	EXPECT_EQ(VEXOEBoxUnitGpioCmdGet(&empty, 7), 7);
	EXPECT_EQ(VEXOEBoxUnitIsPowerOn(nullptr, nullptr), -1);
	EXPECT_EQ(VEXOEBoxUnitFanSpeedGet(&empty), 1);
	EXPECT_EQ(VEXOEBoxUnitDiskCountGet(&empty), 0);
	// A null unit is an error, -1, while an empty one simply has 0 disks.
	EXPECT_EQ(VEXOEBoxUnitDiskCountGet(nullptr), -1);
	EXPECT_EQ(VEXOEBoxUnitDeepSleepLedCtl(&empty, 1), 1);
	EXPECT_EQ(VEXOEBoxUnitIsSupportPowerBtnDisable(&empty), -1);
	EXPECT_EQ(VEXOEBoxUnitDiskPathGet(&empty, buf, sizeof buf), 1);
	busy = -1;
	EXPECT_EQ(VEXOEBoxUnitErrorProcessGet(&empty, &busy), 1);
	EXPECT_EQ(busy, 0);
}

// A GPIO write that fails at any step fails the operation and leaves the semaphore free.
TEST_F(EBoxOps, FailedGpioStepsFailAndReleaseTheSemaphore)
{
	// A fan change on the 9705 is a three-word read followed by a three-word write, so failures 1
	// to 3 hit the read strobes and 4 to 6 the write strobes.
	for (int nth = 1; nth <= 6; nth++) {
		SCOPED_TRACE(nth);
		hosts({{2, "88SE9705", "0", "Merlin", "20=0x2d"}},
		      "fail write " + std::to_string(nth) + " EIO path=" + gpio_path(2) + "\n");
		VEXO_EBOX_HANDLE h = chip(2);
		VLIBCErrSet(0);
		EXPECT_EQ(h.ops.FanControl(&h, 3), 0);
		EXPECT_EQ(VLIBCErrGet(), VEXO_EBOX_ERR_GPIO);
		// A value of 1 means free. An error path that kept the semaphore would leave 0 here and
		// block the next caller.
		EXPECT_EQ(::semctl(h.semid, 0, GETVAL), 1);
	}
	log_.take();
}

// Two processes driving one host take turns on its semaphore; one that dies holding it frees it.
TEST_F(EBoxOps, ProcessesSerialiseOnTheHostSemaphore)
{
	hosts({{2, "0x3726", "0", "Heron", "4=0"}});
	VEXO_EBOX_HANDLE h = chip(2);
	int go[2], held[2];
	ASSERT_EQ(::pipe(go), 0);
	ASSERT_EQ(::pipe(held), 0);
	// The child inherits the handle with the semaphore's id, so both processes work on the same
	// System V semaphore.
	const pid_t child = ::fork();
	if (child == 0) {
		char c;
		VEXO_EBOX_HANDLE mine = h;
		// Takes the semaphore without giving it back. Releasing it is left to the kernel, which
		// undoes the operation when the process ends.
		const int ok = VEXOEBox3xxxWait(&mine);
		(void)!::write(held[1], "x", 1);
		(void)!::read(go[0], &c, 1);
		::_exit(ok ? 0 : 1); // dies holding it
	}
	char c;
	// Blocks until the child has made its attempt, so the value read next does not race with it.
	ASSERT_EQ(::read(held[0], &c, 1), 1);
	EXPECT_EQ(::semctl(h.semid, 0, GETVAL), 0);
	(void)!::write(go[1], "x", 1);
	int status;
	// The value is looked at only after the child has ended, because the kernel's undo happens
	// during its exit.
	ASSERT_EQ(::waitpid(child, &status, 0), child);
	// The child exits with 0 only if its wait succeeded; without this, a free semaphore would
	// prove nothing.
	EXPECT_EQ(WEXITSTATUS(status), 0);
	EXPECT_EQ(::semctl(h.semid, 0, GETVAL), 1);
	int v;
	// An ordinary read must get the semaphore after the child's death and leave it free again.
	EXPECT_EQ(VEXOEBoxGpioInfoGet(4, &h, &v, 1), 1);
	EXPECT_EQ(::semctl(h.semid, 0, GETVAL), 1);
	for (int fd : {go[0], go[1], held[0], held[1]})
		::close(fd);
}

} // namespace

} // namespace vexo::test::sdk
