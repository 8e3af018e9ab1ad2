// server/commands/documents/cdlinks.h — compound-document links: the fields
// of a link node and of the link filter that the link layer reads, the
// link layer's exports (vyxcdcpdocs_*) and the link commands' routines.
//
// A link is a node of object kind 4 stored in the library as a
// configuration object; a list of links is a node whose children are the
// links. Every read is a search through the driver, every single-link change
// is command 16 run through this library's own entry, so that the object
// layer of the driver's library type does the storing.
#pragma once

#include "server/commands/documents/cdtws.h"

#include "core/objects/compound/cpdoctree.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/session/docid.h"

#include <cstddef>
#include <string_view>

namespace cdlinks {

// Whether a document id names no document.
inline bool docIdEmpty(const DocId& id)
{
    DocId copy = id;
    return vyxdmobj_DocIdIsEmpty(&copy) != 0;
}

// ---- The link filter -------------------------------------------------------------------
// Fields of the compound-document link filter record, by offset.

inline constexpr std::size_t kFilterDirection = 0;       // LONG, 0: the links whose parent is the document
inline constexpr std::size_t kFilterRelationMask = 288;  // DWORD, the relation types asked for
inline constexpr std::size_t kFilterVersionMode = 292;   // DWORD, bits 0-2: non-zero matches the exact version
inline constexpr std::size_t kFilterDepth = 296;         // DWORD, bits 0-1: 0 every level, bit 0 one level
inline constexpr std::size_t kFilterSingleParent = 300;  // DWORD, bit 5
// Relation masks: the children of a document; every relation type.
inline constexpr DWORD kChildrenMask = 0x10002;
inline constexpr DWORD kAllRelations = 0x10010;

// ---- Link node fields --------------------------------------------------------------------

// Link flags (offset 500).
inline constexpr DWORD kLinkFollowLatest = 1u << 3;   // fetch the child's latest version
inline constexpr DWORD kLinkOnlineLimit = 1u << 5;    // the online limit applies

// Relation types with handling of their own.
inline constexpr LONG kRelationMutual = 1;    // written in both directions
inline constexpr LONG kRelationRedline = 3;
inline constexpr LONG kRelationCustom = 6;

// Link kinds (offset 4464).
inline constexpr LONG kLinkDocument = 0;
inline constexpr LONG kLinkReference = 1;   // the child is not a library document

// Sequence numbers (offset 4468).
inline constexpr LONG kSequenceWritten = 1;
inline constexpr LONG kSequenceRetired = -1;

// Operation flags (offset 5884).
inline constexpr LONG kOpNothing = 0;
inline constexpr LONG kOpCheckout = 1;
inline constexpr LONG kOpCopy = 2;
inline constexpr LONG kOpRetire = 4;
inline constexpr LONG kOpKeep = 5;
inline constexpr LONG kOpLatest = 6;

// The fields of the node by the names of the link layer.
inline LONG& relationType(CpDoc* n) { return n->lCommandId; }
inline LONG relationType(const CpDoc* n) { return n->lCommandId; }
inline LONG& linkKind(CpDoc* n) { return n->lRelationFromFlag; }
inline LONG linkKind(const CpDoc* n) { return n->lRelationFromFlag; }
inline LONG& sequence(CpDoc* n) { return n->lSequence; }
inline LONG& onlineLimit(CpDoc* n) { return n->lInitMark; }
inline LONG& operation(CpDoc* n) { return n->lOperation; }
inline LONG& singleParent(CpDoc* n) { return n->lCleared; }
inline LONG& checkedOut(CpDoc* n) { return cdtws::field<LONG>(n, kCpDocCheckedOut); }
inline char* fileName(CpDoc* n) { return &cdtws::field<char>(n, kCpDocFileName); }
inline constexpr std::size_t kNodeFileNameSize = 261;

DWORD childCount(const CpDoc* node);
CpDoc* childAt(CpDoc* node, DWORD i);

// ---- Link filter (376 bytes, carried to the object layers) -------------------------------

struct LinkFilter {
    LONG lDirection;          // 0 children of the given document, 1 its parents
    LONG lUnused;
    LONG lKeepRepeated;       // 1: keep a link whose child is already in the tree
    LONG lKeepVersions;       // 1: keep a link to another version of a listed item
    LONG lWithRetired;        // 1: retired links (negative sequence) too
    LONG lFilterByCmd;
    LONG lCmdId;
    char achLinkName[260];
    DWORD dwRelationMask;
    DWORD dwVersionOption;    // bits 0-2: non-zero matches the exact version
    DWORD dwDepth;            // bits 0-1: bit 0 one level only
    DWORD dwFlags300;         // bit 5 cleared by every filter built here
    LONG lCustomNumber;
    char achCustomName[68];
};
static_assert(sizeof(LinkFilter) == kCmdBlockSize);
static_assert(offsetof(LinkFilter, lKeepRepeated) == 8);
static_assert(offsetof(LinkFilter, lWithRetired) == 16);
static_assert(offsetof(LinkFilter, lFilterByCmd) == offsetof(CpDocFilter, lFilterByCmd));
static_assert(offsetof(LinkFilter, achLinkName) == 28);
static_assert(offsetof(LinkFilter, dwRelationMask) == offsetof(CpDocFilter, dwFlags));
static_assert(offsetof(LinkFilter, dwVersionOption) == 292);
static_assert(offsetof(LinkFilter, dwDepth) == offsetof(CpDocFilter, dwDepthMode));
static_assert(offsetof(LinkFilter, dwFlags300) == 300);
static_assert(offsetof(LinkFilter, lCustomNumber) == offsetof(CpDocFilter, lNumber));
static_assert(offsetof(LinkFilter, achCustomName) == 308);

inline constexpr LONG kDirectionChildren = 0;
inline constexpr LONG kDirectionParents = 1;
inline constexpr DWORD kMaskAllRelations = 0x10010;
// The mask of the single-parent check, the children-state check and the
// follow-latest switch.
inline constexpr DWORD kMaskChildren = 0x10002;
inline constexpr DWORD kVersionExact = 1;
inline constexpr DWORD kDepthOneLevel = 1;

// The relation-type mask bit of one relation type (all types for a type
// without a bit of its own).
DWORD relationMaskOf(LONG relationType);

// A filter of this layer: one level, the given direction, mask and version
// option; keep sets both keep switches.
LinkFilter makeFilter(LONG direction, DWORD mask, DWORD versionOption, bool keep, bool withRetired);

// ---- Document ids by library type --------------------------------------------------------

// The item id that links compare (type 2: its item id; types 1 and 3: the id).
std::string_view itemIdOf(const DocId& id, LONG libType);
// Whether the two ids name the same item, ignoring case and versions.
bool sameItem(const DocId& a, const DocId& b, LONG libType);
// Empties the id's version (type 1: version and draft).
void clearVersion(DocId* id, LONG libType);

// ---- Nodes owned here ----------------------------------------------------------------------

// A link node of the driver's library type, freed with its children.
class Node {
public:
    explicit Node(IVyxDmsLibrary* driver);
    // A copy of the node without its children.
    Node(IVyxDmsLibrary* driver, const CpDoc& from);
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    explicit operator bool() const { return object_ != nullptr; }
    CpDoc* get() const { return reinterpret_cast<CpDoc*>(object_); }
    CpDoc* operator->() const { return get(); }
    DmObj* object() const { return object_; }

private:
    DmObj* object_ = nullptr;
};

// Runs command 16 with one operation on one link (its children are not
// passed) through this library's entry; the command's result.
HRESULT runLinkCommand(LONG operationCode, const CpDoc& link, IVyxDmsLibrary* driver);

} // namespace cdlinks

