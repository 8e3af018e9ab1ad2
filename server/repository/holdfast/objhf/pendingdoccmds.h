// server/repository/holdfast/objhf/pendingdoccmds.h — TEMPORARY: the document
// operations of modules built on other branches, declared with their final
// signatures until those branches are merged; pendingdoccmds.cpp answers
// E_NOTIMPL for them meanwhile. Both files go when the modules arrive.
#pragma once

#include "server/repository/holdfast/objhf/objhfinternal.h"

#include "core/objects/records/cmdrecords.h"

HRESULT vyxdocumenthf_docCmdSetProfile(const char* itemId, const char* versionId, DocCmd* command,
                                       HfConnection* connection);
HRESULT vyxdocumenthf_docCmdIndex(DocCmd* command, HfConnection* connection);
HRESULT vyxdocumenthf_docCmdDelete(DocCmd* command, HfConnection* connection);
HRESULT vyxdocumenthf_docCmdGetSecurity(DocCmd* command, HfConnection* connection);
HRESULT vyxdocumenthf_docCmdSetSecurity(DocCmd* command, HfConnection* connection);
HRESULT vyxdocumenthf_docCmdChangePassword(DocCmd* command, HfConnection* connection);
HRESULT vyxdocumenthf_docCmdVersionHistory(utlVyxList* result, DocCmd* command, HfConnection* connection);
HRESULT vyxdocumenthf_DocumentSetSecurity(const hf::ItemPtr& item, utlVyxList* securityList, VyxErrorBlock* error,
                                          HfConnection* connection);
