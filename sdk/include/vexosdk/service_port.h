/*
 * Service port files: the ports that network services listen on, one section per service in the
 * files of "/usr/vexo/etc/services.d" and "/usr/local/etc/services.d".
 */
#ifndef VEXOSDK_SERVICE_PORT_H
#define VEXOSDK_SERVICE_PORT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VEXO_SERVICE_CONF_DIR       "/usr/vexo/etc/services.d"
#define VEXO_SERVICE_CONF_LOCAL_DIR "/usr/local/etc/services.d"

/* Location mask of VEXOServiceConfEnum. */
#define VEXO_SERVICE_CONF_LOC_SYSTEM 0x1
#define VEXO_SERVICE_CONF_LOC_LOCAL  0x2

/* Port directions. */
#define VEXO_SERVICE_PORT_SRC 0
#define VEXO_SERVICE_PORT_DST 1

/* Protocol bits. */
#define VEXO_SERVICE_PROTO_TCP 0x1
#define VEXO_SERVICE_PROTO_UDP 0x2

/* One port entry, a node of a singly linked list: five 32-bit words, then the next pointer. */
typedef struct _tag_VEXO_SERVICE_CONF_PORT {
	int32_t direction; /* VEXO_SERVICE_PORT_SRC or VEXO_SERVICE_PORT_DST */
	int32_t isRange;   /* 1: from..to */
	int32_t protocol;  /* VEXO_SERVICE_PROTO_* bits */
	int32_t from;      /* the port, or the first port of a range */
	int32_t to;        /* last port of a range; single ports 0 or from */
	struct _tag_VEXO_SERVICE_CONF_PORT *next;
} VEXO_SERVICE_CONF_PORT;

/* One service section; texts NUL-terminated, cut to their size. */
typedef struct _tag_VEXO_SERVICE_CONF_SECTION {
	char name[256];
	char titleSection[64];
	char titleKey[128];
	char title[128];
	char descSection[64];
	char descKey[128];
	char desc[128];
	int portForward;
	VEXO_SERVICE_CONF_PORT *srcPorts; /* may be empty */
	VEXO_SERVICE_CONF_PORT *dstPorts;
	struct _tag_VEXO_SERVICE_CONF_SECTION *next;
} VEXO_SERVICE_CONF_SECTION;

/* One parsed port file. */
typedef struct _tag_VEXO_SERVICE_CONF {
	int version;
	char supportKey[128];
	char runKey[128];
	VEXO_SERVICE_CONF_SECTION *sections;
	struct _tag_VEXO_SERVICE_CONF *next;
} VEXO_SERVICE_CONF;

/* "ssh_port" of "/etc/vexoinfo.conf" into *port (22 unless 1..65535). 0, or -1 when the settings
 * cannot be read. */
int VEXOServiceSSHPortGet(unsigned *port);

/* Pushes a copy of the template entry at the head of *ppList. 0, or -1 (0x0D00 for a bad
 * template, 0x0200). */
int VEXOServiceComposePortInfo(const VEXO_SERVICE_CONF_PORT *pTemplate, VEXO_SERVICE_CONF_PORT **ppList);
/* Pushes a deep copy of the template section (its port lists in their order) at the head of
 * *ppList. 0, or -1. */
int VEXOServiceComposeSectionInfo(const VEXO_SERVICE_CONF_SECTION *pTemplate, VEXO_SERVICE_CONF_SECTION **ppList);

/* Free whole lists; NULL allowed. */
void VEXOServiceConfPortsFree(VEXO_SERVICE_CONF_PORT *pList);
void VEXOServiceConfSectionFree(VEXO_SERVICE_CONF_SECTION *pList);
void VEXOServiceConfFree(VEXO_SERVICE_CONF *pList);

/* The list as port text ("8080:8090,80", from the head) and protocol text ("tcp,udp"). Every
 * entry must carry the same protocol. 0, or -1 (0x0D00; 0xBF00 when a buffer is too small). */
int VEXOServiceConfPortsToStr(const VEXO_SERVICE_CONF_PORT *pList, char *szPorts, int cbPorts, char *szProtocol,
			      int cbProtocol);
/* Parses "ports/protocols" into entries of the direction pushed at the head of the empty list
 * *ppList: the list holds them in reverse order of the text. 0, or -1 (the list left empty). */
