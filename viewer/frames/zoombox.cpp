// viewer/frames/zoombox.cpp — the zoom box's parse and its keys.
#include "viewer/frames/zoombox.h"

#include "viewer/frames/controlbar.h"

#include "platform/langlib.h"

#include <algorithm>
#include <cctype>

namespace viewer {
namespace {

// Turns what the user types or picks in the zoom box into a zoom value and passes it to the bar's
// host. Taking the focus saves the text; Enter then parses the selected entry or the typed text,
// and Escape restores what was saved. The catalogue holds one box without a bar, and clones of it
// are tied to real bars, so the key handler checks for a bar before calling out.
constexpr int kKeyEnter = 13;
constexpr int kKeyEscape = 27;

// The casts matter because tolower is undefined for negative char values.
bool sameIgnoringCase(std::string_view a, std::string_view b) noexcept
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Set while the box closes its list, whose own messages must not run the keys again.
bool& zoomBoxClosing()
{
    static bool closing = false;
    return closing;
}

} // namespace

// The result is in tenths of a percent, so "150%" gives 1500; -1 means fit, and no value means the
// text was refused. Text without digits counts as 0 and is raised to the minimum.
std::optional<std::int32_t> parseZoomText(std::string_view text, std::string_view fitText)
{
    text = text.substr(0, std::min(text.size(), kZoomTextLimit));
    if (!fitText.empty() && sameIgnoringCase(text, fitText))
        return -1;
    std::string_view digits = text;
    if (!digits.empty() && digits.back() == '%')
        digits.remove_suffix(1);
    // Read into 64 bits: nineteen digits never overflow, and the limits
    // then hold the value.
    std::uint64_t percent = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        percent = percent * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // Clamping comes before the multiplication and the narrowing, so a very long number ends at
    // the maximum instead of wrapping.
    percent = std::clamp<std::uint64_t>(percent, kZoomBoxMinPercent, kZoomBoxMaxPercent);
    return static_cast<std::int32_t>(percent * 10);
}

void CComboEdit::onSetFocus()
{
    saved_ = box_.text();
}

void CComboEdit::onKeyUp(int key)
{
    if ((key != kKeyEnter && key != kKeyEscape) || zoomBoxClosing())
        return;
    CBaseBar* bar = box_.bar_;
    std::optional<std::int32_t> value;
    if (key == kKeyEnter) {
        // A selected list entry takes precedence over the typed text.
        const std::string tested = box_.selection_ >= 0 ? box_.entries_[static_cast<std::size_t>(box_.selection_)]
                                                        : box_.text_.substr(0, kZoomTextLimit);
        value = parseZoomText(tested, box_.fitText());
        if (!value) {
            box_.dropped_ = false;
            if (bar && bar->controlHost.message)
                bar->controlHost.message(kStringZoomRefused);
            box_.text_ = tested;
            box_.selection_ = -1;
            box_.textSelected_ = true;   // for correction, the focus stays
            return;
        }
    }
    zoomBoxClosing() = true;
    box_.dropped_ = false;
    zoomBoxClosing() = false;
    // The value is certain to be there: a failed parse has returned above, keeping the focus in
    // the box.
    if (key == kKeyEnter) {
        if (bar && bar->controlHost.zoom)
            bar->controlHost.zoom(*value);
    } else {
        box_.setText(saved_);
    }
    if (bar && bar->controlHost.focusView)
        bar->controlHost.focusView();
}

CComboBox::CComboBox(CBaseBar* bar, std::string fitText) : bar_(bar)
{
    entries_ = {std::move(fitText), "25%", "50%", "75%", "100%", "150%", "200%", "400%"};
}

// Selection, text and enabled state are carried over; placement is not, so the new box stays
// invisible until its bar places it.
std::shared_ptr<CHostedControl> CComboBox::clone(CBaseBar& bar) const
{
    auto box = std::make_shared<CComboBox>(&bar, fitText());
    box->selection_ = selection_;
    box->text_ = text_;
    box->setEnabled(enabled());
    return box;
}

// Each call undoes one thing: a selection is dropped first with the text left alone, and only a
// call without a selection empties the text.
void CComboBox::clear()
{
    if (selection_ >= 0)
        selection_ = -1;
    else if (!text_.empty())
        text_.clear();
}

// An index out of range means no selection and leaves the text as it was.
void CComboBox::setSelection(int index) noexcept
{
    selection_ = index >= 0 && index < static_cast<int>(entries_.size()) ? index : -1;
    if (selection_ >= 0)
        text_ = entries_[static_cast<std::size_t>(selection_)];
    textSelected_ = false;
}

void CComboBox::setText(std::string text)
{
    text_ = std::move(text);
    selection_ = -1;
    textSelected_ = false;
}

std::shared_ptr<CComboBox> catalogueZoomBox(plat::ModuleHandle resources)
{
    std::string fit;
    // A failed load or an empty string falls back to a fixed word, so the fit entry is never
    // blank.
    if (plat::loadString(resources, kStringZoomFit, fit) != 0 || fit.empty())
        fit = "Fit";
    return std::make_shared<CComboBox>(nullptr, fit);
}

} // namespace viewer
