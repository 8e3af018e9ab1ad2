// viewer/view/zoomdlg.h — the zoom dialog: the page view's zoom as a
// percentage, typed, stepped with two repeating buttons or picked from six
// presets, with a small picture of how much of a page it shows.
#pragma once

#include "platform/imagelist.h"
#include "platform/window.h"

#include <cstdint>

namespace viewer {

class CViewView;

inline constexpr plat::UINT kZoomDialog = 111;
inline constexpr int kZoomSample = 1048;
inline constexpr int kZoom100 = 1049, kZoom75 = 1050, kZoom50 = 1051, kZoom25 = 1052, kZoomFitWidth = 1053,
                     kZoomFitPage = 1054;
inline constexpr int kZoomPercent = 1055;
inline constexpr int kZoomUp = 1058, kZoomDown = 1059;
inline constexpr plat::UINT kZoomInvalidString = 613, kZoomRangeString = 614;
// The step buttons repeat while held: first after this long, then at the
// keyboard's repeat interval.
inline constexpr plat::UINT kZoomRepeatTimer = 1;
inline constexpr plat::UINT kZoomFirstRepeatMs = 300;

// How much of the sample page a percentage shows in a sample area of
// width × height: the part of the sample drawn and the size it is drawn at.
struct ZoomSample {
    int drawnWidth = 0;
    int drawnHeight = 0;
    double sourceWidth = 1.0;    // the share of the sample page's width shown
    double sourceHeight = 1.0;
};
ZoomSample zoomSample(int width, int height, std::uint32_t percent, std::uint32_t fitWidthPercent,
                      std::uint32_t fitHeightPercent) noexcept;

// What the dialog reads of its page view, and how it sets the zoom there
// (the scale, and the fit mode a fit preset picked; 0 keeps "no fit").
struct ZoomViewState {
    std::uint32_t scale = 0;
    std::uint32_t minimumScale = 0;
    std::uint32_t maximumScale = 0;
    bool windowAlive = false;
    std::int32_t clientWidth = 0;
    std::int32_t clientHeight = 0;
    std::int32_t pageWidth = 0;
    std::int32_t pageHeight = 0;
};
ZoomViewState zoomViewState(const CViewView& view);
void applyZoom(CViewView& view, std::uint32_t scale, std::uint16_t fitMode);

class CZoomDialog : public plat::Dialog {
public:
    // view may be null: the dialog then offers 1 to 1000 % and changes nothing.
    explicit CZoomDialog(CViewView* view, plat::ModuleHandle resources = {});
    ~CZoomDialog() override;

    std::uint32_t percent() const noexcept { return percent_; }
    std::uint32_t minimumPercent() const noexcept { return minimum_; }
    std::uint32_t maximumPercent() const noexcept { return maximum_; }
    // 0 without a view (or its window); else the percentage at which the
    // page's width, height or whole page fills the view's window.
    std::uint32_t fitWidthPercent() const noexcept;
    std::uint32_t fitHeightPercent() const noexcept;
    std::uint32_t fitPagePercent() const noexcept;

protected:
    bool onInitDialog() override;
    void onOK() override;
    void onEvent(const plat::ControlEvent& event) override;
    void onTimer(plat::UINT id) override;
    void onDestroy() override;

private:
    void updateAll();
    void updatePresets();
    void updateText();
    void updateSample();
    void step(int by);
    void press(int button, bool down);
    void refuse(const std::string& text);

    CViewView* view_;
    std::uint32_t percent_ = 3;
    std::uint32_t minimum_ = 1;
    std::uint32_t maximum_ = 1000;
    bool upPressed_ = false;
    bool downPressed_ = false;
    bool firstRepeat_ = false;
    plat::UINT timer_ = 0;
    plat::ImageListHandle sample_{};
};

} // namespace viewer
