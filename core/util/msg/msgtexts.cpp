// core/util/msg/msgtexts.cpp — product message texts by id and formatted
// strings of the message module.

#include "core/util/msg/dmmsg.h"
#include "core/util/msg/msginternal.h"

#include "core/util/formatmsg.h"
#include "core/util/safestring.h"
#include "platform/winerror.h"

#include <string>

using namespace qanmsg;

namespace {

// Fills the buffer with the text of the id, or with the general no-message text when the id has
// none, and returns the length without the terminator. One byte is kept for the terminator: a size
// of 8 yields at most 7 characters.
int messageString(char* buffer, int size, UINT id)
{
    if (!buffer || size <= 0)
        return 0;
    buffer[0] = '\0';
    const std::size_t max = static_cast<std::size_t>(size) - 1;
    std::string text = loadText(messageModule(), id, max);
    if (text.empty())
        text = loadText(messageModule(), VYXDMMSG_IDS_NO_MESSAGE, max);
    vyxutil_utlSafeStrcpy(buffer, static_cast<std::size_t>(size), text.c_str());
    return static_cast<int>(text.size());
}

} // namespace

int vyxdmmsg_messagesGetVyxMsgStringFromId(char* buffer, int size, UINT id)
{
    // The buffer is emptied before any text is loaded, so a throw while loading leaves an empty
    // string and a return of 0.
    try {
        return messageString(buffer, size, id);
    } catch (...) {
        return 0;
    }
}

int vyxdmmsg_messagesGetVyxMsgStringFromInternalError(char* buffer, int size, HRESULT code)
{
    try {
        // Only the low word names the text: 0x80044802 gives 0x4802, which is id 18434.
        return messageString(buffer, size, static_cast<DWORD>(code) & 0xFFFFu);
    } catch (...) {
        return 0;
    }
}

DWORD vyxdmmsg_messagesRscVSNPrintf(char* buffer, int size, UINT id, va_list arguments)
{
    if (!buffer || size <= 0)
        return plat::ERROR_INVALID_PARAMETER;
    return vyxutil_utlRscVFormatMsg(buffer, static_cast<std::size_t>(size), messageModule(), id, arguments);
}

DWORD vyxdmmsg_messagesRscSNPrintf(char* buffer, int size, UINT id, ...)
{
    va_list arguments;
    va_start(arguments, id);
    const DWORD result = vyxdmmsg_messagesRscVSNPrintf(buffer, size, id, arguments);
    // The list must stay open until the formatting call has returned.
    va_end(arguments);
    return result;
}
