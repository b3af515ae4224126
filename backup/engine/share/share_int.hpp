// What the share export, readers, check and restore share: owners of the records they use,
// the rules every backed-up name and text must pass, the restore's volumes and cluster
// programs, and the steps the check and the restore both take.
#pragma once

#include <string>

#include "util/util.hpp"
#include "vexobackup/confbkp_legacy.h"
#include "vexobackup/confbkp_share.h"

namespace vexo::confbkp::share {

// Event ids of the share restore.
inline constexpr unsigned kEvNoVolume = 0x11502008;
inline constexpr unsigned kEvRemoteMount = 0x11502009;
inline constexpr unsigned kEvShareLimit = 0x12100051;
inline constexpr unsigned kEvLongName = 0x12100056;
inline constexpr unsigned kEvMovedAside = 0x11800D02;

// The SDK's code of a share that does not exist.
inline constexpr int kNoSuchShare = 0x1400;

// The cluster storage and surveillance packages' programs.
inline constexpr char kGlusterVolume[] = "/var/packages/Braidvault/target/sbin/vexo_computing_gvolume";
inline constexpr char kGlusterShare[] = "/var/packages/Braidvault/target/sbin/vexoservicegshare";
inline constexpr char kSurveillance[] = "/var/packages/Vigilarium/target/bin/vexosurv_backup";

void event(int type, unsigned id, int level, const char *s1, const char *s2 = "");

// The share names of the legacy context's current share record pushed onto *ppList. 0 or -1.
int legacy_share_names(VEXO_CONFBKP *ctx, VLIBSZLIST **ppList);

// Owners, with those of util.hpp.
using vexo::confbkp::Hash;
using vexo::confbkp::List;
struct Share {
	VEXOSHARE *p = nullptr;
	~Share() { VEXOShareFree(p); }
};
struct Volumes {
	VEXOMOUNTVOLINFO *p = nullptr;
	~Volumes() { VEXOMountVolInfoFree(p); }
};
struct Info {
	ConfBkpShareInfo v{};
	~Info() { VEXOConfbkpShareDestory(&v); }
};

// A share name that may become a part of a path: the SDK's name rules, never "." or "..".
bool safe_name(const char *name);
// A text without control characters, as the share record requires of its texts.
bool plain_text(const char *text);

// The plain name of a request ("@<name>@" for an encrypted share) and its encryption flag;
// false for a name too long for the form.
bool request_name(const char *request, std::string &name, int &encrypted);

// VEXOShareGet: 1 found, 0 no such share (0x1400), -1 failed.
int share_get(const char *name, VEXOSHARE **pp);

// "yes" for the key of "/etc.defaults/vexoinfo.conf".
bool supports(const char *key);

// The mounted and writable volumes of file-system codes 1 to 4 of the supported locations;
// NULL when there are none or on failure.
VEXOMOUNTVOLINFO *volume_list_get();
// The cluster volumes as the cluster storage program lists them. 0 or -1.
int cluster_volume_list_get(VLIBSZLIST **ppList);
bool cluster_ready();
bool is_cluster_path(const char *path);
// The check word of a cluster share szName against the existing share.
const char *cluster_check(const char *name, const VEXOSHARE *existing);
bool volume_restorable(const char *path);

// "<share bin of the chosen volume>/<name>" into out. 0 or -1.
int new_share_path_get(const char *oldPath, const char *name, const VEXOMOUNTVOLINFO *volumes, std::string &out);
// VEXOShareCreate within the limit, which shrinks by one. 0 or -1.
int create_in_limit(const VEXOSHARE *tmpl, int *limit);

} // namespace vexo::confbkp::share
