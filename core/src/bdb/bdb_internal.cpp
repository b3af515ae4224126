#include <climits>
#include <cstdlib>
#include <cstring>

#include "bdb_internal.h"
#include "rotor/rotor_internal.h"

namespace vexo::bdb {

int error_code(Call call, int err)
{
	if (err == EIO)
		return VLIBC_ERR_IO;
	if (err == EINTR)
		return VLIBC_ERR_INTERRUPTED;
	switch (call) {
	case Call::Open:
		switch (err) {
		case ENOENT:
			return VLIBC_ERR_NO_FILE;
		case EACCES:
			return VLIBC_ERR_PERMISSION;
		case EINVAL:
			return VLIBC_ERR_DB_FORMAT;
		case ENOSPC:
			return VLIBC_ERR_NO_SPACE;
		default:
			return VLIBC_ERR_OPEN;
		}
	case Call::Get:
	case Call::Seq:
		return VLIBC_ERR_DB_READ;
	case Call::Put:
		return err == ENOSPC ? VLIBC_ERR_NO_SPACE : VLIBC_ERR_DB_WRITE;
	case Call::Del:
		return err == ENOSPC ? VLIBC_ERR_NO_SPACE : VLIBC_ERR_DB_DELETE;
	case Call::Sync:
	case Call::Close:
		if (err == ENOSPC)
			return VLIBC_ERR_NO_SPACE;
		return err == EROFS ? VLIBC_ERR_READ_ONLY_FS : VLIBC_ERR_WRITE;
	}
	return VLIBC_ERR_OPEN;
}

namespace {

// The value scrambler's tables, derived once per process, in the folded form that serves
// values of any length with one lookup a byte.
const rotor::Folded *tables()
{
	static const struct Derived {
		rotor::Tables t;
		bool ok;
		rotor::Folded folded{t};
		Derived() : ok(rotor::build(rotor::kDatabaseValues, t)) {}
	} derived;
	return derived.ok ? &derived.folded : nullptr;
}

} // namespace

int scramble(const void *in, int cbIn, void *out, int cbOut)
{
	if (cbOut < cbIn) {
		VLOG_ERR("iLen is not enough!!");
		return -1;
	}
	const rotor::Folded *t = tables();
	if (t == nullptr) {
		VLOG_ERR("crypt() gave no key seed");
		return -1;
	}
	t->scramble(in, static_cast<size_t>(cbIn), out);
	return 0;
}

int copy_out(void **pp, int *pcb, const DBT &data, bool unscramble)
{
	if (data.size > static_cast<size_t>(INT_MAX)) {
		VERR(VLIBC_ERR_BUF_TOO_SMALL);
		return -1;
	}
	// An empty record leaves a buffer whose size reads 0; its real size is unknown then, so it
	// is replaced rather than grown. The buffer is never smaller than one byte.
	if (*pp != nullptr && *pcb <= 0) {
		std::free(*pp);
		*pp = nullptr;
	}
	if (VLIBCCheckAndRealloc(pp, pcb, data.size > 0 ? data.size : 1) != 0) {
		VLOG_ERR("VLIBCCheckAndRealloc failed. vexoerr=0x%04X", VLIBCErrGet());
		return -1;
	}
	const int size = static_cast<int>(data.size);
	if (unscramble) {
		if (scramble(data.data, size, *pp, *pcb) != 0) {
			VERR(VLIBC_ERR_DB_READ);
			return -1;
		}
	} else if (size > 0) {
		std::memcpy(*pp, data.data, data.size);
	}
	*pcb = size;
	return 0;
}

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

} // namespace

int cursor_step(VLIBBDB *pDb, int bSkipHash, void **ppKey, int *pcbKey, void **ppValue, int *pcbValue,
		bool unscramble, const char *file)
{
	VCHECK_ARG_AS(file, NULL != pDb, -1);
	VCHECK_ARG_AS(file, NULL != ppKey, -1);
	VCHECK_ARG_AS(file, NULL != pcbKey, -1);
	VCHECK_ARG_AS(file, NULL != ppValue, -1);
	VCHECK_ARG_AS(file, NULL != pcbValue, -1);

	DBT k{}, d{};
	if (pDb->step == kStepCursor) {
		VCHECK_ARG_AS(file, NULL != *ppKey && 0 <= *pcbKey, -1);
		k = DBT{*ppKey, static_cast<size_t>(*pcbKey)};
	}
	for (;;) {
		int rc = pDb->db->seq(pDb->db, &k, &d, seq_flag(pDb->step));
		if (rc == 1) {
			VLIBCErrSetEx(VLIBC_ERR_DB_NO_RECORD, file, __LINE__);
			return -1;
		}
		if (rc != 0) {
			VBDB_CALL_FAILED_AS(file, "seq", Call::Seq, errno);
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
}

} // namespace vexo::bdb
