// server/repository/holdfast/objhf/pendingdoccmds.cpp — TEMPORARY (see
// pendingdoccmds.h): E_NOTIMPL until the modules that build these arrive.

#include "server/repository/holdfast/objhf/pendingdoccmds.h"

namespace {
constexpr HRESULT kNotBuilt = E_NOTIMPL;
}

HRESULT vyxdocumenthf_docCmdSetProfile(const char*, const char*, DocCmd*, HfConnection*) { return kNotBuilt; }
HRESULT vyxdocumenthf_docCmdIndex(DocCmd*, HfConnection*) { return kNotBuilt; }
HRESULT vyxdocumenthf_docCmdDelete(DocCmd*, HfConnection*) { return kNotBuilt; }
HRESULT vyxdocumenthf_docCmdGetSecurity(DocCmd*, HfConnection*) { return kNotBuilt; }
HRESULT vyxdocumenthf_docCmdSetSecurity(DocCmd*, HfConnection*) { return kNotBuilt; }
HRESULT vyxdocumenthf_docCmdChangePassword(DocCmd*, HfConnection*) { return kNotBuilt; }
HRESULT vyxdocumenthf_docCmdVersionHistory(utlVyxList*, DocCmd*, HfConnection*) { return kNotBuilt; }
HRESULT vyxdocumenthf_DocumentSetSecurity(const hf::ItemPtr&, utlVyxList*, VyxErrorBlock*, HfConnection*)
{
    return kNotBuilt;
}
