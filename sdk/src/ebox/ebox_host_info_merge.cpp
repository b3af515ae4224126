/*
 * Makes a new record from a scanned host and inserts it in a list, leaving the host itself
 * unchanged. A main module gets a unit handle with its chip chained behind and goes to the end; a
 * second module gets a plain chip handle and is placed by EMID. Until it is linked the record
 * belongs to a unique pointer, so each early return frees it with all it holds.
 */
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ebox_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

namespace {

// Follows next as well, which stays null in a new record until it is linked.
struct RecordFree {
	void operator()(VEXO_EBOX_HOST_INFO *r) const { VEXOEBoxHostInfoFree(r); }
};
using Record = std::unique_ptr<VEXO_EBOX_HOST_INFO, RecordFree>;

// A failed read gives 0 with ok false, so a caller that ignores ok treats the chip as module 0.
long emid_of(VEXO_EBOX_HANDLE *h, bool &ok)
{
	char emid[VEXO_EBOX_ID_SIZE];
	ok = VEXOEBoxHostInfoDeviceEmidGet(h, emid, sizeof emid) == 1;
	return ok ? std::strtol(emid, nullptr, 10) : 0;
}

// The 1-based place of the first sequence entry that the device name begins with ("sdi" for
// "/dev/sdia"), 0 when there is none.
int unit_number(const VLIBSZLIST *seq, const char *device)
{
	if (std::strncmp(device, "/dev/", 5) == 0)
		device += 5;
	for (int i = 0; i < seq->nItem; i++) {
		const char *entry = seq->pszItem[i];
		const size_t n = std::strlen(entry);
		// An empty entry would match every device, hence n > 0. With entries "sda" and "sdi",
		// "/dev/sdia" fails on the first and gives 2.
		if (n > 0 && std::strncmp(entry, device, n) == 0)
			return i + 1;
	}
	return 0;
}

// The order of calls matters: handle.chain is null until VEXOEBoxUnitHandleGet supplies a chip
// handle, and VEXOEBoxHandleGet fails on null.
bool merge_main(VEXO_EBOX_HOST_INFO *rec, const VLIBSZLIST *seq)
{
	char devices[VEXO_EBOX_DEVICE_LIST_SIZE];
	if (!VEXOEBoxUnitHandleGet(rec->szHostDir, &rec->handle, rec->hostNumber) ||
	    !VEXOEBoxHandleGet(rec->szHostDir, rec->handle.chain, rec->hostNumber) ||
	    !VEXOEBoxDeviceListGet(rec->handle.chain, devices, sizeof devices) ||
	    !vexo::ebox::push_devices(&rec->pDevList, devices))
		return false;
	// Without a sequence the unit keeps number 1 from the caller; with one, a device that no entry
	// matches gets 0.
	if (seq) {
		const char *first = VLIBCSzListGet(rec->pDevList, 0);
		if (!first || !*first)
			return false;
		rec->unitNumber = unit_number(seq, first);
	}
	return true;
}

} // namespace

extern "C" int VEXOEBoxHostInfoMerge(VEXO_EBOX_HOST_INFO **list, VEXO_EBOX_HOST_INFO *host, const VLIBSZLIST *seq)
{
	return vexo::guard(0, [&] {
		if (!list || !host)
			return 0;
		Record rec(static_cast<VEXO_EBOX_HOST_INFO *>(std::calloc(1, sizeof(VEXO_EBOX_HOST_INFO))));
		if (!rec)
			return 0;
		// The device list is not copied: sharing the pointer would free it twice. A main module's
		// list is read again instead.
		std::memcpy(rec->szVendorId, host->szVendorId, sizeof rec->szVendorId);
		std::memcpy(rec->szDeviceId, host->szDeviceId, sizeof rec->szDeviceId);
		std::memcpy(rec->szHostDir, host->szHostDir, sizeof rec->szHostDir);
		rec->hostNumber = host->hostNumber;
		rec->deepSleep = host->deepSleep;
		rec->unitNumber = 1;

		VEXO_EBOX_HOST_INFO **at = list;
		if (VEXOEBoxIsMainModule(host)) {
			if (!merge_main(rec.get(), seq))
				return 0;
			// Main modules keep the order in which they are merged.
			while (*at)
				at = &(*at)->next;
		} else {
			bool ok;
			const long emid = emid_of(&host->handle, ok);
			if (!ok) {
				VLOG_ERR("Failed to get EMID of %s", rec->szHostDir);
				return 0;
			}
			if (!VEXOEBoxHandleGet(rec->szHostDir, &rec->handle, rec->hostNumber))
				return 0;
			// Second modules in ascending module order; equal ones keep their host order.
			for (bool known; *at && emid_of(&(*at)->handle, known) <= emid;)
				at = &(*at)->next;
		}
		// *at is now the first record with a larger EMID, or the null end: a new 2 among 1, 2, 3
		// goes before 3.
		rec->next = *at;
		*at = rec.release();
		return 1;
	});
}
