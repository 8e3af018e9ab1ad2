// viewer/overlays/ovarrow.cpp — the arrow annotation: a line with a head of
// two barbs at its end.

#include "viewer/overlays/ovlines.h"

#include "viewer/overlays/ovapp.h"
#include "viewer/overlays/ovkind.h"

#include "platform/gdisurface.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qzov {

namespace {

// Initialising this constant registers the maker for arrows: the comma operator discards what the
// call gives and stores true. The constructor mentions the constant, so the two stay tied
// together.
const bool kArrowRegistered = (registerOvKind(kOvArrow, []() -> CqzOvBase* { return new CqzOvObjArrow; }), true);

// Degrees per radian as the head has always been laid out with.
constexpr double kArrowDegreesPerRadian = 57.3;

// The head is laid out in 64 bits and placed within the 32-bit plane: a
// shaft across the whole plane makes barbs beyond it, never a wrapped value.
std::int64_t arrowTruncated(double v) { return static_cast<std::int64_t>(std::trunc(v)); }

// Clamps instead of casting: a barb at 3000000000 lands on 2147483647, where a plain cast would
// give a coordinate unrelated to the arrow.
std::int32_t onThePlane(std::int64_t v)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// The box of the shaft and head grown by the tracker's handles, added to r.
OvRect arrowWithHead(const CqzOvObjArrow& a, OvRect r, int handles)
{
    // The sides are ordered first because the min and max below rely on left <= right and top <=
    // bottom. The barbs count as well as the ends, since they can lie outside the shaft's own box.
    r = r.normalized();
    for (const OvPoint& p : {a.start, a.tip, a.barb1, a.barb2}) {
        r.left = std::min(r.left, p.x - handles);
        r.top = std::min(r.top, p.y - handles);
        r.right = std::max(r.right, p.x + handles);
        r.bottom = std::max(r.bottom, p.y + handles);
    }
    return r;
}

} // namespace

const OvRuntimeClass CqzOvObjArrow::kClass{"CqzOvObjArrow", &COvGraphicBase::kClass};

CqzOvObjArrow::CqzOvObjArrow()
{
    (void)kArrowRegistered;
    typeCode = kOvArrow;
    minimumWidth = minimumHeight = 0;
    // Three pairs of lowest and highest value, handed out one by one through GetLimit1 to
    // GetLimit6. The last pair ends at the same kMostHeadLength that LayOut and ReadClassData cap
    // the head with.
    const std::uint16_t pairs[6] = {1, 1000, 1, 179, 1, kMostHeadLength};
    std::copy(pairs, pairs + 6, limits);
}

CqzOvObjArrow::~CqzOvObjArrow() = default;

const OvRuntimeClass* CqzOvObjArrow::GetRuntimeClass() const { return &kClass; }

int CqzOvObjArrow::Attach(COvHost* host)
{
    if (!CqzOvBase::Attach(host) || !ovFinishAttach(*this))
        return 0;
    // The corners are taken as they stand, not put in order: a rectangle whose right is less than
    // its left gives an arrow that points left.
    start = {objectRect.left, objectRect.top};
    tip = {objectRect.right, objectRect.bottom};
    return 1;
}

void CqzOvObjArrow::CopyFrom(const CqzOvBase& other)
{
    CqzOvBase::CopyFrom(other);
    // The kind check is what makes the cast valid. Copying from another kind takes over just the
    // base attributes and leaves this arrow's points alone.
    if (other.IsKindOf(&kClass)) {
        const auto& arrow = static_cast<const CqzOvObjArrow&>(other);
        start = arrow.start;
        tip = arrow.tip;
        barb1 = arrow.barb1;
        barb2 = arrow.barb2;
    }
}

int CqzOvObjArrow::TrackCreate(int interactive, int programmatic, QzOvRepaint* ignored)
{
    const int made = CqzOvBase::TrackCreate(interactive, programmatic, ignored);
    // Only a successful creation (1) has its corners ordered; a failure there turns the result
    // into 0. The base's 0 and -1 pass through unchanged.
    if (made > 0 && rotateWithImage && !ovOrderCreatedCorners(*this, true))
        return 0;
    return made;
}

