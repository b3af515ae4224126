/* The program banner that the system's command-line tools print above their usage text. */
#ifndef VEXOCORE_COPYRIGHT_H
#define VEXOCORE_COPYRIGHT_H

#ifdef __cplusplus
extern "C" {
#endif

/* Writes the banner, one or more lines each ending in a newline, to standard output (stdio). */
void VLIBCopyright(void);

#ifdef __cplusplus
}
#endif

#endif