int VEXOServiceConfPortsGet(const char *szSpec, int direction, VEXO_SERVICE_CONF_PORT **ppList);
/* "tcp", "udp", "tcp,udp" (any case, spaces allowed) as a mask; NULL or empty gives 3. The mask,
 * or -1 with 0x0D00. */
int VEXOServiceConfProtocolGet(const char *szProtocol);
/* 1 when the text is one or more decimal digits with a value below 65536, else 0. */
int VEXOServiceConfPortNumberCheck(const char *szPort);

/* Reads one section of a port file and pushes it at the head of *ppList. 0, or -1. */
int VEXOServiceConfSectionGet(const char *szFile, const char *szSection, VEXO_SERVICE_CONF_SECTION **ppList);
/* Reads a port file (its readable service sections) and pushes it at the head of *ppList. 0, or
 * -1 when no service section could be read. */
int VEXOServiceConfGet(const char *szFile, VEXO_SERVICE_CONF **ppList);
/* Reads every file of the directory, in alphabetical order. The number read, or -1 (0x2A00). */
int VEXOServiceConfDirEnum(VEXO_SERVICE_CONF **ppList, const char *szDir);
/* Reads the directories of the location mask (1..3). The number of files read, or -1. */
int VEXOServiceConfEnum(VEXO_SERVICE_CONF **ppList, int location);

/* What a port-file writer is asked to do. */
typedef struct _tag_VEXO_SERVICE_CONF_REQUEST {
	int restartMode; /* 1..2; 2: VEXOServiceConfServRestart(restartMask) afterwards */
	int restartMask; /* 1..31; VEXO_SERVICE_RESTART_* */
	int sectionMode; /* 1..3; 1: add the section when missing, else replace it */
	int flags;       /* 1..31; VEXO_SERVICE_SET_*, also the check mask of VLIBIsPortConflict */
	char file[256];  /* port file name inside the directory, such as "vexo_tftpsys.sc" */
	char section[256];
	int location; /* 1..3; VEXO_SERVICE_CONF_LOC_*: bit 1 preferred */
} VEXO_SERVICE_CONF_REQUEST;

/* restartMask bits. */
#define VEXO_SERVICE_RESTART_FIREWALL 0x1
#define VEXO_SERVICE_RESTART_ROUTER   0x2

/* flags bits of a request. */
#define VEXO_SERVICE_SET_FW_CHECK    0x1
#define VEXO_SERVICE_SET_ROUTER_RULE 0x2
#define VEXO_SERVICE_SET_WRITE_FILE  0x4

#define VEXO_ROUTER_TOOL "/usr/vexo/sbin/vexoroutertool"

/* Sets the section's "dst.ports" (a destination list) or "src.ports" to the list after the port
 * conflict check, then runs the firewall check, the router rules and the restart the request
 * asks for. 0, or -1. */
int VEXOServiceConfPortsSet(const VEXO_SERVICE_CONF_REQUEST *pRequest, const VEXO_SERVICE_CONF_PORT *pList);
/* Adds or replaces the whole section (name, title, description and destination ports required)
 * after the port-conflict check; a file this call created is removed again when a later step
 * fails. 0, or -1. */
int VEXOServiceConfSectionSet(const VEXO_SERVICE_CONF_REQUEST *pRequest, const VEXO_SERVICE_CONF_SECTION *pSection);
/* Bit 1 reloads the firewall, bit 2 signals the router tool; either reloads "vexorelayd".
 * Mask 1..31. 0, or -1. */
int VEXOServiceConfServRestart(int restartMask);
/* The folders and files a request changes, copied to "<path>.tmp.<pid>", moved back from the
 * copies, or the copies removed. 0, or -1. */
int VEXOServiceConfBackup(const VEXO_SERVICE_CONF_REQUEST *pRequest);
int VEXOServiceConfRestore(const VEXO_SERVICE_CONF_REQUEST *pRequest);
int VEXOServiceConfBackupRemove(const VEXO_SERVICE_CONF_REQUEST *pRequest);

/* ---- port ranges ---- */

/* Sorted by from; from <= to; no two entries overlap or touch; isRange exactly when from != to.
 * Entries made here have direction 0 and protocol 0. */
