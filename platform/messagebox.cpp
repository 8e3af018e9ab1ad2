// platform/messagebox.cpp — message boxes and their button sets.

#include "platform/messagebox.h"

#include "platform/windowview.h"

#include <algorithm>

namespace plat {

// Translates the type bits of a message box into its buttons, default button and Esc answer, names
// the buttons, and runs the box through the view. The default and Esc answers are worked out from
// the list messageBoxButtons gives, so a new button set is added there.
std::vector<int> messageBoxButtons(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE: return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    default: return {IDOK};
    }
}

int messageBoxDefaultButton(UINT type)
{
    const std::vector<int> buttons = messageBoxButtons(type);
    // The shift turns the default-button bits into an index: 0x100 gives 1, which is IDNO for
    // MB_YESNO. An index of 3 there is past the end and falls back to IDYES.
    const std::size_t n = (type & MB_DEFMASK) >> 8;
    return n < buttons.size() ? buttons[n] : buttons.front();
}

int messageBoxEscapeAnswer(UINT type)
{
    const std::vector<int> buttons = messageBoxButtons(type);
    if (std::find(buttons.begin(), buttons.end(), IDCANCEL) != buttons.end())
        return IDCANCEL;
    // A single button here means OK only; MB_YESNO has no Cancel and gives 0.
    return buttons.size() == 1 ? IDOK : 0;
}

const char* messageBoxButtonText(int id) noexcept
{
    switch (id) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDABORT: return "Abort";
    case IDRETRY: return "Retry";
    case IDIGNORE: return "Ignore";
    case IDYES: return "Yes";
    case IDNO: return "No";
    case IDCLOSE: return "Close";
    case IDHELP: return "Help";
    case IDTRYAGAIN: return "Try Again";
    case IDCONTINUE: return "Continue";
    default: return "";
    }
}

int messageBox(WindowHandle owner, std::string_view text, std::string_view caption, UINT type) noexcept
{
    MessageBoxRequest request;
    request.owner = isWindow(owner) ? owner : WindowHandle{};
    request.text.assign(text);
    request.caption.assign(caption);
    request.type = type;
    // The owner takes no input while the box is up.
    Window* ownerWindow = windowFromHandle(request.owner);
    // An owner that was already disabled is left so afterwards. The handle is looked up again
    // after the box because the window may have been destroyed meanwhile.
    const bool disabledOwner = ownerWindow && ownerWindow->isEnabled();
    if (disabledOwner)
        ownerWindow->enable(false);
    const int answer = windowView().messageBox(request);
    if (disabledOwner)
        if (Window* again = windowFromHandle(request.owner))
            again->enable(true);
    return answer;
}

} // namespace plat
