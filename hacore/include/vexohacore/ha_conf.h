/*
 * The cluster settings file "/usr/vexo/vexoha/etc/ha.conf" (key="value" lines), the local host
 * name the cluster goes by, and the network summary of the cluster interfaces.
 */
#ifndef VEXOHACORE_HA_CONF_H
#define VEXOHACORE_HA_CONF_H

#ifdef __cplusplus
#include <string>
extern "C" {
#endif

#define HA_CONF_PATH "/usr/vexo/vexoha/etc/ha.conf"

/* A setting's item number. Items 23..32, 39 and 40 take an interface number n of 0..11. */
typedef int HA_CONF_TYPE;
#define HA_CONF_DRBD_IF                0  /* "drbd_if" */
#define HA_CONF_DRBD_IP0               1  /* "drbd_ip0" */
#define HA_CONF_DRBD_IP1               2  /* "drbd_ip1" */
#define HA_CONF_DRBD_NETMASK           3  /* "drbd_netmask" */
#define HA_CONF_DRBD_BOND_MODE_ORIGIN  4  /* "drbd_bond_mode_origin" */
#define HA_CONF_DRBD_MTU_ORIGIN        5  /* "drbd_mtu_origin" */
#define HA_CONF_HOST0                  6  /* "host0" */
#define HA_CONF_HOST1                  7  /* "host1" */
#define HA_CONF_IP0                    8  /* "ip0" */
#define HA_CONF_IP1                    9  /* "ip1" */
#define HA_CONF_COROSYNC_KEY           10 /* "corosync_key" */
#define HA_CONF_HA_MAC                 11 /* read: the MAC of interface n of the cluster's node */
#define HA_CONF_HA_SN                  12 /* "ha_sn" */
#define HA_CONF_HA_SN_CUSTOM           13 /* "ha_sn_custom" */
#define HA_CONF_HA_HOSTNAME            14 /* "ha_hostname" */
#define HA_CONF_HA_IF_MAIN             15 /* "ha_if_main" */
#define HA_CONF_HA_GATEWAY             16 /* "ha_gateway" */
#define HA_CONF_BEGIN_TIME             17 /* "begin_time" */
#define HA_CONF_IS_HYBRID              18 /* "is_hybrid" */
#define HA_CONF_MODEL_GROUP            19 /* "model_group" */
#define HA_CONF_MODEL0                 20 /* "model0" */
#define HA_CONF_MODEL1                 21 /* "model1" */
#define HA_CONF_LAN_NUM                22 /* "lan_num" */
#define HA_CONF_HA_IF                  23 /* "ha_if" + n */
#define HA_CONF_HA_IP                  24 /* "ha_ip" + n */
#define HA_CONF_HA_NETMASK             25 /* "ha_netmask" + n */
#define HA_CONF_HA_IF_ENABLED          26 /* "ha_if_enabled" + n */
#define HA_CONF_HA_BOND_IF             27 /* "ha_bond_if" + n */
#define HA_CONF_HA_BOND_IP             28 /* "ha_bond_ip" + n */
#define HA_CONF_HA_BOND_NETMASK        29 /* "ha_bond_netmask" + n */
#define HA_CONF_HA_BOND_IF_ENABLED     30 /* "ha_bond_if_enabled" + n */
#define HA_CONF_MAC0                   31 /* "mac0_" + n */
#define HA_CONF_MAC1                   32 /* "mac1_" + n */
#define HA_CONF_LOCAL_DRBD_IP          33
#define HA_CONF_REMOTE_DRBD_IP         34
#define HA_CONF_LOCAL_HOST             35
#define HA_CONF_REMOTE_HOST            36
#define HA_CONF_LOCAL_IP               37
#define HA_CONF_REMOTE_IP              38
#define HA_CONF_LOCAL_MAC              39
#define HA_CONF_REMOTE_MAC             40
#define HA_CONF_MAX                    40
#define HA_CONF_NONE                   42 /* refused by every accessor */

#define HA_CONF_IF_MAX 12

/* A node: this one, the peer, the one named by host0, by host1. */
typedef int HA_NODE_TYPE;
#define HA_NODE_LOCAL  1
#define HA_NODE_REMOTE 2
#define HA_NODE_HOST0  16
#define HA_NODE_HOST1  32

/* The whole file as one record of NUL-terminated fields. */
typedef struct {
	char szDrbdIf[16];
	char szDrbdIp0[20];
	char szDrbdIp1[20];
	char szDrbdNetmask[20];
	char szDrbdBondModeOrigin[2];
	char szDrbdMtuOrigin[6];
	char szHost0[64];
	char szHost1[64];
	char szIp0[20];
	char szIp1[20];
	char szCorosyncKey[10];
	char szHaMac[18];
	char szHaSn[36];
	char szHaSnCustom[32];
	char szHaHostname[64];
	char szHaIfMain[16];
	char szHaGateway[20];
	char szHaIf[HA_CONF_IF_MAX][16];
	char szHaIp[HA_CONF_IF_MAX][20];
	char szHaNetmask[HA_CONF_IF_MAX][20];
	char szHaIfEnabled[HA_CONF_IF_MAX][8];
	char szHaBondIf[HA_CONF_IF_MAX][16];
	char szHaBondIp[HA_CONF_IF_MAX][20];
	char szHaBondNetmask[HA_CONF_IF_MAX][20];
	char szHaBondIfEnabled[HA_CONF_IF_MAX][8];
	char szMac0[HA_CONF_IF_MAX][18];
	char szMac1[HA_CONF_IF_MAX][18];
	char szBeginTime[32];
	char szIsHybrid[8];
	char szModelGroup[16];
	char szModel0[64];
	char szModel1[64];
	char szLanNum[8];
} HA_CONF_STRUCT;

/* One row of the network summary. */
typedef struct {
	char szIf[16];
	char szIp[20];
	char szNetmask[20];
	int reserved; /* left zero */
} HA_NETINFO;

/* Settings access; 0 on success, -1 on failure. */
int VEXOHAGetConf(int item, int n, char *buf, int size);
int VEXOHASetConf(int item, int n, const char *value);
/* 0 when at least one key was read, -1 when none was. */
int HAConfStructGet(HA_CONF_STRUCT *conf);
int HAConfStructSet(const HA_CONF_STRUCT *conf);
/* Empties the value of every key. */
int VEXOHAResetConf(void);
/* Forgets the peer's host name, address and MAC addresses. */
int VEXOHACleanConfRemote(void);
/* The host-name item of nodeType (6, 7, 35, 36), or HA_CONF_NONE. */
int VEXOHANodeTypeToConfType(int nodeType);
/* Writes the link-local DRBD pair 169.254.1.1 / 169.254.1.2, netmask 255.255.255.252. */
int VEXOHAGenDrbdIP(void);
int HAGetHeartbeatIF(char *buf, int size);
int HAGetHAHostname(char *buf, int size);
int HAGetOriginalHostname(char *buf, int size, int local);
int HASetHAHostname(const char *name);
/* kind 0 interface name, 1 address, 2 netmask, 3 enabled flag of "ethN" or "bondN". */
int VEXOHAGetConfByIF(int kind, const char *ifname, char *buf, int size);
int HAGetIFConfInfo(const char *ifname, char *ip, int ipLen, char *mask, int maskLen, int *enabled);
int HASetIFConfInfo(const char *ifname, const char *ip, const char *mask, int enable);
/* rows: 12 entries; the number filled, or -1. */
int HAGetHANetinfo(HA_NETINFO *rows, int count);

/* This node's host name into a 64-byte buffer: 1, or 0 / -1 when it is unknown. */
int GetLocalHostname(char *buf);
/* The kernel's host name up to the first ".", into 64 bytes: 1, 0 when empty, -1. */
int HAVEXOLnxGetHostname(char *buf);

#ifdef __cplusplus
}

/* GetLocalHostname as a string (what the buffer holds, possibly empty, on failure). */
std::string GetLocalHostname();
#endif

#endif