typedef struct _tag_VLIB_PORT_RANGE {
	int count;
	VEXO_SERVICE_CONF_PORT *head;
} VLIB_PORT_RANGE;

/* A new empty range, or NULL. */
VLIB_PORT_RANGE *VLIBPortRangeCreate(void);
/* Frees the entries and the range; NULL allowed. */
void VLIBPortRangeDestory(VLIB_PORT_RANGE *pRange);
/* Merges a copy of the entry in; a single-port entry gets its to set to its from. 0, or -1. */
int VLIBPortRangeAdd(VLIB_PORT_RANGE *pRange, VEXO_SERVICE_CONF_PORT *pEntry);
/* Adds every port "p" and range "a:b" of the text (separated by commas or spaces). 0, or -1. */
int VLIBPortRangeImport(VLIB_PORT_RANGE *pRange, const char *szPorts);
/* Adds every entry of pOther. 0, or -1. */
int VLIBPortRangeJoin(VLIB_PORT_RANGE *pRange, const VLIB_PORT_RANGE *pOther);
/* Adds the ports both ranges hold to pOut. 0, or -1. */
int VLIBPortRangeOverlap(const VLIB_PORT_RANGE *pA, const VLIB_PORT_RANGE *pB, VLIB_PORT_RANGE *pOut);

/* Check mask bits of VLIBIsPortConflict. */
#define VLIB_PORT_CHECK_FORWARD  0x02
#define VLIB_PORT_CHECK_FIREWALL 0x04
#define VLIB_PORT_CHECK_SETTINGS 0x08
#define VLIB_PORT_CHECK_IN_USE   0x10

/* Are the ports of szPorts (ports and "a:b" ranges separated by spaces or commas) for the
 * protocols of szProtocols taken by a source of the mask (1..31), leaving out the services of
 * szSkip? Conflicting ports are added to *ppConflict, which the caller frees with
 * VEXOServiceConfPortsFree, also after -1; with the settings bit it is a merged range list.
 * 1 conflict, 0 none, -1 error. */
int VLIBIsPortConflict(const char *szSkip, const char *szPorts, const char *szProtocols, int mask,
		       VEXO_SERVICE_CONF_PORT **ppConflict);

#define VEXO_PORTFWD_RULE_PATH "/etc/portforward/rule.conf"
/* "/etc/portforward/rule.conf". */
const char *VEXOPortFwdRulePathGet(void);

/* ---- user web virtual hosts ---- */

#define VEXO_VHOST_HTTP_PATH  "/etc/httpd/sites-enabled-user/httpd-vhost.conf-user"
#define VEXO_VHOST_HTTPS_PATH "/etc/httpd/sites-enabled-user/httpd-ssl-vhost.conf-user"
#define VEXO_VHOST_HTTP  0
#define VEXO_VHOST_HTTPS 1

typedef struct _tag_VEXO_VHOST {
	int kind; /* VEXO_VHOST_HTTP or VEXO_VHOST_HTTPS */
	int port;
	char *serverName;   /* allocated */
	char *documentRoot; /* allocated, without its leading "/" */
	struct _tag_VEXO_VHOST *next;
} VEXO_VHOST;

/* The "Listen" ports of the file into the array of nPorts. Their number (0 when the file cannot
 * be opened), or -1 (more ports than the array holds). */
int VEXOVHostPortGet(const char *szPath, int *pPorts, int nPorts);
/* Appends the file's complete hosts of the kind to *ppList. Their number, or -1. */
int VEXOVHostInfoGet(const char *szPath, int kind, VEXO_VHOST **ppList);
/* The hosts of the http file, then those of the https file. Their number, or -1. */
int VEXOVHostInfoALLGet(VEXO_VHOST **ppList);
/* A zeroed host, or NULL. */
VEXO_VHOST *VEXOVHostCreate(void);
/* Appends the host at the end of *ppHead. */
void VEXOVHostAppend(VEXO_VHOST **ppHead, VEXO_VHOST *pHost);
/* Appends pSecond at the end of pList. 0, or -1 for NULL. */
int VEXOVHostJoin(VEXO_VHOST *pList, VEXO_VHOST *pSecond);
/* Frees every host with its strings; NULL allowed. */
void VEXOVHostFree(VEXO_VHOST *pList);

#ifdef __cplusplus
}
#endif

#endif
