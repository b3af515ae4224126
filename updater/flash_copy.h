// The byte work of the flash patch: images written to and compared with MTD devices, and the
// checksums of image files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "run_state.h"

// Writes the patch loop's progress, 60 to 100, from the bytes written and read back so far.
void flash_progress(UPDT_RUN &run);
// Writes the first length bytes of szFile to szDevice / compares them with what it holds, in
// blocks of blockSize bytes, counting them in the patch's progress.
int UPDTCopyFile(UPDT_RUN &run, const char *szFile, const char *szDevice, uint64_t length, size_t blockSize);
int UPDTVerifyFile(UPDT_RUN &run, const char *szFile, const char *szDevice, uint64_t length, size_t blockSize);
// The checksum and size that /usr/bin/cksum reports for szPath.
int UPDTCksumGet(const char *szPath, unsigned long *pCksum, unsigned long long *pSize);
