// The boot lock: the boot semaphore, the install counter of USB-booted systems and the mount of
// the boot partition on VEXO_BOOT_MOUNT_POINT.
//
// The lock remembers what it took (the semaphore, a raised counter) and the release gives back
// exactly that, so a release after a lock whose wait failed, or whose counter step already
// signalled the semaphore, never lifts the semaphore above 1 or the counter below its value.
// The state is per process, like the kernel's undo of the semaphore (SEM_UNDO on every
// operation gives the semaphore back when the holder dies).
#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vexo/io.hpp"
#include "vexo/sysv_sem.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexosdk/boot.h"

namespace {

// The kernel's count of installers at work on a USB-booted system: "1" raises it, "0" lowers it.
const char kInstallFlag[] = "/proc/sys/kernel/vexo_install_flag";

struct Held {
	bool semaphore = false;
	bool counter = false;
};
Held g_held;

// One operation on the boot semaphore (-1 wait, +1 signal), undone by the kernel at exit.
bool sem_op(short delta)
{
	int id;
	if (!VEXOBootSemGet(&id)) {
		VLOG_TEXT(LOG_ERR, "VEXOBootSemGet fail\n");
		return false;
	}
	if (!vexo::sem_step(id, delta)) {
		VLOG_TEXT(LOG_ERR, "semop fail semid %d errno %d\n", id, errno);
		return false;
	}
	return true;
}

void signal_held()
{
	if (!g_held.semaphore)
		return;
	if (sem_op(1))
		g_held.semaphore = false;
	else
		VLOG_TEXT(LOG_ERR, "Signal fail");
}

// Writes "1" (raise) or "0" (lower) to the install counter; messages in func's name.
bool counter_write(const char *func, bool raise)
{
	vexo::UniqueFd fd(::open(kInstallFlag, O_RDWR | O_CLOEXEC));
	if (!fd) {
		VLOG_FN_AS(LOG_ERR, func, "failed to open %s", kInstallFlag);
		return false;
	}
	if (::write(fd.get(), raise ? "1" : "0", 1) != 1) {
		if (raise)
			VLOG_FN_AS(LOG_ERR, func, "failed to inc refcnt on %s", kInstallFlag);
		else
			VLOG_FN_AS(LOG_ERR, func, "failed to dec refcnt on %s", kInstallFlag);
		return false;
	}
	return true;
}

// Gives back what the lock took: the counter first, then the semaphore.
void release(const char *func)
{
	if (g_held.counter && counter_write(func, false))
		g_held.counter = false;
	signal_held();
}

bool mount_as(const char *device, const char *type)
{
	return ::mount(device, VEXO_BOOT_MOUNT_POINT, type, MS_SILENT, nullptr) == 0;
}

} // namespace

extern "C" int VEXOBootLockSet(const char *device, int lock)
{
	if (!device)
		device = VEXO_BOOT_DEVICE;
	if (!lock) {
		::umount(VEXO_BOOT_MOUNT_POINT); // not mounted is as good as unmounted
		release(__func__);
		return 0;
	}

	// Without the semaphore the partition is not ours to mount.
	if (!sem_op(-1)) {
		VLOG_TEXT(LOG_ERR, "Wait fail");
		return -1;
	}
	g_held.semaphore = true;

	if (VEXOManutilIsUsbBoot()) {
		if (counter_write(__func__, true))
			g_held.counter = true;
		else
			signal_held(); // given back at once; the mount goes on without it
	}

	if (::mkdir(VEXO_BOOT_MOUNT_POINT, 0777) != 0 && errno != EEXIST) {
		VLOG_FN_ERR("failed to mkdir.");
	} else if (!vexo::is_own_directory(VEXO_BOOT_MOUNT_POINT)) {
		// The mount point lies in the world-writable /tmp: a link planted there would put the
		// boot partition, and every image written into it, wherever the link points.
		VLOG_FN_ERR("%s is not a directory, not mounted on", VEXO_BOOT_MOUNT_POINT);
	} else if (mount_as(device, "ext2")) {
		return 0;
	} else if (errno != EBUSY) {
		// Not ext2 (or not mountable as it): the boot partition of some models is FAT.
		if (mount_as(device, "vfat"))
			return 0;
		if (errno != EBUSY)
			VLOG_FN_ERR("failed to mount boot device %s %s (errno:%d)", device, VEXO_BOOT_MOUNT_POINT, errno);
	}
	// Not mounted (no mount point, something mounted there already, no file system fits).
	release(__func__);
	return -1;
}
