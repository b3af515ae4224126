// The boot lock across processes, in an appliance root: the real SysV semaphore of the root's
// own IPC namespace, the install counter and the boot partition's mount as the kernel emulation
// gives them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/log_lines.hpp"
#include "testkit/sandbox.hpp"

namespace vexo::test::sdk {

namespace {

using testkit::Sandbox;

const char kCounter[] = "/proc/sys/kernel/vexo_install_flag";
const char kDevice[] = "mount /dev/vexoboot2 ext2 0 dir=/bootdev\n";

// An appliance whose boot partition (ext2 unless mounts says otherwise) holds zImage "old".
// dyn_module: the USB-boot flag's content, or nullptr for a kernel without the flag.
void lay(Sandbox &sb, const char *dyn_module = "1\n", const std::string &mounts = kDevice, const std::string &more = "")
{
	if (dyn_module)
		sb.proc_file("/proc/sys/kernel/vexo_dyn_module", dyn_module);
	sb.proc_file(kCounter, "0\n");
	sb.file("/bootdev/zImage", "old");
	sb.dev_file("/dev/vexoboot2", "");
	sb.env("H", BOOT_HELPER);
	sb.kemu(mounts + "counter /proc/sys/kernel/vexo_install_flag\ntrace mount\ntrace umount\n" + more);
}

testkit::RunResult run(Sandbox &sb, const std::string &script)
{
	auto r = sb.run({"/bin/sh", "-c", "set -e\n" + script});
	EXPECT_EQ(r.status, 0) << r.err;
	return r;
}

// The trace lines of mount and umount.
std::vector<std::string> mounts(const Sandbox &sb)
{
	std::vector<std::string> out;
	for (auto &l : sb.kemu_trace())
		if (l.rfind("mount ", 0) == 0 || l.rfind("umount ", 0) == 0)
			out.push_back(l);
	return out;
}

const std::string kMountLine = "mount /dev/vexoboot2 /tmp/bootmnt ext2 32768";

TEST(BootLock, MountsForOneHolderAndGivesEverythingBack)
{
	Sandbox sb;
	lay(sb);
	auto r = run(sb, "$H lock sem cat:/proc/sys/kernel/vexo_install_flag cat:/tmp/bootmnt/zImage "
			 "write:/tmp/bootmnt/zImage=new unlock sem cat:/proc/sys/kernel/vexo_install_flag");
	EXPECT_EQ(r.out, "lock=0\nsem=0\n1\n\nold\nunlock=0\nsem=1\n0\n\n");
	EXPECT_EQ(sb.read("/bootdev/zImage"), "new"); // written to the boot partition
	EXPECT_EQ(mounts(sb), (std::vector<std::string>{kMountLine, "umount /tmp/bootmnt"}));
	EXPECT_TRUE(sb.syslog().empty());
}

TEST(BootLock, MountsExt2ElseVfatAndReleasesWhenNeitherMounts)
{
	const struct {
		const char *name;
		std::string mounts, before, out;
		std::vector<std::string> trace, log;
	} cases[] = {
		{"fat partition", "mount /dev/vexoboot2 vfat 0 dir=/bootdev\n", "", "lock=0\nsem=0\n1\n\n",
		 {"mount /dev/vexoboot2 /tmp/bootmnt ext2 32768 !22", "mount /dev/vexoboot2 /tmp/bootmnt vfat 32768"}, {}},
		{"mount point taken", std::string(kDevice) + "mount /dev/other ext2 0\n", "mount:/dev/other",
		 "mount=0\nlock=-1\nsem=1\n0\n\n", {"mount /dev/other /tmp/bootmnt ext2 0", kMountLine + " !16"}, {}},
		{"vfat busy", "mount /dev/vexoboot2 vfat EBUSY\n", "", "lock=-1\nsem=1\n0\n\n",
		 {kMountLine + " !22", "mount /dev/vexoboot2 /tmp/bootmnt vfat 32768 !16"}, {}},
		{"unmountable", "mount /dev/vexoboot2 vfat EIO\n", "", "lock=-1\nsem=1\n0\n\n",
		 {kMountLine + " !22", "mount /dev/vexoboot2 /tmp/bootmnt vfat 32768 !5"},
		 {"VEXOBootLockSet(N): failed to mount boot device /dev/vexoboot2 /tmp/bootmnt (errno:5)"}},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		Sandbox sb;
		lay(sb, "1\n", c.mounts);
		auto r = run(sb, "$H " + c.before + " lock sem cat:/proc/sys/kernel/vexo_install_flag");
		EXPECT_EQ(r.out, c.out);
		EXPECT_EQ(mounts(sb), c.trace);
		EXPECT_EQ(testkit::unlined(sb.syslog()), c.log);
	}
}

// The mount point lies in the world-writable /tmp: a link planted there (to a directory the
// boot partition would then cover) or a FIFO is refused before anything is mounted, and the
// lock gives the semaphore and the counter back.
TEST(BootLock, PlantedLinkOrFifoAtTheMountPointIsRefused)
{
	for (const char *plant : {"ln -s /etc/victim /tmp/bootmnt", "mkfifo /tmp/bootmnt"}) {
		SCOPED_TRACE(plant);
		Sandbox sb;
		lay(sb);
		sb.dir("/etc/victim");
		auto r = run(sb, std::string(plant) + "\n$H lock sem cat:/proc/sys/kernel/vexo_install_flag");
		EXPECT_EQ(r.out, "lock=-1\nsem=1\n0\n\n");
		EXPECT_EQ(mounts(sb), std::vector<std::string>{});
		EXPECT_EQ(testkit::unlined(sb.syslog()),
			  std::vector<std::string>{"VEXOBootLockSet(N): /tmp/bootmnt is not a directory, not mounted on"});
	}
}

TEST(BootLock, InstallCounterOnlyOnUsbBootedSystems)
{
	const struct {
		const char *dyn_module;
		const char *usb;
		std::vector<std::string> log;
	} cases[] = {
		{"1\n", "usb=1", {}},
		{"2", "usb=1", {}},
		{"0\n", "usb=0", {}},
		{nullptr, "usb=0", {"VEXOManutilIsUsbBoot(N): failed to open SZF_SYS_HAS_DYN_MODULE"}},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.usb + std::string(c.dyn_module ? c.dyn_module : " (no flag)"));
		Sandbox sb;
		lay(sb, c.dyn_module, kDevice, "trace open\n");
		auto r = run(sb, "$H usb lock unlock");
		EXPECT_EQ(r.out, std::string(c.usb) + "\nlock=0\nunlock=0\n");
		const bool usb = std::string(c.usb) == "usb=1";
		bool opened = false;
		for (auto &l : sb.kemu_trace())
			opened |= l.rfind("open /proc/sys/kernel/vexo_install_flag", 0) == 0;
		EXPECT_EQ(opened, usb);
		EXPECT_EQ(sb.read(kCounter), "0\n");
		// The flag is read by lock and by unlock.
		std::vector<std::string> log;
		for (int i = 0; i < 2; i++)
			log.insert(log.end(), c.log.begin(), c.log.end());
		EXPECT_EQ(testkit::unlined(sb.syslog()), log);
	}
}

TEST(BootLock, CounterFailureGivesTheSemaphoreBackOnlyOnce)
{
	const struct {
		const char *name;
		bool counter_file;
		std::string rule, log;
	} cases[] = {
		{"no counter", false, "", "VEXOBootLockSet(N): failed to open /proc/sys/kernel/vexo_install_flag"},
		{"write refused", true, "fail write 1 EIO path=vexo_install_flag\n",
		 "VEXOBootLockSet(N): failed to inc refcnt on /proc/sys/kernel/vexo_install_flag"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.name);
		Sandbox sb;
		sb.proc_file("/proc/sys/kernel/vexo_dyn_module", "1\n");
		if (c.counter_file)
			sb.proc_file(kCounter, "0\n");
		sb.file("/bootdev/zImage", "old");
		sb.env("H", BOOT_HELPER);
		sb.kemu(std::string(kDevice) + "counter /proc/sys/kernel/vexo_install_flag\n" + c.rule);
		// Mounted, with the semaphore given back at once; the unlock neither lowers the
		// counter it did not raise nor lifts the semaphore above 1.
		auto r = run(sb, "$H lock sem cat:/tmp/bootmnt/zImage unlock sem");
		EXPECT_EQ(r.out, "lock=0\nsem=1\nold\nunlock=0\nsem=1\n");
		EXPECT_EQ(testkit::unlined(sb.syslog()), std::vector<std::string>{c.log});
		if (c.counter_file) {
			EXPECT_EQ(sb.read(kCounter), "0\n");
		}
	}
}

TEST(BootLock, SerialisesHoldersAcrossProcesses)
{
	Sandbox sb;
	lay(sb);
	auto r = run(sb, R"sh(
$H lock touch:/tmp/a-holds await:/tmp/a-go unlock >/tmp/a.out &
$H await:/tmp/a-holds
timeout 20 $H lock sem unlock >/tmp/b.out &
$H waiters:1 sem
echo "b waiting: $(cat /tmp/b.out)"
touch /tmp/a-go
wait
cat /tmp/a.out /tmp/b.out
)sh");
	EXPECT_EQ(r.out, "sem=0\nb waiting: \nlock=0\nunlock=0\nlock=0\nsem=0\nunlock=0\n");
	// The second holder mounted only after the first had unmounted.
	EXPECT_EQ(mounts(sb), (std::vector<std::string>{kMountLine, "umount /tmp/bootmnt", kMountLine, "umount /tmp/bootmnt"}));
}

TEST(BootLock, HolderThatDiesGivesTheSemaphoreBack)
{
	Sandbox sb;
	lay(sb);
	// The partition stays mounted after the crash; an unlock by the next program unmounts it
	// without lifting the semaphore it does not hold.
	auto r = run(sb, R"sh(
$H lock touch:/tmp/a-holds hang &
A=$!
$H await:/tmp/a-holds sem
kill -9 $A
wait $A || true
$H sem unlock sem lock sem unlock sem
)sh");
	EXPECT_EQ(r.out, "lock=0\nsem=0\nsem=1\nunlock=0\nsem=1\nlock=0\nsem=0\nunlock=0\nsem=1\n");
}

TEST(BootLock, FailedWaitNeitherMountsNorSignals)
{
	Sandbox sb;
	lay(sb);
	// B waits while A holds; the set disappears under B's wait.
	auto r = run(sb, R"sh(
$H lock touch:/tmp/a-holds hang >/tmp/a.out &
A=$!
$H await:/tmp/a-holds
timeout 20 $H lock unlock sem >/tmp/b.out &
B=$!
$H waiters:1 rmid
wait $B
kill -9 $A
wait $A || true
cat /tmp/b.out
)sh");
	// B did not mount, and its unlock made no semaphore to signal.
	EXPECT_EQ(r.out, "lock=-1\nunlock=0\nsem=none\n");
	EXPECT_EQ(mounts(sb), (std::vector<std::string>{kMountLine, "umount /tmp/bootmnt"}));
	EXPECT_EQ(testkit::unlined(sb.syslog()), (std::vector<std::string>{"semop fail semid N errno 43\n", "Wait fail"}));
}

} // namespace

} // namespace vexo::test::sdk
