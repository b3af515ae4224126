// Runs boot-lock steps inside a sandbox for the boot tests: each argument is one step, and
// each step that answers prints one line.
//   lock | unlock          VEXOBootLock / VEXOBootUnlock: "lock=<rc>", "unlock=<rc>"
//   sem                    the boot semaphore's value: "sem=<n>", or "sem=none" without a set
//   waiters:<n>            waits until n processes wait on the semaphore
//   rmid                   removes the semaphore set
//   usb                    VEXOManutilIsUsbBoot: "usb=<rc>"
//   cat:<path>             prints the file
//   write:<path>=<text>    writes the file
//   touch:<path> | await:<path>   creates a file | waits until it exists
//   mount:<device>         mounts device as ext2 on the boot mount point, as another program
//   hang                   sleeps until killed
// Waits give up after 20 s (exit status 3).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mount.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testkit/tempdir.hpp"
#include "vexosdk/boot.h"

namespace {

int sem_id()
{
	return ::semget(VEXO_BOOT_SEM_KEY, 0, 0);
}

// No deadline of its own: a helper that never sees what it waits for ends with the test's
// time-out, and what names it in the test's output.
template <typename Cond> void wait_for(Cond cond, const std::string &what)
{
	for (int i = 0; !cond(); i++) {
		if (i == 1000)
			std::fprintf(stderr, "still waiting for %s\n", what.c_str());
		::usleep(10000);
	}
}

} // namespace

int main(int argc, char **argv)
{
	for (int i = 1; i < argc; i++) {
		const std::string step = argv[i];
		const size_t colon = step.find(':');
		const std::string op = step.substr(0, colon), arg = colon == std::string::npos ? "" : step.substr(colon + 1);
		if (op == "lock") {
			std::printf("lock=%d\n", VEXOBootLock());
		} else if (op == "unlock") {
			std::printf("unlock=%d\n", VEXOBootUnlock());
		} else if (op == "sem") {
			int id = sem_id();
			if (id < 0)
				std::printf("sem=none\n");
			else
				std::printf("sem=%d\n", ::semctl(id, 0, GETVAL));
		} else if (op == "waiters") {
			const int n = std::atoi(arg.c_str());
			wait_for([n] { return sem_id() >= 0 && ::semctl(sem_id(), 0, GETNCNT) == n; }, step);
		} else if (op == "rmid") {
			::semctl(sem_id(), 0, IPC_RMID);
		} else if (op == "usb") {
			std::printf("usb=%d\n", VEXOManutilIsUsbBoot());
		} else if (op == "cat") {
			std::printf("%s\n", testkit::read_file(arg).c_str());
		} else if (op == "write") {
			const size_t eq = arg.find('=');
			testkit::write_file(arg.substr(0, eq), arg.substr(eq + 1));
		} else if (op == "touch") {
			testkit::write_file(arg, "");
		} else if (op == "await") {
			wait_for([&] { return testkit::exists(arg); }, step);
		} else if (op == "mount") {
			::mkdir(VEXO_BOOT_MOUNT_POINT, 0777);
			std::printf("mount=%d\n", ::mount(arg.c_str(), VEXO_BOOT_MOUNT_POINT, "ext2", 0, nullptr));
		} else if (op == "hang") {
			for (;;)
				::pause();
		} else {
			std::fprintf(stderr, "unknown step %s\n", step.c_str());
			return 2;
		}
		std::fflush(stdout);
	}
	return 0;
}
