// imaging/api/apiargs.cpp — name blocks in and out of the exports.

#include "imaging/api/apiargs.h"

#include "imaging/foundation/str.h"

#include <cstring>

#undef VEXA_UNIT
#define VEXA_UNIT "apiargs"

namespace vexa {

namespace {
constexpr std::uint32_t kDefaultCodePage = 850;
} // namespace

Error nameFromBlock(const SIMNLSNAME* block, NLStr& name)
{
    if (!block)
        return name.assign("", 0, kDefaultCodePage);
    // A null text gives an empty name whatever the length says, but keeps the block's code page. A
    // length of 0x10005 counts as 5.
    return name.assign(block->text ? block->text : "", block->text ? block->length & 0xFFFFu : 0, block->codePage);
}

Error copyText(const char* text, std::uint32_t length, char*& out, const char* unit)
{
    void* block = nullptr;
    // The extra byte is for the terminator. On failure out stays untouched.
    if (Error e = vexamem_Allocate(length + 1u, &block, __LINE__, unit))
        return e;
    if (length)
        std::memcpy(block, text, length);
    static_cast<char*>(block)[length] = '\0';
    out = static_cast<char*>(block);
    return 0;
}

Error nameToBlock(const NLStr& name, SIMNLSNAME& block, const char* unit)
{
    char* text = nullptr;
    // The copy is made before any field is set, so a failed allocation leaves the caller's block
    // as it was.
    if (Error e = copyText(name.text(), name.length(), text, unit))
        return VEXA_SITE(e);
    block.text = text;
    block.length = name.length();
    block.codePage = name.codePage();
    return 0;
}

} // namespace vexa
