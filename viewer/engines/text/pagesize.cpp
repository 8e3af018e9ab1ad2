// viewer/engines/text/pagesize.cpp — the page size dialog: page length and
// width and the four margins in inches, checked against each other and
// against their range, and kept as the engine's page defaults.

#include "viewer/engines/text/engine.h"

#include "platform/messagebox.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/window.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace lumotext {
namespace {

// Lets the user edit the engine's page length, width and margins, and keeps the result in the
// engine state and the profile. configurePageDefaults copies the six values into a PageSizeDlg and
// runs it modally. The dialog shows them when it opens, and on OK checks the texts before it
// changes its own members. Only after OK are the members read back, truncated to hundredths of an
// inch and stored, so Cancel or a failed dialog leaves the defaults as they were.
constexpr plat::UINT kTemplate = 107;
constexpr int kPageLength = 1015, kPageWidth = 1016, kRightMargin = 1018, kTopMargin = 1019, kBottomMargin = 1020,
              kLeftMargin = 1021;
constexpr unsigned kTitleString = 1808, kLengthTooShort = 1809, kWidthTooShort = 1810;
constexpr float kLargest = 45.5f;
// What the dialog framework says of a field that is not a number or out of range.
constexpr const char* kNumberRequired = "Please enter a number.";
// Spells out the limit held in kLargest, so the two have to change together.
constexpr const char* kOutOfRange = "Please enter a number between 0 and 45.5.";

const plat::DialogTemplate& pageSizeTemplate()
{
    using plat::ControlKind;
    static const plat::DialogTemplate t{
        kTemplate, "Page Size", {
            {1030, ControlKind::kStatic, "Page length (inches):", 0, 1811},
            {kPageLength, ControlKind::kEdit},
            {1031, ControlKind::kStatic, "Page width (inches):", 0, 1812},
            {kPageWidth, ControlKind::kEdit},
            {1032, ControlKind::kStatic, "Top margin:", 0, 1813},
            {kTopMargin, ControlKind::kEdit},
            {1033, ControlKind::kStatic, "Bottom margin:", 0, 1814},
            {kBottomMargin, ControlKind::kEdit},
            {1034, ControlKind::kStatic, "Left margin:", 0, 1815},
            {kLeftMargin, ControlKind::kEdit},
            {1035, ControlKind::kStatic, "Right margin:", 0, 1816},
            {kRightMargin, ControlKind::kEdit},
            {plat::IDOK, ControlKind::kButton, "OK", plat::style::kDefaultButton, 1817},
            {plat::IDCANCEL, ControlKind::kButton, "Cancel", 0, 1818},
        }};
    return t;
}

// The number a text starts with, 0 when none.
float leadingNumber(const std::string& text) { return std::strtof(text.c_str(), nullptr); }

// The text as one decimal number with blanks or tabs around it; false
// when it is anything else.
bool wholeNumber(const std::string& text, float& value)
{
    // Only the first 31 characters count; anything typed beyond them is ignored.
    const std::string cut = text.substr(0, 31);
    const char* p = cut.c_str();
    while (*p == ' ' || *p == '\t')
        ++p;
    char* end = nullptr;
    value = std::strtof(p, &end);
    // No progress means there was no number, as in an empty field; the finite test turns away
    // "inf" and "nan", which strtof accepts.
    if (end == p || !std::isfinite(value))
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    // Anything left after the blanks spoils the number: " 8.5 " passes, "8.5 in" does not.
    return *end == '\0';
}

class PageSizeDlg : public plat::Dialog {
public:
    PageSizeDlg() : Dialog(pageSizeTemplate(), plat::ModuleHandle{languageModule()}) {}

    std::int32_t titleFlag = 0;
    float bottom = 0, left = 0, right = 0, top = 0, length = 0, width = 0;

protected:
    bool onInitDialog() override
    {
        for (const auto& [id, value] : fields())
            setItemText(id, shown(*value));
        if (titleFlag)
            setTitle(resourceText(kTitleString));
        return true;
    }

