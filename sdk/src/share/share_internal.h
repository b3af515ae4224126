// What the share record and share database functions share.
#pragma once

#include <cstddef>
#include <string>

#include "vexo/error_state.hpp"
#include "vexocore/bdb.h"
#include "vexocore/error.h"
#include "vexosdk/share.h"

struct _tag_VEXOSHAREDB {
	VLIBBDB *pDb;
	void *pKey; // the cursor's growable key and value buffers
	int cbKey;
	void *pValue;
	int cbValue;
	bool walking; // the cursor has left the first record
};

namespace vexo::share {

// The six texts of a record, in their stored order.
inline constexpr int kTextCount = 6;
inline char *const *texts(const VEXOSHARE *s)
{
	return &s->name;
}

// The length of the serialised value of a record with these texts and numbers: the texts with
// their NULs, the tag "v1", the numbers as decimal texts, and the total that counts its own
// digits.
std::size_t packed_size(const char *const *texts, int version, int browseable, int ftpFlags, int status,
			int keyLength);

// The upper-cased share name, the database key (its NUL counted in the size); "" with the
// error set when the name cannot be upper-cased or is longer than 492 bytes.
std::string upper_key(const char *name);

// Unpacks a value of cb bytes (walks no further than cb).
int unpack(const char *value, std::size_t cb, VEXOSHARE **share);

// The error state at one moment, to be put back after calls that only log their failures.
using ErrorState = vexo::ErrorState;

// Records code for a failed call, unless that call ran out of memory: that error stays.
void fail_as(int code, const char *file, int line);

// Takes the share lock (shared, or exclusive for a writer; 5 s) for the life of the object;
// ok() false with 0x0400.
class SharedLock {
public:
	explicit SharedLock(bool exclusive = false);
	~SharedLock();
	SharedLock(const SharedLock &) = delete;
	SharedLock &operator=(const SharedLock &) = delete;
	bool ok() const { return held_; }
	// Releases now: 0, or -1 with 0x0500.
	int release();

private:
	bool held_;
};

// The share lock held shared and the database open, for one reader: db() is NULL (the error
// set) when either failed. finish() closes and releases: ret, or -1 when the release fails.
class Reading {
public:
	Reading();
	~Reading();
	Reading(const Reading &) = delete;
	Reading &operator=(const Reading &) = delete;
	VEXOSHAREDB *db() const { return db_; }
	int finish(int ret);

private:
	SharedLock lock_;
	VEXOSHAREDB *db_ = nullptr;
};

// A status flag for the getters: 0 with *value 0 or 1, -1 with 0x0D00 for NULL.
int flag_get(const VEXOSHARE *share, int *value, int mask, const char *file, int line);
int flag_set(VEXOSHARE *share, int on, int mask, const char *file, int line);

// The recycle-bin setters: for "home" (without case) the home folders' setting (the admin-only
// rule has none there: 0), else the flag of the stored share, changed through VEXOShareUpdate
// when it differs. 0 or -1.
int recycle_flag_set(const char *name, int on, int mask, const char *file, int line);

// Whether a name is in a comma-separated list, without case.
bool in_caseless_list(const char *name, const char *const *list, std::size_t n);

} // namespace vexo::share
