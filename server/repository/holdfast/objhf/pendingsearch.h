// TEMPORARY (removed when the document-search module is merged): the search
// this branch uses from it, with its final signature.
#pragma once

#include "server/repository/holdfast/objhf/objhfinternal.h"

HRESULT vyxsearchhf_CpDocListSearchExec(DmObj* search, DmObj* node, HfConnection* connection);
