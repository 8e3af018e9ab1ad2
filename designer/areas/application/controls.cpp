// designer/areas/application/controls.cpp — the colour swatch and the
// filtering edit.

#include "designer/areas/application/controls.h"

#include "designer/cfgutil/vyxcfgutil.h"
#include "platform/winerror.h"

#include <cstring>

namespace cfgtw {

// Filters typed text and keeps a colour swatch in step with its brush. The edit judges each change
// after it has happened, by comparing the control's text with the text it remembered, and puts the
// old text back when one refused character came in. The swatch takes a new colour only when the
// picker succeeds.
bool filteringEditTakes(char c, DWORD options)
{
    static constexpr char kNeverInNames[] = "\\/:*?\"<>,|";
    // strchr also finds the terminating null, so '\0' has to be ruled out before the search.
    if (c != '\0' && std::strchr(kNeverInNames, c))
        return false;
    if (c == '_' || c == '.' || c == '\b')
        return true;
    if ((options & kFilterNoBlanks) && c == ' ')
        return false;
    if (options & kFilterLettersAndDigits) {
        const auto u = static_cast<unsigned char>(c);
        const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                   u >= 0x80;
        return letterOrDigit;
    }
    return true;
}

bool FilteringEdit::onEvent(plat::Control& edit, const plat::ControlEvent& e)
{
    if (e.controlId != id_ || e.kind != plat::ControlEvent::kTextChanged)
        return false;
    const std::string now = edit.text();
    const std::string before = last_;
    last_ = now;
    if (e.cause != plat::ControlEvent::kByKeyboard || now.size() != before.size() + 1)
        return false;
    // One character typed: find where it went in.
    std::size_t at = 0;
    while (at < before.size() && before[at] == now[at])
        ++at;
    // For "ab" turned into "axb", at is 1 and both tails are "b", so exactly one character went
    // in.
    if (now.compare(at + 1, std::string::npos, before, at, std::string::npos) != 0 ||
        filteringEditTakes(now[at], options_))
        return false;
    // Put back before setText, so that a change event it raises finds equal lengths and ends
    // above.
    last_ = before;
    edit.setText(before);
    return true;
}

void ColourSwatch::setColour(DWORD rgb)
{
    colour_ = rgb;
    brush_ = {rgb, brush_.generation + 1};
}

bool ColourSwatch::onEvent(const plat::ControlEvent& e)
{
    if (e.controlId != id_ || e.kind != plat::ControlEvent::kClicked)
        return false;
    DWORD chosen = colour_;
    if (FAILED(vyxcfgutil_selectColor(&chosen)))
        return false;
    setColour(chosen);
    return true;
}

} // namespace cfgtw
