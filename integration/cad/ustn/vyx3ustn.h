/* integration/cad/ustn/vyx3ustn.h — QanUstn, the CAD editor's module: the
 * exports its MDL application calls. Plain C; texts are 8-bit (UTF-8 here).
 */
#ifndef QAN_INTEGRATION_CAD_USTN_VYX3USTN_H
#define QAN_INTEGRATION_CAD_USTN_VYX3USTN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(QAN_BUILDING_USTN)
#define VYX3USTN_API __attribute__((visibility("default")))
#else
#define VYX3USTN_API
#endif

/* Results of the open-type exports. */
#define VYX3USTN_NOT_HANDLED 5
#define VYX3USTN_NOTHING_TO_OPEN 11
#define VYX3USTN_OPEN_FETCHED 12
#define VYX3USTN_OPEN_LOCAL 13
#define VYX3USTN_PATH_SIZE 261

VYX3USTN_API int32_t vyx3ustn_dlmLoadLibraryCalls(void);
VYX3USTN_API int32_t vyx3ustn_dlmUnloadLibraryCalls(void);
VYX3USTN_API int initialize(const char* unused1, const char* unused2, void* unused3, uint32_t version);
VYX3USTN_API void vyx3ustn_dlmShutdown(void);
VYX3USTN_API int vyx3ustn_dlmIsRunning(void);
VYX3USTN_API int vyx3ustn_dlmGetMessage(char* buffer, int size, int type);

VYX3USTN_API void vyx3ustn_dlmProcessStartUpPrompt(void);
VYX3USTN_API int vyx3ustn_dlmStartUpDo(char* buffer);
VYX3USTN_API int vyx3ustn_dlmCmdPlantDesignPromptForOpenDlg(void);

VYX3USTN_API int vyx3ustn_dlmCmdFileOpen(char* buffer, const char* library);
VYX3USTN_API int vyx3ustn_dlmCmdCloseDesign(char* buffer, const char* library);
VYX3USTN_API int vyx3ustn_dlmCmdNewFile(const char* file, const char* library);
VYX3USTN_API int vyx3ustn_dlmCmdExit(const char* file, const char* library);
VYX3USTN_API int vyx3ustn_dlmCmdPlaceCell(char* outPath, const char* cellLibrary);
VYX3USTN_API int vyx3ustn_dlmCmdAttachReference(char* outPath, const char* referenceFile);
/* list: at least most * 262 bytes and one more. */
VYX3USTN_API int vyx3ustn_dlmCmdFileCopyFromLibrary(const char* file, char* list, int most);
VYX3USTN_API int vyx3ustn_dlmCmdVyxCommand(const char* file);
VYX3USTN_API int vyx3ustn_dlmCmdVyxUpdate(const char* file);

VYX3USTN_API int vyx3ustn_dlmDocAskCloseOption(const char* file, int mode);
VYX3USTN_API int vyx3ustn_dlmDocGetTrackingValue(char* out, int size, const char* name, const char* file);
VYX3USTN_API int vyx3ustn_dlmDocSetTrackingValue(const char* value, const char* name, const char* file);
VYX3USTN_API int vyx3ustn_dlmDocIsTracked(char* library, const char* file);
VYX3USTN_API int vyx3ustn_dlmLibrarySelect(char* library);
VYX3USTN_API int32_t vyx3ustn_dlmDeleteFile(const char* path);

/* out: at least 257 bytes. */
VYX3USTN_API int32_t vyx3ustn_dlmReadAutoCommandFromIni(char* out, int kind, int n);
VYX3USTN_API int32_t vyx3ustn_dlmReadMdlAppCommandFromIni(char* out, const char* mdlApplication, const char* key);

VYX3USTN_API int vyx3ustn_dlmPropertyExchange(int direction, int unused, const char* file, const char* library,
                                              void* tagCallback, void* textCallback);

#ifdef __cplusplus
}
#endif

#endif
