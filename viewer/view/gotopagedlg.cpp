// viewer/view/gotopagedlg.cpp — the go-to-page dialog.
#include "viewer/view/gotopagedlg.h"

#include "platform/control.h"
#include "platform/langlib.h"
#include "platform/messagebox.h"

#include <cstdio>
#include <string>

namespace viewer {
namespace {

// Built on the first call and kept until the program ends, so the reference given to the base
// class outlives any dialog. The count label's text here is a placeholder that onInitDialog
// replaces.
const plat::DialogTemplate& gotoPageTemplate()
{
    using plat::ControlKind;
    static const plat::DialogTemplate tpl{
        kGotoPageDialog,
        "Go To Page",
        {
            {kGotoPageCount, ControlKind::kStatic, "Page number (1 to 1):"},
            {kGotoPageNumber, ControlKind::kEdit, {}, plat::style::kNumber},
            {plat::IDOK, ControlKind::kButton, "OK", plat::style::kDefaultButton},
            {plat::IDCANCEL, ControlKind::kButton, "Cancel"},
        }};
    return tpl;
}

// The text as a whole unsigned decimal number of at most nine digits (what
// the integer exchange of a dialog field reads); false for anything else.
bool wholeNumber(const std::string& text, std::uint32_t& value)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    std::size_t digits = 0;
    std::uint64_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits)
        v = v * 10 + static_cast<std::uint64_t>(text[i] - '0');
    while (i < text.size() && text[i] == ' ')
        ++i;
    // Leading zeros count as digits, so "0000000005" is refused although its value is 5. Nine
    // digits give at most 999999999, which fits the 32-bit result; a much longer run may wrap v,
    // but its digit count turns it away here.
    if (digits == 0 || digits > 9 || i != text.size())
        return false;
    value = static_cast<std::uint32_t>(v);
    return true;
}

} // namespace

CGotoPageDialog::CGotoPageDialog(plat::ModuleHandle resources) : Dialog(gotoPageTemplate(), resources) {}

bool CGotoPageDialog::onInitDialog()
{
    setItemText(kGotoPageNumber, std::to_string(m_page));
    std::string words = "Number of pages: ";
    // The built-in words are the fallback for the resource string. The count is appended
    // afterwards, so it must not be part of the string.
    plat::loadString(resourceModule(), kGotoPageCountString, words);
    char count[16];
    std::snprintf(count, sizeof count, "%u", m_pageCount);
    setItemText(kGotoPageCount, words + count);
    return true;
}

void CGotoPageDialog::onOK()
{
    std::uint32_t page = 0;
    const bool number = wholeNumber(itemText(kGotoPageNumber), page);
    // With a count of 0 no page passes, whatever is typed. On refusal m_page keeps its old value
    // and the dialog stays open.
    if (!number || page < 1 || page > m_pageCount) {
        const std::string text = number ? "Please enter an integer between 1 and " + std::to_string(m_pageCount) + "."
                                        : "Please enter an integer.";
        plat::messageBox(handle(), text, title(), plat::MB_OK | plat::MB_ICONEXCLAMATION);
        setFocus(kGotoPageNumber);
        return;
    }
    m_page = page;
    endDialog(plat::IDOK);
}

std::uint16_t askGotoPage(plat::WindowHandle owner, std::uint16_t current, std::uint16_t count,
                          plat::ModuleHandle resources)
{
    CGotoPageDialog dialog(resources);
    dialog.m_page = current;
    dialog.m_pageCount = count;
    if (dialog.doModal(owner) != plat::IDOK)
        return 0;
    // onOK accepts nothing above m_pageCount, which came from a 16-bit count, so the cast loses
    // nothing. It does not accept 0 either, which leaves 0 free to mean that no page was chosen.
    return static_cast<std::uint16_t>(dialog.m_page);
}

} // namespace viewer
