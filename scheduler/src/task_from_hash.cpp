/*
 * Fills a task record from a table of key and value texts, driven by parm_table: a row gives the
 * key, the field and the way its text becomes a value. The command needs a second pass in
 * task_from_hash, because the table pass leaves its Base64 text in the field. defaults_from_pairs
 * runs the table pass alone, over a built-in set of pairs.
 */
#include <cstring>
#include <vector>

#include "parm_table.h"
#include "task_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/base64.h"
#include "vexocore/diag.h"
#include "vexoscheduler/parm.h"

namespace vexo::sched {

// Fields are written row by row, so after a -1 the record holds new values up to the failing row.
int fields_from_hash(VEXO_SCHED_TASK *task, const VLIBSZHASH *hash)
{
	for (int i = 0; parm_table[i].key != nullptr; i++) {
		const ParmRow &row = parm_table[i];
		if (!row.include)
			continue;
		const char *text = VLIBCSzHashGetValue(hash, row.key);
		if (text == nullptr) {
			// Only a required row fails on a missing key; for the others the default text goes
			// through the same conversion as a stored one.
			if (row.required) {
				VERR(VLIBC_ERR_NOT_FOUND);
				VLOG_ERR("Get hash value failed. key:[%s]. " VERR_FMT, row.key, VERR_ARGS);
				return -1;
			}
			text = row.defaultText;
		}
		void *field = field_of(task, row);
		if (row.enumList != nullptr) {
			// A name outside the list leaves the field as it was.
			for (const VEXO_SCHED_ENUM *e = row.enumList; e->name != nullptr; e++)
				if (std::strcmp(e->name, text) == 0) {
					*static_cast<int32_t *>(field) = e->value;
					break;
				}
		} else if (row.fromText != nullptr) {
			if (row.fromText(field, text) != 0) {
				VLOG_ERR("parm_table[%d].fnFromHashStr failed.", i);
				return -1;
			}
		} else {
			// The source length is unbounded here, so text must be terminated; it is cut to
			// row.size - 1 characters.
			copy_text(static_cast<char *>(field), static_cast<size_t>(row.size), text, static_cast<size_t>(-1));
		}
	}
	return 0;
}

// file and line belong to the caller, so a failed allocation is logged against the place that
// asked for the defaults.
int defaults_from_pairs(VEXO_SCHED_TASK *task, const char *name, const char *appName, const char *file, int line)
{
	VLIBSZHASH *hash = VLIBCSzHashAlloc(0);
	if (hash == nullptr) {
		VLIBCErrSetEx(VLIBC_ERR_NO_MEMORY, file, line);
		VLOG_AS(LOG_ERR, file, line, "Alloc hash failed. " VERR_FMT, VERR_ARGS);
		return -1;
	}
	const char *const pairs[][2] = {
		{"id", "-1"}, {"name", name}, {"run hour", "0"}, {"run min", "0"}, {"start year", "0"},
		{"start month", "0"}, {"start day", "0"}, {"app", ""}, {"app name", appName}, {"action", ""}, {"cmd", ""},
		{"state", "enabled"}, {"type", "daily"},
	};
	int rc = 0;
	// After a failure the remaining pairs are skipped, and the table is still freed on the one
	// path below.
	for (auto &p : pairs)
		if (rc == 0 && VLIBCSzHashSetValue(&hash, p[0], p[1]) < 0)
			rc = -1;
	if (rc == 0)
		rc = fields_from_hash(task, hash);
	VLIBCSzHashFree(hash);
	return rc;
}

int task_from_hash(VEXO_SCHED_TASK *task, const VLIBSZHASH *hash, bool zeroed)
{
	if (fields_from_hash(task, hash) != 0)
		return -1;

	// The whole stored Base64 text is decoded, not the part that fits the command field, so
	// that a command of any stored length reads back; the command is then cut to the field's
	// size.
	const char *encoded = VLIBCSzHashGetValue(hash, "cmd");
	const size_t cch = std::strlen(encoded);
	// Four Base64 characters give three bytes, and the extra 3 cover an incomplete last group: 10
	// characters reserve 10 / 4 * 3 + 3 = 9 bytes for at most 7 decoded ones. An empty text still
	// gets a real buffer.
	std::vector<char> decoded(cch / 4 * 3 + 3);
	// Goes in as the capacity of the buffer and comes back as the decoded length.
	int cb = static_cast<int>(decoded.size());
	if (!VEXOEncodingBase64Decode(encoded, cch, decoded.data(), &cb)) {
		VERR(VLIBC_ERR_MALFORMED);
		VLOG_ERR("Base64 decoding failed. [%s] " VERR_FMT, encoded, VERR_ARGS);
		return -1;
	}
	// Cleared first: no trace of the Base64 text stays behind the command.
	const size_t clear = zeroed ? ::strnlen(task->szCmd, sizeof task->szCmd) : sizeof task->szCmd;
	// With zeroed the caller vouches that everything behind the field's text is already zero, so
	// wiping the text's own length is enough.
	std::memset(task->szCmd, 0, clear);
	// The decoded bytes carry no terminator of their own, so cb bounds the copy; a zero byte among
	// them ends the command early.
	copy_text(task->szCmd, sizeof task->szCmd, decoded.data(), static_cast<size_t>(cb));
	return 0;
}

} // namespace vexo::sched

extern "C" int VEXOSchedTaskFromHash(VEXO_SCHED_TASK *task, const VLIBSZHASH *hash)
{
	VCHECK_ARG(NULL != task, -1);
	VCHECK_ARG(NULL != hash, -1);

	// Nothing is known about the caller's record, so zeroed is false and the whole command field
	// is cleared.
	return vexo::guard(-1, [&] { return vexo::sched::task_from_hash(task, hash, false); });
}
