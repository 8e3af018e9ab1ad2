/* integration/cad/av15/vyxav15.h — QanAv15, the CAD viewer's
 * document-management library: the entry points the viewer calls. Plain C.
 * Buffers the viewer hands in are its own fixed ones: paths of
 * VYXAV15_PATH_SIZE bytes, the markup name list of VYXAV15_NAMES_SIZE.
 */
#ifndef QAN_INTEGRATION_CAD_AV15_VYXAV15_H
#define QAN_INTEGRATION_CAD_AV15_VYXAV15_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(QAN_BUILDING_AV15)
#define VYXAV15_API __attribute__((visibility("default")))
#else
#define VYXAV15_API
#endif

#define VYXAV15_HANDLE 25500
#define VYXAV15_PATH_SIZE 261
#define VYXAV15_NAMES_SIZE 4096
#define VYXAV15_WINDOW "VYXAutoVueWindow"
#define VYXAV15_VIEW_DATA 5500     /* dwData of a WM_COPYDATA that asks for a view */
#define VYXAV15_COMMAND 0x707      /* a text command to the viewer's main window */
#define VYXAV15_DOC_PATH 1036      /* asks a document window for its file */

VYXAV15_API int32_t AvRegisterProc(int32_t* handle, uint32_t viewerWindow, intptr_t unused);
VYXAV15_API int32_t AvUnRegisterProc(int32_t handle);
VYXAV15_API int32_t AvSelectProc(int32_t handle, intptr_t unused1, uint32_t request, intptr_t unused2,
                                 const char* document, char* names);
VYXAV15_API int32_t AvOpenProc(int32_t handle, intptr_t unused1, uint32_t request, intptr_t unused2,
                               intptr_t unused3, char* fileName, char* outPath);
VYXAV15_API int32_t AvSaveProc(int32_t handle, intptr_t unused1, uint32_t request, const char* document,
                               const char* markup, intptr_t unused2, char* outMarkup, char* outMarkup2);
VYXAV15_API int32_t AvSaveAsProc(int32_t handle, intptr_t unused1, uint32_t request, const char* document,
                                 const char* markup, intptr_t unused2, char* outMarkup, char* outMarkup2);
VYXAV15_API int32_t AvCloseProc(int32_t handle, intptr_t unused1, uint32_t request, intptr_t unused2,
                                intptr_t unused3, const char* file, intptr_t unused4);
VYXAV15_API int32_t AvNewProc(int32_t handle, intptr_t unused1, uint32_t request, intptr_t unused2,
                              intptr_t unused3, intptr_t unused4, intptr_t unused5);
VYXAV15_API int32_t AvDMActionProc(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t);
VYXAV15_API int32_t AvGetDocInfoProc(int32_t handle, intptr_t unused, uint32_t request, int32_t subRequest,
                                     const char* document, const char* file, char* outText, int32_t outSize);
VYXAV15_API int32_t AvSetDocInfoProc(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t);
VYXAV15_API void VyxCmdFunc(void);

#ifdef __cplusplus
}
#endif

#endif
