// Expansion-unit handles, host records and the unit list built from SCSI host info nodes, the
// unit sequence and the hardware control device of an appliance root.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <sys/sem.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "disk_fixture.hpp"
#include "vexosdk/disk.h"
#include "vexosdk/ebox.h"

namespace vexo::test::sdk {

namespace {

using strings = std::vector<std::string>;

// The trailing slash belongs to the form the library works with: it is kept in szHostDir.
std::string host_dir(int n)
{
	return "/sys/class/scsi_host/host" + std::to_string(n) + "/";
}

// The slots of a handle's table that hold an operation.
std::set<int> slots(const VEXO_EBOX_HANDLE &h)
{
	// Views the table of function pointers as an array, so an operation is identified by its
	// position. This holds only while the table consists of exactly VEXO_EBOX_OP_COUNT pointers;
	// reordering its members changes the meaning of each slot set below.
	void *p[VEXO_EBOX_OP_COUNT];
	std::memcpy(p, &h.ops, sizeof p);
	std::set<int> out;
	for (int i = 0; i < VEXO_EBOX_OP_COUNT; i++)
		if (p[i])
			out.insert(i);
	return out;
}

// The first set is taken by value, so the shared constants stay unchanged.
std::set<int> with(std::set<int> a, const std::set<int> &b)
{
	a.insert(b.begin(), b.end());
	return a;
}

const std::set<int> kMainSlots = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 18, 19, 20, 21, 22};
// A subset of the main slots: 5, 6, 8, 9, 12 and 20 are missing.
const std::set<int> kSecondSlots = {0, 2, 3, 4, 7, 10, 11, 13, 14, 16, 17, 18, 19, 21, 22};
const std::set<int> kButton = {24, 25, 27};

// With no creation flag semget only looks the set up, so asking cannot create what is being
// checked. A host without a set gives -1.
int sem_value(int host)
{
	const int id = ::semget(VEXO_EBOX_SEM_KEY_BASE + host, 0, 0);
	return id < 0 ? -1 : ::semctl(id, 0, GETVAL);
}

struct UnitsFree {
	void operator()(VEXO_EBOX_HOST_INFO *u) const { VEXOEBoxHostInfoFree(u); }
};
using Units = std::unique_ptr<VEXO_EBOX_HOST_INFO, UnitsFree>;

Units enumerate(int &count)
{
	// The non-null start value shows that the enumeration writes the pointer even when it finds
	// nothing. If it did not, the returned owner would try to free address 1.
	VEXO_EBOX_HOST_INFO *list = reinterpret_cast<VEXO_EBOX_HOST_INFO *>(1); // replaced
	count = VEXOEBoxHostInfoEnum(&list);
	return Units(list);
}

strings devices(const VEXO_EBOX_HOST_INFO *u)
{
	strings out;
	for (int i = 0; u->pDevList && i < u->pDevList->nItem; i++)
		out.emplace_back(VLIBCSzListGet(u->pDevList, i));
	return out;
}

// Starts at the first chained handle and not at the one embedded in the record. The main module is
// itself the first link, so a unit without second modules still yields one host.
std::vector<int> chain_hosts(const VEXO_EBOX_HOST_INFO *u)
{
	std::vector<int> out;
	for (const VEXO_EBOX_HANDLE *c = u->handle.chain; c; c = c->chain)
		out.push_back(c->hostNumber);
	return out;
}

class EBox : public ::testing::Test {
protected:
	void SetUp() override
	{
		// Configuration 1 provides an expansion port, which the handles and the enumeration need;
		// the hosts test switches to 3 to take it away.
		sdk::platform();
		sdk::configure(1);
	}
	void TearDown() override { testkit::kemu_configure(""); }
	sdk::Log log_;
};

TEST_F(EBox, ChipHandleTableByFamilyModuleAndModel)
{
	// The chip, the module number and the model together select the table. The same 0x3726 main
	// module gains the button slots for Wren but not for Heron, and the "px" models add 15 and 23.
	// A known chip can return 1 with no operation at all, as Crane does for module 1, so callers
	// cannot take success as proof that a slot is filled.
	const struct {
		const char *chip, *emid, *model;
		int rc;
		std::set<int> slots;
	} cases[] = {
		{"0x3826", "0", "Crane", 1, with(kMainSlots, kButton)},
		{"0x3826", "1", "Crane", 1, {}},
		{"0x3826", "1", "Falcon", 1, kSecondSlots},
		{"0x3726", "0", "Stork", 1, kMainSlots},
		{"0x3726", "0", "Heron", 1, kMainSlots},
		{"0x3726", "0", "Wren", 1, with(kMainSlots, kButton)},
		{"0x3726", "0", "Falconpx", 1, with(kMainSlots, {15, 23})},
		{"88SE9705", "0", "Merlin", 1, with(kMainSlots, {24, 25, 27, 28, 29})},
		{"88SE9705", "0", "Merlinpx", 1, with(kMainSlots, {15, 23, 24, 25, 27, 28, 29})},
		{"88SE9705", "2", "Kestrel", 1, with(kSecondSlots, {29})},
		{"88SE9705", "1", "Gannet", 1, {}},
		{"0x1095", "0", "Heron", 0, {}},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(std::string(c.chip) + " " + c.emid + " " + c.model);
		sdk::unit_host(6, c.chip, c.emid, c.model, "/dev/sdia");
		VEXO_EBOX_HANDLE h;
		// The garbage fill makes each slot that is not written show up as an operation, and would
		// also spoil the check for a null chain.
		std::memset(&h, 0x5a, sizeof h);
		ASSERT_EQ(VEXOEBoxHandleGet(host_dir(6).c_str(), &h, 6), c.rc);
		if (c.rc) {
			EXPECT_EQ(slots(h), c.slots);
			EXPECT_STREQ(h.szInfoPath, "/sys/class/scsi_host/host6/vexo_pm_info");
			EXPECT_STREQ(h.szGpioPath, "/sys/class/scsi_host/host6/vexo_pm_gpio");
			EXPECT_EQ(h.hostNumber, 6);
			EXPECT_EQ(h.chain, nullptr);
			EXPECT_EQ(h.semid, ::semget(VEXO_EBOX_SEM_KEY_BASE + 6, 0, 0));
		}
	}
	// The value is still 1 after many handles for the same host, so getting a handle again does
	// not raise it.
	EXPECT_EQ(sem_value(6), 1);

	// No unit without its three keys, a device list, or an expansion port.
	VEXO_EBOX_HANDLE h;
	lay(sdk::host_node(6), "deviceid=0x3726\nEMID=0\nvexo_device_list=/dev/sdia\n");
	EXPECT_EQ(VEXOEBoxHandleGet(host_dir(6).c_str(), &h, 6), 0);
	sdk::unit_host(6, "0x3726", "0", "Heron", "");
	EXPECT_EQ(VEXOEBoxHandleGet(host_dir(6).c_str(), &h, 6), 0);
	EXPECT_EQ(VEXOEBoxHandleGet(nullptr, &h, 6), 0);
	EXPECT_EQ(VEXOEBoxHandleGet(host_dir(6).c_str(), nullptr, 6), 0);
	// A host that is not a unit is an ordinary result: it returns 0 without logging.
	EXPECT_TRUE(log_.take().empty());
}

TEST_F(EBox, HostsNeedAnExpansionPort)
{
	sdk::unit_host(2, "0x3726", "0", "Heron", "/dev/sdia");
	// The host node stays in place, so the configuration alone decides whether the host counts.
	sdk::configure(3);
	EXPECT_EQ(VEXOEBoxIsHostDir(host_dir(2).c_str()), 0);
	int count;
	EXPECT_EQ(enumerate(count), nullptr);
	EXPECT_EQ(count, 0);
	sdk::configure(1);
	EXPECT_EQ(VEXOEBoxIsHostDir(host_dir(2).c_str()), 1);
	EXPECT_EQ(VEXOEBoxIsHostDir("/sys/class/scsi_host/host9/"), 0);
	EXPECT_EQ(VEXOEBoxIsHostDir(nullptr), 0);
}

TEST_F(EBox, UnitHandleChainsAClearedChip)
{
	sdk::unit_host(2, "0x3726", "0", "Heron", "/dev/sdia");
	VEXO_EBOX_UNIT_HANDLE unit;
	// The unit handle comes with a second handle in its chain that is allocated but empty; the
	// caller has to fill it before the unit can report its model.
	ASSERT_EQ(VEXOEBoxUnitHandleGet(host_dir(2).c_str(), &unit, 2), 1);
	ASSERT_NE(unit.chain, nullptr);
	EXPECT_EQ(slots(*unit.chain), std::set<int>{});
	std::set<int> all;
	// Slot 1 is the only one without an operation.
	for (int i = 0; i < VEXO_EBOX_OP_COUNT; i++)
		if (i != 1)
			all.insert(i);
	EXPECT_EQ(slots(unit), all); // the same fixed table for every family
	EXPECT_STREQ(VEXOEBoxUnitModelGet(&unit), "Unknown"); // the chip is not built yet
	// Fills the chained handle in place, after which the unit's model getter finds the name
	// through it.
	ASSERT_EQ(VEXOEBoxHandleGet(host_dir(2).c_str(), unit.chain, 2), 1);
	EXPECT_STREQ(VEXOEBoxUnitModelGet(&unit), "Vexolith-Heron");
	// The chained handle is released separately because the unit itself lives on the stack.
	VEXOEBoxHandleFree(unit.chain);
	EXPECT_STREQ(VEXOEBoxUnitModelGet(nullptr), "Unknown");

	sdk::unit_host(2, "0x1095", "0", "Heron", "/dev/sdia");
	EXPECT_EQ(VEXOEBoxUnitHandleGet(host_dir(2).c_str(), &unit, 2), 0);
}

TEST_F(EBox, ModelTable)
{
	// All rows use the same chip, so name and counts follow from the model code alone. The lookup
	// is case-sensitive: "heron" still gets a handle, but its model is "Unknown" and both counts
	// are -1.
	const struct {
		const char *code, *name;
		int disks, fans;
	} cases[] = {
		{"Heron", "Vexolith-Heron", 5, 1},       {"Plover", "Vexolith-Plover", 2, 1},
		{"Kestrel", "Vexolith-Kestrel", 3, 2},   {"Gannet", "Vexolith-Gannet", 4, 3},
		{"Merlinpx", "Vexolith-Merlinpx", 3, 4}, {"heron", "Unknown", -1, -1},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.code);
		sdk::unit_host(2, "0x3726", "0", c.code, "/dev/sdia");
		VEXO_EBOX_HANDLE h;
		ASSERT_EQ(VEXOEBoxHandleGet(host_dir(2).c_str(), &h, 2), 1);
		EXPECT_STREQ(h.ops.ModelGet(&h), c.name);
		EXPECT_EQ(h.ops.DiskCountGet(&h), c.disks);
		EXPECT_EQ(h.ops.FanCountGet(&h), c.fans);
	}
}

