// core/util/msg/msgerror.cpp — the error box and the formatted message box.

#include "core/util/msg/dmmsg.h"
#include "core/util/msg/msginternal.h"

#include "core/util/formatmsg.h"
#include "core/util/memory.h"
#include "platform/errorinfo.h"
#include "platform/messagebox.h"
#include "platform/systemtext.h"

#include <string>

using namespace qanmsg;

namespace {

// Texts are held as their buffers held them: 256 or 512 characters.
constexpr std::size_t kExtraMax = 256;
constexpr std::size_t kMessageMax = 256;
constexpr std::size_t kBoxMax = 512;
constexpr std::size_t kCaptionMax = 256;
// In bytes; both the allocation and the formatter's limit use it, so the two must change together.
constexpr DWORD kMessageBufferSize = 2048;

constexpr DWORD kFacilityMask = 0x1FFF;
constexpr DWORD kFacilityItf = 4;
constexpr DWORD kFacilityWin32 = 7;
constexpr DWORD kFirstProductId = 0x4800;
constexpr DWORD kLastProductId = 0x53FF;

// The mask drops the severity bits above the facility: for 0x80070005 the shift gives 0x8007, and
// masking with 0x1FFF leaves 7, the Win32 facility.
DWORD facilityOf(HRESULT code) { return (static_cast<DWORD>(code) >> 16) & kFacilityMask; }
DWORD lowWordOf(HRESULT code) { return static_cast<DWORD>(code) & 0xFFFFu; }

bool isProductCode(HRESULT code)
{
    // Both conditions are needed, since facility 4 is shared by many components. 0x80044800 passes
    // with its low word at the lower bound; 0x80040154 has the same facility but a low word of
    // 0x0154, so it is treated as a system code.
    const DWORD low = lowWordOf(code);
    return facilityOf(code) == kFacilityItf && low >= kFirstProductId && low <= kLastProductId;
}

// The box text of a failure code, with the extra text when there is one.
std::string errorBoxText(HRESULT code, const std::string& extra, bool hasExtra, va_list arguments)
{
    const DWORD low = lowWordOf(code);
    std::string box;
    if (isProductCode(code)) {
        // With an extra text the caller's inserts are the extra text's.
        std::string message;
        // Loaded without formatting, so any insert marks in the message stay as they are written.
        if (hasExtra)
            message = loadText(messageModule(), low, kMessageMax);
        else
            formatTextFrom(message, messageModule(), low, arguments, kMessageMax);
        box = formatOwn(VYXDMMSG_IDS_ERROR_PRODUCT, {low, message});
        if (hasExtra)
            box += "\n" + extra;
        return box;
    }
    // What the server said of the failure, where it said something: this
    // computer's text for the code would speak of this computer (its disk
    // full, where the library's is).
    if (const std::string said = cutText(plat::takeErrorDescription(), kMessageMax); !said.empty()) {
        // A Win32 failure is shown by its low word, the number that system error lists use:
        // 0x80070005 appears as 5. Other codes lose meaning without their upper half and are shown
        // whole.
        box = facilityOf(code) == kFacilityWin32 ? formatOwn(VYXDMMSG_IDS_ERROR_WINDOWS, {low, said})
                                                 : formatOwn(VYXDMMSG_IDS_ERROR_OTHER, {static_cast<DWORD>(code), said});
        if (hasExtra)
            box += "\n" + extra;
        return box;
    }
    // Reached when takeErrorDescription gave nothing. The text is cut before it goes into the
    // frame, so a long one cannot push out the code.
    const std::string system = cutText(plat::systemErrorText(static_cast<DWORD>(code)), kMessageMax);
    if (system.empty()) {
        // No words for the code anywhere: say so in a sentence, not a bare number.
        box = formatOwn(VYXDMMSG_IDS_ERROR_NO_TEXT, {static_cast<DWORD>(code)});
        if (hasExtra)
            box += "\n" + extra;
        return box;
    }
    box = facilityOf(code) == kFacilityWin32 ? formatOwn(VYXDMMSG_IDS_ERROR_WINDOWS, {low, system})
                                             : formatOwn(VYXDMMSG_IDS_ERROR_OTHER, {static_cast<DWORD>(code), system});
    // The system's text ends with a line break already.
    if (hasExtra)
        box += extra;
    return box;
}

// Builds one string from the code's text and the caller's optional extra text, then shows it with
// an OK button. The variable arguments serve just one of the two: the extra text if textId is
// given, else the product message.
HRESULT displayError(HWND owner, plat::ModuleHandle module, HRESULT code, UINT captionId, UINT textId,
                     va_list arguments)
{
    // Resolved once, so that the extra text and a caller's caption come from the same module. The
    // texts for the code itself do not depend on this handle.
    module = moduleOrMessages(module);
    const bool hasExtra = textId != 0;
    std::string extra;
    if (hasExtra)
        formatTextFrom(extra, module, textId, arguments, kExtraMax);

    std::string box;
    // S_OK has no failure to describe, so the extra text is all there is to show. Other success
    // codes, S_FALSE for one, take the branch below like failures.
    if (code == S_OK) {
        if (!hasExtra)
            return E_FAIL;
        box = formatOwn(VYXDMMSG_IDS_ERROR_NO_CODE, {extra});
    } else {
        box = errorBoxText(code, extra, hasExtra, arguments);
    }
    const std::string caption = captionId != 0 ? loadText(module, captionId, kCaptionMax)
                                               : loadText(messageModule(), VYXDMMSG_IDS_ERROR_CAPTION, kCaptionMax);
    const UINT type = plat::MB_ICONERROR | plat::MB_OK | rightToLeftFlags();
    // The limit applies to the composed text, and the extra text stands last, so it is the first
    // to be shortened.
    return plat::messageBox(owner, cutText(box, kBoxMax), caption, type);
}

// The text buffer, taken from the library's allocator.
class MessageBuffer {
public:
    // The object owns the block and frees it on every way out of displayMessage, exceptions
    // included. It must outlive the messageBox call, which reads the text from it.
    HRESULT allocate() { return vyxutil_utlMemAlloc(&block_, 1, 1, kMessageBufferSize); }
    ~MessageBuffer() { vyxutil_utlMemFree(&block_); }
    char* text() const { return static_cast<char*>(block_); }

private:
    void* block_ = nullptr;
};

DWORD formatInto(char* buffer, plat::ModuleHandle module, UINT id, va_list arguments)
{
    // Formatting uses up a va_list. Working on a copy leaves the caller's list intact for a second
    // attempt with another module.
    va_list copy;
    va_copy(copy, arguments);
    const DWORD error = vyxutil_utlRscVFormatMsg(buffer, kMessageBufferSize, module, id, copy);
    va_end(copy);
    return error;
}

// Caption and text each look in the caller's module first and then in the message module under the
// same id, independently of each other.
HRESULT displayMessage(HWND owner, plat::ModuleHandle module, UINT type, UINT captionId, UINT textId,
                       va_list arguments)
{
    MessageBuffer buffer;
    if (const HRESULT hr = buffer.allocate(); FAILED(hr))
        return hr;
    const plat::ModuleHandle messages = messageModule();
    const plat::ModuleHandle own = moduleOrMessages(module);

    std::string caption;
    if (captionId == 0) {
        caption = loadText(messages, VYXDMMSG_IDS_MSG_CAPTION, kCaptionMax);
    } else {
        caption = loadText(own, captionId, kCaptionMax);
        // Comparing the handles avoids repeating a lookup that has just failed in the same module.
        if (caption.empty() && own != messages)
            caption = loadText(messages, captionId, kCaptionMax);
    }
    if (formatInto(buffer.text(), own, textId, arguments) != 0 && own != messages)
        formatInto(buffer.text(), messages, textId, arguments);

    // Zero is also the value of MB_OK, so a caller that passes MB_OK alone gets the information
    // icon.
    if (type == 0)
        type = plat::MB_ICONINFORMATION;
    type |= rightToLeftFlags();
    if (!owner)
        owner = plat::focusWindow();
    return plat::messageBox(owner, buffer.text(), caption, type);
}

} // namespace

HRESULT vyxdmmsg_dialogsDisplayError(HWND owner, plat::ModuleHandle module, HRESULT code, UINT captionId,
                                     UINT textId, ...)
{
    va_list arguments;
    va_start(arguments, textId);
    HRESULT result = E_FAIL;
    try {
        // An exception must not skip va_end below, so it is caught here and becomes a result.
        result = displayError(owner, module, code, captionId, textId, arguments);
    } catch (...) {
        result = E_FAIL;
    }
    va_end(arguments);
    return result;
}

HRESULT vyxdmmsg_dialogsDisplayMsg(HWND owner, plat::ModuleHandle module, UINT type, UINT captionId, UINT textId,
                                   ...)
{
    va_list arguments;
    va_start(arguments, textId);
    // Exceptions are reported here as E_OUTOFMEMORY, where the error box reports E_FAIL.
    HRESULT result = E_OUTOFMEMORY;
    try {
        result = displayMessage(owner, module, type, captionId, textId, arguments);
    } catch (...) {
        result = E_OUTOFMEMORY;
    }
    va_end(arguments);
    return result;
}
