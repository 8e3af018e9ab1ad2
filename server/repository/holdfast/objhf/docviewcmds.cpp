// server/repository/holdfast/objhf/docviewcmds.cpp — the view and rendition
// document commands: the result row of the command's document under its view,
// and the thumbnail rendition stored, fetched or deleted.

#include "server/repository/holdfast/objhf/docprops.h"
#include "server/repository/holdfast/objhf/docsearch.h"
#include "server/repository/holdfast/objhf/storage.h"

#include "core/objects/records/cmdrecords.h"
#include "core/objects/session/docid.h"

#include <cstring>

using namespace objhf;

// The one document goes through the same lookup as a list of documents, so a one-entry list is
// built for it here. A document that no longer exists gives no row instead of an error of its own.
HRESULT vyxdocumenthf_docCmdGetView(DocSearchResults* results, DocCmd* command, HfConnection* connection)
{
    Operation op(connection, "vyxdocumenthf_docCmdGetView");
    if (!results || !command)
        return op.finish(E_INVALIDARG);
    utlVyxList ids{};
    if (const HRESULT hr = vyxdmobj_DocIdListCreate(&ids, 1); FAILED(hr))
        return op.finish(hr);
    DocId* id = vyxutil_utlVyxListItems<DocId>(ids);
    id->lLibType = vyxLibTypeHoldfastMgr;
    // Only the Holdfast part of the id is copied, which is why lLibType is set by hand just
    // before.
    std::memcpy(&id->id.holdfast, &command->docId.id.holdfast, sizeof id->id.holdfast);
    // The view is read in place from the command's buffer, so a DocViewDef that outgrew it must
    // stop the build.
    static_assert(sizeof(DocViewDef) <= sizeof command->viewDefinition);
    const auto* view = reinterpret_cast<const DocViewDef*>(command->viewDefinition);
    const HRESULT hr = vyxsearchhf_GetDocResultsFromDocIdList(results, &ids, view, connection);
    // Freed before the result is returned, so a failed lookup releases the list too.
    vyxdmobj_DocIdListFree(&ids);
    return op.finish(hr);
}

HRESULT vyxdocumenthf_docCmdDocRendition(DocCmd* command, HfConnection* connection)
{
    Operation op(connection, "vyxdocumenthf_docCmdDocRendition");
    if (!command || command->rendition.lRenditionType != kDocRenditionThumbnail)
        return op.finish(E_FAIL);
    const char* itemId = command->docId.id.holdfast.achItemId;
    switch (command->rendition.lRenditionOp) {
    case kDocRenditionAdd:
        return op.finish(vyxobjhf_ThumbnailAdd(command->achFullFileSpec, itemId, connection));
    // Both get operations pass the whole command on, while add and delete need little more than
    // the item id.
    case kDocRenditionGetWithFile:
    case kDocRenditionGetId:
        return op.finish(vyxobjhf_ThumbnailGet(command, connection));
    case kDocRenditionDelete:
        return op.finish(vyxobjhf_ThumbnailDelete(itemId, connection));
    default:
        return op.finish(E_FAIL);
    }
}
