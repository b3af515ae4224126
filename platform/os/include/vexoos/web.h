/*
 * The web server's settings of the operating system: the web hosting package, the additional
 * HTTP port, the HTTP and HTTPS ports, HTTPS of the web service, and the user virtual hosts.
 * Settings are the keys of "/etc/vexoinfo.conf" ("addport", "httpport", "httpsport",
 * "runWebHTTPS"); the package runs as the service "hostarium"; the virtual hosts are the two
 * user virtual-host files that VEXOVHostInfoALLGet reads.
 */
#ifndef VEXOOS_WEB_H
#define VEXOOS_WEB_H

#include "vexosdk/service_port.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 0, or -1. */
int VEXOHostariumStart(void);
int VEXOHostariumStop(void);
/* "addport" "yes" (isEnabled non-zero) or "no". 0, or -1. */
int VEXOHttpConfigSet(int isEnabled);
/* The port of the additional HTTP port, or of HTTPS: a decimal text from 1 to 65535. 0, or -1
 * (0x0D00). */
int VEXOHttpPortSet(const char *szPort);
int VEXOHttpsPortSet(const char *szPort);
/* "runWebHTTPS" "yes" or "no". 0, or -1. */
int VEXOHTTPSWebSet(int on);
/* Replaces both user virtual-host files by the first count hosts of pList (http hosts into the
 * http file, https hosts into the https file, each file with the Listen lines of its ports).
 * 0, or -1: 0x0D00 for a negative count, a host without name or folder, a name or folder
 * with a line break, '"', a blank or a control character, a folder with a ".." step or a port
 * out of 1..65535; 0x0B00. */
int VEXOVHostInfoAllSet(const VEXO_VHOST *pList, int count);

#ifdef __cplusplus
}
#endif

#endif
