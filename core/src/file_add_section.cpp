#include <fcntl.h>
#include <unistd.h>

#include "file_internal.h"
#include "vexo/io.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"

extern "C" int VLIBCFileAddSection(const char *szFile, const char *szSection, VLIBSZHASH *pHash, const char *szFormat)
{
	using namespace vexo::file;
	VCHECK_PARAM(szFile != nullptr && szSection != nullptr && pHash != nullptr, -1);
	std::string section;
	if (!safe_section(szSection) || !safe_pairs(pHash) || !section_text(szSection, pHash, szFormat, false, section))
		return -1;

	// Appended in place: the lines already there are never rewritten.
	vexo::UniqueFd fd(::open(szFile, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
	if (!fd) {
		VERR(VLIBC_ERR_OPEN);
		return -1;
	}
	Text text;
	if (load_fd(fd.get(), text) < 0)
		return -1;
	for (std::string_view l : text.lines)
		if (is_header_of(l, szSection))
			return 0;
	// A new section starts on a line of its own; an empty file gets a newline first too.
	if (text.data.empty() || text.unterminated())
		section = "\n" + section;
	if (!vexo::write_all(fd.get(), section.data(), section.size()) || ::fsync(fd.get()) != 0 || fd.close() != 0) {
		VERR(VLIBC_ERR_WRITE);
		return -1;
	}
	return 1;
}
