/*
 * The settings of the user interface's desktop.
 */
#ifndef VEXOOS_UI_H
#define VEXOOS_UI_H

#ifdef __cplusplus
extern "C" {
#endif

/* The pairing of this appliance with a peer backing up into it: "PairedClientInfo" of
 * "/usr/vexo/etc/vexoS2S.info". With isEnabled 0 the ids may be NULL (written empty). 0, or -1
 * (0x0D00 for a missing id while enabled or a text with a line break, '"' or a control
 * character; 0x0B00). */
int VEXOUISetS2S(int isEnabled, const char *szPairId, const char *szPairName);

#ifdef __cplusplus
}
#endif

#endif
