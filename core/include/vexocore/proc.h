/*
 * Process functions: forking with a prepared child (standard streams, descriptors, environment,
 * process group, working directory, priority, the named lock files), starting programs with an
 * argument vector and collecting their exit status, pid files, and process queries.
 */
#ifndef VEXOCORE_PROC_H
#define VEXOCORE_PROC_H

#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Child preparation flags of VLIBCProcForkEx, applied in the child in this order:
 * priority, environment, lock files, standard streams, descriptors, detach, session, folder. */
#define VLIBC_FORK_PRIORITY   0x80 /* setpriority of the process to 0 */
#define VLIBC_FORK_ENV_PATH   0x08 /* environment cleared except PATH */
#define VLIBC_FORK_CLOSE_LOCK 0x02 /* the named lock files of this process closed */
#define VLIBC_FORK_DEVNULL    0x01 /* standard input, output and error on "/dev/null" */
#define VLIBC_FORK_CLOSE_FDS  0x04 /* lock files and every descriptor from 3 up closed */
#define VLIBC_FORK_DETACH     0x40 /* the child forks again; the caller is not the worker's parent */
#define VLIBC_FORK_SETSID     0x20 /* a new session */
#define VLIBC_FORK_CHDIR      0x10 /* working directory "/" */

/* The flags VLIBCExec uses: priority 0, setsid, "/", environment reduced to PATH, lock files
 * closed, standard streams on "/dev/null"; other descriptors stay open. */
#define VLIBC_EXEC_FLAGS 0xBB

/*
 * Flushes every C stream and forks, preparing the child as the flags ask. 0 in the child (with
 * VLIBC_FORK_DETACH: in the worker, the grandchild); in the parent the child's pid, or with
 * VLIBC_FORK_DETACH 1 once the middle process has exited with 0 (also when there was no child
 * to wait for). -1 with 0x9700 when a fork failed.
 */
pid_t VLIBCProcForkEx(int flags);

/* fork; the child's standard streams on "/dev/null". -1 when fork failed (logged, no code). */
pid_t VLIBCProcFork(void);

/*
 * Double fork: the caller never has to reap the worker. 1 in the caller once the middle
 * process has exited, 0 in the worker (standard streams on "/dev/null", after a one-second
 * pause), -1 with 0x9700 when either fork failed.
 */
int VLIBCProcForkNoWaitChild(void);

/*
 * Runs szPath with the arguments up to the terminating NULL (argv[0] is szPath) in a child
 * prepared by VLIBCProcForkEx(flags) and waits for it. The exit status (0 to 255; 255 when the
 * program could not be started); 0 when there is no child to wait for, as with
 * VLIBC_FORK_DETACH once the program has been started; -1 with 0x2A00 when it ended by a signal,
 * the fork or the wait failed. A SIGCHLD action with SA_NOCLDWAIT is lifted during the call.
 */
int VLIBCExecl(const char *szPath, int flags, const char *szArg, ...);

/* VLIBCExecl(szPath, VLIBC_EXEC_FLAGS, a1, a2, a3, a4, NULL); a NULL argument ends the list. */
int VLIBCExec(const char *szPath, const char *a1, const char *a2, const char *a3, const char *a4);

/*
 * Forks (no flags, no flush); the child puts its standard streams on "/dev/null" and runs
 * execv(szPath, argv) with the caller's vector unchanged (argv[0] is the program-name slot).
 * bWait 0: 0 once started; else the exit status. -1 with 0x2A00 when the fork failed, the child
 * ended by a signal or the wait failed; 0x0D00 for a NULL argument.
 */
int VLIBCExecv(const char *szPath, char *const argv[], int bWait);

/* system(szCmd): runs a shell command line, so szCmd must hold no outside text.
 * -1 for NULL. */
int VLIBCProcSystem(const char *szCmd);

/*
 * Copies szSrc into szDst with a backslash before every character, for command lines built for
 * the shell; needs 2 x length + 1 bytes. 0, or -1 with 0x0D00 (NULL) or 0x0100 (too small: the
 * output is terminated where it stopped).
 */
int VLIBCProcArgEscape(const char *szSrc, char *szDst, int cbDst);

/* 1 when a process of that pid exists (also one this process may not signal), else 0. */
int VLIBCProcAlive(pid_t pid);

/* The unsigned decimal number at the start of the file; 0 when it does not parse as a pid;
 * -1 with 0x0D00 (NULL) or 0x0900 (open). */
int VLIBCReadPidFile(const char *szPidFile);

/* Sends sig to the pid in the pid file. 0, or -1 with 0x0D00 (NULL path, negative signal),
 * 0x0900 (no positive pid) or 0x8100 (kill failed). */
int VLIBCProcSignalByPidFile(const char *szPidFile, int sig);

/* 1 when VLIBCProcSignalByPidFile(szPidFile, 0) succeeds, else 0. */
int VLIBCProcAliveByPidFile(const char *szPidFile);

/* 1 when a line of "/bin/ps -I" holds szName and is not a line of a grep, else 0 (also with
 * 0x0D00 for a NULL or empty name). The name is never handed to a shell. */
int VLIBCProcIsRunningByName(const char *szName);

/* 1 when "/sys/module/<name>" is a directory, 0 when it does not exist; -1 with 0xA000 (it is
 * something else), 0x2700 (stat failed otherwise) or 0x0D00 (NULL or empty name). */
int VLIBCProcModuleIsLoad(const char *szModule);

typedef struct _tag_VLIBPROCINFO {
	int pid;
	int ppid;
	char szName[16];
	char state;
	int ruid;
	int rgid;
	int euid;
	int egid;
} VLIBPROCINFO;

/*
 * Reads "/proc/<pid>/status" into a new record (free with VLIBCProcInfoFree). 0 with *ppInfo
 * set; -1 with 0x0D00 (pid <= 0, NULL output), 0x0200 (out of memory), the reader's code, or
 * 0x8100 (a field missing or malformed).
 */
int VLIBCProcGetByPid(pid_t pid, VLIBPROCINFO **ppInfo);

/* NULL allowed. */
void VLIBCProcInfoFree(VLIBPROCINFO *pInfo);

/*
 * The number of service connections the appliance allows: "maxservices" of
 * "/etc.defaults/vexoinfo.conf", else derived from the physical memory. Computed once per
 * process (a positive result is kept); negative when it cannot be computed.
 */
int VLIBCProcMaxConnectionGet(void);

#ifdef __cplusplus
}
#endif

#endif
