// The package tool's file lock: what readers and writers of a package's files (its icons among
// them) hold while they use one.
#pragma once

namespace VEXOPackageTool {

// Takes the lock on the file at path (an flock: shared, or exclusive when asked) and gives the
// descriptor that holds it, or -1.
int PMSLockFile(const char *path, bool exclusive);
// Releases the lock held by the descriptor and closes it. 0, or -1.
int PMSUnlockFile(int fd);

} // namespace VEXOPackageTool
