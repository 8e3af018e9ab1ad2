/* integration/cad/myrio/vyxmyrio.h — QanMyrIO, the raster viewer's
 * file-interface library: the twelve functions the viewer calls when it
 * needs a file name. Plain C.
 */
#ifndef QAN_INTEGRATION_CAD_MYRIO_VYXMYRIO_H
#define QAN_INTEGRATION_CAD_MYRIO_VYXMYRIO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(QAN_BUILDING_MYRIO)
#define VYXMYRIO_API __attribute__((visibility("default")))
#else
#define VYXMYRIO_API
#endif

#define VYXMYRIO_SETTINGS "QanMyrio.ini"
#define VYXMYRIO_MAIN_WINDOW "MyriadMainFrame"

/* The open and save dialogs' description, in the system dialogs' field
 * order; the viewer owns every buffer it points to. */
typedef struct VyxOpenFileName {
    uint32_t lStructSize;
    uint32_t hwndOwner;
    uint32_t hInstance;
    const char* lpstrFilter;        /* pairs of zero-ended texts, a final zero */
    char* lpstrCustomFilter;
    uint32_t nMaxCustFilter;
    uint32_t nFilterIndex;
    char* lpstrFile;                /* in: the first name; out: the choice */
    uint32_t nMaxFile;              /* bytes of lpstrFile */
    char* lpstrFileTitle;
    uint32_t nMaxFileTitle;
    const char* lpstrInitialDir;
    const char* lpstrTitle;
    uint32_t Flags;                 /* OFN_ bits */
    uint16_t nFileOffset;
    uint16_t nFileExtension;
    const char* lpstrDefExt;
} VyxOpenFileName;

VYXMYRIO_API int32_t getOpenImageName(VyxOpenFileName* ofn);
VYXMYRIO_API void doneWithDocument(const char* image);
VYXMYRIO_API int32_t getOpenMarkupName(VyxOpenFileName* ofn);
VYXMYRIO_API int32_t getSaveMarkupName(VyxOpenFileName* ofn, const char* image);
VYXMYRIO_API void doneWithMarkup(void);
VYXMYRIO_API int32_t getLinkedMarkupInfo(void);
VYXMYRIO_API void getImageTitle(const char* image, char* title, int32_t size);
VYXMYRIO_API int32_t getOpenStackName(VyxOpenFileName* ofn);
VYXMYRIO_API int32_t getSaveStackName(VyxOpenFileName* ofn);
VYXMYRIO_API int32_t getOpenMVSName(VyxOpenFileName* ofn);
VYXMYRIO_API int32_t getSaveMVSName(void);
VYXMYRIO_API void doneWithMVS(void);

#ifdef __cplusplus
}
#endif

#endif
