/*
 * Holds the record format, the locking and the status-flag steps that the share functions build
 * on. A name becomes a key through upper_key, and a stored value becomes a record through unpack;
 * packed_size computes the length of that same layout. Reading takes the lock before it opens the
 * database and gives them back in reverse order. Flag changes to a stored share go through a
 * fetch, a change in memory and VEXOShareUpdate.
 */
#include "share/share_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>
#include <syslog.h>

#include "vexocore/diag.h"
#include "vexocore/lock.h"
#include "vexocore/str.h"
#include "vexocore/unicode.h"

namespace vexo::share {

namespace {

// A minus sign counts too: -1 has length 2, as in the text that VEXOShareDBPack writes.
std::size_t digits(long long v)
{
	char buf[32];
	return static_cast<std::size_t>(std::snprintf(buf, sizeof buf, "%lld", v));
}

} // namespace

std::size_t packed_size(const char *const *t, int version, int browseable, int ftpFlags, int status, int keyLength)
{
	std::size_t fixed = sizeof "v1";
	for (int i = 0; i < kTextCount; i++)
		fixed += (t[i] ? std::strlen(t[i]) : 0) + 1;
	for (int v : {version, browseable, ftpFlags, status, keyLength})
		fixed += digits(v) + 1;
	// The total counts its own digits: settle on the length whose digit count it holds.
	std::size_t total = fixed + 2;
	// With fixed at 97 the total goes 99, 100, 101 and stays there: 97 + 3 digits + 1 NUL.
	while (fixed + digits(static_cast<long long>(total)) + 1 != total)
		total = fixed + digits(static_cast<long long>(total)) + 1;
	return total;
}

// Names that differ just in case meet in one key: "Photo" and "photo" both give "PHOTO".
std::string upper_key(const char *name)
{
	char buf[493];
	int n = VLIBCUnicodeUTF8StrUpper(name, buf, sizeof buf);
	if (n < 0)
		return {};
	if (n >= static_cast<int>(sizeof buf)) {
		VERR(VLIBC_ERR_BAD_PARAM);
		return {};
	}
	return std::string(buf, static_cast<std::size_t>(n));
}

int unpack(const char *value, std::size_t cb, VEXOSHARE **share)
{
	if (!value || !share) {
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	// name, tag, comment, path, deny, read-write, read-only, then six numbers.
	const char *field[13];
	std::size_t at = 0;
	for (auto &f : field) {
		// A value with fewer than thirteen NUL-ended texts within cb is malformed; *share is still
		// untouched at this point.
		const void *nul = at < cb ? std::memchr(value + at, '\0', cb - at) : nullptr;
		if (!nul) {
			VERR(VLIBC_ERR_MALFORMED);
			return -1;
		}
		f = value + at;
		at = static_cast<std::size_t>(static_cast<const char *>(nul) - value) + 1;
	}
	std::size_t cbTexts = 0;
	const int textField[kTextCount] = {0, 2, 3, 4, 5, 6};
	for (int i : textField)
		cbTexts += std::strlen(field[i]) + 1;
	// *share is input too: null, or a heap block that realloc may move. value must not point into
	// that block, as its texts are copied afterwards.
	void *p = *share;
	int cbAlloc = 0;
	std::size_t need = sizeof(VEXOSHARE) + cbTexts;
	if (p) {
		// A record handed in is grown to fit; its old size is not known.
		void *grown = std::realloc(p, need);
		if (!grown) {
			// A failed realloc leaves the old block allocated, so it is freed and the caller's
			// pointer cleared.
			std::free(p);
			*share = nullptr;
			VERR(VLIBC_ERR_NO_MEMORY);
			VLOG_ERR("VLIBCCheckAndRealloc failed. vexoerr=0x%04X", VLIBCErrGet());
			return -1;
		}
		p = grown;
	} else if (VLIBCCheckAndRealloc(&p, &cbAlloc, need) != 0) {
		VLOG_ERR("VLIBCCheckAndRealloc failed. vexoerr=0x%04X", VLIBCErrGet());
		*share = nullptr;
		return -1;
	}
	auto *s = static_cast<VEXOSHARE *>(p);
	char *out = static_cast<char *>(p) + sizeof(VEXOSHARE);
	// The six text pointers are filled as an array starting at name, so they must stay adjacent
	// and in stored order in VEXOSHARE.
	char **dst = &s->name;
	for (int i = 0; i < kTextCount; i++) {
		std::size_t n = std::strlen(field[textField[i]]) + 1;
		std::memcpy(out, field[textField[i]], n);
		dst[i] = out;
		out += n;
	}
	s->version = std::atoi(field[7]);
	s->browseable = std::atoi(field[8]);
	s->ftpFlags = std::atoi(field[9]);
	s->status = std::atoi(field[10]);
	s->size = std::strtoul(field[11], nullptr, 10);
	s->keyLength = std::atoi(field[12]);
	*share = s;
	return 0;
}

void fail_as(int code, const char *file, int line)
{
	if (VLIBCErrGet() != VLIBC_ERR_NO_MEMORY)
		VLIBCErrSetEx(code, file, line);
}

SharedLock::SharedLock(bool exclusive)
	: held_(VLIBCFileLock(VLIBC_LOCK_SMB | (exclusive ? VLIBC_LOCK_EX_NB : VLIBC_LOCK_SH_NB), 5) == 0)
{
	if (!held_)
		fail_as(VLIBC_ERR_LOCK, VEXO_SRC_FILE, __LINE__);
}

SharedLock::~SharedLock()
{
	if (held_)
		VLIBCFileUnlock(VLIBC_LOCK_SMB);
}

int SharedLock::release()
{
	if (!held_)
		return 0;
	// Cleared before the unlock, so that the destructor does not try again even when the unlock
	// fails.
	held_ = false;
	if (VLIBCFileUnlock(VLIBC_LOCK_SMB) != 0) {
		VERR(VLIBC_ERR_UNLOCK);
		return -1;
	}
	return 0;
}

Reading::Reading()
{
	if (!lock_.ok())
		return;
	db_ = VEXOShareDBOpen();
	if (!db_)
		fail_as(VLIBC_ERR_OPEN, VEXO_SRC_FILE, __LINE__);
}

Reading::~Reading()
{
	// lock_ is destroyed after this body, so the database is closed while the lock is still held.
	VEXOShareDBClose(db_);
}

int Reading::finish(int ret)
{
	VEXOShareDBClose(db_);
	// The destructor still runs after this; the null keeps it from closing the same handle again.
	db_ = nullptr;
	return lock_.release() != 0 ? -1 : ret;
}

// All bits of mask must be set for a 1: status 0x2 with mask 0x3 reads as 0.
int flag_get(const VEXOSHARE *share, int *value, int mask, const char *file, int line)
{
	if (!share || !value) {
		VLIBCErrSetEx(VLIBC_ERR_BAD_PARAM, file, line);
		return -1;
	}
	*value = (share->status & mask) == mask ? 1 : 0;
	return 0;
}

int flag_set(VEXOSHARE *share, int on, int mask, const char *file, int line)
{
	if (!share) {
		VLOG_AS(LOG_ERR, file, line, "Invaild Argument (%s)=[%d]\n", "((void *)0) != pShare", 0);
		VLIBCErrSetEx(VLIBC_ERR_BAD_PARAM, file, line);
		return -1;
	}
	// Just 1 switches the flag on; 2 clears it as 0 does.
	if (on == 1)
		share->status |= mask;
	else
		share->status &= ~mask;
	return 0;
}

bool in_caseless_list(const char *name, const char *const *list, std::size_t n)
{
	for (std::size_t i = 0; i < n; i++)
		if (strcasecmp(name, list[i]) == 0)
			return true;
	return false;
}

int recycle_flag_set(const char *name, int on, int mask, const char *file, int line)
{
	if (!name) {
		VLIBCErrSetEx(VLIBC_ERR_BAD_PARAM, file, line);
		return -1;
	}
	if (strcasecmp(name, "home") == 0)
		return mask == VEXO_SHARE_RECYCLE ? VEXORecycleHomeShareStatusSet(on) : 0;
	VEXOSHARE *raw = nullptr;
	if (VEXOShareGet(name, &raw) != 0)
		return -1;
	std::unique_ptr<VEXOSHARE, decltype(&VEXOShareFree)> share(raw, VEXOShareFree);
	if (((share->status & mask) != 0) == (on == 1))
		return 0;
	if (flag_set(share.get(), on, mask, file, line) != 0)
		return -1;
	return VEXOShareUpdate(share.get());
}

} // namespace vexo::share
