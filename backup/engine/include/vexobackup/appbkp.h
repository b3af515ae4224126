/*
 * Backup and restore of the application packages (the database server, the photo package with
 * its blog, the surveillance package): each package's own tool or control script runs on a
 * sub-folder of an application folder. Also the questions asked before a backup or restore:
 * which applications exist, which shared folders their data uses, whether the stored database
 * password is right and whether the surveillance package's version is usable.
 *
 * Functions return 0 on success and -1 on failure unless said otherwise; the reason is in the
 * core error state and every failure is in the system log.
 */
#ifndef VEXOBACKUP_APPBKP_H
#define VEXOBACKUP_APPBKP_H

#include "vexocore/szlist.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Application keys. */
#define VEXO_APPBKP_MYSQL "mysql"
#define VEXO_APPBKP_PHOTO "photo"
#define VEXO_APPBKP_SURVEILLANCE "surveillance"

/* What one apply walk hands every routine. */
typedef struct _tag_AppApplyArgs {
	char *path;          /* the application folder */
	int photo_overwrite; /* restore: the photo and blog tools overwrite */
	int with_blog;       /* the blog goes with the photo package */
	int mysql_overwrite; /* restore: the database restore overwrites */
} AppApplyArgs;

typedef int (*APPBKP_FUNC)(AppApplyArgs *pArgs);
typedef int (*APPBKP_SHARES_FUNC)(VLIBSZLIST **ppList);

typedef struct _tag_APPBKP_ROUTINE {
	const char *szKey; /* NULL ends the table */
	APPBKP_FUNC backup;
	APPBKP_FUNC restore;
	APPBKP_SHARES_FUNC sharesGet; /* NULL: the application uses no shared folder of its own */
	int failCode;                 /* what the apply walk returns when this row fails */
	const char *szPkgDir;
} APPBKP_ROUTINE;

/* The applications, in the order of every walk; ended by a row with a NULL key. */
extern const APPBKP_ROUTINE grgAppbkpRoutine[];

/* Apply modes. */
#define VEXO_APPBKP_MODE_BACKUP 0
#define VEXO_APPBKP_MODE_RESTORE 1

/* Restore flags. */
#define VEXO_APPBKP_MYSQL_OVERWRITE 0x2
#define VEXO_APPBKP_PHOTO_OVERWRITE 0x4

/* Appends every application key, in table order. */
int VEXOBackupAppList(VLIBSZLIST **ppList);
/* The shared folders the application's data uses, into *ppList (an application without any, or
 * an unknown key: 0, list untouched). */
int VEXOBackupAppShareGet(const char *szApp, VLIBSZLIST **ppList);
/* 1 when the application's package folder is a directory, else 0. */
int VEXOBkpIsAppExist(const char *szApp);
/* Runs the backup (mode 0) or restore (mode 1) routine of every application named in pList,
 * in table order, stopping at the first that fails. 0, -1, or the failed row's failCode. */
int VEXOBackupAppApply(const VLIBSZLIST *pList, int mode, AppApplyArgs *pArgs);
/* Backs up the applications of pList into szPath (made when missing). */
int VEXOBackupAppExport(const VLIBSZLIST *pList, const char *szPath, int withBlog);
/* Restores the applications of pList from szPath. */
int VEXOBackupAppImport(const VLIBSZLIST *pList, const char *szPath, int photoOverwrite, int withBlog,
			int mysqlOverwrite);

/* Per package; reserved is unused (NULL). */
int VEXOBackupMySQLBkp(void *reserved, const char *szDir);
int VEXOBackupMySQLRcvr(void *reserved, const char *szDir, int flags);
int VEXOBackupLumariumBkp(void *reserved, const char *szDir);
int VEXOBackupLumariumRcvr(void *reserved, const char *szDir, int flags);
int VEXOBackupBlogBkp(void *reserved, const char *szDir);
int VEXOBackupBlogRcvr(void *reserved, const char *szDir, int flags);
int VEXOBackupSurveillanceBkp(void *reserved, const char *szDir);
int VEXOBackupSurveillanceRcvr(void *reserved, const char *szDir, int ignored);

/* The table's routines. */
int AppBkpMySQLBkp(AppApplyArgs *pArgs);
int AppBkpMySQLRst(AppApplyArgs *pArgs);
int AppBkpPhotoBkp(AppApplyArgs *pArgs);
int AppBkpPhotoRst(AppApplyArgs *pArgs);
int AppBkpSurveillanceBkp(AppApplyArgs *pArgs);
int AppBkpSurveillanceRst(AppApplyArgs *pArgs);
int AppBkpPhotoSharesGet(VLIBSZLIST **ppList);
int AppBkpSurveillanceSharesGet(VLIBSZLIST **ppList);

/* Checks the database root password with the database client and stores it scrambled in
 * "/etc/mysql.pass" (mode 0600). A password with a control character is refused (0x0D00). */
int MySQLPassSet(const char *szPassword);
/* The stored password into szBuf of size bytes (terminated; it must be shorter than size). */
int VEXOBackupMySQLPassGet(char *szBuf, int size);
/* Writes the "client" section of "/etc/my.cnf" with szPassword (NULL: the stored one). */
int VEXOBackupMySQLGenCnf(const char *szPassword);
/* 0 when the database service's volume is writable. */
int VEXOBackupMySQLVolumeCheck(void);
/* 1 when the surveillance package (and the cluster-storage tools its data needs) has a valid
 * version, else 0. */
int VEXOBackupSurveillanceVersionCheck(void);

/* The formatted text to the system log at error priority when level is at most 1. */
void appbkp_message(int level, const char *szFormat, ...) __attribute__((format(printf, 2, 3)));

#ifdef __cplusplus
}
#endif

#endif