TEST_F(EBox, InfoReaders)
{
	sdk::unit_host(2, "0x3726", "0", "Heron", "/dev/sdia,/dev/sdib");
	VEXO_EBOX_HANDLE h;
	ASSERT_EQ(VEXOEBoxHandleGet(host_dir(2).c_str(), &h, 2), 1);
	char buf[VEXO_EBOX_DEVICE_LIST_SIZE];
	EXPECT_EQ(h.ops.DiskPathGet(&h, buf, sizeof buf), 1);
	EXPECT_STREQ(buf, "/dev/sdia,/dev/sdib");
	// The size is checked against a fixed minimum and not against the value, which is only 19
	// characters here and would fit easily.
	EXPECT_EQ(h.ops.DiskPathGet(&h, buf, sizeof buf - 1), 0); // below the smallest buffer
	EXPECT_EQ(h.ops.DeviceIdGet(&h, buf, VEXO_EBOX_ID_SIZE), 1);
	EXPECT_STREQ(buf, "0x3726");
	EXPECT_EQ(h.ops.DeviceIdGet(&h, buf, VEXO_EBOX_ID_SIZE - 1), 0);
	// Seven bytes are just enough for "0x1b4b" and its NUL.
	EXPECT_EQ(h.ops.VendorIdGet(&h, buf, 7), 1);
	EXPECT_STREQ(buf, "0x1b4b");
	EXPECT_EQ(h.ops.DeviceListExist(&h), 1);

	const struct {
		const char *value;
		int rc, out;
		strings log;
	} cases[] = {
		{"error_handle=yes\n", 1, 1, {}},
		{"error_handle=no\n", 1, 0, {}},
		{"error_handle=maybe\n", 0, -1, {"ebox_host_info_error_process_get.cpp:N value of [error_handle] is [maybe]. Not right"}},
		{"", 0, -1, {}},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.value);
		// The node is rewritten after the handle was taken, and the new content is what the
		// readers see: the handle holds a path, not a copy.
		lay(sdk::host_node(2), std::string("EMID=0\n") + c.value);
		// A start value of -1 tells an untouched output from a real 0. Unrecognised and absent
		// values both leave it alone, but only the unrecognised one is logged.
		int out = -1;
		EXPECT_EQ(h.ops.ErrorProcessGet(&h, &out), c.rc);
		EXPECT_EQ(out, c.out);
		EXPECT_EQ(log_.take(), c.log);
	}
	EXPECT_EQ(h.ops.DeviceListExist(&h), 0);
	EXPECT_EQ(VEXOEBoxHostInfoDeviceEmidGet(&h, buf, VEXO_EBOX_ID_SIZE), 1);
	EXPECT_STREQ(buf, "0");
	EXPECT_EQ(VEXOEBoxHostInfoDeviceUniqueGet(&h, buf, VEXO_EBOX_ID_SIZE), 0);
	::unlink(sdk::host_node(2).c_str());
	EXPECT_EQ(VEXOEBoxHostInfoDeviceEmidGet(&h, buf, VEXO_EBOX_ID_SIZE), 0);
	// A key absent from the node and a node that is gone are reported in the same way. The device
	// list check above adds no line.
	EXPECT_EQ(log_.take(), (strings{"ebox_host_info_device_unique_get.cpp:N Failed to get Unique of host 2",
					"ebox_host_info_device_emid_get.cpp:N Failed to get EMID of host 2"}));
}

