// server/repository/holdfast/objhf/pendingdoccmds.cpp — TEMPORARY (see
// pendingdoccmds.h): E_NOTIMPL until the modules that build these arrive.

#include "server/repository/holdfast/objhf/pendingdoccmds.h"

namespace {
constexpr HRESULT kNotBuilt = E_NOTIMPL;
}

HRESULT vyxdocumenthf_docCmdGetView(DocSearchResults*, DocCmd*, HfConnection*) { return kNotBuilt; }
HRESULT vyxdocumenthf_docCmdDocRendition(DocCmd*, HfConnection*) { return kNotBuilt; }
