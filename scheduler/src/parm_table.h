// The task field table: every stored field of VEXO_SCHED_TASK with its key, its default, its
// conversion to and from text and its comparison. The key/value conversion, the backends'
// defaults and the list sort all go through this one table.
#pragma once

#include <cstddef>

#include "vexocore/szhash.h"
#include "vexoscheduler/parm.h"

namespace vexo::sched {

struct ParmRow {
	const char *key;         // NULL ends the table
	int include;             // 1: the row takes part in conversion
	int required;            // 1: reading a hash without the key fails
	const char *defaultText; // the text of a missing optional key
	std::size_t offset;      // where the field lives in the task
	int size;                // size of a text field; 0 for numbers
	const VEXO_SCHED_ENUM *enumList; // the names of an enumerated field, else NULL
	// Number to text into out of outSize bytes; NULL for text and enumerated fields. 0 / -1.
	int (*toText)(const void *field, char *out, int outSize);
	// Text to number; NULL for text and enumerated fields. 0 / -1 (the value is stored anyway).
	int (*fromText)(void *field, const char *text);
	// -1, 0 or 1.
	int (*compare)(const void *a, const void *b, int size);
};

// 31 rows and the end row.
extern const ParmRow parm_table[];

inline void *field_of(VEXO_SCHED_TASK *task, const ParmRow &row)
{
	return reinterpret_cast<char *>(task) + row.offset;
}
inline const void *field_of(const VEXO_SCHED_TASK *task, const ParmRow &row)
{
	return reinterpret_cast<const char *>(task) + row.offset;
}

// The row of key (exact match, skipped rows included), or NULL.
const ParmRow *parm_find(const char *key);

// Fills the fields of the included rows from hash: missing keys take their defaults (a missing
// required key fails), names not in an enumerated field's list leave the field alone, numbers go
// through the row's converter, texts are copied with truncation. The command is taken as it
// stands, without decoding. 0, or -1 after logging (the task may then be partly filled).
int fields_from_hash(VEXO_SCHED_TASK *task, const VLIBSZHASH *hash);

// A backend's default task: a hash with id -1, the name, zero run time and start date, the app
// name, empty app, action and command, enabled and daily, from which the task's fields are then
// taken as fields_from_hash does (all others their table defaults). 0, or -1 after logging (a
// failed allocation at file and line).
int defaults_from_pairs(VEXO_SCHED_TASK *task, const char *name, const char *appName, const char *file, int line);

// VEXOSchedTaskFromHash. A zeroed task (fresh from calloc) has nothing behind its command to
// clear but what the stored Base64 text left there, so only that is cleared.
int task_from_hash(VEXO_SCHED_TASK *task, const VLIBSZHASH *hash, bool zeroed);

// The value of a text as a 32-bit strtol or strtoul reads it (base 10): out-of-range values
// saturate as they do on the appliance. *end points after the digits read.
int32_t parse_signed32(const char *text, const char **end);
uint32_t parse_unsigned32(const char *text, const char **end);

} // namespace vexo::sched
