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

#ifdef __cplusplus
}
#endif

#endif
