/* integration/groupware/client/qankestoc.h — the groupware helper library of
 * the stand-in: whole notes between a database and a file, and deletes.
 *
 * Every export writes a text into the error buffer (size bytes, always ended
 * by a zero) when it fails, and returns 0 on success or a system error
 * number: 2 no such file, 5 the file cannot be written, 13 the file is no
 * whole-note file, 87 a bad argument, 1168 no such note, 1326 the session
 * was refused, 1359 the store failed.
 */
#ifndef QAN_GROUPWARE_QANKESTOC_H
#define QAN_GROUPWARE_QANKESTOC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(QAN_BUILDING_QANKESTOC)
#define QANKESTOC_API __attribute__((visibility("default")))
#else
#define QANKESTOC_API
#endif

QANKESTOC_API int32_t vyxkestoc_DeleteDoc(char* error, int32_t size, uint32_t noteId, const char* databasePath,
                                          const char* server);
/* whole 1: the files' bytes too; 0: the items and rich text only. */
QANKESTOC_API int32_t vyxkestoc_SaveNoteToFile(char* error, int32_t size, const char* targetPath, uint32_t noteId,
                                               int32_t whole, const char* databasePath, const char* server);
QANKESTOC_API int32_t vyxkestoc_CreateNoteFromFile(char* error, int32_t size, uint32_t* noteId, int32_t* flag,
                                                   const char* sourcePath, int32_t mode, const char* databasePath,
                                                   const char* server);
QANKESTOC_API int32_t vyxkestoc_DeleteDocsInKDB(char* error, int32_t size, const char* supportPath, const char* server);

typedef int32_t (*QANKESTOC_FN_DeleteDoc)(char*, int32_t, uint32_t, const char*, const char*);
typedef int32_t (*QANKESTOC_FN_SaveNoteToFile)(char*, int32_t, const char*, uint32_t, int32_t, const char*, const char*);
typedef int32_t (*QANKESTOC_FN_CreateNoteFromFile)(char*, int32_t, uint32_t*, int32_t*, const char*, int32_t, const char*,
                                                   const char*);
typedef int32_t (*QANKESTOC_FN_DeleteDocsInKDB)(char*, int32_t, const char*, const char*);

#ifdef __cplusplus
}
#endif

#endif
