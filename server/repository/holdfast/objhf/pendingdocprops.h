// TEMPORARY (removed when the document-properties module is merged): the
// declarations this branch uses from it, with their final signatures.
#pragma once

#include "server/repository/holdfast/objhf/objhfinternal.h"

#include "core/objects/session/docid.h"

HRESULT vyxdocumenthf_DocumentGet(hf::ItemPtr* item, const char* itemId, const char* versionId, BOOL useCache,
                                  VyxErrorBlock* error, HfConnection* connection);
HRESULT vyxdocumenthf_DocumentUpdateVyxDocId(DocId* id, const hf::ItemPtr& item);
int vyxdocumenthf_AclIsDynamicVyx(const char* name);
int vyxdocumenthf_AclIsQANUserACL(const char* name);
// From the document command module.
HRESULT vyxdocumenthf_DocumentProfileSet(const hf::ItemPtr& item, DmObj* profile, HfConnection* connection);
HRESULT vyxdocumenthf_UpdateFileName(const hf::ItemPtr& item, const char* fileName, HfConnection* connection);
