// The named-lock table's hook for forked children (the process functions' fork options).
#pragma once

namespace vexo {

// Closes every lock file this process holds open and forgets the table (counts zero) without
// unlocking: the kernel locks belong to the open file descriptions the parent shares, and an
// unlock through the child's copy would release the parent's lock. 0, or -1 with 0xE300 when a
// close failed.
int file_lock_close_all();

} // namespace vexo
