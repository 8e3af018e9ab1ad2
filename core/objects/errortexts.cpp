// core/objects/errortexts.cpp — product message texts from the messages
// language library.

#include "core/objects/errorinternal.h"

#include "core/objects/dmerror.h"
#include "core/objects/textbounds.h"
#include "core/util/vyxutil.h"
#include "platform/langlib.h"

namespace qanobj {
namespace {

// Looks texts up in the QanMsgs language module, falling back to the general failure text when a
// code has none, and cuts the result to the caller's limit.
std::string messageText(UINT id)
{
    std::string text;
    if (const plat::ModuleHandle module = vyxutil_utilGetLanguageDllHandle("QanMsgs"))
        plat::loadString(module, id, text);
    return text;
}

} // namespace

std::string productMessage(HRESULT code, std::size_t maxLength)
{
    // Only the low 16 bits form the id: 0x80040123 looks up 0x0123.
    std::string text = messageText(static_cast<DWORD>(code) & 0xFFFF);
    if (text.empty())
        text = messageText(static_cast<DWORD>(VYX_E_GENERAL_FAILURE) & 0xFFFF);
    text.resize(wholeCharPrefix(text, maxLength));
    return text;
}

} // namespace qanobj
