// viewer/frames/zoombox.h — the zoom box of the document bar: a combo box
// whose list holds the fit entry and whose edit field takes a percentage.
// Enter hands the zoom to the bar (-1 for the fit entry, else tenths of a
// per cent); a text that is no whole percentage is refused and stays for
// correction; Escape brings back the text the field had when it got the focus.
#pragma once

#include "viewer/frames/toolbarconfig.h"

#include "platform/module.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace viewer {

inline constexpr int kZoomBoxId = 32844;
inline constexpr unsigned kStringZoomFit = 712;       // the fit entry
inline constexpr unsigned kStringZoomRefused = 613;   // not a whole percentage
// The zoom dialog's limits, in per cent.
inline constexpr std::uint32_t kZoomBoxMinPercent = 3;
inline constexpr std::uint32_t kZoomBoxMaxPercent = 1600;
// The text tested is at most this long.
inline constexpr std::size_t kZoomTextLimit = 19;
inline constexpr int kZoomBoxWidth = 72;

// The zoom a text names: -1 for the fit entry (any letter case), else the
// percentage (digits, a "%" may end them) within the zoom dialog's limits,
// in tenths of a per cent; none for any other text.
std::optional<std::int32_t> parseZoomText(std::string_view text, std::string_view fitText);

class CComboBox;

// The combo box's edit field.
class CComboEdit {
public:
    explicit CComboEdit(CComboBox& box) : box_(box) {}
    // The field got the focus: its text is kept for Escape.
    void onSetFocus();
    // A key let go in the field; Enter and Escape are the box's.
    void onKeyUp(int key);
    const std::string& savedText() const noexcept { return saved_; }

private:
    CComboBox& box_;
    std::string saved_;
};

class CComboBox : public CHostedControl {
public:
    // The entries of the list: the fit entry and the usual percentages.
    explicit CComboBox(CBaseBar* bar = nullptr, std::string fitText = "Fit");
    CComboBox(const CComboBox&) = delete;
    CComboBox& operator=(const CComboBox&) = delete;
    std::shared_ptr<CHostedControl> clone(CBaseBar& bar) const override;
    int controlId() const noexcept override { return kZoomBoxId; }
    int height() const noexcept override { return 22; }
    bool isComboBox() const noexcept override { return true; }
    // Off by its id: the selection goes, else the text.
    void clear() override;

    CComboEdit& edit() noexcept { return edit_; }
    const std::vector<std::string>& entries() const noexcept { return entries_; }
    const std::string& fitText() const noexcept { return entries_.front(); }
    int selection() const noexcept { return selection_; }
    void setSelection(int index) noexcept;
    const std::string& text() const noexcept { return text_; }
    // The user types into the field: no list entry is selected any more.
    void setText(std::string text);
    bool dropped() const noexcept { return dropped_; }
    void showDropDown(bool on) noexcept { dropped_ = on; }
    // The whole text selected, as after a refused text.
    bool textSelected() const noexcept { return textSelected_; }
    CBaseBar* bar() const noexcept { return bar_; }

private:
    friend class CComboEdit;

    CBaseBar* bar_;
    std::vector<std::string> entries_;
    int selection_ = -1;
    std::string text_;
    bool dropped_ = false;
    bool textSelected_ = false;
    CComboEdit edit_{*this};
};

// The zoom box of the catalogue: its fit entry is string 712 of the library.
std::shared_ptr<CComboBox> catalogueZoomBox(plat::ModuleHandle resources = {});

} // namespace viewer
