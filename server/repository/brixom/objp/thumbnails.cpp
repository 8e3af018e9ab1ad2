// server/repository/brixom/objp/thumbnails.cpp — one small image document
// per repository document, kept as a stored file under the title key
// "VyxObject" 0x05 "DocThumbnail" 0x05 <item id> 0x05.

#include "server/repository/brixom/objp/objpinternal.h"

#include "core/objects/records/cmdrecords.h"
#include "core/objects/session/docid.h"
#include "core/util/safestring.h"

#include <cstring>
#include <string>

namespace objp {

namespace {

// The item id is read with a bound because it may fill its array without a terminator. The version
// id takes no part, so all versions of a document share one thumbnail. The closing separator keeps
// the key for "A1" from being the start of the key for "A12".
std::string thumbnailTitleKey(const DocCmd* command)
{
    const std::string item(command->docId.id.brixom.achItemId,
                           ::strnlen(command->docId.id.brixom.achItemId, sizeof command->docId.id.brixom.achItemId));
    return std::string("VyxObject") + kNameJoin + "DocThumbnail" + kNameJoin + item + kNameJoin;
}

// Takes the image from achFullFileSpec, the same field in which thumbnailGet returns the path of a
// fetched file.
HRESULT thumbnailAdd(DocCmd* command, ObjpContext* context)
{
    Operation op(context, "vyxdocumentp_ThumbnailAdd");
    return op.finish(
        vyxobjp_VyxFileAddByTitleKey(command->achFullFileSpec, thumbnailTitleKey(command), true, true, context));
}

HRESULT thumbnailGet(DocCmd* command, ObjpContext* context)
{
    Operation op(context, "vyxdocumentp_ThumbnailGet");
    // The result is cleared before the lookup, so an id left from an earlier command cannot pass
    // for a found thumbnail.
    DocId& second = command->rendition.renditionDocId;
    std::memset(&second, 0, sizeof second);
    second.lLibType = vyxLibTypeBrixomDS;
    std::string itemId;
    HRESULT hr = vyxobjp_VyxFileGetItemIdByTitleKey(&itemId, thumbnailTitleKey(command), false, context);
    // A lookup that succeeds with an empty id means there is no thumbnail. That success is
    // returned as it is, so the caller has to look at the item id and not only at the result.
    if (FAILED(hr) || itemId.empty())
        return op.finish(hr);
    vyxutil_utlSafeStrcpy(second.id.brixom.achItemId, sizeof second.id.brixom.achItemId, itemId.c_str());
    // Asked for the id alone, the command ends here and achFullFileSpec stays untouched.
    if (command->rendition.lRenditionOp != kDocRenditionGetWithFile)
        return op.finish(S_OK);
    // Fetched under the administrator connection, as it was stored.
    std::string path;
    // The file path is written only on success. If this step fails, the item id found above still
    // stands in the command.
    hr = vyxobjp_VyxFileFindByTitleKey(&path, command->achWorkingFolder, thumbnailTitleKey(command), true, context);
    if (SUCCEEDED(hr))
        vyxutil_utlSafeStrcpy(command->achFullFileSpec, sizeof command->achFullFileSpec, path.c_str());
    return op.finish(hr);
}

HRESULT thumbnailDelete(DocCmd* command, ObjpContext* context)
{
    Operation op(context, "vyxdocumentp_ThumbnailDelete");
    return op.finish(vyxobjp_VyxFileDeleteByTitleKey(thumbnailTitleKey(command), context));
}

}  // namespace

// Both get operations share one function, which tells them apart itself. An unknown operation
// fails before anything in the command is changed.
HRESULT vyxobjp_ThumbnailCmd(DocCmd* command, ObjpContext* context)
{
    switch (command->rendition.lRenditionOp) {
    case kDocRenditionAdd: return thumbnailAdd(command, context);
    case kDocRenditionGetWithFile:
    case kDocRenditionGetId: return thumbnailGet(command, context);
    case kDocRenditionDelete: return thumbnailDelete(command, context);
    default: return E_FAIL;
    }
}

}  // namespace objp
