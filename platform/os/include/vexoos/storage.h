/*
 * The storage manager's question whether a storage space is being built: while it builds one
 * it keeps the marker file VEXO_SPACE_BUILD_FILE_PATH, which names the space being built.
 */
#ifndef VEXOOS_STORAGE_H
#define VEXOOS_STORAGE_H

#ifdef __cplusplus
extern "C" {
#endif

#define VEXO_SPACE_BUILD_FILE_PATH "/run/vexostorage/space_build"

typedef struct _tag_vexo_space_build_file {
	char *szContent; /* what the marker holds, NUL-terminated */
} VEXO_SPACE_BUILD_FILE;

/* 0 with *ppObj (released with VEXOSpaceBuildFileObjFree) while a space is being built; -1 with
 * *ppObj NULL otherwise: 0x0700 when there is no marker (or it is no regular file), 0x0D00 for
 * a NULL argument, 0x0A00 when it cannot be read. */
int VEXOSpaceBuildFileGet(VEXO_SPACE_BUILD_FILE **ppObj);
/* Releases the object; NULL is allowed. */
void VEXOSpaceBuildFileObjFree(VEXO_SPACE_BUILD_FILE *pObj);

#ifdef __cplusplus
}
#endif

#endif
