// viewer/overlays/ovcolordialog.h — the colour dialog of the property
// dialogs: the platform's colour dialog that remembers one custom colour in
// the library state (saved and loaded with the defaults).
#pragma once

#include "platform/colordialog.h"

#include <array>

namespace qzov {

class COvColorDialog : public plat::ColorDialog {
public:
    static constexpr int kCustomCount = 16;

    explicit COvColorDialog(plat::DWORD initial);

    std::array<plat::DWORD, kCustomCount>& customColours() noexcept { return custom_; }

protected:
    void onOK() override;

private:
    std::array<plat::DWORD, kCustomCount> custom_;
};

} // namespace qzov
