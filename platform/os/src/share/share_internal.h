// What the share stand-ins share: the record store under the share lock with the smb.conf
// regeneration, the folder moves and the key store.
#pragma once

#include <string>

#include "vexoos/share.h"

namespace vexo::os::share {

// Stores rec (under oldName when given, else as a new share: an existing one fails with 0x1300)
// and regenerates smb.conf, under one exclusive hold of the share lock. A rename to another
// upper-case key fails with 0x1300 when that key is taken. When the regeneration fails, the
// record previous (NULL: none) is put back in rec's place. 0 or -1.
int store(const char *oldName, const VEXOSHARE *rec, const VEXOSHARE *previous);

// A copy of the record with another name and path (NULL: kept); NULL on failure.
VEXOSHARE *copy_with(const VEXOSHARE *rec, const char *name, const char *path);

// The folder of the key store: "/var/lib/vexoos/share_keys", its "auto" folder for autoDecrypt.
std::string key_dir(bool autoDecrypt);

// The key file of the share in the store; "" (0x0D00) for a name that cannot be a file name.
std::string key_path(const VEXOSHARE *share, bool autoDecrypt);

// The key file getters' body, journalled as fn: the store's file when it is a regular file.
int key_file_get(const char *fn, const VEXOSHARE *share, char *szBuf, int size, bool autoDecrypt);

} // namespace vexo::os::share
