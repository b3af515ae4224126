/*
 * The service registry of the operating system: the volume a service keeps its data on, the
 * daemons whose shared folders a service serves, and the map of services on external volumes.
 * Records live in "/var/lib/vexoos/service/<id>" as the line volume="<path>"; registered shares
 * in "/var/lib/vexoos/service_share/<service>" (the daemon's name), map entries in
 * "/var/lib/vexoos/service_map/<name>" (the volume path and its location type).
 */
#ifndef VEXOOS_SERVICE_H
#define VEXOOS_SERVICE_H

#include "vexosdk/volume.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The network backup service. */
#define VEXO_SERVICE_NETBKP 3
/* The database service. */
#define VEXO_SERVICE_MYSQL 7

typedef struct _tag_VEXO_SERVICE_SETTING {
	int id;
	int volume;            /* the volume's number, 0 when the service has none */
	char szVolumePath[52]; /* its path, "" when none */
} VEXO_SERVICE_SETTING;

/* The service's record into *pSetting (no record: volume 0). 0, or -1: 0x0D00 for a NULL
 * argument or an id below 1. */
int VEXOServiceSettingGet(int id, VEXO_SERVICE_SETTING *pSetting);
/* Chooses a volume for the service: the first mounted, writable volume of the supported
 * locations; its path into szPath (size bytes) and into the record. The volume's number (> 0),
 * 0 when there is none, -1 on failure (0x0D00, 0x0100). */
int VEXOServiceNewVolumeDecide(VEXO_SERVICE_SETTING *pSetting, char *szPath, int size);
/* Stores the service's volume. 0, or -1 (0x0D00, 0x0B00). */
int VEXOServiceSet(int id, const char *szVolumePath);

/* Registers (unregisters) the shared folders of the daemon szDaemon for the service szService.
 * 0, or -1: 0x0D00 for a bad name, 0x0B00 when the record cannot be written or removed. */
int VLIBServiceShareRegister(const char *szDaemon, const char *szService);
int VLIBServiceShareUnregister(const char *szDaemon, const char *szService);
/* Adds the service szName on the external volume pVolume (location type location) to the map;
 * flags are kept for callers and must be 0. 0, or -1 (0x0D00, 0x0B00). */
int VEXOServiceVolumeRegister(const char *szName, const VOLUME_PATH_INFO_EX *pVolume, int flags, int location);
/* Takes the service szName off the map; one not on it is no error. 0, or -1 (0x0D00, 0x0B00). */
int VEXOServiceVolumeUnregister(const char *szName, int flags);

#ifdef __cplusplus
}
#endif

#endif
