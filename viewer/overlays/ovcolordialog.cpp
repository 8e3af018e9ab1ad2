// viewer/overlays/ovcolordialog.cpp — the colour dialog that remembers one
// custom colour.

#include "viewer/overlays/ovcolordialog.h"

#include "viewer/overlays/ovapp.h"

#include <algorithm>

namespace qzov {

COvColorDialog::COvColorDialog(plat::DWORD initial) : plat::ColorDialog(initial)
{
    custom_.fill(0xFFFFFF);   // the dialog's own custom colours: white
    const std::vector<COLORREF>& saved = ovApp().customColours();
    if (saved.size() <= 1)
        for (std::size_t i = saved.size(); i-- > 0;)
            custom_[saved.size() - 1 - i] = saved[i];
}

void COvColorDialog::onOK()
{
    plat::ColorDialog::onOK();
    // The colour chosen is the newest custom colour, which the next dialog offers again.
    if (custom_[0] != color()) {
        std::rotate(custom_.rbegin(), custom_.rbegin() + 1, custom_.rend());
        custom_[0] = color();
    }
    ovApp().customColours() = {custom_[0]};
}

} // namespace qzov
