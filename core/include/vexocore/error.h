/* Process-wide error state of the core library and the libraries built on it. */
#ifndef VEXOCORE_ERROR_H
#define VEXOCORE_ERROR_H

#ifdef __cplusplus
extern "C" {
#endif

/* Error codes: 16-bit values whose low byte is zero. */
#define VLIBC_ERR_BUF_TOO_SMALL   0x0100
#define VLIBC_ERR_NO_MEMORY       0x0200
#define VLIBC_ERR_PERMISSION      0x0300
#define VLIBC_ERR_LOCK            0x0400
#define VLIBC_ERR_UNLOCK          0x0500
#define VLIBC_ERR_NO_FILE         0x0700
#define VLIBC_ERR_OPEN            0x0900
#define VLIBC_ERR_READ            0x0A00
#define VLIBC_ERR_WRITE           0x0B00
#define VLIBC_ERR_LOCK_DIR        0x0C00
#define VLIBC_ERR_BAD_PARAM       0x0D00
#define VLIBC_ERR_BAD_IPV4        0x1000
#define VLIBC_ERR_NOT_FOUND       0x2000
#define VLIBC_ERR_NO_SECTION      0x2200
#define VLIBC_ERR_STAT            0x2700
#define VLIBC_ERR_RENAME          0x2800
#define VLIBC_ERR_NO_SPACE        0x2900
#define VLIBC_ERR_EXEC            0x2A00
#define VLIBC_ERR_FORMAT          0x3100
#define VLIBC_ERR_SOCKET          0x3400
#define VLIBC_ERR_IFACE_QUERY     0x3600
#define VLIBC_ERR_MALFORMED       0x4000
#define VLIBC_ERR_IO              0x6C00
#define VLIBC_ERR_UNICODE         0x8000
#define VLIBC_ERR_PROCESS         0x8100
#define VLIBC_ERR_READ_ONLY_FS    0x8400
#define VLIBC_ERR_FORK            0x9700
#define VLIBC_ERR_NOT_DIR         0xA000
#define VLIBC_ERR_INTERRUPTED     0xA700
#define VLIBC_ERR_DB_FORMAT       0xB100
#define VLIBC_ERR_DB_READ         0xB200
#define VLIBC_ERR_DB_WRITE        0xB300
#define VLIBC_ERR_DB_DELETE       0xB400
#define VLIBC_ERR_DB_NO_RECORD    0xB500
#define VLIBC_ERR_IFACE_KIND      0xBC00
#define VLIBC_ERR_CASELESS_FD     0xD900
#define VLIBC_ERR_CLOSE           0xE300

/* Records code, file (a string literal, kept by reference) and line. */
void VLIBCErrSetEx(int code, const char *file, int line);
/* Records code with no file (NULL) and line 0; returns code. */
int VLIBCErrSet(int code);
int VLIBCErrGet(void);
const char *VLIBCErrorGetFile(void);
int VLIBCErrorGetLine(void);

/* Appends szMsg and a newline to szPath, durably. 0, or -1 with the error state set. */
int VLIBCErrorLogSet(const char *szPath, const char *szMsg);
/* Empties (or creates) szPath. 0, also for a NULL path or a failed open; else close's result. */
int VLIBCErrorLogReset(const char *szPath);

#ifdef __cplusplus
}
#endif

#endif