TEST_F(EBox, UnitsJoinTheirSecondModulesInSequenceOrder)
{
	sdk::unit_host(2, "0x3726", "0", "Heron", "/dev/sdia,/dev/sdib", "sata_host=1\nport_no=0\n");
	sdk::unit_host(3, "88SE9705", "0", "Merlin", "/dev/sdja,/dev/sdjb,/dev/sdjc",
			    "sata_host=2\nport_no=1\ndeepsleep_support=yes\n");
	// Joins host 3 through the shared sata_host of 2, although its port number differs.
	sdk::unit_host(4, "88SE9705", "2", "Merlin", "/dev/sdjd", "sata_host=2\nport_no=7\n");
	sdk::unit_host(5, "88SE9705", "1", "Merlin", "/dev/sdje", "sata_host=9\nport_no=1\n"); // by its port
	sdk::unit_host(6, "0x3826", "1", "Crane", "/dev/sdka", "sata_host=2\nport_no=1\n");    // no second module
	sdk::unit_host(7, "0x3726", "1", "Falcon", "/dev/sdla", "sata_host=8\nport_no=8\n");   // no unit of its own
	sdk::unit_host(10, "0x1095", "0", "Heron", "/dev/sdma");
	lay("/sys/class/scsi_host/host0/proc_name", "ahci\n");
	// The empty entry still takes a position: "sdj" is 1 and "sdi" is 3. Entries are prefixes of
	// disk names, so "sdj" covers /dev/sdja.
	lay("/tmp/eunitseq", "eunitseq=sdj,,sdi\n");

	int count;
	Units units = enumerate(count);
	ASSERT_EQ(count, 2);
	// The list keeps host order here, with unit 3 before unit 1; the sequence sets the numbers and
	// does not sort the units.
	const VEXO_EBOX_HOST_INFO *heron = units.get(), *merlin = heron->next;
	ASSERT_NE(merlin, nullptr);
	EXPECT_EQ(merlin->next, nullptr);

	EXPECT_EQ(heron->hostNumber, 2);
	EXPECT_EQ(heron->unitNumber, 3);
	EXPECT_STREQ(heron->szHostDir, "/sys/class/scsi_host/host2/");
	EXPECT_STREQ(heron->szVendorId, "0x1b4b");
	EXPECT_STREQ(heron->szDeviceId, "0x3726");
	EXPECT_EQ(heron->deepSleep, 0);
	EXPECT_EQ(devices(heron), (strings{"/dev/sdia", "/dev/sdib"}));
	EXPECT_EQ(chain_hosts(heron), std::vector<int>{2});

	EXPECT_EQ(merlin->unitNumber, 1);
	EXPECT_EQ(merlin->deepSleep, 1);
	// Devices follow the chain order: those of the main module, then module 1 on host 5, then
	// module 2 on host 4.
	EXPECT_EQ(devices(merlin), (strings{"/dev/sdja", "/dev/sdjb", "/dev/sdjc", "/dev/sdje", "/dev/sdjd"}));
	EXPECT_EQ(chain_hosts(merlin), (std::vector<int>{3, 5, 4})); // second modules by module number
	EXPECT_STREQ(merlin->handle.ops.ModelGet(const_cast<VEXO_EBOX_HANDLE *>(&merlin->handle)), "Vexolith-Merlin");

	char name[32];
	// A disk behind a second module is named after the unit it was joined to, by model code and
	// unit number.
	EXPECT_EQ(VEXODiskEunitNameGet("/dev/sdjd", name, sizeof name), 4);
	EXPECT_STREQ(name, "Merlin-1");
	EXPECT_EQ(VEXODiskEunitNameGet("/dev/sdla", name, sizeof name), -1);

	// Without a sequence every unit is number 1; a unit in no entry of one is number 0.
	::unlink("/tmp/eunitseq");
	units = enumerate(count);
	ASSERT_EQ(count, 2);
	EXPECT_EQ(units->unitNumber, 1);
	EXPECT_EQ(units->next->unitNumber, 1);
	lay("/tmp/eunitseq", "eunitseq=sdj\n");
	units = enumerate(count);
	ASSERT_EQ(count, 2);
	EXPECT_EQ(units->unitNumber, 0);
	EXPECT_EQ(units->next->unitNumber, 1);
	// Unmatched second modules and unknown chips are left out without a message.
	EXPECT_TRUE(log_.take().empty());
}

