/*
 * Configuration files and file utilities.
 *
 * Key/value files hold one setting a line: the key, "=", the value. The key is the text before
 * the first "=" and the value the text after it, each with white space (space, tab, CR, LF)
 * trimmed and one pair of enclosing double quotes removed. A line starting with "#" or ";" in
 * column 0 is a comment and never matches a key. Section files group such lines under "[name]"
 * header lines; a section ends at the next line starting with "[". Line files are edited by
 * matching whole lines.
 *
 * Every function that changes an existing file writes the new content to a temporary file
 * "<file>.XXXXXX" in the same directory, fsyncs it, gives it the file's owner, group and mode
 * and renames it over the file: readers see the old file or the new one, and a failure leaves
 * the file as it was. None of them takes a lock; callers that share a file take a named lock.
 *
 * Results follow the library's rule: -1 (or NULL) on failure with the error state set; readers
 * return a length or count with 0 meaning "not found" (0x2000).
 */
#ifndef VEXOCORE_FILE_H
#define VEXOCORE_FILE_H

#include <stdio.h>

#include "vexocore/file_stat.h"
#include "vexocore/szhash.h"
#include "vexocore/szlist.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Flags of the readers, line functions and VLIBCFileEnumDir. */
#define VLIBC_FILE_LAST 0x1            /* the last match counts instead of the first */
#define VLIBC_FILE_MATCH_BEGIN 0x2     /* the line must begin with the pattern */
#define VLIBC_FILE_MATCH_END 0x4       /* the line (without its newline) must end with it */
#define VLIBC_FILE_ENUM_DIR 0x40       /* VLIBCFileEnumDir admits directories */
#define VLIBC_FILE_ENUM_REG 0x80       /* VLIBCFileEnumDir admits regular files */
#define VLIBC_FILE_ADD_AFTER 0x200     /* VLIBCFileAddLine: after the line, or at the end */
#define VLIBC_FILE_MATCH_CASELESS 0x400 /* compare upper-cased (Unicode rules) */

/* VLIBCFileModifySection modes. */
#define VLIBC_FILE_SECTION_REMOVE 0x0
#define VLIBC_FILE_SECTION_SET 0x1

/* The default line format: key and value. Keys and values written by the setters must not hold
 * a CR or LF, nor keys an "=", which would make more than one setting of them (0x0D00). */
#define VLIBC_FILE_FORMAT_DEFAULT "%s=%s\n"

/* ---- key/value files ---- */

/* 1 when szLine is not a comment and its key equals szKey exactly; else 0 (0x0D00 for NULL).
 * szLine is cut at its first "=": pass a copy. */
int VLIBCFileLineKeyMatch(char *szLine, const char *szKey);

/* The value of szKey (flags VLIBC_FILE_LAST: of its last line) into szValue of cbValue bytes;
 * szValue may be NULL with cbValue 0 to ask the length. Returns length + 1, 0 when no value was
 * found (0x2000), -1 (0x0100 when szValue is too small; 0x0D00, 0x0900, 0x0A00). */
int VLIBCFileGetKeyValue(const char *szFile, const char *szKey, char *szValue, int cbValue, int flags);

/* Sets szKey to szValue with szFormat (NULL: "%s=%s\n"): the first line of the key is
 * rewritten keeping its own key text, later ones dropped; a missing key is appended; a missing
 * file is created. 1 or -1. */
int VLIBCFileSetKeyValue(const char *szFile, const char *szKey, const char *szValue, const char *szFormat);

/* Drops every line of szKey. The number dropped; 0 with 0x2000 (file untouched); -1. */
int VLIBCFileRemoveKey(const char *szFile, const char *szKey);

/* In one rewrite, sets the first line of every key of pHashSet, drops the first line of every
 * key of pHashRemove (may be NULL) and appends the keys of pHashSet that had no line. Handled
 * keys are removed from both hashes. A missing file is created (mode 0644). The number of lines
 * replaced, dropped and appended, or -1. */
