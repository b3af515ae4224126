/*
 * Gives the engine its log output, its collecting of child exit statuses, its masking of SQL for
 * logs and its replacing of C strings. confbkp_message only gathers its arguments for message_v,
 * which filters by level. ChildWait alters the process-wide child signal in its constructor and
 * puts it back in its destructor, so wait belongs between the two. The two string functions own
 * the text behind the caller's pointer: they release it with free, so it must come from malloc or
 * strdup.
 */
#include "util/util.hpp"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <syslog.h>

#include "vexo/guard.hpp"
#include "vexo/run.hpp"
#include "vexoos/str.h"
#include "vexocore/str.h"

namespace vexo::confbkp {

ChildWait::ChildWait()
{
	if (::sigaction(SIGCHLD, nullptr, &saved_) != 0)
		return;
	// An action that already keeps child statuses is left alone and changed_ stays false, so a
	// guard nested in another one restores nothing.
	if (!(saved_.sa_flags & SA_NOCLDWAIT) && saved_.sa_handler != SIG_IGN)
		return;
	struct sigaction act = saved_;
	act.sa_flags &= ~SA_NOCLDWAIT;
	if (act.sa_handler == SIG_IGN)
		act.sa_handler = SIG_DFL;
	changed_ = ::sigaction(SIGCHLD, &act, nullptr) == 0;
}

ChildWait::~ChildWait()
{
	if (changed_)
		::sigaction(SIGCHLD, &saved_, nullptr);
}

bool ChildWait::wait(pid_t pid, int *status) const
{
	return vexo::wait_for(pid, status) == pid;
}

// The text x='O''Brien' AND y=2 becomes x='?' AND y=2; null gives an empty string.
std::string redacted(const char *sql)
{
	std::string out;
	if (!sql)
		return out;
	for (const char *p = sql; *p; ++p) {
		if (*p != '\'') {
			out += *p;
			continue;
		}
		// A quoted text runs to the next lone quote; '' inside it is a quote.
		for (++p; *p; ++p) {
			if (*p == '\'' && p[1] == '\'')
				++p;
			else if (*p == '\'')
				break;
		}
		out += "'?'";
		// An unclosed quote has consumed the rest of the text, and another ++p would step past the
		// terminator.
		if (!*p)
			break;
	}
	return out;
}

} // namespace vexo::confbkp

void vexo::confbkp::message_v(int level, const char *szFormat, va_list ap)
{
	if (level > 1 || !szFormat)
		return;
	::vsyslog(LOG_ERR, szFormat, ap);
}

extern "C" void confbkp_message(int level, const char *szFormat, ...)
{
	va_list ap;
	va_start(ap, szFormat);
	vexo::confbkp::message_v(level, szFormat, ap);
	va_end(ap);
}

extern "C" char *ConfbkpStrDup(char **pszSlot, const char *szNew)
{
	VCHECK_ARG(pszSlot != nullptr && szNew != nullptr, nullptr);
	// The copy is made before the old text is freed, so szNew may point into *pszSlot, and a
	// failed copy leaves the slot unchanged.
	char *copy = ::strdup(szNew);
	if (!copy) {
		VERR(VLIBC_ERR_NO_MEMORY);
		return nullptr;
	}
	std::free(*pszSlot);
	*pszSlot = copy;
	return copy;
}

extern "C" int ConfbkpStrSepTrans(CONFBKP_STR_TRANS funcTrans, VEXO_CONFBKP *pConfbkp, const char *szSep,
				  char **pszStr)
{
	VCHECK_ARG(funcTrans != nullptr && szSep != nullptr && pszStr != nullptr && *pszStr != nullptr, -1);
	if (**pszStr == '\0')
		return 0;
	int ret = vexo::guard(-1, [&] {
		VLIBSZLIST *in = VLIBCSzListAlloc(1024);
		VLIBSZLIST *out = VLIBCSzListAlloc(1024);
		int rc = -1;
		char *joined = nullptr;
		if (!in || !out) {
			CONFBKP_ERR("VLIBCSzListAlloc() failed, vexoerr=" VERR_FMT, VERR_ARGS);
		} else if (VLIBCStrSep(*pszStr, szSep, &in) < 0) {
			CONFBKP_ERR("VLIBCStrSep() failed, vexoerr=" VERR_FMT, VERR_ARGS);
		} else if ([&] {
				   vexo::CallerCode caller;
				   return funcTrans(pConfbkp, in, &out);
			   }() < 0) {
			CONFBKP_ERR("funcTrans() failed");
		} else if (VLIBCStrJoin(out, szSep, &joined) < 0) {
			CONFBKP_ERR("VLIBCStrJoin() failed, vexoerr=" VERR_FMT, VERR_ARGS);
		} else {
			// The old text is replaced only after splitting, translating and joining have all
			// succeeded.
			std::free(*pszStr);
			*pszStr = joined;
			rc = 0;
		}
		VLIBCSzListFree(in);
		VLIBCSzListFree(out);
		return rc;
	});
	if (ret < 0) {
		// The text is emptied in place when a new one cannot be had.
		char *empty = ::strdup("");
		if (empty) {
			std::free(*pszStr);
			*pszStr = empty;
		} else {
			(*pszStr)[0] = '\0';
		}
	}
	return ret;
}
