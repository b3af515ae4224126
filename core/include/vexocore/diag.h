/*
 * The diagnostics every library of the system uses: recording a failure point in the error
 * state, syslog lines that begin with the source file and line, the suffix that reports the
 * error state after a failed call, and the argument check.
 */
#ifndef VEXOCORE_DIAG_H
#define VEXOCORE_DIAG_H

#include <syslog.h>

#include "vexocore/error.h"

/* The base name of the current source file; log lines and the error state carry it. A source
 * split out of another is built with VEXO_LOG_NAME set to the name its lines carried before. */
#ifdef VEXO_LOG_NAME
#define VEXO_SRC_FILE VEXO_LOG_NAME
#else
#define VEXO_SRC_FILE __FILE_NAME__
#endif

/* Records code at the current file and line. */
#define VERR(code) VLIBCErrSetEx((code), VEXO_SRC_FILE, __LINE__)

/* A syslog line "<file>:<line> <text>" at the given priority. */
#define VLOG(prio, fmt, ...) VLOG_AS((prio), VEXO_SRC_FILE, __LINE__, fmt, ##__VA_ARGS__)
#define VLOG_ERR(fmt, ...) VLOG(LOG_ERR, fmt, ##__VA_ARGS__)
/* The same line at a given file and line, for a shared helper that logs where its caller stands:
 *   helper(..., VEXO_SRC_FILE, __LINE__) then VLOG_AS(LOG_ERR, file, line, "..."). */
#define VLOG_AS(prio, file, line, fmt, ...) \
	syslog((prio), "%s:%d " fmt, (file), (line), ##__VA_ARGS__)

/* A syslog line of the text alone, for the messages that carry no position. */
#define VLOG_TEXT(prio, fmt, ...) syslog((prio), fmt, ##__VA_ARGS__)

/* A syslog line "<function>(<line>): <text>", the form of the messages that name the calling
 * function instead of the source file. */
#define VLOG_FN(prio, fmt, ...) VLOG_FN_AS((prio), __func__, fmt, ##__VA_ARGS__)
#define VLOG_FN_ERR(fmt, ...) VLOG_FN(LOG_ERR, fmt, ##__VA_ARGS__)
/* The same line in the name of func, for a shared helper that logs for the function it serves. */
#define VLOG_FN_AS(prio, func, fmt, ...) VLOG_FN_AT((prio), (func), __LINE__, fmt, ##__VA_ARGS__)
/* The same line in the name of func and at line, both given by the caller of a shared helper. */
#define VLOG_FN_AT(prio, func, line, fmt, ...) \
	syslog((prio), "%s(%d): " fmt, (func), (line), ##__VA_ARGS__)
/* A syslog line "<function>(<line>) <text>", the same form without the colon. */
#define VLOG_FN_NOCOLON(prio, fmt, ...) VLOG_FN_BARE_AS((prio), __func__, " " fmt, ##__VA_ARGS__)
/* A syslog line "<function>(<line>)<text>", the text right after the line number. */
#define VLOG_FN_BARE(prio, fmt, ...) VLOG_FN_BARE_AS((prio), __func__, fmt, ##__VA_ARGS__)
/* The same line in the name of func; the two forms above are built on it. */
#define VLOG_FN_BARE_AS(prio, func, fmt, ...) \
	syslog((prio), "%s(%d)" fmt, (func), __LINE__, ##__VA_ARGS__)
/* A syslog line "<function>: <text>", the form that names the function without a line. */
#define VLOG_FN_NAMED(prio, fmt, ...) VLOG_FN_NAMED_AS((prio), __func__, fmt, ##__VA_ARGS__)
#define VLOG_FN_NAMED_AS(prio, func, fmt, ...) syslog((prio), "%s: " fmt, (func), ##__VA_ARGS__)
/* A syslog line "<file>:<line>(<func>) <text>", the form of the updater's flash patch loop. */
#define VLOG_AT(func, fmt, ...) \
	syslog(LOG_ERR, "%s:%d(%s) " fmt, VEXO_SRC_FILE, __LINE__, (func), ##__VA_ARGS__)
/* The same at error priority; VLOG_NAMED_AS in the name of the function a shared helper serves. */
#define VLOG_NAMED(fmt, ...) VLOG_FN_NAMED(LOG_ERR, fmt, ##__VA_ARGS__)
#define VLOG_NAMED_AS(func, fmt, ...) VLOG_FN_NAMED_AS(LOG_ERR, (func), fmt, ##__VA_ARGS__)
/* A syslog line "<file> <function>(<line>): <text>", the form some families use. */
#define VLOG_FUNC(prio, fmt, ...) \
	syslog((prio), "%s %s(%d): " fmt, VEXO_SRC_FILE, __func__, __LINE__, ##__VA_ARGS__)

/* The "[0x%04X %s:%d]" suffix with the error state, for a message after a failed call:
 *   VLOG_ERR("VLIBCFileGetKeyValue(%s) failed " VERR_FMT, szFile, VERR_ARGS); */
#define VERR_FMT "[0x%04X %s:%d]"
#define VERR_ARGS VLIBCErrGet(), VLIBCErrorGetFile(), VLIBCErrorGetLine()

/* Argument check: when cond is false, logs "Invaild Argument" with the condition's source
 * text, records 0x0D00 at the same line and returns ret. */
#define VCHECK_ARG(cond, ret) VCHECK_ARG_TEXT_(VEXO_SRC_FILE, (cond), #cond, ret)
/* The same check in the name of file (a string literal), for functions whose messages name the
 * header that declares them. */
#define VCHECK_ARG_AS(file, cond, ret) VCHECK_ARG_TEXT_((file), (cond), #cond, ret)
/* Both take the condition's text before its macros are expanded. */
#define VCHECK_ARG_TEXT_(file, ok, text, ret) \
	do { \
		if (!(ok)) { \
			syslog(LOG_ERR, "%s:%d Invaild Argument (%s)=[%d]\n", (file), __LINE__, (text), 0); \
			VLIBCErrSetEx(VLIBC_ERR_BAD_PARAM, (file), __LINE__); \
			return (ret); \
		} \
	} while (0)

/* A check that records 0x0D00 without a message. */
#define VCHECK_PARAM(cond, ret) \
	do { \
		if (!(cond)) { \
			VERR(VLIBC_ERR_BAD_PARAM); \
			return (ret); \
		} \
	} while (0)

#endif
