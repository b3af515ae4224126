/*
 * SQL on a configuration backup context: commands formatted with SQLite's printf (%q and %Q
 * quote texts), command lists run in order inside the context's transaction, table queries,
 * and the creation of an empty backup database.
 */
#ifndef VEXOBACKUP_CONFBKP_SQL_H
#define VEXOBACKUP_CONFBKP_SQL_H

#include "vexobackup/confbkp.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A list of commands: the head node carries none; pTail is kept in the head. */
typedef struct _tag_SQLCMD_LIST {
	char *szCmd;                      /* owned; released with sqlite3_free */
	struct _tag_SQLCMD_LIST *next;
	struct _tag_SQLCMD_LIST *pTail;   /* head only: the last node */
} SQLCMD_LIST;

/* A command formatted with SQLite's printf; NULL on failure. Free with SQLCmdFree. */
char *SQLCmdAlloc(const char *szFormat, ...);
void SQLCmdFree(char *szCmd);

/* An empty list; NULL with 0x0200. */
SQLCMD_LIST *SQLCmdListAlloc(void);
/* Appends a formatted command: the new node, or NULL. */
SQLCMD_LIST *SQLCmdListPush(SQLCMD_LIST *pList, const char *szFormat, ...);
void SQLCmdListFree(SQLCMD_LIST *pList);
/* Runs the commands in order: 0, or -1 at the first failing one (those before it stay done
 * inside the transaction). */
int SQLCmdListExec(VEXO_CONFBKP *pConfbkp, SQLCMD_LIST *pList);
/* Runs one command: 0, the SQLite code negated, or -1 for a bad argument. *pszErr (may be
 * NULL) gets SQLite's message, to be released with sqlite3_free. */
int SQLCmdExec(VEXO_CONFBKP *pConfbkp, const char *szCmd, char **pszErr);

/* Runs a query: 0 with *pppTable holding (*pRows + 1) x *pCols texts, row 0 the column names
 * and a NULL text for an SQL NULL; -1 on failure. Release with ConfBkpDBResultFree. */
int ConfBkpDBQuery(const VEXO_CONFBKP *pConfbkp, const char *szSql, char ***pppTable, int *pRows, int *pCols);
/* The value of column szColumn in data row row (1-based), or NULL. */
const char *ConfBkpDBGetValue(char **ppTable, int rows, int cols, int row, const char *szColumn);
void ConfBkpDBResultFree(char **ppTable, int rows, int cols);

/* Creates the database file szDbPath (and its folder, one level) with the backup schema. 0 or
 * -1. */
int DbCreate(const char *szDbPath);

#ifdef __cplusplus
}
#endif

#endif
