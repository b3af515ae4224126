/*
 * Network interfaces and addresses: the interfaces as the kernel shows them (flags, hardware
 * address, address) and as configured ("/etc/sysconfig/network-scripts/ifcfg-<name>", and for
 * interfaces on DHCP the lease file "/etc/dhcpc/dhcpcd-<name>.info"), address texts, bridge
 * settings and traffic counters; the resolver settings, name lookups, reachability, the local
 * ports in use and the DHCP server's per-interface files.
 */
#ifndef VEXOSDK_NET_H
#define VEXOSDK_NET_H

#include <stdint.h>

#include "vexocore/szlist.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VEXO_IFCFG_PATTERN "/etc/sysconfig/network-scripts/ifcfg-%s"
#define VEXO_DHCPC_INFO_PATTERN "/etc/dhcpc/dhcpcd-%s.info"
#define VEXO_PROC_NET_DEV "/proc/net/dev"

/* VLIBNetGetInterfaceInfo kinds: one of the first four, with the two modifiers. */
#define VEXO_NET_KIND_ETHERNET 0x1    /* plain Ethernet: no bond masters, no VLANs */
#define VEXO_NET_KIND_ADDRESSABLE 0x2 /* interfaces that carry an address: no bond slaves, no VLAN real devices */
#define VEXO_NET_KIND_HEARTBEAT 0x4   /* keep the cluster's heartbeat interface */
#define VEXO_NET_KIND_NO_SLAVE 0x8    /* no bond slaves */
#define VEXO_NET_KIND_HA_ADDR 0x10    /* the cluster's addresses instead of the interface's */

/* The interface's link state when the kernel reports it running. */
#define VEXO_NET_LINK_RUNNING 2

/* NETINFO configuration kinds. */
#define VEXO_NET_CONF_DHCP 0
#define VEXO_NET_CONF_STATIC 1

/* BRREQ kinds. */
#define VEXO_BR_PLAIN 1      /* no bridge: a plain interface */
#define VEXO_BR_BRIDGE 2     /* the bridge, with its primary port */
#define VEXO_BR_BRIDGE_LAN 3 /* the bridge of the local LAN */
#define VEXO_BR_MEMBER 4     /* a member port, with its bridge */

typedef struct _tag_IFREC {
	char szName[16];
	unsigned char hwAddr[6];
	char szIP[64];
	int linkState; /* VEXO_NET_LINK_RUNNING or 0 */
	int flags;     /* the kernel's IFF_ bits */
	char szMask[20];
} IFREC;

typedef struct _tag_NETINFO {
	int confKind; /* VEXO_NET_CONF_DHCP or VEXO_NET_CONF_STATIC */
	int linkUp;   /* 0 or 1 */
	char szName[16];
	unsigned char hwAddr[6];
	char szIP[20];
	char szMask[20];
} NETINFO;

typedef struct _tag_NETSTAT {
	int valid;
	char szName[16];
	int64_t rxBytes;
	int64_t txBytes;
	int64_t rxPackets;
	int64_t txPackets;
} NETSTAT;

typedef struct _tag_BRREQ {
	int kind; /* VEXO_BR_* */
	char szDev[16];
	char szOther[16]; /* the bridge of a member port, or the primary port of a bridge */
} BRREQ;

typedef struct _tag_ADDRTEXT {
	char szAddr[46];
	int family; /* AF_INET (2) or AF_INET6 (10) */
} ADDRTEXT;

/* The DHCP server's settings of one interface and range. */
typedef struct _tag_DHCPDCONF {
	int reserved[2];
	int leaseTime;
	char szStart[20];
	char szEnd[20];
	char szIfname[16];
	char szDomain[4096]; /* empty when none */
	char szDns1[20];
	char szDns2[20]; /* empty when none */
	char szMask[20];
	char szRouter[20];
	char szTag[32]; /* names the range */
} DHCPDCONF;

/* ---- interfaces ---- */

