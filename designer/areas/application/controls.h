// designer/areas/application/controls.h — two small behaviours editor
// dialogs attach to controls of their own: a colour swatch that shows one
// colour and lets the user change it, and an edit that ignores typed
// characters a configuration name may not hold.
#pragma once

#include "platform/control.h"
#include "platform/types.h"

#include <string>
#include <string_view>

namespace cfgtw {

// Options of a filtering edit.
inline constexpr DWORD kFilterNoBlanks = 1u << 0;
inline constexpr DWORD kFilterLettersAndDigits = 1u << 1;

// Whether the edit takes one typed character (a byte of UTF-8 text: lead
// and continuation bytes of other letters count as letters).
bool filteringEditTakes(char c, DWORD options);

// The filtering edit on one control of a dialog: typed characters it does
// not take are removed again; pasted text (more than one character at
// once) is left as it is.
class FilteringEdit {
public:
    explicit FilteringEdit(int controlId, DWORD options = 0) : id_(controlId), options_(options) {}
    void setOptions(DWORD options) { options_ = options; }
    int controlId() const { return id_; }
    // Called with the dialog's events; true when the text was put back.
    bool onEvent(plat::Control& edit, const plat::ControlEvent& event);
    // Remembers the text the control starts with.
    void attach(const plat::Control& edit) { last_ = edit.text(); }

private:
    int id_;
    DWORD options_;
    std::string last_;
};

// The colour swatch: black until changed; its brush is made again with
// every change of colour.
class ColourSwatch {
public:
    explicit ColourSwatch(int controlId) : id_(controlId) {}
    int controlId() const { return id_; }
    void setColour(DWORD rgb);
    DWORD colour() const { return colour_; }
    // The brush the control paints with (its colour and how many times it
    // was made).
    struct Brush {
        DWORD colour;
        int generation;
    };
    const Brush& brush() const { return brush_; }
    // A click on the control opens the colour picker; true when a colour was
    // chosen.
    bool onEvent(const plat::ControlEvent& event);

private:
    int id_;
    DWORD colour_ = 0;
    Brush brush_{0, 1};
};

} // namespace cfgtw
