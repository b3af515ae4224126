/*
 * The configuration backup's small helpers: archives, folders, space, volumes, new names for
 * clashing accounts, port lists, program output, name-list mapping and its log.
 */
#ifndef VEXOBACKUP_CONFBKP_UTIL_H
#define VEXOBACKUP_CONFBKP_UTIL_H

#include "vexobackup/confbkp.h"
#include "vexosdk/volume.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Unpacks the gzip tar archive szTar into szDir with "/bin/tar". 0 or -1. */
int ConfBkpUntarDir(const char *szTar, const char *szDir);
/* Packs the folder szSrcPath (its name the archive's top entry) into the gzip tar archive
 * szDestTar with "/bin/tar". 0 or -1. */
int ConfBkpTarDir(const char *szSrcPath, const char *szDestTar);
/* 0 when szPath is a folder afterwards (made with mode 0700, one level); a link or any other
 * non-folder fails. */
int ConfBkpCreateDir700(const char *szPath);
/* Removes a file or a whole tree; links are removed, never followed. 0 (also when szPath is
 * missing) or -1. */
int ConfBkpRemoveAll(const char *szPath);
/* 0 when the file system of szPath has more than megabytes MiB free for unprivileged users. */
int VEXOBkpHasEnoughSpace(const char *szPath, unsigned long long megabytes);
/* 0 with a temporary folder with more than megabytes MiB free in szBuf: one of a volume's, else
 * "/tmp"; -1 when none has the room. */
int VEXOBkpFindAvailSpace(char *szBuf, int size, unsigned long long megabytes);
/* Keep the volumes that are mounted and writable; those whose file-system type code is 1 to 4.
 * The dropped records are freed; the head may change. 0, or -1 for NULL. */
int ConfBkpVolumeWritableFilter(VEXOMOUNTVOLINFO **ppList);
int ConfBkpVolumeFSFilter(VEXOMOUNTVOLINFO **ppList);

/* The first name "<szOldName>_<n>" (cut to size bytes) found in neither list, without regard to
 * case, for a name of at most maxChars UTF-8 characters; a new heap text (free()), or NULL. */
char *VEXOConfbkpNewNameGet(const char *szOldName, int size, int maxChars, const VLIBSZLIST *pList1,
			    const VLIBSZLIST *pList2);

/* One node of a port list. */
typedef struct _tag_CONFBKP_PORT {
	char *szService; /* owned */
	int port;
	struct _tag_CONFBKP_PORT *next;
} CONFBKP_PORT;
/* Appends {szService, port} at the tail of *ppList (NULL: the node becomes the head). 0 or -1. */
int ConfbkpPortSet(CONFBKP_PORT **ppList, int port, const char *szService);

/* Runs argv[0] with argv (NULL-terminated), its standard error on "/dev/null", and pushes each
 * line it prints, trimmed, onto *ppList. 0 whatever its exit code; -1 when it could not run or
 * ended by a signal. */
int ConfBkpExecOut(char *const argv[], VLIBSZLIST **ppList);

/* Maps a list of names held in one text: splits *pszStr at the characters of szSep, lets
 * funcTrans fill the output list from the pieces, and replaces *pszStr (a heap text) with the
 * output joined by szSep. 0, or -1 with *pszStr replaced by an empty text. */
typedef int (*CONFBKP_STR_TRANS)(VEXO_CONFBKP *pConfbkp, VLIBSZLIST *pIn, VLIBSZLIST **ppOut);
int ConfbkpStrSepTrans(CONFBKP_STR_TRANS funcTrans, VEXO_CONFBKP *pConfbkp, const char *szSep, char **pszStr);
/* Releases the text in *pszSlot and stores a copy of szNew there; the copy, or NULL. */
char *ConfbkpStrDup(char **pszSlot, const char *szNew);

/* Sends the message to the system log at error priority when level is 0 or 1; higher levels
 * (progress and success notes) are dropped. */
void confbkp_message(int level, const char *szFormat, ...) __attribute__((format(printf, 2, 3)));

#ifdef __cplusplus
}
#endif

#endif
