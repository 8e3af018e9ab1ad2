// designer/areas/library/editorsupport.h — what the area's editors share:
// the record an editor works on, the library session held while it opens,
// its texts, the library's document properties by name and display name,
// list columns that grow to their contents, number fields held in range.
#pragma once

#include "core/objects/dmobj.h"
#include "core/objects/records/cfgrecords.h"
#include "designer/areas/frame/monitorframe.h"
#include "platform/control.h"

#include <string>
#include <vector>

struct ClientLib;
struct CfgNode;
struct CVyxCfgTreeCtrl;

namespace cfglb {

// The record of a kind that an editor opened on a node works on: its
// administration area from the node and, except for New, the node's name;
// a copy keeps that name as the old one.
class EditedRecord {
public:
    EditedRecord(ClientLib* lib, CfgNode* node, LONG kind, LONG mode);
    ~EditedRecord();
    EditedRecord(const EditedRecord&) = delete;
    EditedRecord& operator=(const EditedRecord&) = delete;
    explicit operator bool() const { return record_ != nullptr; }
    template <class Record>
    Record* as() const
    {
        return reinterpret_cast<Record*>(record_);
    }
    const std::string& oldName() const { return oldName_; }

private:
    DmObj* record_ = nullptr;
    std::string oldName_;
};

// The library's session while an editor opens: activated here when none
// is active, and then released again.
class ActiveLibrary {
public:
    explicit ActiveLibrary(ClientLib* lib);
    ~ActiveLibrary();
    ActiveLibrary(const ActiveLibrary&) = delete;
    ActiveLibrary& operator=(const ActiveLibrary&) = delete;

private:
    ClientLib* lib_;
    bool activated_ = false;
};

// The objects listed below a folder node. At library or administration
// area level (an empty link path) those of kind in the folder's area,
// when areaList is set; under another configuration object its links of
// linkKind. The object nodes are copies of objectNode, editable at area
// level only.
// The element put at the top of a link path; false when the path is empty,
// full or begins with that kind already.
bool putInFront(CfgLink& path, const DmObjHeader& element);
// A family whose links hang below an administration area's environment
// passes the area's element to put in front of the folder's path.
void listFolderObjects(CfgNode* folder, CfgNode objectNode, LONG kind, LONG linkKind, bool areaList,
                       const DmObjHeader* above = nullptr);
// The list folder of a family under the library area or an
// administration area node.
struct FamilyFolder {
    SHORT nodeType;
    SHORT image, openImage;
    LONG kind;
    UINT nameId;
    const char* fallbackName;
    // New only where the node above holds an administration environment
    // (or there is none above).
    bool newInEnvironmentOnly = false;
};
void addFamilyFolder(CfgNode* area, const FamilyFolder& folder);
// The editor commands of a family: New (and Delete) on its folder; New,
// Copy, Modify and View on an object. About shows the about box first.
// The editor's or the delete's result, 0 for every other command.
using FamilyEditor = int (*)(ClientLib* lib, CfgNode* node, LONG mode, plat::HWND owner);
int familyCommand(CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command, bool onFolder, FamilyEditor editor,
                  LONG kind, void (*list)(CfgNode*));
// A drop of a family's object or folder handled by the generic drop: one
// object, or every object listed in the folder in turn with the replicate
// answers shared and the refresh with the last, up to the first non-zero
// result. The object's result; 0 for a folder.
int familyDrop(CVyxCfgTreeCtrl* tree, CfgNode* dragged, CfgNode* target, SHORT objectNode, LONG kind,
               SHORT folderNode, void (*list)(CfgNode*));
// Stores an edited record with the editor's mode (the old name for a copy).
bool storeEditedRecord(const void* record, const std::string& oldName, LONG mode, ClientLib* lib,
                       plat::HWND window);

// A drop's checks before anything is linked or replicated: the
// administration environments allow it, both nodes have a library, and the
// name fits the target library. The two libraries come back.
bool dropAllowed(CfgNode* dragged, CfgNode* target, ClientLib** from, ClientLib** to);
// Linking a dragged object below the nearest configuration object at or
// above the target, within one library: the destination path (the owner's
// path with the dragged object's element appended), the dragged object's
// path, the owner's kind and the node of that kind to refresh afterwards.
struct LinkPlan {
    CfgLink destination{};
    CfgLink source{};
    LONG ownerKind = 0;
    CfgNode* holder = nullptr;
};
// False when the target has no configuration object above it, the dragged
// node has no path, or the owner's kind does not take linkedKind.
bool planLink(LinkPlan& plan, CfgNode* dragged, CfgNode* target, LONG linkedKind);

// A fresh listing of a folder in a node of its own; the caller frees it
// with vyxcfgutil_cfgobjFree.
CfgNode listedCopy(CfgNode* folder, void (*list)(CfgNode*));
// Delete on a folder: each object listed now, one confirmation for all,
// up to the first that is not deleted. Always 1 (the folder is refreshed).
int deleteListed(CVyxCfgTreeCtrl* tree, CfgNode* folder, LONG kind, void (*list)(CfgNode*));
// Fields of a text and the typed name as stored: at most 64 characters
// with surrounding spaces trimmed. An empty name is refused with the
// editors' message.
std::string fieldText(const char* field, std::size_t size);
bool nameToStore(std::string& name, const std::string& typed, plat::HWND window);

// A text of the area's resources; the fallback where it has none.
std::string editorString(UINT id, const char* fallback);
// The window title for the mode: base (New), base + 1 (Copy), + 2 (Modify), + 3 (View).
std::string editorTitle(UINT base, LONG mode, const char* fallback);
// When an object was replicated, as the replication page shows it.
std::string replicationTimeText(LONG time);

struct PropertyName {
    std::string name;
    std::string display;   // the name itself where the library gives none
};

// The library's document properties in the library's order; empty when
// they cannot be read.
std::vector<PropertyName> libraryProperties(ClientLib* lib, plat::HWND window);
// The library's users and groups, names with display names, the same way.
std::vector<PropertyName> libraryUsers(ClientLib* lib, plat::HWND window);
std::vector<PropertyName> libraryGroups(ClientLib* lib, plat::HWND window);
// The display name of a property; empty when the list does not hold it.
std::string propertyDisplayName(const std::vector<PropertyName>& properties, const std::string& name);

// Column sizing and number fields as every area's monitors have them.
using cfgarea::clampNumberField;
using cfgarea::sizeColumnsToHeaders;
using cfgarea::widenColumnsToContents;

} // namespace cfglb
