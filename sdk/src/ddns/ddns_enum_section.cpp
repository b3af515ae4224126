/*
 * Turns the section names of a settings file into a linked list, which the caller frees with
 * VEXODDNSSectionListFree. Returns the number of names, 0 coming with a null list, or -1 with
 * ppList untouched.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"
#include "vexocore/szlist.h"
#include "vexosdk/ddns.h"

extern "C" int VEXODDNSEnumSection(const char *szFile, VEXO_DDNS_SECTION **ppList)
{
	// Taken outside the lambda, where __func__ would name its operator() instead.
	const char *const func = __func__;
	return vexo::guard(-1, [&] {
		if (!szFile || !ppList) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		VLIBSZLIST *raw = VLIBCSzListAlloc(1024);
		if (!raw) {
			VLOG_TEXT(LOG_ERR, "%s(%s:%d): cannot allocate space for %s, vexo_error=[%X], errno=%s/%d\n", func,
				  VEXO_SRC_FILE, __LINE__, szFile, VLIBCErrGet(), std::strerror(errno), errno);
			return -1;
		}
		const int rc = VLIBCFileEnumSection(szFile, &raw);
		// The call above takes &raw and so can change the pointer; ownership therefore starts
		// after it, but before the error check, so that a failure frees the names too.
		std::unique_ptr<VLIBSZLIST, decltype(&VLIBCSzListFree)> names(raw, VLIBCSzListFree);
		if (rc < 0) {
			VLOG_TEXT(LOG_ERR, "%s(%s:%d): Failed to enum %s, ret=%d, vexo_error=[%X], errno=%s/%d\n", func,
				  VEXO_SRC_FILE, __LINE__, szFile, rc, VLIBCErrGet(), std::strerror(errno), errno);
			return -1;
		}
		VEXO_DDNS_SECTION *head = nullptr;
		for (int i = 0; i < names->nItem; i++) {
			const char *name = names->pszItem[i];
			if (!name) {
				VLOG_TEXT(LOG_ERR, "%s(%s:%d): cannot get DDNSname from list, vexo_error=[%X]\n", func, VEXO_SRC_FILE,
					  __LINE__, VLIBCErrGet());
				// No smart pointer owns the nodes built so far, so each early return must free
				// them.
				VEXODDNSSectionListFree(head);
				return -1;
			}
			auto *node = static_cast<VEXO_DDNS_SECTION *>(std::calloc(1, sizeof(VEXO_DDNS_SECTION)));
			if (!node) {
				VERR(VLIBC_ERR_NO_MEMORY);
				VLOG_TEXT(LOG_ERR, "%s(%s:%d): cannot allocate space for %s, vexo_error=[%X], errno=%s/%d\n", func,
					  VEXO_SRC_FILE, __LINE__, name, VLIBCErrGet(), std::strerror(errno), errno);
				VEXODDNSSectionListFree(head);
				return -1;
			}
			// calloc zeroed the node and the copy stops one byte short, so the name stays
			// terminated; a longer one is cut.
			std::strncpy(node->szName, name, sizeof node->szName - 1);
			// Adding at the head reverses the order: sections a, b, c come out as c, b, a.
			node->pNext = head;
			head = node;
		}
		*ppList = head;
		return names->nItem;
	});
}
