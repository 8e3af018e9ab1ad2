// viewer/frames/bardraw.cpp — the bars' drawing data and the 3-D frame.
#include "viewer/frames/bardraw.h"

#include "platform/system.h"

namespace viewer {
namespace {

// The screen's logical resolution; the window model draws at 96 pixels an inch.
constexpr int kScreenPixelsPerInch = 96;

using plat::gdi::DcPen;

} // namespace

BarDrawData BarDrawData::fromSystem(std::uint32_t platformId, int major, int minor, int pixelsPerInchX,
                                    int pixelsPerInchY)
{
    BarDrawData d;
    // The masks keep the low eight bits of each part, so version 4.10 becomes 0x040A.
    d.windowsVersion = static_cast<std::uint16_t>(((major & 0xFF) << 8) | (minor & 0xFF));
    d.nonNt = platformId != plat::VER_PLATFORM_WIN32_NT;
    d.newShell = major >= 4;
    d.oldShell = !d.newShell;
    d.win32s = d.nonNt && major < 4;
    d.pixelsPerInchX = pixelsPerInchX;
    d.pixelsPerInchY = pixelsPerInchY;
    // The brushes and pens are optionals that stay empty until this call, which builds them from
    // the default colours the members start with.
    d.rebuildColours();
    d.borderX = d.borderY = d.newShell ? 2 : 1;
    return d;
}

// Each brush and pen holds a copy of a colour, so after a change to one of the colour members this
// has to run again before the change shows in them.
void BarDrawData::rebuildColours()
{
    faceBrush = plat::gdi::DcBrush{plat::gdi::BS_SOLID, buttonFace};
    shadowBrush = plat::gdi::DcBrush{plat::gdi::BS_SOLID, buttonShadow};
    highlightBrush = plat::gdi::DcBrush{plat::gdi::BS_SOLID, buttonHighlight};
    frameBrush = plat::gdi::DcBrush{plat::gdi::BS_SOLID, windowFrame};
    shadowPen = DcPen{plat::gdi::PS_SOLID, 0, buttonShadow};
    highlightPen = DcPen{plat::gdi::PS_SOLID, 0, buttonHighlight};
    textPen = DcPen{plat::gdi::PS_SOLID, 0, buttonText};
}

BarDrawData& barDrawData()
{
    // The initializer runs once, at the first call; callers share the one object by reference, so
    // a change made through it is seen by all of them.
    static BarDrawData data = [] {
        plat::SystemVersion v;
        if (!plat::systemVersion(&v))
            v.majorVersion = 4;   // what the bars are drawn for when the kernel cannot say
        return BarDrawData::fromSystem(v.platformId, static_cast<int>(v.majorVersion), static_cast<int>(v.minorVersion),
                                       kScreenPixelsPerInch, kScreenPixelsPerInch);
    }();
    return data;
}

BarPosition& barDragPosition()
{
    // One position serves all bars, which lets the bar that receives a drop and the bar the drag
    // came from look at the same state.
    static BarPosition position;
    return position;
}

void drawFrame3D(plat::gdi::Dc* dc, plat::gdi::RECT* rect, bool raised, bool active, bool twice)
{
    if (!dc || !rect)
        return;
    const int saved = dc->saveDC();
    // The caller's own rectangle is changed in place, and the helpers below read it afresh, so
    // each shrink moves the strokes that follow.
    plat::gdi::RECT& r = *rect;
    auto pen = [dc](COLORREF colour) { dc->selectPen(DcPen{plat::gdi::PS_SOLID, 1, colour}); };
    // Top and left: up the left edge from the bottom, then along the top.
    auto topLeft = [&](COLORREF colour) {
        pen(colour);
        // A line stops before its end point, as in GDI. In a 10 by 10 rectangle at the origin this
        // covers (0, 8) up to (0, 0) and on to (8, 0); the corners (9, 0) and (0, 9) belong to
        // bottomRight.
        dc->moveTo(r.left, r.bottom - 2);
        dc->lineTo(r.left, r.top);
        dc->lineTo(r.right - 1, r.top);
    };
    // Bottom and right, inset pixels in from those edges.
    auto bottomRight = [&](COLORREF colour, int inset) {
        pen(colour);
        dc->moveTo(r.right - 1 - inset, r.top + inset);
        dc->lineTo(r.right - 1 - inset, r.bottom - 1 - inset);
        dc->lineTo(r.left - 1 + inset, r.bottom - 1 - inset);
    };
    auto shrink = [&r] {
        ++r.left, ++r.top;
        --r.right, --r.bottom;
    };

    pen(kBlack);
    dc->moveTo(r.left, r.top);
    dc->lineTo(r.right - 1, r.top);
    dc->lineTo(r.right - 1, r.bottom - 1);
    dc->lineTo(r.left, r.bottom - 1);
    dc->lineTo(r.left, r.top);
    shrink();

    if (raised) {
        topLeft(kWhite);
        bottomRight(kDarkGray, 0);
        bottomRight(kDarkGray, 1);
        if (twice) {
            shrink();
            // From a rectangle of 0 to 20 the single frame has darkened columns 18 and 17. After
            // the second shrink the right edge is 18, so the inset of 1 below darkens column 16
            // and the shadow grows to three pixels.
            topLeft(kWhite);
            pen(kLightGray);
            dc->moveTo(r.left + 1, r.top + 1);
            dc->lineTo(r.right - 1, r.top + 1);
            bottomRight(kDarkGray, 1);
        }
    } else {
        topLeft(kDarkGray);
        bottomRight(kLightGray, 0);
        bottomRight(kLightGray, 1);
        if (twice) {
            ++r.left, ++r.top;
            topLeft(kDarkGray);
            dc->moveTo(r.right - 1, r.top + 1);
            dc->lineTo(r.left - 1, r.top + 1);
            dc->lineTo(r.left - 1, r.bottom - 1);
            // The active flag matters only here, in the sunken double frame.
            const COLORREF lit = active ? kActiveCaption : kWhite;
            // Right and bottom have not moved since the light grey strokes, so these two cover
            // them on the same rows and columns.
            bottomRight(lit, 0);
            bottomRight(lit, 1);
        }
    }
    ++r.left, ++r.top;
    // A saved level of 0 means that nothing was saved, so there is nothing to go back to.
    if (saved > 0)
        dc->restoreDC(saved);
}

void showBarPicture(plat::Control& control, plat::ImageListHandle& list, const plat::Image& picture)
{
    int w = 0, h = 0;
    if (list)
        plat::imageListSize(list, &w, &h);
    if (!list || w != picture.width || h != picture.height) {
        // The control lets go of the list before it is destroyed, so it is not left with a dead
        // handle.
        control.setImageList({});
        if (list)
            plat::destroyImageList(list);
        list = plat::createImageList(picture.width, picture.height, 1);
    }
    // A list just made is empty and takes the picture as its first entry; a kept one has its entry
    // 0 overwritten, so it never grows past one picture.
    if (plat::imageListCount(list) == 0)
        plat::imageListAdd(list, picture);
    else
        plat::imageListReplace(list, 0, picture);
    control.setImageList(list);
    // The picture sits at index 0 before and after a replacement; going through -1 makes the next
    // call a real change of index.
    control.setImage(-1);
    control.setImage(0);
}

} // namespace viewer
