#include "bdb_internal.h"
#include "vexo/guard.hpp"

using namespace vexo::bdb;

namespace {

unsigned seq_flag(int step)
{
	switch (step) {
	case kStepCursor:
		return R_CURSOR;
	case kStepFirst:
		return R_FIRST;
	case kStepLast:
		return R_LAST;
	case kStepPrev:
		return R_PREV;
	default:
		return R_NEXT;
	}
}

// One step of the handle's cursor into the caller's buffers, the value unscrambled or as stored.
int cursor_get(VLIBBDB *pDb, int bSkipHash, void **ppKey, int *pcbKey, void **ppValue, int *pcbValue, bool unscramble)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(NULL != pDb, -1);
		VCHECK_ARG(NULL != ppKey, -1);
		VCHECK_ARG(NULL != pcbKey, -1);
		VCHECK_ARG(NULL != ppValue, -1);
		VCHECK_ARG(NULL != pcbValue, -1);

		DBT k{}, d{};
		if (pDb->step == kStepCursor) {
			VCHECK_ARG(NULL != *ppKey && 0 <= *pcbKey, -1);
			k = DBT{*ppKey, static_cast<size_t>(*pcbKey)};
		}
		for (;;) {
			int rc = pDb->db->seq(pDb->db, &k, &d, seq_flag(pDb->step));
			if (rc == 1) {
				VERR(VLIBC_ERR_DB_NO_RECORD);
				return -1;
			}
			if (rc != 0) {
				VBDB_CALL_FAILED("seq", Call::Seq, errno);
				return -1;
			}
			if (!bSkipHash)
				break;
			// A walk that skips the bookkeeping records goes on from where it stands.
			if (pDb->step == kStepCursor || pDb->step == kStepFirst)
				pDb->step = kStepNext;
			else if (pDb->step == kStepLast)
				pDb->step = kStepPrev;
			if (!is_bookkeeping(k.data, k.size))
				break;
		}
		if (copy_out(ppKey, pcbKey, k, false) != 0)
			return -1;
		return copy_out(ppValue, pcbValue, d, unscramble);
	});
}

} // namespace

extern "C" int VLIBCBdbCursorGet(VLIBBDB *pDb, int bSkipHash, void **ppKey, int *pcbKey, void **ppValue,
				 int *pcbValue)
{
	return cursor_get(pDb, bSkipHash, ppKey, pcbKey, ppValue, pcbValue, true);
}

extern "C" int VLIBCBdbCursorGetStored(VLIBBDB *pDb, int bSkipHash, void **ppKey, int *pcbKey, void **ppValue,
				       int *pcbValue)
{
	return cursor_get(pDb, bSkipHash, ppKey, pcbKey, ppValue, pcbValue, false);
}
