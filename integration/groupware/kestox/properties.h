// integration/groupware/kestox/properties.h — the form control's properties
// and the text they are persisted as.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestox {

enum ButtonType : int32_t {
    kButtonAttach = 0, kButtonSave = 1, kButtonCheckin = 2, kButtonCheckout = 3, kButtonCancelCheckout = 4,
};
inline constexpr int kButtonId = 200;
inline constexpr uint32_t kDefaultWidth = 1800, kDefaultHeight = 700;   // 0.01 mm
inline constexpr const char* kControlProgId = "ORV.TLXQAN.Kesto.Control";

// The font a control's text takes: a face (at most 31 characters), a
// height in pixels (negative: of the characters) and a weight.
struct ControlFontSpec {
    std::string face;
    int height = 0;
    int weight = 400;
    bool operator==(const ControlFontSpec&) const = default;
};

struct ControlProperties {
    std::string caption;
    bool enabled = true;
    std::optional<ControlFontSpec> font;   // none: the button's default
    std::string itemApplied;
    int32_t type = kButtonAttach;
    uint32_t width = kDefaultWidth, height = kDefaultHeight;
};

// The properties as a property bag keeps them: a "name=value" line each
// ("_cx", "_cy", "Caption", "Enabled", "Font" when one is set, as
// "height,weight,face", "ItemApplied", "Type"); the reader
// takes what it knows, leaves the rest at its value, and refuses a line
// without "=", a number that is not one, and texts past 4096 characters.
std::string writeProperties(const ControlProperties& p);
bool readProperties(std::string_view text, ControlProperties* p);

}  // namespace kestox