TEST_F(EBox, FailedMergesAreLoggedAndSkipped)
{
	sdk::unit_host(2, "0x3726", "0", "Heron", "/dev/sdia");
	int count;
	Units units = enumerate(count);
	ASSERT_EQ(count, 1);
	// A second module whose module number cannot be read is left out.
	auto *second = static_cast<VEXO_EBOX_HOST_INFO *>(std::calloc(1, sizeof(VEXO_EBOX_HOST_INFO)));
	// The record is zeroed and filled by hand with just the paths and host numbers. The module
	// number is read through the info path, and the node laid below has no EMID.
	std::strcpy(second->szHostDir, "/sys/class/scsi_host/host4/");
	std::strcpy(second->handle.szInfoPath, "/sys/class/scsi_host/host4/vexo_pm_info");
	second->hostNumber = second->handle.hostNumber = 4;
	lay(sdk::host_node(4), "deviceid=0x3726\nvexo_device_list=/dev/sdib\n");
	units->next = second;
	// The merge returns a list of its own. The source stays with its owner and is merged again
	// below, so each list is freed separately.
	Units merged(VEXOEBoxHostInfoSeqMerge(units.get()));
	ASSERT_NE(merged, nullptr);
	EXPECT_EQ(merged->next, nullptr);
	EXPECT_EQ(merged->hostNumber, 2);
	strings log = log_.take();
	// Only the last two lines are compared, so earlier messages do not matter.
	ASSERT_GE(log.size(), 2u);
	EXPECT_EQ(strings(log.end() - 2, log.end()),
		  (strings{"ebox_host_info_merge.cpp:N Failed to get EMID of /sys/class/scsi_host/host4/",
			   "ebox_host_info_seq_merge.cpp:N failed to merge host 4"}));

	// A main module that names no device is numbered 1 without a sequence, and fails with one.
	units->next = nullptr;
	// Already unlinked above, so the owner of the first record can no longer reach it when that
	// record is freed.
	VEXOEBoxHostInfoFree(second);
	// The list is not empty but contains no disk name, so there is nothing to look up in a
	// sequence. That differs from a named disk missing from the sequence, which gives number 0.
	sdk::unit_host(2, "0x3726", "0", "Heron", ",");
	merged.reset(VEXOEBoxHostInfoSeqMerge(units.get()));
	ASSERT_NE(merged, nullptr);
	EXPECT_EQ(merged->unitNumber, 1);
	lay("/tmp/eunitseq", "eunitseq=sdi\n");
	// The only unit fails to merge, so the result is null and not an empty record.
	EXPECT_EQ(VEXOEBoxHostInfoSeqMerge(units.get()), nullptr);
	EXPECT_EQ(log_.take(), strings{"ebox_host_info_seq_merge.cpp:N failed to merge host 2"});
}

