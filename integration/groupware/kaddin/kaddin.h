/* integration/groupware/kaddin/kaddin.h — the groupware menu add-in QanKAddIn:
 * the client calls DTMenuProc (by name, or ordinal 1) with a message and the
 * message's packed record.
 *
 *   message 0, add items:  u16 first command id, u16 item asked for; out:
 *                          u16 item id at 4, the item name (64 bytes) at 6
 *   message 1, prepare:    u32 menu handle (the client's plat::Menu slot),
 *                          u32 context at 4, u16 state at 880
 *   message 2, command:    u32 parent window at 0, u16 item id at 4,
 *                          u32 context at 6, u32 selection flag at 18,
 *                          u32 id table at 60
 */
#ifndef QAN_GROUPWARE_KADDIN_H
#define QAN_GROUPWARE_KADDIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(QAN_BUILDING_KADDIN)
#define KADDIN_API __attribute__((visibility("default")))
#else
#define KADDIN_API
#endif

#define KADDIN_ADD_ITEMS 0
#define KADDIN_PREPARE_MENU 1
#define KADDIN_COMMAND 2

#define KADDIN_ADD_RECORD_SIZE 70
#define KADDIN_PREPARE_RECORD_SIZE 882
#define KADDIN_COMMAND_RECORD_SIZE 64

KADDIN_API uint16_t DTMenuProc(uint16_t message, void* record);
typedef uint16_t (*KADDIN_FN_DTMenuProc)(uint16_t message, void* record);

#ifdef __cplusplus
}
#endif

#endif
