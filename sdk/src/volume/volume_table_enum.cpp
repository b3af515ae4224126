/*
 * Loads the volume table as one text and turns its lines into a chain of allocated rows, which the
 * caller owns on success. A line without six columns or with an unknown location is logged and
 * skipped. The optional filter sees a row before it is linked and may drop it, stop the reading or
 * abort it. New rows go to the front, so the chain runs in reverse file order. The caller's
 * pointer stays null on failure.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "vexo/guard.hpp"
#include "vexo/io.hpp"
#include "vexocore/diag.h"
#include "vexosdk/volume.h"
#include "volume/volume_internal.h"

namespace {

// Zero stands for an unknown word and makes the caller skip the line, so the location constants
// must be nonzero.
int location_of(const std::string &word)
{
	if (word == "loc-internal")
		return VEXO_VOL_LOC_INTERNAL;
	if (word == "loc-eunit")
		return VEXO_VOL_LOC_EUNIT;
	if (word == "loc-usb")
		return VEXO_VOL_LOC_USB;
	if (word == "loc-esata")
		return VEXO_VOL_LOC_SATA;
	return 0;
}

// Unlike the location, an unknown container word is no reason to reject the line.
int container_of(const std::string &word)
{
	if (word == "cnr-cross")
		return VEXO_VOL_CNR_CROSS;
	if (word == "cnr-internal")
		return VEXO_VOL_CNR_INTERNAL;
	if (word == "cnr-eunit")
		return VEXO_VOL_CNR_EUNIT;
	return VEXO_VOL_CNR_OTHER;
}

std::vector<std::string> tokens(const std::string &line)
{
	std::vector<std::string> out;
	size_t pos = 0;
	while ((pos = line.find_first_not_of(" \t\n", pos)) != std::string::npos) {
		size_t end = line.find_first_of(" \t\n", pos);
		// In the last word end may be npos; substr then takes the rest, and the next search from
		// npos ends the loop.
		out.push_back(line.substr(pos, end - pos));
		pos = end;
	}
	return out;
}

} // namespace

extern "C" int VEXOVolumeTableEnum(VEXOVOLTABROW **rows, VEXO_VOLTAB_FILTER filter, void *userData)
{
	return vexo::guard(-1, [&] {
		if (!rows) {
			VLOG_ERR("Bad parameters");
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		*rows = nullptr;
		const char *table = vexo::volume::kVolumeTable;
		struct stat st;
		// Only a missing table counts as empty; after another stat error the read below is still
		// tried.
		if (::stat(table, &st) != 0 && errno == ENOENT)
			return 0; // the storage daemon has not written it: no volumes
		std::string text;
		if (!vexo::read_file(table, text)) {
			VLOG(LOG_DEBUG, "Fail to open [%s]", table);
			VERR(VLIBC_ERR_OPEN);
			return -1;
		}

		VEXOVOLTABROW *head = nullptr;
		for (size_t pos = 0; pos < text.size();) {
			size_t eol = text.find('\n', pos);
			const std::string line = text.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
			// pos moves on before the line is checked, so that a skipped line cannot be read again
			// forever.
			pos = eol == std::string::npos ? text.size() : eol + 1;

			auto col = tokens(line);
			if (col.size() != 6) {
				VLOG(LOG_DEBUG, "Wrong volume table row format [%s]", line.c_str());
				continue;
			}
			int location = location_of(col[4]);
			if (!location) {
				VLOG(LOG_DEBUG, "Invalid location [%s] in volumetab column", col[4].c_str());
				// The error code is recorded even though reading goes on and the function may
				// still return 0.
				VERR(VEXO_FS_ERR_VOLTAB_COLUMN);
				VLOG(LOG_DEBUG, "Fail to parse volume table column from [%s]", line.c_str());
				continue;
			}
			auto *row = static_cast<VEXOVOLTABROW *>(std::calloc(1, sizeof(VEXOVOLTABROW)));
			if (!row) {
				VERR(VLIBC_ERR_NO_MEMORY);
				vexo::volume::free_rows(head);
				return -1;
			}
			vexo::volume::copy_field(row->szDevPath, col[0].c_str());
			vexo::volume::copy_field(row->szMountPoint, col[1].c_str());
			// Any word but "crashed" counts as 1, and likewise any task but "building".
			row->status = col[2] == "crashed" ? 2 : 1;
			row->task = col[3] == "building" ? 2 : 1;
			row->location = location;
			row->container = container_of(col[5]);

			// Without a filter the answer stays 0, so the drop, abort and stop codes must not be
			// 0.
			int answer = 0;
			if (filter) {
				vexo::CallerCode caller;
				answer = filter(row, userData);
			}
			if (answer == VEXO_VOLTAB_DROP) {
				std::free(row);
				continue;
			}
			// The row is not in the chain yet, so it has to be freed apart from it.
			if (answer == VEXO_VOLTAB_ABORT) {
				std::free(row);
				vexo::volume::free_rows(head);
				return -1;
			}
			row->next = head;
			head = row;
			// Stop keeps the row just linked and leaves the remaining lines unread.
			if (answer == VEXO_VOLTAB_STOP)
				break;
		}
		*rows = head;
		return 0;
	});
}