// Recomputes the ends and both barbs. From (0,0) to (100,0) with headLength 20 (percent of the
// shaft) and headAngle 30 (degrees), h is 20. The first barb's offsets truncate to 17 and -9, the
// second's to 17 and 10, giving barbs at (83,-9) and (83,10).
void CqzOvObjArrow::LayOut()
{
    OvPoint s, e;
    // Without ends to work from, the points of the last layout stay in force.
    if (!ovSegmentEnds(*this, s, e))
        return;
    start = s;
    tip = e;
    // Subtracting as doubles keeps the difference of two far-apart 32-bit coordinates from
    // overflowing.
    const double dx = std::abs(double(tip.x) - double(start.x)), dy = std::abs(double(tip.y) - double(start.y));
    const double length = std::sqrt(dx * dx + dy * dy);
    const std::int64_t h = arrowTruncated(length * std::min(headLength, kMostHeadLength) / 100.0);
    const double a1 = std::atan2(dy, dx), a2 = std::atan2(dx, dy);
    const double b1 = (arrowTruncated(a1 * kArrowDegreesPerRadian) - headAngle) / kArrowDegreesPerRadian;
    const double b2 = (arrowTruncated(a2 * kArrowDegreesPerRadian) - headAngle) / kArrowDegreesPerRadian;
    const double hd = static_cast<double>(h);
    const std::int64_t off1x = arrowTruncated(hd * std::cos(b1)), off1y = arrowTruncated(hd * std::sin(b1));
    const std::int64_t off2x = arrowTruncated(hd * std::sin(b2)), off2y = arrowTruncated(hd * std::cos(b2));
    // The barbs point back along the shaft, one on each side.
    const bool right = tip.x > start.x, down = tip.y > start.y;
    const std::int64_t tx = tip.x, ty = tip.y;
    barb1 = {onThePlane(right ? tx - off1x : tx + off1x), onThePlane(down ? ty - off1y : ty + off1y)};
    barb2 = {onThePlane(right ? tx - off2x : tx + off2x), onThePlane(down ? ty - off2y : ty + off2y)};
}

void CqzOvObjArrow::GetUpdateRect(OvRect* out)
{
    if (!out)
        return;
    COvTracking* t = tracker();
    if (!t) {
        *out = {};
        return;
    }
    // The layout has to come first, as the box is built from the barbs as well as from the
    // tracker's rectangle.
    LayOut();
    OvRect r = arrowWithHead(*this, t->rect, t->handleSize());
    const std::int32_t grow = lineWidth * display.scaleNumerator / std::max(1, display.scaleDenominator);
    *out = {r.left - grow, r.top - grow, r.right + grow, r.bottom + grow};
}

int CqzOvObjArrow::Invalidate(const OvRect* viewRect)
{
    COvTracking* t = tracker();
    if (!viewRect && !t)
        return CqzOvBase::Invalidate(nullptr);
    LayOut();
    // Only the head and handles are added here; the base call grows the rectangle by the scaled
    // line width itself.
    const OvRect r = arrowWithHead(*this, viewRect ? *viewRect : t->trueRect(), t ? t->handleSize() : 0);
    return CqzOvBase::Invalidate(&r);
}

void CqzOvObjArrow::Draw()
{
    plat::gdi::Dc* dc = ViewDc();
    if (!dc)
        return;
    LayOut();
    OvDcState state(dc);
    if (!state.saved())
        return;
    dc->selectPen(plat::gdi::DcPen{plat::gdi::PS_SOLID, lineWidth, lineColor});
    dc->setROP2(ovKindRop(*this));
    dc->moveTo(start.x, start.y);
    dc->lineTo(tip.x, tip.y);
    // The head is one stroke from the first barb through the tip to the second.
    dc->moveTo(barb1.x, barb1.y);
    dc->lineTo(tip.x, tip.y);
    dc->lineTo(barb2.x, barb2.y);
}

std::string CqzOvObjArrow::GetKindName() const { return ovApp().String(1145); }
std::string CqzOvObjArrow::GetKindText() const { return ovApp().String(1149); }

int CqzOvObjArrow::ReadClassData(const plat::BYTE* buffer, std::size_t size)
{
    OvClassDataReader in(buffer, size);
    std::uint16_t length = 0;
    OvPoint p[4];
    bool ok = in.u16(length);
    for (OvPoint& q : p)
        ok = ok && in.i32(q.x) && in.i32(q.y);
    // Everything is read into locals and stored only when the full size was consumed, so short or
    // overlong data leaves the arrow as it was.
    if (!ok || in.consumed() != kClassDataSize)
        return 0;
    headLength = std::min(length, kMostHeadLength);
    start = p[0];
    tip = p[1];
    barb1 = p[2];
    barb2 = p[3];
    return 1;
}

void CqzOvObjArrow::WriteClassData(plat::BYTE* buffer)
{
    // The buffer must hold kClassDataSize bytes. The order, head length and then the four points,
    // has to match ReadClassData.
    if (!buffer)
        return;
    OvClassDataWriter out(buffer);
    out.u16(headLength);
    for (const OvPoint& q : {start, tip, barb1, barb2}) {
        out.i32(q.x);
        out.i32(q.y);
    }
}

} // namespace qzov