    void onOK() override
    {
        // Compares the raw texts before each field is checked, so a field without a number counts
        // as 0 here and is refused further down. Margins of 6 and 5.5 on a length of 11 are
        // refused; 5.5 and 5.5 pass, since an equal sum is allowed.
        if (control(kPageLength) && leadingNumber(itemText(kTopMargin)) + leadingNumber(itemText(kBottomMargin)) >
                                        leadingNumber(itemText(kPageLength))) {
            refuse(resourceText(kLengthTooShort));
            return;
        }
        if (control(kPageWidth) && leadingNumber(itemText(kLeftMargin)) + leadingNumber(itemText(kRightMargin)) >
                                       leadingNumber(itemText(kPageWidth))) {
            refuse(resourceText(kWidthTooShort));
            return;
        }
        // Values are gathered here first, so a refusal at a later field leaves all the members
        // unchanged.
        float values[6] = {};
        int i = 0;
        for (const auto& [id, value] : fields()) {
            float v = 0;
            if (!wholeNumber(itemText(id), v)) {
                refuse(kNumberRequired, id);
                return;
            }
            // Both ends are allowed: 0 and 45.5 pass.
            if (v < 0.0f || v > kLargest) {
                refuse(kOutOfRange, id);
                return;
            }
            values[i++] = v;
        }
        i = 0;
        for (const auto& field : fields())
            *field.second = values[i++];
        endDialog(plat::IDOK);
    }

private:
    // The fields in their exchange order, with their controls.
    std::array<std::pair<int, float*>, 6> fields()
    {
        // The order decides which bad field is reported first, and both loops in onOK rely on it
        // to pair values with members.
        return {{{kBottomMargin, &bottom}, {kLeftMargin, &left}, {kRightMargin, &right}, {kTopMargin, &top},
                 {kPageLength, &length}, {kPageWidth, &width}}};
    }
    static std::string shown(float v)
    {
        char text[32];
        // Six significant digits without trailing zeros: 8.5 shows as "8.5" and 11 as "11".
        std::snprintf(text, sizeof text, "%.*g", 6, static_cast<double>(v));
        return text;
    }
    void refuse(const std::string& text, int field = 0)
    {
        plat::messageBox(handle(), text, title(), plat::MB_OK | plat::MB_ICONSTOP);
        // Field 0 stands for a refusal that concerns several fields, so the focus is not directed
        // to any one of them.
        if (field)
            setFocus(field);
    }
};

// Hundredths of an inch, truncated; the float's own error is no part of
// what was typed (8.29 stays 829).
std::uint32_t hundredths(float v) { return static_cast<std::uint32_t>(static_cast<double>(v) * 100 + 1e-3); }

} // namespace

std::int32_t configurePageDefaults(std::uint32_t owner)
{
    EngineState& s = engine();
    PageSizeDlg dlg;
    dlg.titleFlag = 1;
    dlg.bottom = s.bottom;
    dlg.left = s.left;
    dlg.right = s.right;
    dlg.top = s.top;
    dlg.length = s.length;
    dlg.width = s.width;
    const int result = dlg.doModal(plat::WindowHandle{owner});
    if (result == plat::IDCANCEL)
        return 2;
    if (result != plat::IDOK)
        return -1;
    // kept, into and keys run in parallel: an entry moved in one must move in all three, or a
    // value lands under the wrong key.
    const std::uint32_t kept[6] = {hundredths(dlg.length), hundredths(dlg.width), hundredths(dlg.left),
                                   hundredths(dlg.top), hundredths(dlg.right), hundredths(dlg.bottom)};
    float* into[6] = {&s.length, &s.width, &s.left, &s.top, &s.right, &s.bottom};
    const char* keys[6] = {"PAGE LENGTH", "PAGE WIDTH", "MARGIN LEFT", "MARGIN TOP", "MARGIN RIGHT", "MARGIN BOTTOM"};
    std::vector<plat::ProfileWrite> writes;
    // The engine takes the truncated number, not the typed one, so that it agrees with the
    // profile: 8.257 becomes 825, kept as 8.25 in the engine and written as "825".
    for (int i = 0; i < 6; ++i) {
        *into[i] = static_cast<float>(kept[i]) / 100;
        writes.push_back({"DEFAULTS", keys[i], std::to_string(kept[i])});
    }
    plat::profileWriteStrings(writes, profileName());
    return 1;
}

} // namespace lumotext