// ---- The link layer's exports ----------------------------------------------------------------
// Each takes the caller's driver last; the node may be changed in place.

QAN_EXPORT_C HRESULT vyxcdcpdocs_getList(CpDoc* node, DmCmd* cmd, LONG validate, LONG reserved,
                                         IVyxDmsLibrary* driver);
QAN_EXPORT_C HRESULT vyxcdcpdocs_getChildrenList(CpDoc* node, const cdlinks::LinkFilter* filter, LONG reserved,
                                                 IVyxDmsLibrary* driver);
QAN_EXPORT_C HRESULT vyxcdcpdocs_getParentsList(CpDoc* node, const cdlinks::LinkFilter* filter, LONG reserved,
                                                IVyxDmsLibrary* driver);
QAN_EXPORT_C HRESULT vyxcdcpdocs_getListInternal(CpDoc* node, const cdlinks::LinkFilter* filter, LONG reserved,
                                                 IVyxDmsLibrary* driver);
QAN_EXPORT_C HRESULT vyxcdcpdocs_searchProcess(CpDoc* node, const cdlinks::LinkFilter* filter, LONG reserved,
                                               IVyxDmsLibrary* driver);
QAN_EXPORT_C HRESULT vyxcdcpdocs_validateDocIdData(CpDoc* node, LONG side, LONG reserved, IVyxDmsLibrary* driver);
QAN_EXPORT_C HRESULT vyxcdcpdocs_addNewCpDocLink(CpDoc* link, CpDoc* existing, LONG cfgCmd, IVyxDmsLibrary* driver);
QAN_EXPORT_C HRESULT vyxcdcpdocs_processOnlineLimitLinks(CpDoc* link, IVyxDmsLibrary* driver);
QAN_EXPORT_C HRESULT vyxcdcpdocs_cpdocUpdateRelTypeObject(LONG reserved, CpDoc* node, CpDoc* existing, LONG reverseToo,
                                                          IVyxDmsLibrary* driver);
QAN_EXPORT_C HRESULT vyxcdcpdocs_cpdocUpdateVyxSettings(CpDoc* node, LONG mode, IVyxDmsLibrary* driver);

// ---- Routines of the link commands -----------------------------------------------------------

// One link write of command 16 (operations 1 to 4) on the command's link.
HRESULT vyxcdtws_cpdocmanagerDocIdInternal(DmCmd* cmd, VARIANT* reserved, IVyxDmsLibrary* driver);
