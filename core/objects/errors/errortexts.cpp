// core/objects/errors/errortexts.cpp — product message texts, as the message
// library hands them out.

#include "core/objects/errors/errorinternal.h"

#include "core/util/msg/dmmsg.h"

#include <vector>

namespace qanobj {

// Fetches message texts through the dmmsg functions into a zeroed local buffer and returns just
// the reported length, so a zero or negative length gives an empty string.
std::string productMessage(HRESULT code, std::size_t maxLength)
{
    // maxLength counts text only; the extra byte is room for a terminator.
    std::vector<char> buffer(maxLength + 1, '\0');
    const int length =
        vyxdmmsg_messagesGetVyxMsgStringFromInternalError(buffer.data(), static_cast<int>(buffer.size()), code);
    return std::string(buffer.data(), static_cast<std::size_t>(length > 0 ? length : 0));
}

std::string missingInsertText()
{
    constexpr UINT kMissingInsert = 2062;
    char buffer[kMissingInsertMax + 1] = {};
    const int length = vyxdmmsg_messagesGetVyxMsgStringFromId(buffer, static_cast<int>(sizeof buffer), kMissingInsert);
    return std::string(buffer, static_cast<std::size_t>(length > 0 ? length : 0));
}

} // namespace qanobj
