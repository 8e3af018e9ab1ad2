// viewer/overlays/ovhyperlink.cpp — the hyperlink area: a rectangle whose
// target the host keeps.

#include "viewer/overlays/ovboxes.h"

#include "viewer/overlays/ovapp.h"

namespace qzov {

namespace {

// Adds a clickable area on top of the rectangle annotation, giving it a type code, a runtime class
// and two strings of its own.
const bool kHyperLinkRegistered =
    (registerOvKind(kOvHyperlink, []() -> CqzOvBase* { return new CqzOvObjHyperLink; }), true);

} // namespace

// Chained to the rectangle's class, so a kind test that walks the chain takes a hyperlink for a
// rectangle too.
const OvRuntimeClass CqzOvObjHyperLink::kClass{"CqzOvObjHyperLink", &CqzOvObjRect::kClass};

CqzOvObjHyperLink::CqzOvObjHyperLink()
{
    (void)kHyperLinkRegistered;
    typeCode = kOvHyperlink;
}

CqzOvObjHyperLink::~CqzOvObjHyperLink() = default;

const OvRuntimeClass* CqzOvObjHyperLink::GetRuntimeClass() const { return &kClass; }
std::string CqzOvObjHyperLink::GetKindName() const { return ovApp().String(1152); }
std::string CqzOvObjHyperLink::GetKindText() const { return ovApp().String(1153); }

} // namespace qzov