int VLIBCFileSetKeys(const char *szFile, VLIBSZHASH *pHashSet, VLIBSZHASH *pHashRemove, const char *szFormat);

/* Every key=value line into *ppHash (a later key replaces an earlier one). The pair count,
 * or -1. */
int VLIBCFileGetPair(const char *szFile, VLIBSZHASH **ppHash);

/* 1 when szKey's value equals szValue, 0 when it differs, nDefault when the key is missing,
 * 0 when the file cannot be read or an argument is NULL. */
int VLIBCFileCheckKeyValue(const char *szFile, const char *szKey, const char *szValue, int nDefault);

/* ---- section files ---- */

/* 1 when the cbLine bytes of szLine are a section header: "[" first and "]" as the last
 * character that is not white space, after the first. */
int VLIBCFileIsSectionLine(const char *szLine, int cbLine);
/* 1 when szLine is "[" szSection "]" followed by white space only up to cbLine; 0; -1 for NULL. */
int VLIBCFileMatchSection(const char *szLine, int cbLine, const char *szSection);

/* Pushes the name of every section header, in file order. The list's item count, or -1. */
int VLIBCFileEnumSection(const char *szFile, VLIBSZLIST **ppList);
/* The key/value lines of the first section szSection into *ppHash (comment lines are read as
 * keys too). The hash's pair count (0 when the section is missing), or -1. */
int VLIBCFileGetSection(const char *szFile, const char *szSection, VLIBSZHASH **ppHash);
/* Called by VLIBCFileWalkSections for each listed section with the pairs read into *ppHash;
 * nPairs is what VLIBCFileGetSection would give for that name. Non-zero ends the walk. */
typedef int (*VLIBCFILESECTIONFN)(const char *szSection, int nPairs, VLIBSZHASH **ppHash, void *pCtx);
/* Reads szFile once and gives fnSection, in turn, every name that VLIBCFileEnumSection lists,
 * with *ppHash emptied (VLIBCHashRemoveAll) and then holding what VLIBCFileGetSection reads for
 * that name (0x2000 recorded for a name without an exact header). The number of names walked,
 * the callback's non-zero value that ended the walk, or -1 (0x0D00, or the file unreadable). */
int VLIBCFileWalkSections(const char *szFile, VLIBSZHASH **ppHash, VLIBCFILESECTIONFN fnSection, void *pCtx);
/* The same walk, reading the pairs of and calling fnSection for only the names that fnWant
 * answers non-zero for; the others are passed over unread. The number of names listed (those
 * passed over too), the callback's non-zero value that ended the walk, or -1. */
int VLIBCFileWalkSectionsIf(const char *szFile, VLIBSZHASH **ppHash, int (*fnWant)(const char *szSection, void *pCtx),
			    VLIBCFILESECTIONFN fnSection, void *pCtx);
/* szKey's value in szSection printed into szValue (truncating). 0, or -1 with 0x2200 (section
 * missing or empty), 0x2000 (key missing), 0x0D00. */
int VLIBCFileGetSectionValue(const char *szFile, const char *szSection, const char *szKey, char *szValue, int cbValue);
/* Appends the section with pHash's pairs unless a header of it exists (0). 1 or -1. */
int VLIBCFileAddSection(const char *szFile, const char *szSection, VLIBSZHASH *pHash, const char *szFormat);
/* Replaces every section szSection by pHash's pairs under szNewName (NULL: the same name).
 * Comment lines inside the section stay in place, and pairs whose key is a comment line are
 * not written again. 1, 0 with 0x2000 when the section is missing, or -1. */
int VLIBCFileSetSection(const char *szFile, const char *szSection, const char *szNewName, VLIBSZHASH *pHash,
			const char *szFormat);
/* Drops every section szSection but its comment lines. 1, 0 with 0x2000, or -1. */
int VLIBCFileRemoveSection(const char *szFile, const char *szSection);
/* Sets one key of an existing section. 0 or -1 (also when the section is missing or empty). */
int VLIBCFileSetSectionValue(const char *szFile, const char *szSection, const char *szKey, const char *szValue,
			     const char *szFormat);
