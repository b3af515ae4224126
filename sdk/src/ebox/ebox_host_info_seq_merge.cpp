/*
 * Turns scanned host records into unit records, leaving the input list to the caller. Hosts are
 * merged into two lists, main and second modules, with units numbered by the sequence file when it
 * has an entry. Each second module's chip is then attached to the main unit it shares a host or
 * port with. The main list is returned, and the second records are freed on the way out.
 */
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ebox_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"
#include "vexocore/str.h"

namespace {

struct ListFree {
	void operator()(VLIBSZLIST *l) const { VLIBCSzListFree(l); }
};
struct RecordsFree {
	void operator()(VEXO_EBOX_HOST_INFO *r) const { VEXOEBoxHostInfoFree(r); }
};
using Records = std::unique_ptr<VEXO_EBOX_HOST_INFO, RecordsFree>;

// The main unit whose first chip has the same value of key as chip, or null.
VEXO_EBOX_HOST_INFO *unit_sharing(VEXO_EBOX_HOST_INFO *units, VEXO_EBOX_HANDLE *chip, const char *key)
{
	char mine[VEXO_EBOX_ID_SIZE], theirs[VEXO_EBOX_ID_SIZE];
	// A chip without the key matches no unit, so the caller can try another key.
	if (!vexo::ebox::read_key(chip, key, mine, sizeof mine, VEXO_EBOX_ID_SIZE))
		return nullptr;
	for (VEXO_EBOX_HOST_INFO *u = units; u; u = u->next)
		if (vexo::ebox::read_key(u->handle.chain, key, theirs, sizeof theirs, VEXO_EBOX_ID_SIZE) &&
		    std::strcmp(mine, theirs) == 0)
			return u;
	return nullptr;
}

} // namespace

extern "C" VEXO_EBOX_HOST_INFO *VEXOEBoxHostInfoSeqMerge(VEXO_EBOX_HOST_INFO *list)
{
	return vexo::guard<VEXO_EBOX_HOST_INFO *>(nullptr, [&]() -> VEXO_EBOX_HOST_INFO * {
		// Stays null when the file gives no sequence, which the merge accepts.
		std::unique_ptr<VLIBSZLIST, ListFree> seq;
		char text[128];
		if (VLIBCFileGetKeyValue(VEXO_EBOX_SEQ_FILE, "eunitseq", text, sizeof text, 0) > 0) {
			seq.reset(VLIBCSzListAlloc(4));
			if (!seq) {
				VLOG_ERR("no mem space available.");
				return nullptr;
			}
			// The parser takes the list's address and could change the pointer, so ownership is
			// given up for the call and taken back before the result is tested.
			VLIBSZLIST *l = seq.release();
			const int rc = VLIBCStrSep(text, ",", &l);
			seq.reset(l);
			if (rc < 0) {
				VLOG_ERR("failed to parse host sequence.");
				return nullptr;
			}
		}

		VEXO_EBOX_HOST_INFO *mains = nullptr, *seconds = nullptr;
		// A host that fails to merge is logged and left out; the others go on.
		for (VEXO_EBOX_HOST_INFO *h = list; h; h = h->next) {
			VEXO_EBOX_HOST_INFO **into = VEXOEBoxIsMainModule(h) ? &mains : &seconds;
			if (!VEXOEBoxHostInfoMerge(into, h, seq.get()))
				VLOG_ERR("failed to merge host %u", static_cast<unsigned>(h->hostNumber));
		}
		Records secondsOwner(seconds);

		// A second module's chip joins the unit of the main module on the same SATA host, else
		// on the same port.
		for (VEXO_EBOX_HOST_INFO *s = seconds; s && mains; s = s->next) {
			// The handle inside s cannot be chained, since it is part of its record; a chain needs
			// blocks that can be freed one by one.
			auto *chip = static_cast<VEXO_EBOX_HANDLE *>(std::calloc(1, sizeof(VEXO_EBOX_HANDLE)));
			if (!chip)
				continue;
			VEXO_EBOX_HOST_INFO *unit = nullptr;
			if (VEXOEBoxHandleGet(s->szHostDir, chip, s->hostNumber)) {
				// All units are tried by SATA host before any is tried by port.
				unit = unit_sharing(mains, chip, "sata_host");
				if (!unit)
					unit = unit_sharing(mains, chip, "port_no");
			}
			// Attaching passes ownership only on success, so the chip is freed here when it has no
			// unit or cannot join it.
			if (!unit || !VEXOEBoxHostInfoAttach(unit, chip))
				std::free(chip);
		}
		return mains;
	});
}