TEST_F(EBox, GpioSemaphorePerHost)
{
	sdk::unit_host(2, "0x3726", "0", "Heron", "/dev/sdia");
	VEXO_EBOX_HANDLE h, again;
	ASSERT_EQ(VEXOEBoxHandleGet(host_dir(2).c_str(), &h, 2), 1);
	ASSERT_EQ(VEXOEBoxHandleGet(host_dir(2).c_str(), &again, 2), 1);
	// Handles for one host share a semaphore set, which is what makes the lock work between them
	// and between processes.
	EXPECT_EQ(again.semid, h.semid); // the same set
	EXPECT_EQ(sem_value(2), 1);
	EXPECT_EQ(h.ops.Wait(&h), 1);
	EXPECT_EQ(sem_value(2), 0);
	EXPECT_EQ(h.ops.Signal(&h), 1);
	EXPECT_EQ(sem_value(2), 1);

	// A holder that exits gives the semaphore back.
	pid_t pid = ::fork();
	// The child takes the semaphore and exits without signalling. The value of 1 afterwards shows
	// that the kernel undid the operation; otherwise it would stay at 0 and block later waiters.
	// _exit keeps the child from running the test program's own exit work.
	if (pid == 0)
		::_exit(VEXOEBox3xxxWait(&h) == 1 ? 0 : 1);
	int status = 0;
	::waitpid(pid, &status, 0);
	EXPECT_EQ(status, 0);
	EXPECT_EQ(sem_value(2), 1);

	// A handle without the semaphore gets it first.
	again.semid = -1;
	EXPECT_EQ(VEXOEBox3xxxWait(&again), 1);
	// The looked-up id is stored in the handle, so the signal that follows works on the same set.
	EXPECT_EQ(again.semid, h.semid);
	EXPECT_EQ(VEXOEBox3xxxSignal(&again), 1);

	ASSERT_EQ(::semctl(h.semid, 0, IPC_RMID), 0);
	// The handle still carries the id of the removed set, so semop fails with EINVAL, which is 22.
	// A stale id is not looked up again, unlike -1.
	EXPECT_EQ(VEXOEBox3xxxWait(&h), 0);
	EXPECT_EQ(VEXOEBox3xxxSignal(&h), 0);
	EXPECT_EQ(VEXOEBox3xxxWait(nullptr), 0);
	// Two lines for three failures: the null handle is refused without a message.
	EXPECT_EQ(log_.take(), (strings{"ebox_3xxx_wait.cpp:N semop fail semid N errno 22\n",
					"ebox_3xxx_signal.cpp:N semop fail semid N errno 22\n"}));
}

} // namespace

} // namespace vexo::test::sdk
