// core/util/msg/msgmodule.cpp — the message module and its texts.

#include "core/util/msg/msginternal.h"

#include "core/util/formatmsg.h"
#include "core/util/langdll.h"
#include "platform/langlib.h"
#include "platform/winerror.h"
#include "platform/winuser.h"

#include <vector>

namespace qanmsg {
namespace {

constexpr const char* kMessagesLibrary = "QanMsgs";
// Large enough for any text of a language library with its inserts.
constexpr std::size_t kFormatBufferSize = 8192;

plat::ModuleHandle ownModule() noexcept
{
    static const plat::ModuleHandle self = plat::moduleOfAddress(reinterpret_cast<const void*>(&ownModule));
    return self;
}

} // namespace

plat::ModuleHandle messageModule() noexcept
{
    // Asked each time: QanUtil reloads its language libraries when the
    // language changes, which gives the library a new handle.
    const plat::ModuleHandle messages = vyxutil_utilGetLanguageDllHandle(kMessagesLibrary);
    return messages ? messages : ownModule();
}

plat::ModuleHandle moduleOrMessages(plat::ModuleHandle module) noexcept
{
    return module ? module : messageModule();
}

std::string cutText(std::string text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    std::size_t n = maxBytes;
    // Step back over continuation bytes to the start of the cut character.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    text.resize(n);
    return text;
}

std::string loadText(plat::ModuleHandle module, UINT id, std::size_t maxBytes)
{
    std::string text;
    if (plat::loadString(module, id, text) != plat::ERROR_SUCCESS)
        return {};
    return cutText(std::move(text), maxBytes);
}

DWORD formatTextFrom(std::string& out, plat::ModuleHandle module, UINT id, va_list arguments, std::size_t maxBytes)
{
    out.clear();
    std::vector<char> buffer(kFormatBufferSize, '\0');
    va_list copy;
    va_copy(copy, arguments);
    const DWORD error = vyxutil_utlRscVFormatMsg(buffer.data(), buffer.size(), module, id, copy);
    va_end(copy);
    if (error == plat::ERROR_SUCCESS)
        out = cutText(buffer.data(), maxBytes);
    return error;
}

DWORD formatText(std::string& out, plat::ModuleHandle module, UINT id, va_list arguments, std::size_t maxBytes)
{
    const plat::ModuleHandle messages = messageModule();
    DWORD error = formatTextFrom(out, moduleOrMessages(module), id, arguments, maxBytes);
    if (error != plat::ERROR_SUCCESS && moduleOrMessages(module) != messages)
        error = formatTextFrom(out, messages, id, arguments, maxBytes);
    return error;
}

std::string formatOwn(UINT id, std::initializer_list<plat::MessageInsert> inserts)
{
    std::string format;
    if (plat::loadString(messageModule(), id, format) != plat::ERROR_SUCCESS)
        return {};
    std::string out;
    if (plat::formatMessage(out, format.c_str(), inserts) != plat::ERROR_SUCCESS)
        return {};
    return out;
}

UINT rightToLeftFlags() noexcept
{
    return vyxutil_utilIsCurrentLanguageRTL() ? plat::MB_RIGHT | plat::MB_RTLREADING : 0;
}

QanTraceLog& msgTrace() noexcept
{
    static QanTraceLog* log = new QanTraceLog("QanTraceLog");   // kept for the life of the process
    return *log;
}

} // namespace qanmsg