/* Lists up to max interfaces of kind into pRecs (NULL: count only). The count or -1. */
int VLIBNetGetInterfaceInfo(IFREC *pRecs, int max, unsigned kind);
/* One interface from the kernel, and with pNetInfo its configuration. 1 up, 0 down, -1. */
int VEXONetGetIfInfo(const char *szIfname, IFREC *pRec, NETINFO *pNetInfo);
/* VEXONetGetIfInfo with the cluster's address and netmask when the cluster runs. */
int VEXONetGetIfInfoHA(const char *szIfname, IFREC *pRec, NETINFO *pNetInfo);
/* The configured address and netmask (lease file on DHCP, ifcfg file when static). 0 or -1. */
int VEXONetGetIfIPConfig(const char *szIfname, NETINFO *pNetInfo);
/* The addressable interface whose configured address is szIP, or the one at index. 1, 0, -1. */
int VEXONetGetCard1(NETINFO *pNetInfo, int index, const char *szIP);
int VEXONetGetCard1HA(NETINFO *pNetInfo, int index, const char *szIP);
/* 1 when the ifcfg file says dhcp; 0 otherwise (a missing key is written as static). */
int BlVEXOLnxIsDHCP(const char *szIfname);
/* 1 when the ifcfg file says static, else 0. */
int VEXONetIfIsStaticIP(const char *szIfname);
/* The configured address of an addressable interface. 1, 0 (not addressable), -1. */
int VEXOILnxGetIP(IFREC *pRec, char *szIP, int cbIP);
/* 1 when the interface is listed by VLIBNetGetInterfaceInfo(kind), else 0. */
int VEXONetIsDevTypeMatch(IFREC *pRec, unsigned kind);
/* The host name up to its first "." into szHost (64 bytes). 1, 0 (empty), -1. */
int VEXOLnxGetHostname(char *szHost);

/* ---- address texts ---- */

int VEXONetSepIP(const char *sz, int parts[4]);
int VEXONetIsIPAddr(const char *sz);
int VEXONetCalMask(const int parts[4]);
int VEXONetIsIPMask(char *sz);
int VEXONetIPFamilyGet(const char *sz);
int VEXONetIsSameSubnet(const char *a, const char *b, const char *mask);

/* ---- bridges and counters ---- */

int VEXONetSetBridgeConfig(BRREQ *pReq, NETINFO *pNetInfo);
NETSTAT *VEXONetStatInit(int n);
int VEXONetStatGetAll(NETSTAT *pStats, int n);
void VEXONetStatFree(NETSTAT *pStats);

/* ---- resolver, lookups, ports, DHCP server ---- */

#define VEXO_RESOLV_CONF "/etc/resolv.conf"
#define VEXO_RESOLV_CONF_STATIC "/etc/resolv.conf.static"
#define VEXO_RESOLV4_AUTO "/etc/iproute2/config/resolv4.conf"
#define VEXO_RESOLV6_AUTO "/etc/iproute2/config/resolv6.conf"
#define VEXO_SEARCH_AUTO "/etc/iproute2/config/search.conf"
#define VEXO_NMBLOOKUP "/usr/bin/nmblookup"
#define VEXO_DHCPD_DIR "/etc/dhcpd"

int VEXONetDNSListGet(VLIBSZLIST **ppList);
int VEXONetDNSGet(char *szDNS, int cbDNS);
int VEXONetDNSSet(const char *szDNS);
int VEXONetDNSListSet(VLIBSZLIST *pList);
int VEXONetDNSModeSet(const char *szMode);
int VEXONetDNSUpdate(void);
int VEXONetHostAddrGetEx(const char *szHost, int port, ADDRTEXT *pItems, int nItems, int bCountAll);
int VEXONetHostAddrGet(const char *szHost, ADDRTEXT *pItems, int nItems, int bCountAll);
int VEXONetIsConnected(const char *szHost, int port, int timeout);
int VEXONetGetPortUsedInRange(int *pPorts, int *pnPorts, int from, int to, int proto);
/* 1 on success, 0 on failure. */
int VEXONetSetDhcpdConfigFiles(DHCPDCONF *pConf, int bEnable);

#ifdef __cplusplus
}
#endif

#endif
