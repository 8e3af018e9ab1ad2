/* integration/groupware/client/kesto.h — the groupware client stand-in: its
 * automation classes and what its window tells them.
 *
 *   Kesto.KestoSession      {6B1F3C10-2A4E-4C4B-9E51-7D0A1C2B3E01}
 *   Kesto.KestoUIWorkspace  {6B1F3C11-2A4E-4C4B-9E51-7D0A1C2B3E01}
 *
 * served by the module kestoclient (registered like every COM module). The
 * UI workspace answers for the window that runs in the process: the current
 * database window (server and database path) and the open document (its
 * note id, or a new document not saved yet, and the field holding the
 * cursor). Note ids are 32-bit numbers per database, told as lower-case
 * hexadecimal text.
 */
#ifndef QAN_GROUPWARE_KESTO_H
#define QAN_GROUPWARE_KESTO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(QAN_BUILDING_KESTOCLIENT)
#define KESTO_API __attribute__((visibility("default")))
#else
#define KESTO_API
#endif

/* The current database window: server (empty: the configured one) and path;
 * a null path closes it. */
KESTO_API void kesto_workspaceSetDatabase(const char* server, const char* path);
/* The open document of the current database: its note id, or 0 with isNew 1
 * for a document not saved yet; 0 with isNew 0 closes it. field: the field
 * holding the cursor (may be null). */
KESTO_API void kesto_workspaceSetDocument(uint32_t noteId, int32_t isNew, const char* field);
/* A document window's editing copy of its note: once the window edits the
 * note, what commands change in the open document (an attachment pasted)
 * stays in one copy until the window saves it (1 when saved, 0 when nothing
 * was changed or the save failed) or drops it on closing. */
KESTO_API void kesto_workspaceEditDocument(uint32_t noteId);
KESTO_API int32_t kesto_workspaceSaveDocument(uint32_t noteId);
KESTO_API void kesto_workspaceDropDocument(uint32_t noteId);
/* The number of documents the stand-in's temporary forms have opened since
 * the process started (the support database's form logic). */
KESTO_API int32_t kesto_formsOpened(void);
/* The members called on the stand-in's objects: on starts a fresh log, and
 * the text gives the entries so far, one a line ("Member" or
 * "Member(first text argument)"), cut to size. */
KESTO_API void kesto_callLog(int32_t on);
KESTO_API int32_t kesto_callLogText(char* out, int32_t size);

#ifdef __cplusplus
}
#endif

#endif
