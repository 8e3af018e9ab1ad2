/* integration/groupware/client/nkesto.h — the groupware client's C library
 * nKESTO as the stand-in gives it: two exports by ordinal, and the id tables
 * the client's window hands its menu add-ins.
 *
 *   ordinal 391  text conversion into the client's character set
 *                (mode, source, source length, destination, destination size)
 *                -> the length written; the destination is always ended by a zero
 *   ordinal 323  id-table scan (table, first, out id) -> non-zero while an id
 *                was returned; first is non-zero on the first call of a pass
 *
 * The client's character set is UTF-8 here, so mode 0 copies the text,
 * stopping at its zero or its length and never splitting a character.
 */
#ifndef QAN_GROUPWARE_NKESTO_H
#define QAN_GROUPWARE_NKESTO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(QAN_BUILDING_NKESTO)
#define NKESTO_API __attribute__((visibility("default")))
#else
#define NKESTO_API
#endif

typedef uint16_t (*NKESTO_FN_Translate)(uint16_t mode, const char* source, uint16_t sourceLength, char* destination,
                                         uint16_t destinationSize);
typedef int32_t (*NKESTO_FN_IdScan)(uint32_t table, int32_t first, uint32_t* id);

/* A new id table with the ids in order; 0 when it cannot be made. */
NKESTO_API uint32_t nkesto_idTableCreate(const uint32_t* ids, uint32_t count);
NKESTO_API void nkesto_idTableFree(uint32_t table);

#define NKESTO_ORDINAL_TRANSLATE 391
#define NKESTO_ORDINAL_IDSCAN 323

#ifdef __cplusplus
}
#endif

#endif
