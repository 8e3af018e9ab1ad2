// designer/areas/frame/areaframe.h — what the designer's area libraries
// share, built into each of them: the 15-entry command table from which a
// node's context menu and toolbar are made, the entry points' handling of
// the menu and the toolbar, the texts of records, and the lists of
// configuration names the editors' combos offer.
#pragma once

#include "designer/core/cfgtreectrl.h"

#include "platform/types.h"

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

struct ClientLib;
struct DocId;
struct utlVyxList;

namespace cfgarea {

inline constexpr LONG kCmdSeparator = 1;
inline constexpr LONG kCmdCopyNode = 20046;
inline constexpr LONG kCmdPasteNode = 20047;

// The commands of the tables.
enum AreaCommand : LONG {
    kCmdAbout = 20032,
    kCmdNew = 20037,
    kCmdCopy = 20038,
    kCmdEdit = 20039,
    kCmdDelete = 20040,
    kCmdRefresh = 20041,
    kCmdView = 20042,
    kCmdReferencedBy = 20043,
    kCmdRemoveReplicateFlag = 20045,
};

// Editor modes, equal to the configuration command with which OK stores,
// and the mode a command opens an editor in (0 for one that opens none).
enum EditorMode : LONG { kModeNew = 3, kModeCopy = 4, kModeEdit = 5, kModeView = 10 };
LONG editorModeOf(LONG command);

struct CommandEntry {
    LONG commandId;   // 0 unused, 1 separator, else a command
    LONG iconId;
    LONG stringId;    // always the command id
    LONG enabled;     // 1 shown
};
static_assert(sizeof(CommandEntry) == 16);

inline constexpr int kCommandCount = 15;
struct CommandTable {
    CommandEntry entries[kCommandCount];
};

// Fills a table entry by entry; entries past the fifteenth are dropped.
class TableBuilder {
public:
    void add(LONG command, LONG icon);
    void separator() { add(kCmdSeparator, 0); }
    void hide(std::initializer_list<LONG> commands);
    void show(LONG command);
    const CommandTable& table() const { return table_; }

private:
    CommandTable table_{};
    int count_ = 0;
};

// The language resource library the areas take their texts from, and one
// of its strings (empty when it has none), cut to max characters.
plat::ModuleHandle areaResources();
std::string areaString(UINT id, std::size_t max = 255);

// The text of a command (its string of the area's resources).
using CommandText = std::function<std::string(LONG stringId)>;

// The entries as the context menu shows them: a separator only where the
// menu's last item is not one already, shown commands with their texts.
void appendCommandTable(plat::Menu& menu, const CommandTable& table, const CommandText& text);
// The commands the toolbar gets, in order, with the separators it keeps
// (never first, never two in a row, never last); commands without a text
// are left out. Separators are kCmdSeparator.
std::vector<LONG> toolbarCommands(const CommandTable& table, const CommandText& text);
// The same with the commands' strings of the area's resources.
void appendCommandTable(plat::Menu& menu, const CommandTable& table);
std::vector<LONG> toolbarCommands(const CommandTable& table);

// The entry points' halves: the context menu of a tree item shown and its
// chosen command dispatched (copy and paste go to the framework), and the
// toolbar buttons of the selected node added. dispatch returns 1 when the
// tree must be refreshed and names the node to refresh.
using Dispatch = std::function<int(CfgNode** refresh, CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command)>;
using TableOf = std::function<CommandTable(CfgNode* node)>;
int runPopupMenu(const LONG* point, plat::Menu* popup, CVyxCfgTreeCtrl* tree, plat::TreeItem item,
                 const TableOf& tableOf, const CommandText& text, const Dispatch& dispatch);
void addToolbarButtons(CVyxCfgTreeCtrl* tree, const CommandTable& table, const CommandText& text);
// The expansion entry point's half: 1 for an item without a node or one
// the area does not serve, else the expansion and 0.
int runExpand(CVyxCfgTreeCtrl* tree, plat::TreeItem item, const std::function<bool(const CfgNode*)>& served,
              const std::function<void(CVyxCfgTreeCtrl*, plat::TreeItem, CfgNode*)>& expand);
// The command entry point's half: a node of the area's own goes to the
// dispatch, then the refresh it asks for. Always 0.
int runCommand(CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command, SHORT area, const Dispatch& dispatch);
// The refresh after a command whose result asks for one.
void refreshAfter(CVyxCfgTreeCtrl* tree, int result, CfgNode* refresh);
// The window that owns an area's dialogs and message boxes.
plat::HWND treeWindow(const CVyxCfgTreeCtrl* tree);

// ---- Tree nodes and commands --------------------------------------------------------------

// The full table of an editable node: new, copy, modify, delete, view,
// referenced by, refresh and about, with their separators.
void addFullEntries(TableBuilder& b);
// A node that only opens a window: view, then about.
void addViewAndAbout(TableBuilder& b);
// A list folder's table from the full one: copy, modify, view and
// referenced by hidden; without rights also new and delete; without the
// editable flag also new.
void hideForListFolder(TableBuilder& b, bool rights, bool editable);
// An object's: without rights new, copy, modify and delete hidden; without
// the editable flag new, copy and modify.
void hideForObject(TableBuilder& b, bool rights, bool editable);
// The framework's delete of a stored node, confirmed once.
int genericDelete(CVyxCfgTreeCtrl* tree, CfgNode* node);

// The table of a replicated node: delete and remove replicate flag (shown
// with rights only), then view, referenced by, refresh and about.
void addReplicatedEntries(TableBuilder& b, bool rights);
// Adds the objects a folder lists as copies of objectNode: all of the
// library's objects of its kind when the folder lies in no stored object
// (editable 1), else those linked below the innermost one (editable 0).
// True when the folder had no owner.
bool listFolderObjects(CfgNode* folder, CfgNode objectNode);
// The objects a folder lists, as node records in a copy of the folder that
// keeps its place; freed with vyxcfgutil_cfgobjFree.
using FolderLister = std::function<void(CfgNode* folder)>;
CfgNode listedCopy(CfgNode* folder, const FolderLister& list);
// Delete on a folder: each object listed now, one confirmation shared by
// all, up to the first that is not deleted. Always 1 (the folder is refreshed).
int deleteListed(CVyxCfgTreeCtrl* tree, CfgNode* folder, const FolderLister& list, LONG askIfReferenced = 1);
// The commands the framework does for every area: refresh, referenced by
// and remove replicate flag; false for any other command.
bool frameCommand(CVyxCfgTreeCtrl* tree, CfgNode* node, LONG command);
// The node a command refreshes: a folder itself; an object itself after
// modify, else its parent.
CfgNode* refreshTarget(CfgNode* node, LONG command);

// ---- Record texts ------------------------------------------------------------------------

// A text of the record, read up to its terminator within the field.
std::string fieldText(const char* field, std::size_t width);
template <std::size_t N> std::string fieldText(const char (&field)[N]) { return fieldText(field, N); }
// Copies text into the field, cut to fit with its terminator, the rest zeroed.
void putField(char* field, std::size_t width, std::string_view text);
template <std::size_t N> void putField(char (&field)[N], std::string_view text) { putField(field, N, text); }
std::string trimmed(std::string_view text);
bool equalNoCase(std::string_view a, std::string_view b);

// ---- Combos and lists of a dialog ----------------------------------------------------------

// The text of the selected item; empty with none.
std::string selectedText(const plat::Window& w, int id);
// Selects the item of that text (ignoring case); -1 (nothing selected) when none has it.
int selectByText(plat::Window& w, int id, std::string_view text);
// Selects the item with that data; -1 (nothing selected) when none has it.
int selectByData(plat::Window& w, int id, DWORD data);
// The data of the selected item; otherwise with none.
DWORD selectedData(const plat::Window& w, int id, DWORD otherwise);
// Shows or hides every control from first to last that the dialog has.
void showRange(plat::Window& w, int first, int last, bool on);

// ---- Configuration names -----------------------------------------------------------------

// The names of the library's configurations of a kind, in an administration
// area when one is given, in the library's order, empty names left out, at
// most limit of them.
std::vector<std::string> configurationNames(ClientLib* lib, LONG kind, const std::string& adminArea,
                                            std::size_t limit = static_cast<std::size_t>(-1));
// Plug-in configurations of a kind (the low four bits of the kind word; 3,
// the callbacks, unless told);
// one that cannot be read stays in the list when keepUnreadable is set.
std::vector<std::string> callbackPluginNames(ClientLib* lib, const std::string& adminArea, bool keepUnreadable,
                                             std::size_t limit = static_cast<std::size_t>(-1), DWORD kind = 3);

// ---- Library documents ---------------------------------------------------------------------

// True when the id names no document: a type outside 1 to 3, or an id field
// that is empty or blank (a library keeps an unset id as one of its own type).
bool documentIdIsEmpty(const DocId& document);
// The client's document selection over owner: the first document chosen and
// the library it lies in. S_OK; S_FALSE when none was chosen; E_NOINTERFACE
// when the client commands cannot be loaded; the selection's error.
HRESULT pickDesktopDocument(plat::HWND owner, const char* extensionFilter, LONG flags, DocId* picked,
                            std::string* library);
// A document's title as its profile gives it ("Title", or "brxName" in a
// library of type 2); empty for an empty id (documentIdIsEmpty) or a profile
// that cannot be read.
// Its description too when asked ("Description", "brxComment" or "Comment"
// by the library's type).
std::string documentTitle(ClientLib* lib, const DocId& document, plat::HWND owner,
                          std::string* description = nullptr);
// The client's properties window of a document. E_NOINTERFACE when the
// client commands cannot be loaded; S_FALSE for an empty id (documentIdIsEmpty).
HRESULT showDocumentProperties(const DocId& document, plat::HWND owner);

// ---- A service's advanced settings ----------------------------------------------------------

// Which configurations of a kind a service works on: every one of the
// library's with its state; only the inactive ones are written back into
// the list, as a configuration the list does not name counts as active.
// The dialog's controls lie at firstControl plus these offsets.
enum ServiceAdvancedControl : int { kSvTabsAt = 1, kSvCancelAt = 2, kSvApplyAt = 3, kSvRowsAt = 10, kSvSetToAt = 12,
                                    kSvSetAt = 14 };
struct ServiceAdvancedTexts {
    UINT dialogId;
    const char* title;
    int firstControl;
    UINT tab, columnName, columnState, active, inactive;
};
void runServiceAdvanced(utlVyxList* processes, ClientLib* lib, plat::HWND parent, LONG objectKind,
                        const ServiceAdvancedTexts& texts);

} // namespace cfgarea
