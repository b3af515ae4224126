/*
 * Replaces or removes the sections of one name in a single pass over the file. The new text is
 * checked and built before the rewrite begins, so bad input leaves the file alone.
 */
#include "file_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"

extern "C" int VLIBCFileModifySection(const char *szFile, const char *szSection, const char *szNewName, VLIBSZHASH *pHash,
				      int mode, const char *szFormat)
{
	return vexo::guard(-1, [&] {
		using namespace vexo::file;
		VCHECK_PARAM(szFile != nullptr && szSection != nullptr, -1);
		const bool set = mode & VLIBC_FILE_SECTION_SET;
		std::string section;
		if (set) {
			VCHECK_PARAM(pHash != nullptr, -1);
			if (!safe_section(szNewName) || !safe_pairs(pHash, KeysIn::SectionSkippingComments) ||
			    !section_text(szNewName ? szNewName : szSection, pHash, szFormat, true, section))
				return -1;
		}
		Text text;
		vexo::Rewrite rw;
		if (!begin_rewrite(szFile, text, rw))
			return -1;

		// Inside a matched section its key lines go; its comment and blank lines stay in place.
		bool found = false, inside = false;
		for (std::string_view l : text.lines()) {
			if (l[0] == '[') {
				// Each header decides anew, so the next section of another name ends the skipping.
				inside = is_header_of(l, szSection);
				if (inside) {
					found = true;
					// Empty when removing, so the header just disappears. If the name occurs
					// twice, both sections get the new text.
					rw.write(section);
					continue;
				}
			} else if (inside && !is_comment(l) && !is_blank(l)) {
				continue;
			}
			rw.write(l);
		}
		if (!commit(rw, text.st))
			return -1;
		if (!found) {
			VERR(VLIBC_ERR_NOT_FOUND);
			return 0;
		}
		return 1;
	});
}