/* VLIBCFileSetSection (mode VLIBC_FILE_SECTION_SET) or VLIBCFileRemoveSection
 * (VLIBC_FILE_SECTION_REMOVE). */
int VLIBCFileModifySection(const char *szFile, const char *szSection, const char *szNewName, VLIBSZHASH *pHash,
			   int mode, const char *szFormat);

/* ---- line files ---- */

/* 1 when szLine, not a comment, contains szPattern (flags VLIBC_FILE_MATCH_BEGIN: begins with
 * it; VLIBC_FILE_MATCH_END: ends with it before its newline; VLIBC_FILE_MATCH_CASELESS: both
 * upper-cased first); else 0. */
int VLIBCFileLineMatch(const char *szLine, const char *szPattern, int flags);

/* The first (VLIBC_FILE_LAST: last) line matching szPattern, without its newline, into the
 * zeroed buf of cb bytes. Its length + 1, 0 with 0x2000, -1 (0x0100 when cb is smaller). */
int VLIBCFileGetLine(const char *szFile, const char *szPattern, char *buf, int cb, int flags);
/* Pushes every line with its newline, in pieces of at most 1023 bytes. 0 or -1. */
int VLIBCFileReadLines(const char *szFile, VLIBSZLIST **ppList);
/* Replaces the first (VLIBC_FILE_LAST: last) line matching szPattern by szNewLine and a
 * newline, or drops it when szNewLine is NULL; a missing file is created holding szNewLine.
 * 1, 0 with 0x2000 when no line matched, -1. */
int VLIBCFileSetLine(const char *szFile, const char *szPattern, const char *szNewLine, int flags);
/* Replaces up to nMax lines equal to szOld by szNew (dropped when NULL); nMax 0 only counts
 * them. The number replaced (counted), 0 with 0x2000, -1. */
int VLIBCFileReplaceLine(const char *szFile, const char *szOld, const char *szNew, int nMax);
/* Inserts szText and a newline before the first (VLIBC_FILE_LAST: last) line matching
 * szPattern, or after it with VLIBC_FILE_ADD_AFTER; without a pattern at the start of the file,
 * or with VLIBC_FILE_ADD_AFTER at its end. A missing file is created with it. 1, 0 with 0x2000
 * when the pattern matched nothing, -1. */
int VLIBCFileAddLine(const char *szFile, const char *szPattern, const char *szText, int flags);
/* Comments out (bUncomment 0) or uncomments (1) every line holding szText. 1 when a line
 * changed, 0 with 0x2000, -1. */
int VLIBCFileLineComment(const char *szFile, const char *szText, int bUncomment);

/* ---- files and directories ---- */

/* 1 when szPath is a regular file (following links), else 0. */
int VLIBCFileExist(const char *szPath);
/* 1 when the absolute path szPath (not "/") is a directory, else 0 (0x0D00 for a bad path). */
int VLIBCFileCheckDir(const char *szPath);
/* Creates szPath empty unless it is a regular file already. 0 or -1. */
int VLIBCFileTouch(const char *szPath);
/* Pushes the names of szDir's entries (not "." and ".."): directories with VLIBC_FILE_ENUM_DIR,
 * regular files with VLIBC_FILE_ENUM_REG, both with neither; with szPattern only names that
 * pass VLIBCFileLineMatch with flags. The list's item count, or -1. */
int VLIBCFileEnumDir(const char *szDir, const char *szPattern, VLIBSZLIST **ppList, int flags);
/* mkstemp on szTemplate (completed in place) and a write stream on it; NULL with 0x0900. */
FILE *VLIBCFileTempfileOpen(char *szTemplate);

/* The C library's remove, rename and unlink. */
int VLIBCSysRemove(const char *szPath);
int VLIBCSysRename(const char *szOld, const char *szNew);
int VLIBCSysUnlink(const char *szPath);

#ifdef __cplusplus
}
#endif

#endif
