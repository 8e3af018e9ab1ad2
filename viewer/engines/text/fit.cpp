// viewer/engines/text/fit.cpp — the fit codes: from the caller's destination,
// source, fit code and scale, the part of the page to copy, the part of the
// device to fill and the scale to report.

#include "viewer/engines/text/fit.h"

namespace lumotext {
namespace {

// Truncated toward zero and kept as a 16-bit unsigned number (a value no
// 64-bit number holds, as a division by a zero scale gives, counts as 0).
std::uint16_t cut(double v)
{
    // A cast from a double outside the 64-bit range is undefined, so such a value, an infinity or
    // a NaN (which fails both comparisons) gives 0 instead. What remains wraps modulo 65536:
    // 70000.9 becomes 4464.
    return v > -9.2e18 && v < 9.2e18 ? static_cast<std::uint16_t>(static_cast<std::int64_t>(v)) : 0;
}
std::int32_t thousandths(double f) { return static_cast<std::int32_t>(f * 1000); }

} // namespace

Fit fitPage(QzShowRecord& r, std::int32_t W, std::int32_t H)
{
    QzRect& d = r.destination;
    QzRect& s = r.source;
    const double dw = d.right - d.left, dh = d.bottom - d.top;
    switch (r.fit) {
    case 100: {
        if (s.left > W || s.top > H)
            return Fit::nothingToDraw;
        // The scale is in thousandths, so 500 gives a factor of 0.5 device pixels per page pixel.
        const double f = static_cast<std::uint32_t>(r.scale) / 1000.0;
        const std::int32_t wRest = W - s.left, hRest = H - s.top;
        // The page pixels needed to fill the destination: 400 device pixels at 0.5 take 800 of the
        // page.
        const std::uint16_t pw = cut(dw / f), ph = cut(dh / f);
        if (pw <= wRest) {
            s.right = s.left + pw;
        } else {
            // The page ends first, so the destination shrinks to what is left: 600 page pixels at
            // 0.5 fill 300.
            d.right = d.left + cut(wRest * f);
            s.right = s.left + wRest;
        }
        if (ph <= hRest) {
            s.bottom = s.top + ph;
        } else {
            d.bottom = d.top + cut(hRest * f);
            s.bottom = s.top + hRest;
        }
        return Fit::draw;
    }
    case 101:
        s = {0, 0, W, H};
        // The two axes may stretch by different factors, so no single scale is reported.
        r.scale = -1;
        return Fit::draw;
    case 102:
    case 103:
    case 104:
    case 105: {
        if (s.top > H || s.left > W)
            return Fit::nothingToDraw;
        s.right = W;
        s.bottom = H;
        const std::int32_t wRest = W - s.left, hRest = H - s.top;
        // Codes 102 and 103 fit the width, 104 and 105 the height; the other axis follows at the
        // same factor.
        const bool across = r.fit <= 103;
        // An origin exactly on the page edge passes the test above and would divide by 0 below.
        if ((across ? wRest : hRest) == 0)
            return Fit::zeroExtent;
        const double f = across ? dw / wRest : dh / hRest;
        // With 800 by 1000 left and a destination of 400 by 300, f is 0.5 and e is 500. That
        // exceeds the room of 300, so the source is cut to 600 rows; with room for 600, the
        // destination would shrink to 500.
        const std::uint16_t e = cut((across ? hRest : wRest) * f);
        const std::uint16_t room = cut(across ? dh : dw);
        if (e > room)
            (across ? s.bottom : s.right) = (across ? s.top : s.left) + cut(room / f);
        else if (e < room)
            (across ? d.bottom : d.right) = (across ? d.top : d.left) + e;
        r.scale = thousandths(f);
        return Fit::draw;
    }
    case 106: {
        if (W == 0 || H == 0)
            return Fit::zeroExtent;
        const double fx = dw / W, fy = dh / H;
        // The smaller factor lets the whole page fit: 800 by 1000 into 400 by 400 gives 0.5 and
        // 0.4, so the width becomes 320 and the scale 400.
        if (fy < fx) {
            const std::uint16_t e = cut(W * fy);
            if (e < cut(dw))
                d.right = d.left + e;
            r.scale = thousandths(fy);
        } else {
            const std::uint16_t e = cut(H * fx);
            if (e < cut(dh))
                d.bottom = d.top + e;
            r.scale = thousandths(fx);
        }
        s = {0, 0, W, H};
        return Fit::draw;
    }
    case 107: {
        if (s.right > W || s.bottom > H)
            return Fit::outside;
        const std::int32_t sw = s.right - s.left, sh = s.bottom - s.top;
        if (sw == 0 || sh == 0)
            return Fit::zeroExtent;
        const double fx = dw / sw, fy = dh / sh;
        // As for 106, but over the source rectangle: 200 by 100 into 400 by 400 gives 2 and 4, so
        // the height becomes 200 and the scale 2000.
        if (fx < fy) {
            const std::uint16_t e = cut(sh * fx);
            if (e > cut(dh))
                s.bottom = s.top + cut(dh / fx);
            else
                d.bottom = d.top + e;
            r.scale = thousandths(fx);
        } else {
            const std::uint16_t e = cut(sw * fy);
            if (e > cut(dw))
                s.right = s.left + cut(dw / fy);
            else
                d.right = d.left + e;
            r.scale = thousandths(fy);
        }
        return Fit::draw;
    }
    default:
        return Fit::unknownCode;
    }
}

} // namespace lumotext
