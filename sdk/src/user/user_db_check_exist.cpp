/*
 * Looks up an upper-cased name in the name index and can return it as the account file spells it.
 * 0 stands for both a missing name and an error.
 */
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "user/user_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOUserDbCheckExist(VEXO_USER_DB *pDb, const char *szUpperName, char *szName, int cbName)
{
	VCHECK_ARG(NULL != pDb && NULL != szUpperName, 0);
	VCHECK_ARG(VEXO_AUTH_DOMAIN != VEXOGetAuthType(szUpperName), 0);
	VCHECK_ARG(NULL == szName || cbName > 0, 0);
	return vexo::guard(0, [&] {
		std::string line;
		if (!vexo::account::stored_line(pDb->pdbName, szUpperName, &line, 0x1D00, VEXO_SRC_FILE, __LINE__))
			return 0;
		if (!szName)
			return 1;
		// The stored line up to its first ":" is the name as the account file writes it.
		const size_t n = std::min(static_cast<size_t>(cbName), line.size());
		// Only the name and its colon must fit: for "bob:x:..." a buffer of 4 is enough, as the
		// terminator takes the colon's place.
		std::memcpy(szName, line.data(), n);
		if (char *colon = static_cast<char *>(std::memchr(szName, ':', n))) {
			*colon = '\0';
			return 1;
		}
		// Without a colon the copy has no terminator, so the buffer is emptied. A colon further on
		// in the line means the buffer was too small.
		std::memset(szName, 0, static_cast<size_t>(cbName));
		VERR(line.find(':') != std::string::npos ? VLIBC_ERR_BUF_TOO_SMALL : VLIBC_ERR_MALFORMED);
		return 0;
	});
}
