// viewer/engines/modca/display.cpp — a page shown: the toolkit display built
// at a snapped percentage, the fit codes that choose the part of the page and
// the scale, and the drawing into the caller's device context.

#include "viewer/engines/modca/engine.h"

#include "viewer/engines/manager/devicecontext.h"

#include <algorithm>
#include <cmath>

#define ORVBR_EXPORT extern "C" __attribute__((visibility("default")))

namespace orvbr {
namespace {

constexpr std::uint32_t kScaleActual = 0;

std::uint16_t shortOf(double v) { return static_cast<std::uint16_t>(static_cast<std::int64_t>(v)); }
std::int32_t thousandths(double x) { return static_cast<std::int32_t>(x * 1000); }

struct DisplayOrder {
    SimLevelSetting levels[3] = {{0, 255}, {2, 255}, {1, 0}};
    SimProcessingOrder order{levels, nullptr, 3, 0};
};

bool queryExtents(SimHandle display, std::int32_t& width, std::int32_t& height)
{
    ReturnRecord rc;
    SimRationalPair e{};
    if (failed(SimTbsQueryDspExtents(display, kUnitPixel, &e, rc.get()),
               "SimTbsQueryDspExtents( m_hDisplay, SIMUOM_PIXEL, ratExtents, &rcStruct )", __LINE__, LineEnd::lf))
        return false;
    width = e.x.denominator ? e.x.numerator / e.x.denominator : 0;
    height = e.y.denominator ? e.y.numerator / e.y.denominator : 0;
    return true;
}

// The page's size at the device context's resolution.
bool deviceSize(SimHandle page, const qzimg::DeviceContext* dc, std::int32_t& width, std::int32_t& height)
{
    ReturnRecord rc;
    const SimRationalPair resolution{{dc ? dc->dpiX : 96, 1}, {dc ? dc->dpiY : 96, 1}};
    const SimFidelity fid{12, 0, 0, 0};
    DisplayOrder order;
    SimHandle display = 0;
    if (failed(SimTbsCreateDspFromPage(0, page, nullptr, kUnitInch, &resolution, 32, 32, kScaleActual, &fid,
                                       &order.order, &display, 0, rc.get()),
               "SimTbsCreateDspFromPage( 0, m_hPage, 0, SIMUOM_INCH, resTarget, 32L, 32L, SIMSCALEOPTION_ACTUAL, "
               "&fid, &procOrderStruct, &m_hDisplay, 0, &rcStruct )",
               __LINE__, LineEnd::lf))
        return false;
    const bool ok = queryExtents(display, width, height);
    SimTbsDestroyDsp(display, rc.get());
    return ok;
}

} // namespace

bool PageObject::rebuild(const QzShowRecord& record, std::int32_t percent)
{
    ReturnRecord rc;
    if (display) {
        if (failed(SimTbsDestroyDsp(display, rc.get()), "SimTbsDestroyDsp( m_hDisplay, &rcStruct )", __LINE__,
                   LineEnd::lf))
            return false;
        display = 0;
    }
    const SimRationalPair target{{xResolution * percent, 100}, {yResolution * percent, 100}};
    const SimFidelity fid{12, record.enhance ? 1u : 0u, 0, 0};
    DisplayOrder order;
    const std::int32_t dw = record.destination.right - record.destination.left;
    const std::int32_t dh = record.destination.bottom - record.destination.top;
    if (failed(SimTbsCreateDspFromPage(0, page, nullptr, kUnitInch, &target, dw, dh, kScaleActual, &fid, &order.order,
                                       &display, 0, rc.get()),
               "SimTbsCreateDspFromPage( 0, m_hPage, 0, SIMUOM_INCH, resTarget, lXTarget, lYTarget, sm, &fid, "
               "&procOrderStruct, &(m_hDisplay), 0, &rcStruct )",
               __LINE__, LineEnd::lf))
        return false;
    std::int32_t w = 0, h = 0;
    if (!queryExtents(display, w, h))
        return false;
    percentage = percent;
    rotation = 0;
    inverted = 0;
    return true;
}

std::int32_t PageObject::show(QzShowRecord& r)
{
    if (!page || !number)
        return 0;
    // Zooming within a step only changes the rectangles drawn.
    const std::int32_t percent = snappedPercentage(static_cast<std::uint32_t>(r.scale), enhance != 0);
    // A layout query builds nothing: the display is made when the page is
    // drawn, at the scale the layout settled on, so that it is made once.
    if (!r.noPaint && (!display || r.enhance != enhance || percent != percentage)) {
        if (!rebuild(r, percent))
            return 0;
        enhance = r.enhance;
    }
    if (r.fit < 100 || r.fit > 107) {
        setLastError(kErrNotSupported);
        return 0;
    }
    return fit(r);
}

std::int32_t PageObject::fit(QzShowRecord& r)
{
    QzRect& d = r.destination;
    QzRect& s = r.source;
    const bool turned = r.rotation == 90 || r.rotation == 270;
    double dw = d.right - d.left, dh = d.bottom - d.top;
    const std::int32_t Pw = width, Ph = height;
    auto swapWhenTurned = [&] {
        if (turned)
            std::swap(dw, dh);
    };
    switch (r.fit) {
    case 100: {
        if (r.scale == 0) {
            setLastError(kErrBadArgument);
            return 0;
        }
        if (s.left > Pw || s.top > Ph)
            return 1;
        const double x = r.scale / 1000.0;
        const std::uint16_t sw = shortOf(dw / x), sh = shortOf(dh / x);
        const std::int32_t Wr = Pw - s.left, Hr = Ph - s.top;
        std::int32_t usedW, usedH;
        if (!turned) {
            usedW = Wr < sw ? (d.right = d.left + shortOf(x * Wr), Wr) : sw;
            usedH = Hr < sh ? (d.bottom = d.top + shortOf(x * Hr), Hr) : sh;
        } else {
            usedH = Hr < sw ? (d.right = d.left + shortOf(x * Hr), Hr) : sw;
            usedW = Wr < sh ? (d.bottom = d.top + shortOf(x * Wr), Wr) : sh;
        }
        s = {s.left, s.top, s.left + usedW, s.top + usedH};
        break;
    }
    case 101:
        s = {0, 0, Pw, Ph};
        r.scale = -1;
        break;
    case 102: {
        swapWhenTurned();
        if (s.top > Ph)
            return 1;
        if (Pw == 0)
            return 0;
        const double x = dw / Pw;
        const std::uint16_t h = shortOf((Ph - s.top) * x);
        s = {0, s.top, Pw, Ph};
        if (shortOf(dh) < h)
            s.bottom = s.top + shortOf(dh / x);
        else if (h < shortOf(dh))
            (turned ? d.right = d.left + h : d.bottom = d.top + h);
        r.scale = thousandths(x);
        break;
    }
    case 103:
    case 105: {
        if (s.top > Ph || s.left > Pw)
            return 1;
        std::int32_t Wr = Pw - s.left, Hr = Ph - s.top;
        if (turned)
            std::swap(Wr, Hr);
        const bool byWidth = r.fit == 103;
        if ((byWidth ? Wr : Hr) == 0)
            return 0;
        const double x = byWidth ? dw / Wr : dh / Hr;
        const std::uint16_t t = shortOf((byWidth ? Hr : Wr) * x);
        const double limit = byWidth ? dh : dw;
        s = {s.left, s.top, Pw, Ph};
        if (shortOf(limit) < t) {
            // The far edge along the other side, turned with the page.
            if (turned == byWidth)
                s.right = s.left + shortOf(limit / x);
            else
                s.bottom = s.top + shortOf(limit / x);
        } else if (t < shortOf(limit)) {
            (byWidth ? d.bottom = d.top + t : d.right = d.left + t);
        }
        r.scale = thousandths(x);
        break;
    }
    case 104: {
        swapWhenTurned();
        if (s.left > Pw)
            return 1;
        if (Ph == 0)
            return 0;
        const double x = dh / Ph;
        const std::uint16_t l = shortOf((Pw - s.left) * x);
        s = {s.left, 0, Pw, Ph};
        if (shortOf(dw) < l)
            s.right = s.left + shortOf(dw / x);
        else if (l < shortOf(dw))
            (turned ? d.bottom = d.top + l : d.right = d.left + l);
        r.scale = thousandths(x);
        break;
    }
    case 106: {
        if (r.extra == 1) {
            std::int32_t w = 0, h = 0;
            if (!deviceSize(page, plat::Slot<qzimg::DeviceContext>::fromId(r.dc).get(), w, h))
                return 0;
            d = {0, 0, w, h};
            dw = w;
            dh = h;
        }
        swapWhenTurned();
        s = {0, 0, Pw, Ph};
        if (Pw == 0 || Ph == 0)
            return 0;
        const double g = dh / Ph, h = dw / Pw;
        if (g >= h) {
            const std::uint16_t l = shortOf(Ph * h);
            if (l < shortOf(dh))
                (turned ? d.right = d.left + l : d.bottom = d.top + l);
            r.scale = thousandths(h);
        } else {
            const std::uint16_t l = shortOf(g * Pw);
            if (l < shortOf(dw))
                (turned ? d.bottom = d.top + l : d.right = d.left + l);
            r.scale = thousandths(g);
        }
        break;
    }
    case 107: {
        if (Pw < s.right || Ph < s.bottom)
            return 0;
        const std::int32_t sw = s.right - s.left, sh = s.bottom - s.top;
        if (sw == 0 || sh == 0)
            return 0;
        swapWhenTurned();
        const double g = dw / sw, h = dh / sh;
        if (g < h) {
            const std::uint16_t l = shortOf(sh * g);
            if (l > shortOf(dh))
                s.bottom = s.top + shortOf(dh / g);
            else
                (turned ? d.right = d.left + l : d.bottom = d.top + l);
            r.scale = thousandths(g);
        } else {
            const std::uint16_t l = shortOf(sw * h);
            if (l > shortOf(dw)) {
                s.right = s.left + shortOf(dw / h);
            } else {
                (turned ? d.bottom = d.top + l : d.right = d.left + l);
                r.scale = thousandths(h);
            }
        }
        break;
    }
    }
    return draw(r);
}

std::int32_t PageObject::draw(QzShowRecord& r)
{
    const QzRect& d = r.destination;
    const QzRect& s = r.source;
    const bool turned = r.rotation == 90 || r.rotation == 270;
    SimRect dest{d.left, d.top, d.right - d.left, d.bottom - d.top};
    SimRect src{s.left, s.top, s.right - s.left, s.bottom - s.top};
    if (turned)
        std::swap(src.width, src.height);
    ReturnRecord rc;
    // The display is turned and negated when it is drawn.
    if (r.noPaint)
        return 1;
    if (r.rotation != rotation) {
        const std::int32_t turn = (360 - (r.rotation - rotation)) % 360;
        if (failed(SimTbsRotateDsp(display, (turn + 360) % 360, 0, rc.get()),
                   "SimTbsRotateDsp( m_hDisplay, lRotate, NULL, &rcStruct )", __LINE__, LineEnd::lf))
            return 0;
        rotation = r.rotation;
    }
    switch (r.rotation) {
    case 90: src.x = height - s.bottom; src.y = s.left; break;
    case 180: src.x = width - s.right; src.y = height - s.bottom; break;
    case 270: src.x = s.top; src.y = width - s.right; break;
    default: break;
    }
    if ((r.invert != 0) != (inverted != 0)) {
        if (failed(SimTbsNegateDsp(display, 0, rc.get()), "SimTbsNegateDsp( m_hDisplay, NULL, &rcStruct )", __LINE__,
                   LineEnd::lf))
            return 0;
        inverted = r.invert;
    }
    qzimg::DeviceContext* dc = plat::Slot<qzimg::DeviceContext>::fromId(r.dc).get();
    if (!dc || !dc->surface)
        return 1;
    if (r.window) {
        src = {src.x * percentage / 100, src.y * percentage / 100, src.width * percentage / 100,
               src.height * percentage / 100};
        if (failed(SimTbsDisplayDsp2(display, dc->surface, nullptr, &dest, &src, rc.get()),
                   "SimTbsDisplayDsp2( m_hDisplay, (SIMPS)pShowInfo->hDC, (SIMHWND)pShowInfo->hWnd, &rectDest, "
                   "&rectSrc, &rcStruct )",
                   __LINE__, LineEnd::lf))
            return 0;
        return 1;
    }
    // A print that failed is told, not answered as printed.
    return print(r, *dc->surface) ? 1 : 0;
}

} // namespace orvbr

using namespace orvbr;

ORVBR_EXPORT std::int32_t ImageEngShowPage(std::uint32_t handle, QzShowRecord* record)
{
    PageObject* page = pageOf(handle);
    if (!page)
        return 0;
    if (!record) {
        setLastError(kErrBadArgument);
        return 0;
    }
    return page->show(*record);
}
