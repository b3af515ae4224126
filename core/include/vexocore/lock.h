/*
 * Named lock files: advisory flock locks on a fixed set of files under "/tmp/lock/" that the
 * processes editing the same system files use to exclude each other. Each lock has a bit, so
 * one call can take several; within a process the locks nest. Also the same timed locking on a
 * file of the caller's choosing.
 */
#ifndef VEXOCORE_LOCK_H
#define VEXOCORE_LOCK_H

#ifdef __cplusplus
extern "C" {
#endif

/* The low four bits of VLIBCFileLock's flags: the flock operation. */
#define VLIBC_LOCK_SH     0x1 /* shared */
#define VLIBC_LOCK_EX     0x2 /* exclusive */
#define VLIBC_LOCK_NB     0x4 /* do not block inside one attempt */
#define VLIBC_LOCK_SH_NB  0x5
#define VLIBC_LOCK_EX_NB  0x6

/* The named locks, in the order they are taken; each is named after its file. */
#define VLIBC_LOCK_VEXOINFO        0x00000800 /* "/tmp/lock/lock_vexoinfo" */
#define VLIBC_LOCK_PW              0x00000010 /* "/tmp/lock/lock_pw" */
#define VLIBC_LOCK_GR              0x00000020 /* "/tmp/lock/lock_gr" */
#define VLIBC_LOCK_RC              0x00000080 /* "/tmp/lock/lock_rc" */
#define VLIBC_LOCK_HOST            0x00000100 /* "/tmp/lock/lock_host" */
#define VLIBC_LOCK_SMB             0x00000040 /* "/tmp/lock/lock_smb" */
#define VLIBC_LOCK_EXPORTS         0x00000200 /* "/tmp/lock/lock_exports" */
#define VLIBC_LOCK_NW              0x00000400 /* "/tmp/lock/lock_nw" */
#define VLIBC_LOCK_APPLE           0x00001000 /* "/tmp/lock/lock_apple" */
#define VLIBC_LOCK_SNMP            0x00002000 /* "/tmp/lock/lock_snmp" */
#define VLIBC_LOCK_WIN             0x00004000 /* "/tmp/lock/lock_win" */
#define VLIBC_LOCK_TAPEBKP         0x00008000 /* "/tmp/lock/lock_tapebkp" */
#define VLIBC_LOCK_CONNECT         0x00010000 /* "/tmp/lock/lock_connect" */
#define VLIBC_LOCK_USBIDMAP        0x00020000 /* "/tmp/lock/lock_usbidmap" */
#define VLIBC_LOCK_DUSERUID        0x00040000 /* "/tmp/lock/lock_duseruid" */
#define VLIBC_LOCK_DUSERGID        0x00080000 /* "/tmp/lock/lock_dusergid" */
#define VLIBC_LOCK_FSTAB           0x00100000 /* "/tmp/lock/lock_fstab" */
#define VLIBC_LOCK_HOTSWAP         0x00200000 /* "/tmp/lock/lock_hotswap" */
#define VLIBC_LOCK_SPACE           0x00400000 /* "/tmp/lock/lock_space" */
#define VLIBC_LOCK_TTYS1           0x00800000 /* "/tmp/lock/lock_ttys1" */
#define VLIBC_LOCK_SRVMGR          0x01000000 /* "/tmp/lock/lock_srvmgr" */
#define VLIBC_LOCK_VEXOMOUNT       0x02000000 /* "/tmp/lock/lock_vexomount" */
#define VLIBC_LOCK_LUNBKPTASK      0x04000000 /* "/tmp/lock/lock_lunbkptask" */
#define VLIBC_LOCK_LUNBKP_ENV      0x08000000 /* "/tmp/lock/lock_lunbkp_env" */
#define VLIBC_LOCK_PKG             0x10000000 /* "/tmp/lock/lock_pkg" */
#define VLIBC_LOCK_FTP_CURRLOG     0x20000000 /* "/tmp/lock/lock_ftp_currlog" */
#define VLIBC_LOCK_SSHD_REFERNCE   0x40000000 /* "/tmp/lock/lock_sshd_refernce" */
#define VLIBC_LOCK_SFTP_CURRLOG    0x80000000 /* "/tmp/lock/lock_sftp_currlog" */

/*
 * Takes every lock named by the bits of flags, with the flock operation in its low four bits
 * (VLIBC_LOCK_SH_NB or VLIBC_LOCK_EX_NB), all or none. timeout: seconds to keep retrying, 50 ms
 * apart; 0 one attempt; -1 no limit. A lock this process already holds nests, except that a
 * shared hold is never upgraded to exclusive. 0, or -1 with 0x0400 (not obtained), 0x0C00 (the
 * lock directory cannot be made or is not a root-owned directory), 0x0900 (a lock file cannot
 * be made) or 0x0D00 (the low bits are not a shared or exclusive operation).
 */
int VLIBCFileLock(int flags, int timeout);

/* Releases one level of each named lock held. 0, or -1 with 0x0500 (unlock) or 0xE300 (close). */
int VLIBCFileUnlock(int bits);

/* Makes sure "/tmp/lock/" and every lock file exist. 0, or -1 with 0x0C00 or 0x0900. */
int VLIBCFileLockCheckDir(void);

/*
 * Closes every lock file this process holds open and zeroes every nesting count, without
 * touching the kernel locks held through other descriptors: for a forked child, so that its
 * copies neither keep the parent's lock files open nor release the parent's locks.
 * 0, or -1 with 0xE300 when a close failed.
 */
int VLIBCFileLockCloseAll(void);

/*
 * Opens szPath read-write (creating it, mode 0644), stores the descriptor in *pFd and takes a
 * flock on it, exclusive when bExclusive is non-zero, else shared, with VLIBCFileLock's timing.
 * 1, or 0 with 0x0D00 (bad arguments), 0x0900 (open) or 0x0400 (not obtained; the descriptor
 * then stays open in *pFd for the caller to close).
 */
int VLIBCFileLockTimeByFile(const char *szPath, int bExclusive, int timeout, int *pFd);

/* Unlocks and closes fd. 1, or 0 with 0x0D00 (negative fd), 0x0500 (unlock) or 0xE300 (close). */
int VLIBCFileUnlockByFile(int fd);

#ifdef __cplusplus
}
#endif

#endif
