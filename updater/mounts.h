// Mounts of the installed root and of the boot volumes: 0, or the failing command's exit status.
#pragma once

int UPDTMountRootPartition(const char *szDevice);
int UPDTMountUbiVolume(const char *szVolume, const char *szDir, int ubifs);
int UPDTUmountForce(const char *szPath);
