// The key/value database wrapper's handle, error mapping, value scrambler and buffer copies.
#pragma once

#include <cerrno>
#include <cstddef>
#include <db_185.h>

#include "vexocore/bdb.h"
#include "vexocore/diag.h"
#include "vexocore/str.h"

struct VLIBBDB {
	DB *db;
	int step; // cursor step kind, 1 to 5
};

namespace vexo::bdb {

inline constexpr int kStepCursor = 1;
inline constexpr int kStepFirst = 2;
inline constexpr int kStepLast = 3;
inline constexpr int kStepNext = 4;
inline constexpr int kStepPrev = 5;

inline constexpr char kSyncTimeKey[] = VLIBC_BDB_SYNC_TIME_KEY; // stored without its 0
inline constexpr int kSyncTimeKeyLen = sizeof(kSyncTimeKey) - 1;
inline constexpr int kMaxKey = 256;

enum class Call { Open, Get, Put, Del, Seq, Sync, Close };

// The library code for a failed DB call that left err in errno.
int error_code(Call call, int err);

// Scrambles (or unscrambles: the same operation) cbIn bytes of in into out, which holds cbOut.
// -1 (logged) when out is too short or the tables cannot be derived.
int scramble(const void *in, int cbIn, void *out, int cbOut);

// Grows the caller's buffer (*pp, *pcb) to size and copies data into it, unscrambled when asked;
// *pcb becomes size. -1 (logged) when the buffer cannot grow.
int copy_out(void **pp, int *pcb, const DBT &data, bool unscramble);

// One step of the handle's cursor into the caller's buffers (a cursor get), the value unscrambled
// or as stored. The checks and failures are logged and recorded in the name of file, the source
// of the public function it serves.
int cursor_step(VLIBBDB *pDb, int bSkipHash, void **ppKey, int *pcbKey, void **ppValue, int *pcbValue,
		bool unscramble, const char *file);

// Whether key starts with the bookkeeping mark "#".
inline bool is_bookkeeping(const void *key, size_t cb)
{
	return cb > 0 && *static_cast<const char *>(key) == '#';
}

} // namespace vexo::bdb

// Logs a failed DB call ("errno=%d/%m, db-><name> failed.") and records its code, at the caller's
// line. err is the errno the call left. The _AS form does so in the name of file.
#define VBDB_CALL_FAILED(name, call, err) VBDB_CALL_FAILED_AS(VEXO_SRC_FILE, name, call, err)
#define VBDB_CALL_FAILED_AS(file, name, call, err) \
	do { \
		const int vbdb_err_ = (err); \
		errno = vbdb_err_; \
		VLOG_AS(LOG_ERR, (file), __LINE__, "errno=%d/%m, db->" name " failed.", vbdb_err_); \
		VLIBCErrSetEx(vexo::bdb::error_code((call), vbdb_err_), (file), __LINE__); \
	} while (0)
