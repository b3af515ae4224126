/*
 * Small controls of the operating system's network services: the firewall's rule reload and
 * whether the network backup service is on.
 */
#ifndef VEXOOS_NETSVC_H
#define VEXOOS_NETSVC_H

#ifdef __cplusplus
extern "C" {
#endif

/* Reloads the firewall rules from the services' ports. 0, or -1. */
int VEXOFwRuleHup(void);
/* 1 when the network backup service ("rsyncd") is enabled, else 0. */
int VEXONetBkpIsEnabled(void);

#ifdef __cplusplus
}
#endif

#endif
