// The file manager's library: virtual paths of the web interface's file browser ("/share/sub",
// a shared folder's name and the folders below it) resolved for a user, and the folders below
// a real path. Each function that fails leaves its reason for WfmLibGetErr.
#pragma once

#include <string>
#include <vector>

// Library errors (WfmLibGetErr).
enum {
	WFM_ERR_NONE = 0,
	WFM_ERR_BAD_PATH = 1,    // not a valid virtual path: empty, "." or ".." parts, NUL
	WFM_ERR_NO_ACCESS = 2,   // no such share, or the user may not read it
	WFM_ERR_LIMIT = 3,       // the enumeration stopped at its limit; the entries so far stand
	WFM_ERR_NOT_FOUND = 4,   // the path is not there, or no folder
	WFM_ERR_IO = 5,
};

// The real path of the virtual path node for the user: the share's path followed by the rest.
// The user must not be in the share's deny list, and be root, a member of "administrators" or
// named in the share's read or write list, directly or through a group ("@name"); the path must
// exist and, links resolved, stay inside the share's folder. 0, or -1.
int WfmFullPathGet(const std::string &node, std::string &fullPath, const std::string &user);
// 0 when path is a folder (not a link to one), else -1.
int WfmCheckPath(const std::string &path);
// Appends the names of the folders directly below path (no links, not "." or ".."), in byte
// order. With a limit n in "/var/lib/vexoos/wfm" (enum_limit="n"), stops after n of them with
// WFM_ERR_LIMIT. 0, or -1.
int WfmLibEnumSubDir(const std::string &path, std::vector<std::string> &names);
// The reason of this process's last failure (WFM_ERR_*).
int WfmLibGetErr();
