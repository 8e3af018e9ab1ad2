// server/repository/holdfast/objhf/compound.h — compound-document links: one
// row of the compound-document component of the parent document's item type
// per link, referring to the child document's item.
#pragma once

#include "server/repository/holdfast/objhf/objhfinternal.h"

#include <cstddef>
#include <cstdint>

// The component's name: "VYXCpDocs" and the item type's numeric id.
inline constexpr std::size_t kCpDocComponentNameSize = 16;
// A link record written with this sequence number asks for its removal.
inline constexpr LONG kCpDocRemoveSequence = -1;

// The operations of object kind 4 in the object-type table.
HRESULT vyxobjhf_CpDocLinkObjRead(ObjectCmd* command, DmObj* object, const HfObjectInfo* row,
                                  HfConnection* connection);
HRESULT vyxobjhf_CpDocLinkObjWrite(ObjectCmd* command, DmObj* object, const HfObjectInfo* row,
                                   HfConnection* connection);
HRESULT vyxobjhf_CpDocLinkObjDelete(ObjectCmd* command, DmObj* object, const HfObjectInfo* row,
                                    HfConnection* connection);

// Fills a link record (kind 4) from one component row read with its parent item.
HRESULT vyxobjhf_CpDocLinkObjReadFromCpDocObj(DmObj* link, const hf::ItemPtr& row, HfConnection* connection);
// Removes the row of one link; a link that is not there counts as removed.
HRESULT vyxobjhf_CpDocLinkObjDeleteInternal(DmObj* link, HfConnection* connection);

HRESULT vyxobjhf_CpDocLinkComponentBuildName(char* name, std::size_t size, const hf::ItemTypeDef& itemType,
                                             HfConnection* connection);
// The data id of the item's component collection; 0 when its type has no component.
HRESULT vyxobjhf_CpDocLinkComponentGetDataId(std::int16_t* dataId, const hf::ItemPtr& item,
                                             HfConnection* connection);
// Gives the item type the component (made in the repository when it does not
// exist yet); the caller stores the item type definition afterwards.
HRESULT vyxobjhf_HFItemTypeAddVyxCpDocComponent(hf::ItemTypeDef* itemType, hf::Definitions& datastore,
                                                HfConnection* connection);
// Makes sure the item type's component carries the user data; stores the
// component's definition only when it had to change.
HRESULT vyxobjhf_HFItemTypeEnsureVyxCpDocComponentUserData(hf::ItemTypeDef* itemType, hf::Definitions& datastore,
                                                           HfConnection* connection);
