// What the backup library gives a data restore besides its progress record: running a program
// and waiting for it, a signal handler for a scope, the application install lock, the program
// of a cloud transfer type, the application restore, the application archives of a version and
// the debug switch of the application restore.
//
// State under "/var/lib/backup/":
//   addons.json            {<transfer type>: <program path>}
//   app_debug              present: temporary application folders are kept
//   app_tmp                the folder under which application temporary folders are made
//                          (default "/tmp/@apptmp")
//   app_hold               present: the application restore stops before each application,
//                          makes "app_hold.reached" and waits until app_hold is gone
//   restored_apps          one line per application installed: layout, id
// The install lock is an flock of "/var/lib/backup/app_install.lock".
#pragma once

#include <csignal>
#include <list>
#include <string>
#include <vector>

#include "backup/progress.hpp"

namespace VEXO::Backup {

class UtilExec {
public:
	// Runs the program with the argument vector (argv[0] is the program) and waits for it. Its
	// exit status (0 success), or -1 when it cannot be started or ends by a signal. The callback
	// form is not used here: pass nullptr.
	static int Execv(const std::string &program, const std::vector<std::string> &argv, void *callback = nullptr);
};

// Installs a signal handler for the object's lifetime and puts the one before it back.
class ScopedTempSigHandler {
public:
	ScopedTempSigHandler() = default;
	~ScopedTempSigHandler();
	ScopedTempSigHandler(const ScopedTempSigHandler &) = delete;
	ScopedTempSigHandler &operator=(const ScopedTempSigHandler &) = delete;
	bool setSignalHandler(int signal, int flags, void (*handler)(int));

private:
	int signal_ = 0;
	bool set_ = false;
	struct sigaction old_ {};
};

// The application install lock: an exclusive flock that fails at once when it is taken. The
// descriptor is inherited by a forked child; a process that hands it on to one forgets its own
// copy (the lock stays held through the child's).
bool VEXOAppBkpInstallExLock();
void VEXOAppBkpInstallExUnLock();
void VEXOAppBkpInstallLockForget();

// The program of a cloud transfer type (addons.json); false when there is none.
bool getAddonBinary(const std::string &transferType, std::string &program);

// Restores the applications (ids) found in folder (layout 1 or 2): each is there as an entry
// named after its id ("@Application/<id>" in layout 2). Records each one's result and the
// stage's in progress (1 done, 3 failed, 4 canceled) and asks canceled before each one. True
// when every application came back.
bool restoreApplication(int layout, const std::string &folder, const std::list<std::string> &apps,
			RestoreProgress &progress, const std::string &language, bool (*canceled)());

// The names of the application data and metadata archives in each application's folder of a
// version.
std::string VEXOAppBkpDataTarPathGet();
std::string VEXOAppBkpMetaTarPathGet();
// A folder for temporary application data (made when missing); false when none can be had.
bool VEXOSearchAppTmpPath(std::string &path);
// Whether temporary application folders are kept.
bool VEXOAppBkpIsDebug();

} // namespace VEXO::Backup
