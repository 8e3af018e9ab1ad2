// viewer/overlays/ovline.cpp — the line annotation.

#include "viewer/overlays/ovlines.h"

#include "viewer/overlays/ovapp.h"
#include "viewer/overlays/ovdraw.h"
#include "viewer/overlays/ovkind.h"

#include "platform/gdisurface.h"

#include <utility>

namespace qzov {

namespace {

// Draws a straight segment between opposite corners of the object rectangle and keeps its end
// points as class data. Draw calls LayOut, which maps the rectangle to the view and picks the
// diagonal by rotation, so start and end hold the latest layout and WriteClassData stores just
// that. TrackCreate reorders the corners of a new line, because their order carries its direction.
const bool kLineRegistered = (registerOvKind(kOvLine, []() -> CqzOvBase* { return new CqzOvObjLine; }), true);

} // namespace

bool ovSegmentEnds(const CqzOvBase& a, OvPoint& start, OvPoint& end)
{
    const OvRect v = a.ImageToView(a.objectRect);
    const OvPoint lt{v.left, v.top}, rb{v.right, v.bottom}, rt{v.right, v.top}, lb{v.left, v.bottom};
    // Rotation is ignored here, so a value the switch would refuse is accepted. For a view
    // rectangle 10,20 to 110,70 the line runs from 10,20 to 110,70, while at rotation 90 below it
    // runs from 110,20 to 10,70.
    if (!a.rotateWithImage || a.tracking) {
        start = lt;
        end = rb;
        return true;
    }
    switch (a.display.rotation) {
    case 0: start = lt; end = rb; return true;
    case 90: start = rt; end = lb; return true;
    case 180: start = rb; end = lt; return true;
    case 270: start = lb; end = rt; return true;
    default: return false;
    }
}

bool ovOrderCreatedCorners(CqzOvBase& a, bool arrow)
{
    OvRect& r = a.objectRect;
    int rotation = a.display.rotation;
    // An arrow at 90 takes the case for 270, so top and bottom are exchanged where a line
    // exchanges left and right.
    if (arrow && (rotation == 90 || rotation == 270))
        rotation = 360 - rotation;
    switch (rotation) {
    case 0: return true;
    case 90: std::swap(r.left, r.right); return true;
    case 180: std::swap(r.left, r.right); std::swap(r.top, r.bottom); return true;
    case 270: std::swap(r.top, r.bottom); return true;
    default: return false;
    }
}

const OvRuntimeClass CqzOvObjLine::kClass{"CqzOvObjLine", &COvGraphicBase::kClass};

CqzOvObjLine::CqzOvObjLine()
{
    (void)kLineRegistered;
    typeCode = kOvLine;
    minimumWidth = minimumHeight = 0;
    limits[0] = 1;
    limits[1] = 1000;
}

CqzOvObjLine::~CqzOvObjLine() = default;

const OvRuntimeClass* CqzOvObjLine::GetRuntimeClass() const { return &kClass; }

int CqzOvObjLine::Attach(COvHost* host)
{
    if (!CqzOvBase::Attach(host))
        return 0;
    return ovFinishAttach(*this);
}

void CqzOvObjLine::CopyFrom(const CqzOvBase& other)
{
    CqzOvBase::CopyFrom(other);
    // The source may be of another kind, as the parameter is only a base; then just the base
    // attributes are copied.
    if (other.IsKindOf(&kClass)) {
        const auto& line = static_cast<const CqzOvObjLine&>(other);
        start = line.start;
        end = line.end;
    }
}

int CqzOvObjLine::TrackCreate(int interactive, int programmatic, QzOvRepaint* ignored)
{
    const int made = CqzOvBase::TrackCreate(interactive, programmatic, ignored);
    // A result of 0 or less passes through unchanged; a rotation with no corner order turns a
    // successful creation into 0.
    if (made > 0 && rotateWithImage && !ovOrderCreatedCorners(*this, false))
        return 0;
    return made;
}

bool CqzOvObjLine::LayOut() { return ovSegmentEnds(*this, start, end); }

void CqzOvObjLine::Draw()
{
    plat::gdi::Dc* dc = ViewDc();
    if (!dc || !LayOut())
        return;
    // The guard puts the pen and raster operation back on return; without a saved state they would
    // leak into later drawing, so nothing is drawn.
    OvDcState state(dc);
    if (!state.saved())
        return;
    dc->selectPen(plat::gdi::DcPen{plat::gdi::PS_SOLID, lineWidth, lineColor});
    dc->setROP2(ovKindRop(*this));
    // Shortened by one unit at each end, whichever way the segment runs.
    dc->moveTo(start.x + 1, start.y + 1);
    dc->lineTo(end.x - 1, end.y - 1);
}

std::string CqzOvObjLine::GetKindName() const { return ovApp().String(1154); }
std::string CqzOvObjLine::GetKindText() const { return ovApp().String(1155); }

int CqzOvObjLine::ReadClassData(const plat::BYTE* buffer, std::size_t size)
{
    OvClassDataReader in(buffer, size);
    OvPoint s, e;
    // Read into locals first, so a short buffer leaves the old points in place. Four fields of 4
    // bytes make the 16 of kClassDataSize; bytes beyond them are ignored.
    if (!in.i32(s.x) || !in.i32(s.y) || !in.i32(e.x) || !in.i32(e.y) || in.consumed() != kClassDataSize)
        return 0;
    start = s;
    end = e;
    return 1;
}

void CqzOvObjLine::WriteClassData(plat::BYTE* buffer)
{
    if (!buffer)
        return;
    OvClassDataWriter out(buffer);
    out.i32(start.x);
    out.i32(start.y);
    out.i32(end.x);
    out.i32(end.y);
}

} // namespace qzov
