// core/objects/errortexts.cpp — product message texts from the messages
// language library.

#include "core/objects/errorinternal.h"

#include "core/objects/dmerror.h"
#include "core/objects/textbounds.h"
#include "platform/langlib.h"

namespace qanobj {
namespace {

// The messages library stays loaded for the life of the process, as every
// failure may need its text.
plat::ModuleHandle messageModule()
{
    static const plat::ModuleHandle module = plat::openLanguageLibrary("QanMsgs", "ENU");
    return module;
}

std::string messageText(UINT id)
{
    std::string text;
    if (const plat::ModuleHandle module = messageModule())
        plat::loadString(module, id, text);
    return text;
}

} // namespace

std::string productMessage(HRESULT code, std::size_t maxLength)
{
    std::string text = messageText(static_cast<DWORD>(code) & 0xFFFF);
    if (text.empty())
        text = messageText(static_cast<DWORD>(VYX_E_GENERAL_FAILURE) & 0xFFFF);
    text.resize(wholeCharPrefix(text, maxLength));
    return text;
}

} // namespace qanobj
