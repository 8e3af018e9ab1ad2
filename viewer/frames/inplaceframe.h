// viewer/frames/inplaceframe.h — the frame of a viewer document active in
// place inside a container program: its two bars, "In Place Document Bar"
// (59392, with the zoom box) and "In Place Comment Bar" (32766), shown in the
// container's frame window, and the frame itself in the container's document
// window, where the page view goes (kInPlaceViewArea).
#pragma once

#include "viewer/app/viewsettings.h"
#include "viewer/frames/controlbar.h"
#include "viewer/frames/zoombox.h"

#include "platform/unknown.h"
#include "platform/window.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace viewer {

inline constexpr std::uint32_t kInPlaceDocumentBarId = 0xE800;
inline constexpr std::uint32_t kInPlaceCommentBarId = 32766;
inline constexpr const char* kInPlaceDocumentBarTitle = "In Place Document Bar";
inline constexpr const char* kInPlaceCommentBarTitle = "In Place Comment Bar";
// The control of the frame the page view is shown in.
inline constexpr int kInPlaceViewArea = 100;
// The picture control of a bar's window that shows its face and buttons.
inline constexpr int kInPlaceBarFace = 999;
// The idle command update (the main frame's message of the same number).
inline constexpr plat::UINT kMsgInPlaceIdleUpdate = 0x0363;

// The container's side of an in-place activation: the native windows (X
// window ids) of its frame, which takes the bars, and of the document,
// which takes the frame.
struct IInPlaceContainer : plat::IUnknown {
    virtual plat::HRESULT GetWindows(std::uint64_t* frameWindow, std::uint64_t* documentWindow) = 0;

protected:
    ~IInPlaceContainer() = default;
};
inline constexpr plat::IID IID_IInPlaceContainer = plat::guidLiteral("{6B1F3A52-8C0D-4E57-9A61-2D4C7E0B9F13}");

// What the frame asks of the application.
struct InPlaceFrameHost {
    CToolMaster* master = nullptr;     // the main frame's; none: no bars
    ViewSettings* settings = nullptr;  // which bars show, kept as they change
    // The zoom box's value for the active view (-1: the page within the window).
    std::function<void(std::int32_t)> zoom;
    // The active view's scale in tenths of a per cent; 0 without a view.
    std::function<std::uint32_t()> viewScale;
    std::function<void(unsigned)> message;
    std::function<void()> focusView;
    // A command the frame does not carry itself; true when it was taken.
    std::function<bool(std::uint32_t)> command;
    // Whether a command of the bars' buttons is enabled now (false: it is
    // greyed); none: every button is enabled.
    std::function<bool(std::uint32_t)> commandEnabled;
};

class CInPlaceBarWindow;

// The idle pass of every in-place frame of the program (updateButtons).
void idleUpdateInPlaceFrames();

class CInPlaceFrame : public plat::Window {
public:
    explicit CInPlaceFrame(InPlaceFrameHost host);
    ~CInPlaceFrame() override;

    // In-place activation begins: the frame goes into the container's
    // document window and the bars into its frame window, each with its
    // default buttons and shown as the settings say. False without a main
    // frame's master, or when a window cannot be made.
    bool CreateControlBars(IInPlaceContainer* container);

    CBaseBar& documentBar() noexcept { return documentBar_; }
    CBaseBar& commentBar() noexcept { return commentBar_; }
    bool documentBarShown() const noexcept { return documentBarShown_; }
    bool barVisible(std::uint32_t barId) const noexcept;
    // The bar windows, for the view and for tests; null before activation.
    plat::Window* barWindow(std::uint32_t barId) const noexcept;

    // The active view's scale as "150%" in the zoom box (the document bar's,
    // else the comment bar's), repainted at once.
    void refreshZoomBox();
    // 59392, 32766 (the bars), 32815 (customize); others go to the host.
    bool runCommand(std::uint32_t id);
    // The bars' checked state: shown.
    bool commandChecked(std::uint32_t id) const noexcept { return barVisible(id); }
    // The idle pass: each bar's buttons greyed while their commands are
    // disabled, and the bars that changed drawn again.
    void updateButtons();

protected:
    void onCommand(plat::UINT id) override;
    void onSize(int width, int height) override;
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void showBar(std::uint32_t barId, bool on);
    void makeBar(CBaseBar& bar, const char* title, std::uint32_t id);

    InPlaceFrameHost host_;
    CBaseBar documentBar_;
    CBaseBar commentBar_;
    bool documentBarShown_ = false;
    std::unique_ptr<CInPlaceBarWindow> documentWindow_;
    std::unique_ptr<CInPlaceBarWindow> commentWindow_;
};

} // namespace viewer
