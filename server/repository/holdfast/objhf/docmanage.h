// server/repository/holdfast/objhf/docmanage.h — document operations that
// change an existing document without a new version (index, set profile),
// and delete, security, password change and version history.
#pragma once

#include "server/repository/holdfast/objhf/doccmd.h"
#include "server/repository/holdfast/objhf/itemguard.h"

#include "core/objects/records/cmdrecords.h"

#include <string>

namespace objhf {

// The document item of the ids through the connection's cached item; traces
// "Error getting document" when there is none. fresh (when given) tells
// whether the item was just read from the repository.
HRESULT findDocumentItem(hf::ItemPtr* item, const char* itemId, const char* versionId, DocCmd* command,
                         HfConnection* connection, bool* fresh = nullptr);

}  // namespace objhf

// ---- Index and set profile ---------------------------------------------------------------

HRESULT vyxdocumenthf_docCmdSetProfile(const char* itemId, const char* versionId, DocCmd* command,
                                       HfConnection* connection);
HRESULT vyxdocumenthf_docCmdIndex(DocCmd* command, HfConnection* connection);

// ---- Delete, security, password, version history ------------------------------------------

HRESULT vyxdocumenthf_docCmdDelete(DocCmd* command, HfConnection* connection);
HRESULT vyxdocumenthf_docCmdGetSecurity(DocCmd* command, HfConnection* connection);
HRESULT vyxdocumenthf_docCmdSetSecurity(DocCmd* command, HfConnection* connection);
HRESULT vyxdocumenthf_docCmdChangePassword(DocCmd* command, HfConnection* connection);
HRESULT vyxdocumenthf_docCmdVersionHistory(utlVyxList* result, DocCmd* command, HfConnection* connection);
// Gives the item the access-control list of a security list and stores it;
// the caller holds the item checked out. Entries that cannot be applied are
// left out and reported in the error block; the result is then a failure.
HRESULT vyxdocumenthf_DocumentSetSecurity(const hf::ItemPtr& item, utlVyxList* securityList, VyxErrorBlock* error,
                                          HfConnection* connection);
