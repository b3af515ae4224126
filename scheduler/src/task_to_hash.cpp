#include <string>
#include <vector>

#include "parm_table.h"
#include "task_internal.h"
#include "vexo/guard.hpp"
#include "vexo/text.hpp"
#include "vexocore/base64.h"
#include "vexocore/diag.h"
#include "vexoscheduler/parm.h"

namespace {

using vexo::sched::ParmRow;

constexpr int kNumberTextSize = 4095;
// Room for the Base64 form of the longest command, 4 * ceil(16383 / 3) + 1 bytes, and more.
constexpr int kEncodedCmdSize = 32768;

// The text a row stores for the task; false when it stores none (an enumerated value without a
// name) or the converter failed (*failed set).
bool row_text(const VEXO_SCHED_TASK *task, const ParmRow &row, std::string &text, bool &failed)
{
	const void *field = vexo::sched::field_of(task, row);
	if (row.enumList != nullptr) {
		const char *name = VEXOSchedEnumNameGet(row.enumList, *static_cast<const int32_t *>(field));
		if (name == nullptr)
			return false;
		text = name;
	} else if (row.toText != nullptr) {
		char buf[kNumberTextSize];
		if (row.toText(field, buf, sizeof buf) != 0) {
			failed = true;
			return false;
		}
		text = buf;
	} else {
		const char *sz = static_cast<const char *>(field);
		text.assign(sz, vexo::sched::field_length(sz, static_cast<size_t>(row.size)));
	}
	return true;
}

// The task file holds one pair per line, and its writer refuses a value with a line break:
// text pasted from CRLF lines carries carriage returns as well as line feeds.
void line_breaks_to_spaces(VLIBSZHASH *hash)
{
	for (int i = 0; i < hash->nSlot; i++)
		if (hash->slot[i].pszKey != nullptr)
			vexo::line_breaks_to_spaces(hash->slot[i].pszValue);
}

} // namespace

extern "C" int VEXOSchedTaskToHash(VLIBSZHASH **ppHash, const VEXO_SCHED_TASK *task)
{
	VCHECK_ARG(NULL != ppHash, -1);
	VCHECK_ARG(NULL != *ppHash, -1);
	VCHECK_ARG(NULL != task, -1);

	return vexo::guard(-1, [&] {
		VLIBCHashRemoveAll(*ppHash);
		std::string text;
		for (int i = 0; vexo::sched::parm_table[i].key != nullptr; i++) {
			const ParmRow &row = vexo::sched::parm_table[i];
			if (!row.include)
				continue;
			bool failed = false;
			if (!row_text(task, row, text, failed)) {
				if (!failed)
					continue;
				VLOG_ERR("parm_table[%d].ToHashStr failed.", i);
				return -1;
			}
			if (VLIBCSzHashSetValue(ppHash, row.key, text.c_str()) < 0) {
				VLOG_ERR("Set hash value failed. key:[%s], val:[%s]. " VERR_FMT, row.key, text.c_str(), VERR_ARGS);
				return -1;
			}
		}

		// The command may hold line feeds and any other byte: it is stored in Base64.
		const char *cmd = VLIBCSzHashGetValue(*ppHash, "cmd");
		if (cmd == nullptr) {
			VLOG_ERR("Failed to get cmd in hash");
			return -1;
		}
		std::vector<char> encoded(kEncodedCmdSize);
		if (!VEXOEncodingBase64Encode(cmd, std::strlen(cmd), encoded.data(), kEncodedCmdSize, 0)) {
			VLOG_ERR("Base64 encoding failed. [%s] " VERR_FMT, cmd, VERR_ARGS);
			return -1;
		}
		if (VLIBCSzHashSetValue(ppHash, "cmd", encoded.data()) < 0) {
			VLOG_ERR("set hash failed. key:[cmd], val:[%s] " VERR_FMT, encoded.data(), VERR_ARGS);
			return -1;
		}

		line_breaks_to_spaces(*ppHash);
		return 0;
	});
}
