/*
 * Records a notification as one line appended to a local file: the event, then its key=value
 * pairs, each after a tab. The pairs are collected from the hash and sorted first, and the
 * finished line goes out in a single write. A null hash gives a line with the event alone.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "journal/journal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/szlist.h"
#include "vexoos/notify.h"

namespace {

constexpr const char *kSent = "/var/lib/vexoos/notifications";

} // namespace

extern "C" int VEXOSysNotifySendNotifiction(const char *szEvent, const VLIBSZHASH *pHash)
{
	return vexo::guard(-1, [&] {
		VEXOOS_ENTER(-1, "VEXOSysNotifySendNotifiction", vexo::os::arg(szEvent));
		VCHECK_PARAM(szEvent && *szEvent, -1);
		std::vector<std::string> pairs;
		if (pHash) {
			VLIBSZLIST *keys = VLIBCSzListAlloc(512);
			// The list is released on this path too, as no owner object does it.
			if (!keys || VLIBCSzHashEnumKey(pHash, &keys) < 0) {
				VLIBCSzListFree(keys);
				return -1;
			}
			for (int i = 0; i < keys->nItem; ++i) {
				const char *key = VLIBCSzListGet(keys, i);
				const char *value = VLIBCSzHashGetValue(pHash, key);
				pairs.push_back(vexo::os::arg(key) + "=" + vexo::os::arg(value ? value : ""));
			}
			VLIBCSzListFree(keys);
		}
		// Sorting makes the line independent of the order in which the hash lists its keys: b=2,
		// a=1 is written as a=1, b=2.
		std::sort(pairs.begin(), pairs.end());
		std::string line = vexo::os::arg(szEvent);
		for (const std::string &p : pairs)
			line += "\t" + p;
		line += "\n";
		const int fd = ::open(kSent, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
		if (fd < 0) {
			VERR(VLIBC_ERR_OPEN);
			return -1;
		}
		// A short write counts as a failure; the rest is not retried.
		const bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
		::close(fd);
		if (!ok) {
			VERR(VLIBC_ERR_WRITE);
			return -1;
		}
		return 0;
	});
}
