// designer/areas/application/editorbase.h — what the property dialogs of the
// application area share: the mode, the library, the stored result, the
// error messages, the tab that picks a page, and the lists of configuration
// names the combos offer.
#pragma once

#include "designer/areas/application/cfgtwarea.h"

#include "core/objects/dmobj.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/session/session.h"
#include "platform/control.h"
#include "platform/window.h"

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct ClientLib;
struct DmObj;
struct DocId;
struct FolderLink;

namespace cfgtw {

inline constexpr UINT kErrorCaption = 2050;
inline constexpr UINT kDefaultClassName = 31104;
inline constexpr int kDescriptionLimit = 256;
inline constexpr HRESULT kMsgItemTypeMissing = plat::hresult(0x80044E01);
inline constexpr HRESULT kMsgNameMissing = plat::hresult(0x80044E02);
inline constexpr HRESULT kMsgTargetStateMissing = plat::hresult(0x80044E03);
inline constexpr HRESULT kMsgRenditionMissing = plat::hresult(0x80044E1D);
inline constexpr HRESULT kMsgClientCommandsMissing = plat::hresult(0x80044E04);
inline constexpr HRESULT kMsgDocumentOfOtherLibrary = plat::hresult(0x80044E05);
inline constexpr HRESULT kMsgChooseFromThisLibrary = plat::hresult(0x80044E06);

using cfgarea::callbackPluginNames;
using cfgarea::configurationNames;
using cfgarea::equalNoCase;
using cfgarea::fieldText;
using cfgarea::putField;
using cfgarea::trimmed;

// The same through a configuration search of at most maxResults objects,
// read from the client cache first when cache is 1.
std::vector<std::string> searchedConfigurationNames(ClientLib* lib, LONG objectType, const std::string& adminArea,
                                                    LONG maxResults, LONG cache);
// The names a library name search of a scope and sub-kind gives, within a
// store (area) when one is named.
std::vector<std::string> libraryNames(ClientLib* lib, LONG scope, LONG subKind, const std::string& area,
                                      plat::HWND window);

// One document picked in the running desktop (the areas' frame).
using cfgarea::pickDesktopDocument;

// One configuration command of that code on the object; false when it failed.
bool runConfigurationCommand(DmObj* object, LONG code, ClientLib* lib, plat::HWND window);

// Frees a record from vyxdmobj_ObjectAllocInitialize.
struct ObjectAllocFree {
    void operator()(DmObj* o) const;
};

// A message of the message library with the stop icon and caption 2050.
void showRefusal(plat::HWND owner, HRESULT message, const char* insert = nullptr);

// Widens each column of a list view to its widest text; never narrows one.
void widenColumns(plat::Control* list);

// A dialog template put together control by control.
class TemplateBuilder {
public:
    TemplateBuilder(UINT id, const char* title) : tpl_{id, title, {}} {}
    void operator()(int id, plat::ControlKind kind, const char* text = "", DWORD style = 0)
    {
        tpl_.controls.push_back({id, kind, text, style});
    }
    // The tab control, then the name and description edits with their labels.
    void head(int tabs, int nameLabel, int name, int descriptionLabel, int description)
    {
        (*this)(tabs, plat::ControlKind::kTab);
        (*this)(nameLabel, plat::ControlKind::kStatic, "Name:");
        (*this)(name, plat::ControlKind::kEdit);
        (*this)(descriptionLabel, plat::ControlKind::kStatic, "Description:");
        (*this)(description, plat::ControlKind::kEdit);
    }
    // The replication page's statics, then OK, close and store.
    void tail(int firstReplica, int close, int save)
    {
        (*this)(firstReplica, plat::ControlKind::kStatic, "Replicated from:");
        (*this)(firstReplica + 1, plat::ControlKind::kStatic);
        (*this)(firstReplica + 2, plat::ControlKind::kStatic, "Replicated on:");
        (*this)(firstReplica + 3, plat::ControlKind::kStatic);
        (*this)(plat::IDOK, plat::ControlKind::kButton, "OK", plat::style::kDefaultButton);
        (*this)(close, plat::ControlKind::kButton, "Close");
        (*this)(save, plat::ControlKind::kButton, "Save");
    }
    plat::DialogTemplate done() { return std::move(tpl_); }

private:
    plat::DialogTemplate tpl_;
};

// The rows most editors share: name and description; the replica's source
// and time (hidden until their page shows); OK with the close and save buttons.
void addNameRows(TemplateBuilder& add, int nameLabel, int name, int descriptionLabel, int description,
                 const char* nameText = "Name:");
void addReplicaRows(TemplateBuilder& add, int sourceLabel, int source, int timeLabel, int time);
void addClosingButtons(TemplateBuilder& add, int close, int save, const char* closeText, const char* saveText);
// The replication time as date and time text; empty for none.
std::string replicaTimeText(LONG when);
// Empties the combo and fills it: the first entry (the none or default
// text, when given), then the names; the first selected.
void fillNameCombo(plat::Control* combo, const std::string& first, const std::vector<std::string>& names);
// The names of the configurations of a kind whose stored record (read
// without a message) passes the test.
std::vector<std::string> configurationNamesWhere(ClientLib* lib, LONG kind, const std::string& adminArea,
                                                 const std::function<bool(const DmObj*)>& keep);
// A new editor's record for a command on the node: the administration
// area above it and, but for a new object, the node's name; the source
// name a copy is made from (empty otherwise).
std::string prepareEditorRecord(DmObj* record, CfgNode* node, LONG mode);

class EditorDialog : public plat::Dialog {
public:
    // saveId stores and keeps the dialog open, cancelId closes it unsaved.
    EditorDialog(const plat::DialogTemplate& tpl, ClientLib* lib, DmObj* record, LONG mode, std::string sourceName,
                 int saveId, int cancelId);
    bool stored() const { return stored_; }
    LONG mode() const { return mode_; }
    // Reads the pages into the record and stores it; false (the dialog stays
    // open) when a page refuses or the store fails. Nothing in mode 10.
    virtual bool save() = 0;

protected:
    // Every editor takes the size of its largest page, not of every page's
    // fields together (which stood the height of the screen, mostly empty),
    // keeps it while its tabs change, and grows when a page needs more.
    void onCreate() override;
    void onCommand(UINT id) override;
    void onOK() override;
    // A message of the message library, stop icon, caption 2050.
    void refuse(HRESULT message, const char* insert = nullptr);
    // Every control from first to last but the ones kept is disabled (mode 10).
    void disableRange(int first, int last, std::initializer_list<int> kept);
    void showRange(int first, int last, bool on);
    // The text of the selected tab (empty with none).
    std::string selectedTab(int tabs) const;
    std::string selectedText(int combo) const;
    // Selects the item of that text (ignoring case); -1 when none has it.
    int selectByText(int combo, std::string_view text);
    int selectByData(int combo, DWORD data);
    // Selects the first item that begins with the text (ignoring case); -1
    // when none does (the selection stays).
    int selectByPrefix(int combo, const std::string& text);
    DWORD selectedData(int combo, DWORD otherwise) const;
    int numberOf(int edit) const;
    // Stores the record with the mode as the library command; the stored
    // result on success.
    bool store();
    // The name edit's text (at most max characters, trimmed) into the
    // record's name; an empty name is refused and false comes back.
    bool takeName(int nameEdit, std::size_t max = 64);
    // The tabs of the pages, with the replication page for a replicated
    // object; the page shown stays where it can.
    void buildPageTabs(int tabs, std::initializer_list<UINT> pages, UINT replicaPage, bool replicated);
    // The replication source and time of the record into two statics.
    void showReplica(int sourceId, int timeId);
    // The library's document properties (empty when they cannot be read).
    std::vector<NameEntry> propertyNames() const;
    // The library's document properties whose name and definition pass the
    // test (bits: the repository's word of property bits), in the library's
    // order; empty when they cannot be read.
    std::vector<NameEntry> definedProperties(const std::function<bool(const std::string& name, DWORD bits)>& keep) const;
    // One document picked in the running desktop: true when it lies in this
    // library. A failed selection and another library's document are
    // refused with their messages; nothing chosen is false without one.
    bool chooseLibraryDocument(const char* extensions, LONG flags, DocId& picked,
                               HRESULT otherLibrary = kMsgDocumentOfOtherLibrary);
    // A folder, cabinet or binder chosen with the folder library's dialog in
    // a selection mode (219 a binder, 220 a cabinet): its path from the top
    // comes back in path; false when nothing was chosen or the folder
    // library cannot be had.
    bool chooseFolderPath(FolderLink& path, LONG mode);
    // The client's properties of the document whose id text is given (an
    // id of this library's type); refused when the client cannot show them,
    // nothing for an empty id.
    void showDocument(const std::string& idText);
    // The library session is activated for the dialog's set-up when it is
    // not; the returned flag says whether to release it.
    bool activateLibrary();
    void releaseLibrary(bool activated);
    // Modes 4, 5 and 10 read the stored object; the session activated for
    // the start is released. False when the read failed and the dialog
    // closes as if cancelled.
    bool readStored(bool activated);

