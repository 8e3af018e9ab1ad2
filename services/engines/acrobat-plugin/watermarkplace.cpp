// services/engines/acrobat-plugin/watermarkplace.cpp — where a watermark's
// text lies on a page and which pages it stamps.

#include "services/engines/acrobat-plugin/watermark.h"

#include <algorithm>
#include <cmath>

namespace watermark {

namespace {

// The degree conversion of the drawing, with 3.14 for pi.
constexpr double kRadiansPerDegree = 0.017444444444444446;

} // namespace

Fixed toFixed(double value) { return static_cast<Fixed>(std::floor(value * 65536.0 + 0.5)); }
double fromFixed(Fixed value) { return value / 65536.0; }

Matrix textMatrix(const Box& box, double x, double y, int angleDegrees, int fontSize, double textWidth,
                  double textHeight)
{
    const double a = angleDegrees * kRadiansPerDegree;
    const double theta = a + std::atan2(textHeight, textWidth);
    const double r = std::sqrt(textWidth * textWidth + textHeight * textHeight);
    const double dx = std::trunc(std::cos(theta) * r * 0.5);
    const double dy = std::trunc(std::sin(theta) * r * 0.5);
    const Fixed tx = box.left + static_cast<Fixed>((box.right - box.left) * x) - static_cast<Fixed>(dx * 65536);
    const Fixed ty = box.bottom + static_cast<Fixed>((box.top - box.bottom) * y) - static_cast<Fixed>(dy * 65536);
    // (T × R) × S: scaled, then rotated, then moved.
    const double c = std::cos(a), s = std::sin(a);
    return Matrix{fontSize * c, fontSize * s, -fontSize * s, fontSize * c, fromFixed(tx), fromFixed(ty)};
}

Rgb colorOf(std::int32_t color)
{
    const auto channel = [&](int shift) {
        return fromFixed(toFixed(((static_cast<std::uint32_t>(color) >> shift) & 0xFF) / 255.0));
    };
    return Rgb{channel(0), channel(8), channel(16)};
}

PageSpan pagesOf(const adobeapi::WatermarkRecord& record, int pageCount)
{
    if (!record.pageRange)
        return PageSpan{0, pageCount - 1};
    // The first page is 1; a start of 0 or below starts at the first page.
    const int first = std::max(record.startPage, 1) - 1;
    return PageSpan{first, std::min(record.endPage, pageCount) - 1};
}

} // namespace watermark
