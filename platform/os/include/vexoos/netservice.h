/*
 * The operating system's control of its network services and application services as whole
 * sets, for jobs that must keep them from changing settings underneath (a configuration
 * restore), the system logging daemon's run key, the firewall's rule reload and whether the
 * network backup service is on.
 */
#ifndef VEXOOS_NETSERVICE_H
#define VEXOOS_NETSERVICE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Actions of VLIBNetService. */
#define VLIB_NET_SERVICE_ACTION_STOP  1
#define VLIB_NET_SERVICE_ACTION_START 2

/* The service type of the application services. */
#define VLIB_SERVICE_TYPE_APP 16

/* What one VLIBNetService call did; the caller passes it zeroed. */
typedef struct _tag_VLIB_NET_SERVICE_RESULT {
	int done;     /* services the action reached */
	int failed;   /* services it failed on */
	int skipped;  /* services of the mask that are not installed or not enabled */
	int reserved; /* 0 */
} VLIB_NET_SERVICE_RESULT;

/* Stops (action 1) or starts (action 2) the network services of the mask. 0, or -1 (0x0D00 for
 * an unknown action or a NULL result). */
int VLIBNetService(unsigned int mask, int action, VLIB_NET_SERVICE_RESULT *pResult);
/* Pauses every service of the type for the reason, or takes that reason back; a service stays
 * paused while any reason holds it. 0, or -1 (0x0D00 for an empty reason). */
int VLIBServiceTypePauseByReason(int type, const char *szReason);
int VLIBServiceTypeResumeByReason(int type, const char *szReason);
/* Sets the logging daemon's run key from the appliance settings (0: as they say). 0 or -1. */
int VEXOVexologd(int action);
/* Reloads the firewall rules from the services' ports. 0, or -1. */
int VEXOFwRuleHup(void);

#ifdef __cplusplus
}
#endif

#endif
