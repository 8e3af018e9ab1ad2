// client/commands/tests/statusbar.h — the status lines of a command as the
// running desktop's status bar receives them from the status window, with a
// visible window to own that window.
#pragma once

#include "client/commands/tests/clcmdtest.h"

#include "core/util/msg/dmmsg.h"
#include "tests/support/ui_script.h"

#include <string_view>

namespace clcmdtest {

// The desktop's status bar as the status window feeds it; may press the
// status window's Cancel at a given line.
class StatusBar : public DesktopStandIn {
public:
    explicit StatusBar(qantest::UiScript& ui) : ui_(ui) {}
    // The status window reaches the desktop by name.
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, plat::LCID, DISPID* ids) override
    {
        if (count != 1 || std::u16string_view(names[0]) != u"PostStatusMsg")
            return DISP_E_UNKNOWNNAME;
        ids[0] = 1;
        return S_OK;
    }
    HRESULT Invoke(DISPID id, REFIID, plat::LCID, WORD, DISPPARAMS* params, plat::VARIANT*, EXCEPINFO*,
                   UINT*) override
    {
        if (id != 1 || !params || params->cArgs != 1)
            return plat::E_NOTIMPL;
        return PostStatusMsg(params->rgvarg[0].bstrVal);
    }
    HRESULT PostStatusMsg(BSTR text) override
    {
        if (plat::bstrToUtf8(text).empty())
            return S_OK;   // the window closed
        lines.push_back(plat::bstrToUtf8(text));
        const HWND status = ui_.liveWindow(VYXDMMSG_IDD_STATUS);
        cancelShown.push_back(status && ui_.driver(status)->visible(plat::IDCANCEL));
        if (cancelAt == lines.size() && status) {
            EXPECT_TRUE(ui_.driver(status)->press(plat::IDCANCEL));
        }
        return S_OK;
    }
    std::vector<std::string> lines;
    std::vector<bool> cancelShown;   // the status window's Cancel, per line
    std::size_t cancelAt = 0;

private:
    qantest::UiScript& ui_;
};

// A visible top-level window to own the status window.
class Parent : public plat::Window {
public:
    Parent()
    {
        create();
        show(true);
    }
};

struct StatusShown {
    StatusShown() { vyxdmmsg_dialogsStatusMsgSetDisplayMode(1); }
    ~StatusShown()
    {
        vyxdmmsg_dialogsStatusMsgSetDisplayMode(4);
        vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, {}, kVyxStatusClose, 0, 0);
    }
};

} // namespace clcmdtest
