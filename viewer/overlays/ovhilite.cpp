// viewer/overlays/ovhilite.cpp — the highlight annotation: its fill ANDed
// with the page, so white turns into the fill colour and marks stay dark.

#include "viewer/overlays/ovboxes.h"

#include "viewer/overlays/ovapp.h"
#include "viewer/overlays/ovdraw.h"
#include "viewer/overlays/ovkind.h"
#include "viewer/overlays/ovsfields.h"

namespace qzov {

namespace {

// Draws a filled box blended with the page and saves and loads it through the shared graphics
// sequence. The initialiser here registers a factory under kOvHighlight, so the kind can be made
// from its type code alone.
const bool kHiLiteRegistered = (registerOvKind(kOvHighlight, []() -> CqzOvBase* { return new CqzOvObjHiLite; }), true);

} // namespace

const OvRuntimeClass CqzOvObjHiLite::kClass{"CqzOvObjHiLite", &CqzOvBase::kClass};

CqzOvObjHiLite::CqzOvObjHiLite()
{
    (void)kHiLiteRegistered;
    // ovFinishAttach looks the defaults object up by this code, so it has to be set before Attach.
    typeCode = kOvHighlight;
}

CqzOvObjHiLite::~CqzOvObjHiLite() = default;

const OvRuntimeClass* CqzOvObjHiLite::GetRuntimeClass() const { return &kClass; }
int CqzOvObjHiLite::WriteStructuredFields() { return sf::writeGraphicsSequence(*this, true); }
int CqzOvObjHiLite::ReadStructuredFields() { return sf::readGraphicsSequence(*this, true); }

// The base attach runs first; if it fails, no defaults are copied and no name is taken.
int CqzOvObjHiLite::Attach(COvHost* host) { return CqzOvBase::Attach(host) && ovFinishAttach(*this) ? 1 : 0; }

void CqzOvObjHiLite::Draw()
{
    plat::gdi::Dc* dc = ViewDc();
    if (!dc)
        return;
    const OvRect v = ImageToView(objectRect);
    // A transparent highlight on a raster printer may take the outline path; otherwise the box is
    // filled, with the mask pen when transparent.
    if (ovPrintsTransparent(*this, *dc))
        ovDrawOutline(dc, &v, lineColor, lineWidth, fillColor, ovKindRop(*this));
    else
        ovDrawFilledRect(dc, &v, lineColor, lineWidth, fillColor, ovKindRop(*this));
}

std::string CqzOvObjHiLite::GetKindName() const { return ovApp().String(1147); }
std::string CqzOvObjHiLite::GetKindText() const { return ovApp().String(1151); }

} // namespace qzov