    ClientLib* lib_;
    DmObj* record_;
    LONG mode_;
    std::string sourceName_;
    bool stored_ = false;
    int saveId_;
    int cancelId_;
};

// ---- Running an editor from the tree ---------------------------------------------

// Readies the record an editor opens on: the node's administration area,
// and except for a new object the node's name. The copy's source name (the
// node's name in copy mode, else empty) comes back.
std::string prepareRecord(DmObj* record, CfgNode* node, LONG mode);

using EditorRunner = int (*)(ClientLib* lib, CfgNode* node, LONG mode, plat::HWND owner);

// The commands of a family's folder and object nodes: new on either, delete
// all on the folder, copy, edit and view on an object. The editor's stored
// result, but 0 for view, and for edit unless editReports is set.
int editorFamilyCommand(CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command, SHORT folderType, EditorRunner run,
                        bool editReports);

// One editor run on a fresh record of the kind: 1 when it stored.
template <class Record, class Dialog> int runRecordEditor(ClientLib* lib, CfgNode* node, LONG mode,
                                                          plat::HWND owner, LONG kind)
{
    auto record = std::make_unique<Record>();
    auto* object = reinterpret_cast<DmObj*>(record.get());
    vyxdmobj_ObjectInitialize(object, lib->session.hdr.libType, kind, nullptr);
    const std::string source = prepareRecord(object, node, mode);
    int stored = 0;
    {
        Dialog dialog(lib, record.get(), mode, source);
        dialog.doModal(owner);
        stored = dialog.stored() ? 1 : 0;
    }
    vyxdmobj_ObjectFree(object);
    return stored;
}

} // namespace cfgtw
