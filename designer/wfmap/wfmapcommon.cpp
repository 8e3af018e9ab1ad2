// designer/wfmap/wfmapcommon.cpp — strings of the language library, colour
// swatches, spin and edit pairs and time units, shared by the viewer and the
// route dialog.

#include "designer/wfmap/wfmapinternal.h"

#include "core/util/langdll.h"
#include "core/util/msg/dmmsg.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/langlib.h"
#include "platform/viewservices.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace wfmap {

plat::ModuleHandle rscModule() { return vyxutil_utilGetLanguageDllHandle("QanRscs"); }

std::string rscString(UINT id)
{
    std::string text;
    plat::loadString(rscModule(), id, text);
    return text;
}

namespace {

// A month counts as 30 days, 30 * 86400 = 2592000. Entries are found by their unit, so their order
// is free.
constexpr struct {
    LONG unit;
    LONG seconds;
} kUnitLengths[] = {
    {kUnitSeconds, 1}, {kUnitMinutes, 60}, {kUnitHours, 3600}, {kUnitDays, 86400},
    {kUnitWeeks, 604800}, {kUnitMonths, 2592000},
};

} // namespace

// Red is in the lowest byte of the colour and blue in the third, so 0x800000 becomes "#000080".
// Masking keeps each part to two digits, and anything in the top byte is dropped.
std::string colourText(DWORD colour)
{
    char text[16];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", static_cast<unsigned>(colour & 0xFF),
                  static_cast<unsigned>((colour >> 8) & 0xFF), static_cast<unsigned>((colour >> 16) & 0xFF));
    return text;
}

// The text of the control is where the colour is kept: swatchColour reads it back from there, so
// the two formats must change together.
void setSwatch(plat::Window& window, int id, DWORD colour) { window.setItemText(id, colourText(colour)); }

DWORD swatchColour(const plat::Window& window, int id)
{
    // The swatch shows its colour as "#RRGGBB".
    const std::string text = window.itemText(id);
    // Text in another form counts as 0, which a caller cannot tell from a real black.
    if (text.size() != 7 || text[0] != '#')
        return 0;
    const unsigned long rgb = std::strtoul(text.c_str() + 1, nullptr, 16);
    // Swaps red and blue back while green stays in the middle: "#000080" is read as 0x000080 and
    // returned as 0x800000.
    return static_cast<DWORD>(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
}

bool pickSwatchColour(plat::Window& window, int id)
{
    // The present colour goes in and the chosen one comes out of the same variable; if the choice
    // does not end in S_OK, the swatch is left as it was.
    DWORD colour = swatchColour(window, id);
    if (vyxcfgutil_selectColor(&colour) != S_OK)
        return false;
    setSwatch(window, id, colour);
    return true;
}

void setSpinNumber(plat::Window& window, int spin, int edit, int value)
{
    plat::Control* s = window.control(spin);
    if (s) {
        // std::clamp is undefined when the upper bound is below the lower one, so a range of 1 to
        // 0 is treated as 1 to 1. Without a spin control the value goes into the edit field
        // unlimited.
        value = std::clamp(value, s->rangeLow(), std::max(s->rangeLow(), s->rangeHigh()));
        s->setValue(value);
    }
    window.setItemText(edit, std::to_string(value));
}

int takeSpinEdit(plat::Window& window, int spin, int edit)
{
    const std::string text = window.itemText(edit);
    // Reading stops at the first character that is not a digit: "12x" gives 12, and empty text
    // gives 0, which the clamp below then lifts to the low end if that is higher.
    const int typed = static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
    const plat::Control* s = window.control(spin);
    const int value = s ? std::clamp(typed, s->rangeLow(), std::max(s->rangeLow(), s->rangeHigh())) : typed;
    if (value != typed || text != std::to_string(value))
        window.setItemText(edit, std::to_string(value));
    // Spin, edit field and return value now agree: "007" with a range of 1 to 5 ends as 5 in all
    // three.
    setSpinNumber(window, spin, edit, value);
    return value;
}

void statusLine(plat::HWND window, UINT id, const std::string& insert)
{
    vyxdmmsg_dialogsStatusMsgDisplay(window, nullptr, rscModule(), kVyxStatusSetText, 0, id, insert.c_str());
}

void closeStatus()
{
    vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, {}, kVyxStatusClose, 0, 0);
}

void placeControl(plat::Window& window, int id, int left, int top, int width, int height)
{
    // A window without this control is passed over. The placement takes edges, hence the sums for
    // right and bottom.
    if (plat::Control* c = window.control(id))
        c->setPlacement({left, top, left + width, top + height});
}

void showControlRange(plat::Window& window, int first, int last, bool on)
{
    // Walks the controls that exist instead of counting through the ids, so gaps between first and
    // last do no harm; both ends are included.
    for (int i = 0; i < window.controlCount(); ++i) {
        const int id = window.controlAt(i).id();
        if (id >= first && id <= last)
            window.showControl(id, on);
    }
}

void widenColumns(plat::Control* list)
{
    if (!list)
        return;
    SIZE extent{};
    for (int c = 0; c < list->columnCount(); ++c) {
        // Starting from the present width means a column can grow but never shrink.
        int width = list->column(c)->width;
        auto widen = [&](const std::string& text) {
            // A text that cannot be measured leaves the width alone; the others get 16 pixels of
            // room beyond their extent.
            if (plat::textExtent(list->handle(), text, &extent))
                width = std::max(width, static_cast<int>(extent.cx) + 16);
        };
        widen(list->column(c)->text);
        for (int r = 0; r < list->itemCount(); ++r)
            widen(list->itemText(r, c));
        list->setColumnWidth(c, width);
    }
}

// A unit missing from the table returns the seconds argument unchanged, so that serves as the
// fallback: 2 with kUnitHours gives 7200 whatever it holds. The product has to fit into a LONG.
LONG secondsOf(LONG number, LONG unit, LONG seconds)
{
    for (const auto& u : kUnitLengths)
        if (u.unit == unit)
            return number * u.seconds;
    return seconds;
}

void splitSeconds(LONG seconds, LONG* number, LONG* unit)
{
    // Tries the longest unit first and takes the first that divides evenly: 1209600 becomes 2
    // weeks, 5400 becomes 90 minutes, and 90 stays in seconds. The unit constants from minutes to
    // weeks must therefore be consecutive and rise with length. Months are not tried, so 2592000
    // becomes 30 days.
    for (LONG u = kUnitWeeks; u >= kUnitMinutes; --u) {
        const LONG length = secondsOf(1, u, 0);
        // The first condition keeps out 0, which every length divides and which would otherwise
        // become 0 weeks.
        if (seconds >= length && seconds % length == 0) {
            *number = seconds / length;
            *unit = u;
            return;
        }
    }
    *number = seconds;
    *unit = kUnitSeconds;
}

void fillUnitCombo(plat::Window& window, int combo)
{
    plat::Control* c = window.control(combo);
    if (!c)
        return;
    // Emptying the list first lets the combo be filled again without doubled entries.
    c->clearItems();
    c->addItem(rscString(kStrHours), kUnitHours);
    c->addItem(rscString(kStrDays), kUnitDays);
    c->addItem(rscString(kStrWeeks), kUnitWeeks);
}

} // namespace wfmap
