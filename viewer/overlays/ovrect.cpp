// viewer/overlays/ovrect.cpp — the rectangle annotation.

#include "viewer/overlays/ovboxes.h"

#include "viewer/overlays/ovapp.h"
#include "viewer/overlays/ovdraw.h"
#include "viewer/overlays/ovkind.h"

#include "platform/gdisurface.h"

namespace qzov {

namespace {

// Paints a rectangle annotation and registers its kind. The registration runs while the file's
// statics are initialised, handing over a factory that returns a new object by raw pointer.
// Drawing works from the stored image rectangle, colours and line width, and the kind keeps no
// class data of its own.
const bool kRectRegistered = (registerOvKind(kOvRectangle, []() -> CqzOvBase* { return new CqzOvObjRect; }), true);

} // namespace

const OvRuntimeClass CqzOvObjRect::kClass{"CqzOvObjRect", &COvGraphicBase::kClass};

CqzOvObjRect::CqzOvObjRect()
{
    (void)kRectRegistered;
    typeCode = kOvRectangle;
    limits[0] = 1;
    limits[1] = 1000;
}

CqzOvObjRect::~CqzOvObjRect() = default;

const OvRuntimeClass* CqzOvObjRect::GetRuntimeClass() const { return &kClass; }

// ovFinishAttach runs only after the base attach succeeds; either failure gives 0.
int CqzOvObjRect::Attach(COvHost* host) { return CqzOvBase::Attach(host) && ovFinishAttach(*this) ? 1 : 0; }

void CqzOvObjRect::Draw()
{
    plat::gdi::Dc* dc = ViewDc();
    if (!dc)
        return;
    const OvRect v = ImageToView(objectRect);
    // The hollow primitive leaves a masked rectangle unfilled: an outline on paper.
    if (ovPrintsTransparent(*this, *dc))
        ovDrawHollowRect(dc, &v, lineColor, lineWidth, fillColor, ovKindRop(*this));
    else
        ovDrawFilledRect(dc, &v, lineColor, lineWidth, fillColor, ovKindRop(*this));
}

std::string CqzOvObjRect::GetKindName() const { return ovApp().String(1158); }
std::string CqzOvObjRect::GetKindText() const { return ovApp().String(1159); }
// Nothing is parsed, so a record of whatever length gives 1.
int CqzOvObjRect::ReadClassData(const plat::BYTE*, std::size_t) { return 1; }
void CqzOvObjRect::WriteClassData(plat::BYTE*) {}

} // namespace qzov
