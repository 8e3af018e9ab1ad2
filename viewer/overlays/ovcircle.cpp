// viewer/overlays/ovcircle.cpp — the ellipse annotation.

#include "viewer/overlays/ovboxes.h"

#include "viewer/overlays/ovapp.h"
#include "viewer/overlays/ovkind.h"

#include "platform/gdisurface.h"

namespace qzov {

namespace {

// The comma expression runs registerOvKind while static objects are initialised and then yields
// true, so the constant exists for the side effect alone. The factory returns a newly allocated
// ellipse through the base pointer.
const bool kCircleRegistered = (registerOvKind(kOvEllipse, []() -> CqzOvBase* { return new CqzOvObjCircle; }), true);

} // namespace

const OvRuntimeClass CqzOvObjCircle::kClass{"CqzOvObjCircle", &COvGraphicBase::kClass};

CqzOvObjCircle::CqzOvObjCircle()
{
    (void)kCircleRegistered;
    typeCode = kOvEllipse;
    limits[0] = 1;
    limits[1] = 1000;
}

CqzOvObjCircle::~CqzOvObjCircle() = default;

const OvRuntimeClass* CqzOvObjCircle::GetRuntimeClass() const { return &kClass; }

// Goes straight to CqzOvBase::Attach; ovFinishAttach runs only once that has succeeded, and the
// answer is 1 only if both did.
int CqzOvObjCircle::Attach(COvHost* host) { return CqzOvBase::Attach(host) && ovFinishAttach(*this) ? 1 : 0; }

void CqzOvObjCircle::Draw()
{
    plat::gdi::Dc* dc = ViewDc();
    if (!dc)
        return;
    // The pen, brush and raster operation are changed further down, so drawing is given up here if
    // the context's state could not be saved.
    OvDcState state(dc);
    if (!state.saved())
        return;
    const OvRect v = ImageToView(objectRect);
    plat::gdi::DcBrush brush;
    // A null brush draws only the ellipse's line, so the fill colour set below has no effect then.
    brush.style = ovPrintsTransparent(*this, *dc) ? plat::gdi::BS_NULL : plat::gdi::BS_SOLID;
    brush.colour = fillColor;
    dc->selectBrush(brush);
    dc->selectPen(plat::gdi::DcPen{plat::gdi::PS_SOLID, lineWidth, lineColor});
    dc->setROP2(ovKindRop(*this));
    dc->ellipse(v.left, v.top, v.right, v.bottom);
}

std::string CqzOvObjCircle::GetKindName() const { return ovApp().String(1146); }
std::string CqzOvObjCircle::GetKindText() const { return ovApp().String(1150); }
int CqzOvObjCircle::ReadClassData(const plat::BYTE*, std::size_t) { return 1; }
void CqzOvObjCircle::WriteClassData(plat::BYTE*) {}

} // namespace qzov
