// designer/wfmap/wfmapdlg.cpp — the lifecycle map viewer dialog: reading the
// class map (and a document's lifecycle), the pages, the permissions, the
// authors, saving and reloading, and the entry point VyxWFMapView.

#include "designer/wfmap/wfmapdlg.h"

#include "interfaces/clcmdexports.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/records.h"
#include "core/objects/session/session.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/file.h"
#include "core/util/filedir.h"
#include "core/util/filepath.h"
#include "core/objects/records/requestrecords.h"
#include "core/util/langdll.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/sysutil.h"
#include "core/util/vyxtime.h"
#include "library/cache/vyxcache.h"
#include "designer/cfgutil/vyxcfgutil.h"
#include "designer/wfmap/routedlg.h"
#include "designer/wfmap/wfmapinternal.h"
#include "core/objects/session/docprofile.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "library/libmg.h"
#include "platform/msgformat.h"
#include "platform/winuser.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace wfmap {

namespace {

using plat::ControlKind;
namespace st = plat::style;

// Controls of template 31500.
enum : int {
    // The numbering carries meaning: ShowPage hides and shows whole pages as id ranges, and
    // isPageControl accepts the ids from 31520 to 31613. A new page control needs an id inside the
    // range of its page, and a tab, button or status control one outside that span.
    kTabs = 31501, kStatusBar = 31502, kSave = 31504, kClose = 31505, kResetPlayback = 31507, kNextEvent = 31508,
    kPrint = 31509, kReport = 31510, kReload = 31511,
    kNameLabel = 31520, kName = 31521, kTextColourLabel = 31522, kTextColour = 31525, kRouteColourLabel = 31526,
    kRouteColour = 31528, kWidthLabel = 31529, kWidth = 31530, kWidthSpin = 31531,
    kClassHistory = 31550, kCompress = 31552, kCompressLabel = 31553, kCompressTime = 31554,
    kCompressSpin = 31555, kCompressUnit = 31556, kDocumentChanges = 31557, kRouteChanges = 31558,
    kParticipantChanges = 31569, kDocumentAuthors = 31570, kCreatorIsAuthor = 31571, kClassAuthors = 31572,
    kAuthors = 31580, kAddAuthor = 31581, kRemoveAuthor = 31582,
    kHistory = 31600, kVersions = 31610, kViewLabel = 31611, kViewCombo = 31612,
};

// Tab texts.
enum : UINT {
    // Some of these numbers equal control ids, such as 31501 for both kStrGeneral and kTabs. They
    // do not clash, because these go to rscString and the others to control(). ShowPage also takes
    // them as the name of the page to switch to.
    kStrGeneral = 31501, kStrMapTab = 31502, kStrHistoryTab = 31503, kStrVersionsTab = 31504,
    kStrOptionsTab = 31505, kStrAuthorsTab = 31506, kStrStatusMap = 31612, kStrStatusName = 31615,
    kStrAuthorColumn = 31595, kStrStatusHistory = 31613, kStrHistoryFirstColumn = 31580,
    kStrSaved = 31616,
};

// The order of this array is the order of the columns on screen, which is why 31581 stands before
// 31580.
constexpr int kHistoryColumnStrings[] = {31581, 31580, 31582, 31583, 31584, 31585, 31586};
// The position in this array is part of the stored format: entry i belongs to bit i + 2 of
// dwOptions, so kRouteChanges is bit 2 (0x04) and kClassAuthors bit 6 (0x40). fillOptionsPage and
// OnSave both count on it, and reordering the entries would give saved options another meaning.
constexpr int kOptionChecks[] = {kRouteChanges, kParticipantChanges, kDocumentAuthors, kCreatorIsAuthor,
                                 kClassAuthors};
// The author list on screen may not grow beyond the fixed array of authors in the map record,
// since OnSave copies row i into slot i.
constexpr std::size_t kAuthorRows = kWFMapAuthorCount;
constexpr LONG kUserObjectType = 31;
// The lifecycle command (code 22): the document, what to do (1: replace the
// document's map with the file's) and who asks.
constexpr LONG kCfgCmdLifecycleSave = 22;
// Byte offsets into the command record, which is written as raw memory. The user field takes 65
// bytes, so 2604 + 65 = 2669 is where the group begins; a longer copy of the user name would run
// into the group.
constexpr std::size_t kLifecycleDocId = 1040;
constexpr std::size_t kLifecycleUser = 2604;
constexpr std::size_t kLifecycleGroup = 2669;
constexpr LONG kLifecycleReplaceMap = 1;

const plat::DialogTemplate& viewerTemplate()
{
    // Built on the first call and kept for the life of the program, so the reference handed to the
    // Dialog base stays valid for each viewer. The entries hold no positions; those come from
    // LayoutDialog.
    static const plat::DialogTemplate tpl{
        kViewerDialog, "Lifecycle map",
        {
            {kTabs, ControlKind::kTab},
            // General page.
            {kNameLabel, ControlKind::kStatic, "Name:"},
            {kName, ControlKind::kEdit},
            {kTextColourLabel, ControlKind::kStatic, "Label of the current state:"},
            {kTextColour, ControlKind::kButton, "#000000"},
            {kRouteColourLabel, ControlKind::kStatic, "Highlighted route:"},
            {kRouteColour, ControlKind::kButton, "#000000"},
            {kWidthLabel, ControlKind::kStatic, "Width of the highlighted route:"},
            {kWidth, ControlKind::kEdit, "1", st::kNumber},
            {kWidthSpin, ControlKind::kSpin},
            // Map page.
            {kMapControl, ControlKind::kStatic, "", st::kMouseInput},
            // History page.
            {kHistory, ControlKind::kListView},
            // Versions page.
            {kViewLabel, ControlKind::kStatic, "View:"},
            {kViewCombo, ControlKind::kCombo},
            {kVersions, ControlKind::kListView},
            // Options page.
            {kClassHistory, ControlKind::kCheckBox, "The class keeps a document history"},
            {kCompress, ControlKind::kCheckBox, "Compress the events"},
            {kCompressLabel, ControlKind::kStatic, "Compress events older than:"},
            {kCompressTime, ControlKind::kEdit, "90", st::kNumber},
            {kCompressSpin, ControlKind::kSpin},
            {kCompressUnit, ControlKind::kCombo},
            {kDocumentChanges, ControlKind::kCheckBox, "Documents may change their lifecycle"},
            {kRouteChanges, ControlKind::kCheckBox, "Routes may be changed"},
            {kParticipantChanges, ControlKind::kCheckBox, "Participants may be changed"},
            {kDocumentAuthors, ControlKind::kCheckBox, "Documents have authors of their own"},
            {kCreatorIsAuthor, ControlKind::kCheckBox, "The creator is an author"},
            {kClassAuthors, ControlKind::kCheckBox, "The authors of the class are authors"},
            // Authors page.
            {kAuthors, ControlKind::kListView, "", st::kMultiSelect},
            {kAddAuthor, ControlKind::kButton, "Add..."},
            {kRemoveAuthor, ControlKind::kButton, "Remove"},
            // Buttons and the status bar.
            {kPrint, ControlKind::kButton, "Print..."},
            {kResetPlayback, ControlKind::kButton, "Start again"},
            {kNextEvent, ControlKind::kButton, "Next step"},
            {kReload, ControlKind::kButton, "Reload"},
            {kReport, ControlKind::kButton, "Report..."},
            {kSave, ControlKind::kButton, "Save"},
            {kClose, ControlKind::kButton, "Close"},
            {kStatusBar, ControlKind::kStatic},
        }};
    return tpl;
}

// The upper end is 31613, one past the view combo, the same span that ShowPage hides before it
// shows a page.
bool isPageControl(int id) { return id >= kNameLabel && id <= kViewCombo + 1; }

// Writes through memcpy, so the offset needs no alignment and the record no matching type. Nothing
// checks the offset; the caller must know that the record is long enough for it.
void setLong(DmObj* record, std::size_t offset, LONG value)
{
    std::memcpy(reinterpret_cast<BYTE*>(record) + offset, &value, sizeof value);
}

// A line of the status window while the map is read; closed at the end.
struct Status {
    // Tying the status line to a scope closes it on each way out of the function that declares it,
    // early returns included.
    Status(plat::HWND window, UINT id, const std::string& name) { statusLine(window, id, name); }
    ~Status() { closeStatus(); }
};

} // namespace

// ---- Construction ------------------------------------------------------------------------

CVyxWFMapDlg::CVyxWFMapDlg(ClientLib* library, const DocId* document, LONG viewMode, LONG edit, LONG history,
                           const char* name)
    : Dialog(viewerTemplate(), rscModule()), mode(viewMode), editFlag(edit), classHistory(history),
      documentMode(document != nullptr), lib(library), className_(name ? name : "")
{
    // The dialog lays out its own controls, so LayoutDialog has to run after each change of size
    // or page.
    setPlacesControls(true);
    if (document) {
        docId = *document;
        hasDocument_ = true;
    }
    char folder[261] = {};
    // The folder holds the document's history file. Should it not be created, tempFolder stays
    // empty, inTempFolder then refuses each path, and no history file is taken from the library.
    // The trailing slash goes because inTempFolder expects the separator right after the folder's
    // name.
    if (vyxutil_fileCreateUniqueTempDir(folder, sizeof folder, nullptr) == S_OK) {
        vyxutil_filePathTrimTrailingDirSlash(folder);
        tempFolder = folder;
    }
    const LONG libType = lib ? lib->session.hdr.libType : vyxLibTypeHoldfastMgr;
    vyxdmobj_ObjectAllocInitialize(&classMap, libType, vyxDmObjTypeWFMapCfg, nullptr);
    vyxdmobj_ObjectAllocInitialize(&documentMap, libType, vyxDmObjTypeWFMapCfg, nullptr);
    // shown is the record that the pages and the model work on. It starts as the class map;
    // readDocument moves it to the document's map when the class lets documents have one.
    shown = classRecord();
    // The map keeps a pointer to the dialog's permissions, so what ShowPage and fillOptionsPage
    // store there later reaches it without another call.
    map.permissions = &permissions;
    // The model asks for route details through this callback, which lets it open the route dialog
    // on top of this one without knowing the dialog class. The lambda holds this, so the model
    // must not call it after the dialog is gone.
    map.model.routeDialog = [this](int leg, int source, int destination, LONG routeMode, LONG participants) {
        return runRouteDialog(map.model, *this, leg, source, destination, routeMode, participants);
    };
}

CVyxWFMapDlg::~CVyxWFMapDlg()
{
    // The window goes before the records, because the map in it draws from them.
    destroy();
    vyxdmobj_ObjectAllocFree(&classMap);
    vyxdmobj_ObjectAllocFree(&documentMap);
    // Only a file of the dialog's own folder is removed, whatever path the
    // library named.
    if (!historyFile.empty() && inTempFolder(historyFile))
        vyxutil_fileDeleteFile(historyFile.c_str());
    // This removes the folder with whatever is left in it, so nothing that must outlive the dialog
    // may be put there.
    if (!tempFolder.empty())
        vyxutil_fileDeleteDirAndAllFiles(tempFolder.c_str());
}

// True only for a file lying directly in the temporary folder. With the folder "/tmp/q1", the path
// "/tmp/q1/h.dat" passes; "/tmp/q10/h" fails because the character after the folder's name is '0'
// and not a separator, and "/tmp/q1/../x" fails because the rest holds another separator. The
// comparison is by exact characters, so a different spelling of the same folder is refused.
bool CVyxWFMapDlg::inTempFolder(const std::string& path) const
{
    // The length test comes first: it guarantees that the separator can be read and that at least
    // one character of a file name follows it.
    if (tempFolder.empty() || path.size() <= tempFolder.size() + 1 || path.compare(0, tempFolder.size(), tempFolder) != 0)
        return false;
    const char separator = path[tempFolder.size()];
    const std::string rest = path.substr(tempFolder.size() + 1);
    return (separator == '/' || separator == '\\') && rest.find('/') == std::string::npos
        && rest.find('\\') == std::string::npos && rest != "." && rest != "..";
}

bool CVyxWFMapDlg::onInitDialog()
{
    // The size is set before initialise, whose layout works from the dialog's rectangle; centring
    // comes last, when the size is final.
    move({0, 0, 680, 520});
    initialise();
    centerOn(owner());
    return true;
}

void CVyxWFMapDlg::onSize(int, int) { LayoutDialog(); }

// ---- Initialisation ----------------------------------------------------------------------

void CVyxWFMapDlg::resetControls()
{
    // Reload runs through here as well as the first opening, so the lists lose their columns along
    // with their rows. Otherwise each reload would add the same columns once more.
    for (int id : {kHistory, kVersions, kAuthors}) {
        plat::Control* list = control(id);
        list->clearItems();
        list->clearColumns();
    }
    control(kViewCombo)->clearItems();
    setItemText(kStatusBar, "");   // what a save said holds no more for what is read again
    control(kAuthors)->addColumn(rscString(kStrAuthorColumn), 60);
    for (int id : kHistoryColumnStrings)
        control(kHistory)->addColumn(rscString(static_cast<UINT>(id)), 60);
    widenColumns(control(kHistory));
    eventCount = 0;
    currentEvent = 0;
    userName.clear();
    userId.clear();
    map.model.FreeStates();
    map.model.FreeRoutes();
    // The contents are freed and initialised again in the same allocated record, in contrast to
    // the destructor, which gives the allocation back too. Keeping the allocation means that
    // pointers to the record stay good over a reload.
    vyxdmobj_ObjectFree(classMap);
    vyxdmobj_ObjectFree(documentMap);
    const LONG libType = lib ? lib->session.hdr.libType : vyxLibTypeHoldfastMgr;
    vyxdmobj_ObjectInitialize(classMap, libType, vyxDmObjTypeWFMapCfg, nullptr);
    vyxdmobj_ObjectInitialize(documentMap, libType, vyxDmObjTypeWFMapCfg, nullptr);
    // After the initialisation the record no longer knows its class. readClassMap hands over only
    // this record and the library, so the name has to be back in place before it runs.
    putText(classMap->hdr.achName, className_);
    shown = classRecord();
    // This value holds for a class map; for a document, readDocument works out the right one.
    mayAct = 1;
}

void CVyxWFMapDlg::initialise()
{
    // The library is activated only if it has no interface yet, and the end of this method
    // releases it only if it was activated here. A library that was already active is left as it
    // came. A return added between the two places would skip the release.
    const bool activated = lib && !lib->pIVyxDmsLibrary.get() && vyxlibmg_libraryObjectActivate(lib, 1, {}) == S_OK;
    resetControls();
    control(kName)->setTextLimit(64);
    setSwatch(*this, kTextColour, 0);
    setSwatch(*this, kRouteColour, 0);
    control(kWidthSpin)->setRange(1, 10);
    setSpinNumber(*this, kWidthSpin, kWidth, 1);
    control(kCompressSpin)->setRange(1, 100);
    // The 90 days stay on the page when the class does not compress events, because
    // fillOptionsPage replaces them only if the option is set.
    setSpinNumber(*this, kCompressSpin, kCompressTime, 90);
    fillUnitCombo(*this, kCompressUnit);
    vyxcfgutil_comboboxSetCurSelByItemData(controlHandle(kCompressUnit), kUnitDays);
    // The combo must have its entries before readDocument, which calls OnViewChange, the handler
    // for a choice in this combo.
    if (documentMode)
        fillViewCombo();

    // The class comes first: readDocument decides from its options whether the document has a
    // lifecycle of its own, and may copy the class map into the document's.
    readClassMap();
    if (documentMode)
        readDocument();
    fillGeneralPage();
    fillOptionsPage();
    fillAuthorsPage();

    map.lib = lib;
    map.attach(this, kMapControl);
    // The highlight colours and width come from the same record that BuildModel turns into the
    // picture, so both wait until readDocument has settled what is shown.
    map.model.highlight = shown;
    BuildModel();
    map.model.AutoPlace();

    // A class map has the options and authors pages, a document the history and versions pages. A
    // document gets the authors page as well if this user may act and the class allows both
    // changed lifecycles and authors of their own. rebuildTabs reads these flags, so they are set
    // before it.
    optionsPage = !documentMode;
    historyPage = documentMode;
    versionsPage = documentMode;
    authorsPage = !documentMode
        || (mayAct && (classRecord()->dwOptions & kOptDocumentChanges)
            && (classRecord()->dwOptions & kOptDocumentAuthors));
    rebuildTabs();
    LayoutDialog();
    // Scrolling by the negative of the top left corner brings the picture's start into view:
    // bounds that begin at (120, 40) give Scroll(-120, -40). It follows LayoutDialog, which tells
    // the map how large its area is.
    const MapRect b = map.model.GetBounds();
    map.Scroll(-b.left, -b.top);
    map.UpdateScrollBars();
    // readDocument opens its status line without a Status object, so it is closed here.
    closeStatus();
    if (activated)
        vyxlibmg_libraryObjectRelease(lib);
}

void CVyxWFMapDlg::readClassMap()
{
    // Without a library, or in a mode that is not listed, the record stays as resetControls left
    // it: empty but for the class name.
    if (!lib || (!documentMode && mode != 4 && mode != kModeEdit && mode != kModeView))
        return;
    Status status(handle(), kStrStatusMap, className_);
    if (vyxcfgutil_cfgRead(classMap, lib, documentMode ? 1 : 0) != S_OK) {
        // An unreadable map shows as an empty one.
        const LONG libType = classMap->hdr.libType;
        // The library type was copied out of the header beforehand, because the header cannot be
        // relied on once the record is freed.
        vyxdmobj_ObjectFree(classMap);
        vyxdmobj_ObjectInitialize(classMap, libType, vyxDmObjTypeWFMapCfg, nullptr);
        putText(classMap->hdr.achName, className_);
    }
}

// Makes a history file the current one: the header gives creator and last change, and the workflow
// part fills the document's map. With an empty path or a missing file it returns early and leaves
// historyFile, header and the map as they are.
void CVyxWFMapDlg::takeHistoryFile(const std::string& path)
{
    if (path.empty() || !vyxutil_fileDoesFileExist(path.c_str()))
        return;
    historyFile = path;
    // Starting from an empty header keeps values of an earlier file from surviving where the new
    // one brings none. readDocument relies on this when it tests for an empty creator.
    header = DocHistoryHeader{};
    vyxdochistory_readHeader(&header, path.c_str());
    vyxdochistory_readWorkflow(documentRecord(), path.c_str());
}

void CVyxWFMapDlg::readDocument()
{
    // The document's lifecycle record brings its history file along.
    statusLine(handle(), kStrStatusHistory);
    DmObj* lifecycle = nullptr;
    DmObj* command = nullptr;
    const LONG libType = lib ? lib->session.hdr.libType : vyxLibTypeHoldfastMgr;
    vyxdmobj_ObjectAllocInitialize(&lifecycle, libType, vyxDmObjTypeDocLifeCycle, nullptr);
    vyxdmobj_ObjectAllocInitialize(&command, libType, vyxDmObjTypeCfgCmd, nullptr);
    if (lifecycle && command && lib) {
        setLong(command, kCfgCmdCode, vyxDmCfgCmdRead);
        setLong(command, kCfgCmdDocumentFlag, 1);
        // The library is told to put the history file into the dialog's own folder, the only place
        // from which the result is accepted below.
        vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(command) + kCfgCmdWorkingFolder, 261, tempFolder.c_str());
        std::memcpy(reinterpret_cast<BYTE*>(lifecycle) + offsetof(DocLifeCycle, docId), &docId, sizeof docId);
        // The path comes back in the lifecycle record and is checked before use, since OnSave
        // later writes to this file and the destructor deletes it.
        if (vyxcfgutil_cfgobjCmd(nullptr, lifecycle, reinterpret_cast<CfgCmd*>(command), lib, handle()) == S_OK
            && inTempFolder(textOf(lifecycle->hdr.achFilePath)))
            takeHistoryFile(textOf(lifecycle->hdr.achFilePath));
    }
    vyxdmobj_ObjectAllocFree(&command);
    vyxdmobj_ObjectAllocFree(&lifecycle);
    OnViewChange();
    // The creator has to be known before the permissions below are worked out, because
    // kOptCreatorIsAuthor compares this very field with the user of the session.
    if (!header.achCreateUser[0])
        readCreator();

    WFMapCfg* cls = classRecord();
    WFMapCfg* doc = documentRecord();
    // The class allows no lifecycle of the document's own, so the class map is shown and the
    // authors in the document's record are dropped. mayAct is 1 here, which brings the Reload
    // button; changing the map as a document also needs documentChanges, which is 0 in this case.
    if (!(cls->dwOptions & kOptDocumentChanges)) {
        for (auto& a : doc->authors)
            a.achName[0] = '\0';
        mayAct = 1;
        shown = cls;
    } else {
        // A map lacking either states or routes counts as none, and the document starts from the
        // class map. This precedes the clearing of the authors, as the copy may bring authors
        // along that a document without authors of its own must not keep.
        if (doc->states.dwNumInList == 0 || doc->routes.dwNumInList == 0)
            vyxdmobj_ObjectCopy(documentMap, classMap);
        if (!(cls->dwOptions & kOptDocumentAuthors))
            for (auto& a : doc->authors)
                a.achName[0] = '\0';
        // Nobody may act until one rule grants it: the user created the document and the class
        // counts creators as authors, the user is among the document's authors, or the user is
        // among the class's authors and the class lets those count.
        mayAct = 0;
        char user[256] = {};
        char group[256] = {};
        if (lib)
            vyxdmobj_SessionGetUserAndGroup(user, sizeof user, group, sizeof group, &lib->session);
        if ((cls->dwOptions & kOptCreatorIsAuthor) && lib
            && vyxdmobj_SessionCompareUser(header.achCreateUser, &lib->session) == 1)
            mayAct = 1;
        // Unused author slots have empty names. Without the tests for an empty slot and an empty
        // user, a session whose user name is not known would match the first free slot and count
        // as an author.
        auto isAuthor = [&](const WFMapCfg* m) {
            for (const auto& a : m->authors)
                if (a.achName[0] && user[0] && sameText(textOf(a.achName), user))
                    return true;
            return false;
        };
        if (isAuthor(doc) || ((cls->dwOptions & kOptClassAuthors) && isAuthor(cls)))
            mayAct = 1;
        shown = doc;
        // Options and compression time are the class's to decide, so its values replace whatever
        // the history file carried.
        doc->dwOptions = cls->dwOptions;
        doc->lCompressTime = cls->lCompressTime;
    }
}

// The document's creator from its profile, when the history file does not name one.
void CVyxWFMapDlg::readCreator()
{
    if (!lib)
        return;
    const LONG libType = lib->session.hdr.libType;
    DmObj* profile = nullptr;
    DmObj* holder = nullptr;
    if (vyxdmobj_ObjectAllocInitialize(&profile, libType, vyxDmObjTypeDocProfile, nullptr) != S_OK)
        return;
    if (vyxdmobj_ObjectAllocInitialize(&holder, libType, vyxDmObjTypeDmCmd, nullptr) == S_OK) {
        auto* command = reinterpret_cast<DmCmd*>(holder);
        // The command takes the profile as its own for the length of the call, so that the library
        // can fill it in. The release after the call hands it back; without that, both the command
        // and the last line of this method would free it.
        command->pProfile = plat::Slot<DmObj>::adopt(profile);
        std::memcpy(reinterpret_cast<BYTE*>(command) + kDmCmdDocId, &docId, sizeof docId);
        if (vyxlbcmd_cmdProcessDocumentDataCmd(&docId, command, 1, 0, 0, 1, handle(), lib) >= 0) {
            // Indexed by library type. Types start at 1, so entry 0 is only a filler, and the
            // range test below keeps any other type from reading past the array. For such a type
            // the creator stays empty.
            static constexpr const char* kCreatorAttribute[] = {"", "Author", "brxAddedByUser",
                                                                "SYSROOTATTRS.CREATEUSERID"};
            if (libType >= 1 && libType <= 3) {
                char creator[257] = {};
                if (vyxdmobj_DocProfileGetAttrValue(creator, sizeof creator, kCreatorAttribute[libType], profile) == S_OK)
                    putText(header.achCreateUser, creator);
            }
        }
        command->pProfile.release();   // the profile is freed below
        vyxdmobj_ObjectAllocFree(&holder);
    }
    vyxdmobj_ObjectAllocFree(&profile);
}

void CVyxWFMapDlg::fillGeneralPage()
{
    setItemText(kName, textOf(shown->hdr.achName));
    setSwatch(*this, kTextColour, static_cast<DWORD>(shown->lHighlightTextColor));
    setSwatch(*this, kRouteColour, static_cast<DWORD>(shown->lHighlightRouteColor));
    // A width of zero or less is raised to 1, the lowest value the spin control allows. The change
    // is made in the record itself, so the picture uses it too.
    if (shown->lHighlightRouteWidth <= 0)
        shown->lHighlightRouteWidth = 1;
    setSpinNumber(*this, kWidthSpin, kWidth, shown->lHighlightRouteWidth);
}

void CVyxWFMapDlg::fillOptionsPage()
{
    // The options are read from the class record even when a document's map is shown.
    const WFMapCfg* cls = classRecord();
    setChecked(kClassHistory, classHistory ? 1 : 0);
    // The box needs both the class history and the option bit, so a bit that is set for a class
    // without a history shows as not checked.
    setChecked(kCompress, classHistory && (cls->dwOptions & kOptCompressEvents) ? 1 : 0);
    if (cls->dwOptions & kOptCompressEvents) {
        LONG number = 0;
        LONG unit = 0;
        splitSeconds(cls->lCompressTime, &number, &unit);
        plat::Control* units = control(kCompressUnit);
        // A unit that the combo does not offer leaves the selection where it was.
        if (units->findItemData(static_cast<DWORD>(unit)) >= 0)
            units->setSelection(units->findItemData(static_cast<DWORD>(unit)));
        setSpinNumber(*this, kCompressSpin, kCompressTime, number);
    }
    documentChanges = (cls->dwOptions & kOptDocumentChanges) ? 1 : 0;
    setChecked(kDocumentChanges, documentChanges);
    // Bit i + 2 sets box i. With options of 0x14, i = 0 gives 0x14 >> 2 = 5, which is odd, so
    // kRouteChanges is checked; i = 1 gives 2 and leaves its box empty; i = 2 gives 1 and checks
    // kDocumentAuthors.
    if (documentChanges)
        for (std::size_t i = 0; i < std::size(kOptionChecks); ++i)
            setChecked(kOptionChecks[i], (cls->dwOptions >> (i + 2)) & 1u ? 1 : 0);
    permissions.options = cls->dwOptions;
}

bool CVyxWFMapDlg::mayEditAuthors() const
{
    const DWORD o = classRecord()->dwOptions;
    return !documentMode || (mayAct && (o & kOptDocumentChanges) && (o & kOptDocumentAuthors));
}

// Shows the display name if userName knows one and the id otherwise, so userName has to be filled
// before rows are added. Empty ids, which are the unused slots of a record, are skipped, as is a
// text already listed; an author of both the class and the document thus appears once. A full list
// takes no more.
void CVyxWFMapDlg::addAuthorRow(const std::string& id)
{
    plat::Control* list = control(kAuthors);
    if (id.empty() || list->itemCount() >= static_cast<int>(kAuthorRows))
        return;
    const auto known = userName.find(id);
    const std::string text = known != userName.end() && !known->second.empty() ? known->second : id;
    if (list->findItemText(text) >= 0)
        return;
    list->addItem(text);
    widenColumns(list);
}

void CVyxWFMapDlg::fillAuthorsPage()
{
    // Zeroed at the start, so that without a library the count is 0 and freeing the list does
    // nothing harmful.
    utlVyxList users{};
    if (lib) {
        if (documentMode)
            vyxcache_clientReadNameList(&users, lib->session.hdr.achName, lib->session.achServerCacheMachine,
                                        lib->session.achSOAPServerURL, kUserObjectType, nullptr);
        else
            vyxcfgutil_cfgGetUserList(nullptr, &users, lib, handle());
    }
    const DWORD n = vyxutil_utlVyxListHeldCount(&users, sizeof(NameEntry));
    const auto* names = vyxutil_utlVyxListItems<NameEntry>(users);
    for (DWORD i = 0; i < n; ++i) {
        // Two directions are needed: addAuthorRow turns ids into display names, while OnSave and
        // removeAuthors turn the text of a row back into an id. The strings are copies, so the
        // name list can be freed right after.
        userName[textOf(names[i].achName)] = textOf(names[i].achDisplayName);
        userId[textOf(names[i].achDisplayName)] = textOf(names[i].achName);
    }
    vyxdmobj_NameListFree(&users);

    const WFMapCfg* cls = classRecord();
    // A class map, or a document that may not change its lifecycle, lists the class's authors.
    // Otherwise the two option bits decide independently, so the list may hold the class's
    // authors, the document's, both or none.
    const bool documentAuthors = documentMode && (cls->dwOptions & kOptDocumentChanges);
    if (!documentAuthors || (cls->dwOptions & kOptClassAuthors))
        for (const auto& a : cls->authors)
            addAuthorRow(textOf(a.achName));
    if (documentAuthors && (cls->dwOptions & kOptDocumentAuthors))
        for (const auto& a : documentRecord()->authors)
            addAuthorRow(textOf(a.achName));
}

void CVyxWFMapDlg::BuildModel()
{
    // Only a document has something current to mark; a class map passes a null pointer instead of
    // an empty name.
    std::string current;
    if (documentMode)
        current = textOf(docId.achDisplay3);
    map.model.Build(*shown, lib, documentMode, documentMode ? current.c_str() : nullptr);
}

// The counterpart of BuildModel: the edited picture goes back into the same record it was built
// from, be it the class's or the document's.
HRESULT CVyxWFMapDlg::CollectModel() { return map.model.WriteBack(*shown); }

// ---- Pages -------------------------------------------------------------------------------

void CVyxWFMapDlg::rebuildTabs()
{
    plat::Control* tabs = control(kTabs);
    tabs->clearItems();
    // With -1 here the ShowPage call below cannot take its early return. Otherwise a rebuild while
    // the first tab was selected would leave the old page standing.
    currentTab_ = -1;
    tabs->addItem(rscString(kStrMapTab));
    tabs->addItem(rscString(kStrGeneral));
    const std::pair<bool, UINT> pages[] = {{historyPage, kStrHistoryTab}, {versionsPage, kStrVersionsTab},
                                           {optionsPage, kStrOptionsTab}, {authorsPage, kStrAuthorsTab}};
    for (const auto& [on, text] : pages)
        if (on)
            tabs->addItem(rscString(text));
    tabs->setSelection(0);
    ShowPage(-1);
}

void CVyxWFMapDlg::ShowPage(int id)
{
    // An id of -1 shows the page of the selected tab and returns early if that page is already up.
    // A positive id is the string id of a tab to switch to; it never returns early, so addAuthors
    // and removeAuthors pass the id of their own page to refresh its buttons.
    plat::Control* tabs = control(kTabs);
    const int selected = tabs->selection();
    if (id == -1 && selected == currentTab_ && selected >= 0)
        return;
    currentTab_ = selected;
    showControlRange(*this, kNameLabel, kViewCombo + 1, false);
    showControlRange(*this, kResetPlayback, kReload, false);
    // Pages are recognised by the text of their tab, because the index of a tab depends on which
    // optional pages are on. Two tabs with the same text could not be told apart.
    const std::string page = selected >= 0 ? tabs->itemText(selected) : std::string();
    auto is = [&](UINT text) { return sameText(page, rscString(text)); };
    auto showRange = [&](int from, int to) { showControlRange(*this, from, to, true); };
    if (is(kStrGeneral)) {
        showRange(kNameLabel, 31532);
        // Without a class history the highlighted route has no use here, so its colour and width,
        // with their labels, are hidden again after the range was shown.
        if (!classHistory)
            for (int c = kRouteColourLabel; c <= kWidthSpin; ++c)
                showControl(c, false);
    } else if (is(kStrMapTab)) {
        showControl(kMapControl, true);
        showControl(kPrint, true);
        if (documentMode) {
            showControl(kResetPlayback, true);
            showControl(kNextEvent, true);
            if (mayAct)
                showControl(kReload, true);
        }
    } else if (is(kStrHistoryTab)) {
        showControl(kHistory, true);
        showControl(kReport, documentMode);
    } else if (is(kStrVersionsTab)) {
        showRange(kVersions, 31613);
        showControl(kReport, documentMode);
    } else if (is(kStrOptionsTab)) {
        showRange(kClassHistory, 31573);
        enableOptions();
    } else if (is(kStrAuthorsTab)) {
        showRange(kAuthors, 31583);
    }
    if (id > 0) {
        const int wanted = tabs->findItemText(rscString(static_cast<UINT>(id)));
        // The nested call runs with -1 on the new selection and does the rest of the work, hence
        // the return. If the wanted tab does not exist, the present page simply stays.
        if (wanted >= 0 && wanted != selected) {
            tabs->setSelection(wanted);
            ShowPage(-1);
            return;
        }
    }
    LayoutDialog();
    // Two separate grounds allow changes: a document whose class permits them and whose user may
    // act, or a map opened for editing outside view mode. The permissions below carry the same
    // facts to the map.
    const bool mayChange = (documentMode && mayAct && documentChanges) || (mode != kModeView && editFlag == 1);
    permissions.documentMode = documentMode;
    permissions.mayAct = mayAct != 0;
    permissions.editFlag = mode != kModeView && editFlag == 1;
    // Without the right to change, the page controls are turned off except those needed for
    // looking: the lists, the map, the name and the choice of view.
    if (!mayChange) {
        for (int i = 0; i < controlCount(); ++i) {
            const int c = controlAt(i).id();
            const bool kept = c == kName || c == kAuthors || c == kMapControl || c == kHistory || c == kVersions
                || c == kViewCombo;
            if (isPageControl(c) && !kept)
                enableControl(c, false);
        }
        enableControl(kSave, false);
    }
    // Set after the loop above, because both buttons lie within the page ids and would have been
    // turned off by it. Add stops when the author slots are used up, Remove when the list is
    // empty.
    const bool authors = mayEditAuthors();
    enableControl(kAddAuthor, authors && control(kAuthors)->itemCount() < static_cast<int>(kAuthorRows));
    enableControl(kRemoveAuthor, authors && control(kAuthors)->itemCount() > 0);
}

void CVyxWFMapDlg::enableOptions()
{
    // This box only reports a property of the class and cannot be clicked.
    enableControl(kClassHistory, false);
    enableControl(kCompress, classHistory != 0);
    // Clearing the box before it is read below also turns off the time, spin and unit fields.
    if (!classHistory)
        setChecked(kCompress, 0);
    const bool compress = isChecked(kCompress) == 1;
    for (int c : {kCompressLabel, kCompressTime, kCompressSpin, kCompressUnit})
        enableControl(c, compress);
    for (int c : kOptionChecks)
        enableControl(c, documentChanges != 0);
}

void CVyxWFMapDlg::onDocumentChangesClicked()
{
    documentChanges = isChecked(kDocumentChanges) == 1 ? 1 : 0;
    // The authors page comes and goes with this box for a document only; a class map keeps it. The
    // class record itself is not touched until OnSave collects the options.
    authorsPage = documentChanges != 0 || !documentMode;
    rebuildTabs();
    // rebuildTabs selects the first tab, so this leads the user back to the page where the box was
    // clicked.
    ShowPage(static_cast<int>(kStrOptionsTab));
}

void CVyxWFMapDlg::LayoutDialog()
{
    // A size message may arrive while there is no window to measure.
    if (!exists())
        return;
    const plat::Rect r = rect();
    const int w = r.width;
    const int h = r.height;
    constexpr int kGap = 5;
    constexpr int kButtonW = 100;
    constexpr int kButtonH = 28;
    constexpr int kStatusH = 22;
    placeControl(*this, kStatusBar, 0, h - kStatusH, w, kStatusH);
    // The layout is built up from the bottom edge. For 680 by 520 the status bar starts at 498,
    // the buttons at 520 - 22 - 5 - 28 = 465, and the page ends at 460. Close then stands at x =
    // 575 and Save at 470.
    const int buttonTop = h - kStatusH - kGap - kButtonH;
    placeControl(*this, kClose, w - kGap - kButtonW, buttonTop, kButtonW, kButtonH);
    placeControl(*this, kSave, w - 2 * (kGap + kButtonW), buttonTop, kButtonW, kButtonH);
    int x = kGap;
    for (int id : {kPrint, kResetPlayback, kNextEvent, kReload}) {
        placeControl(*this, id, x, buttonTop, kButtonW, kButtonH);
        x += kButtonW + kGap;
    }
    // Report takes the same place as Print. The two never show together: Print belongs to the map
    // page, Report to history and versions.
    placeControl(*this, kReport, kGap, buttonTop, kButtonW, kButtonH);
    constexpr int kTabH = 28;
    placeControl(*this, kTabs, kGap, kGap, w - 2 * kGap, kTabH);
    // The page: below the tabs, 5 pixels inside at left, right and bottom.
    const int left = 2 * kGap;
    // The page starts at 5 + 28 + 5 = 38. In the example above it runs from x = 10 to 670 and is
    // 422 high. The controls of different pages overlap in this area, which works because ShowPage
    // shows one page at a time.
    const int top = kGap + kTabH + kGap;
    const int right = w - 2 * kGap;
    const int bottom = buttonTop - kGap;
    const int pageW = right - left;
    placeControl(*this, kMapControl, left, top, pageW, bottom - top);
    // The map scrolls its picture itself, so it must learn the new size of its control each time.
    map.setClientSize(pageW, bottom - top);
    placeControl(*this, kHistory, left, top, pageW, bottom - top);
    constexpr int kComboW = 220;
    constexpr int kRowH = 26;
    placeControl(*this, kViewCombo, right - kComboW, top, kComboW, kRowH);
    placeControl(*this, kViewLabel, right - kComboW - kGap - 80, top, 80, kRowH);
    placeControl(*this, kVersions, left, top + kRowH + kGap, pageW, bottom - top - kRowH - kGap);
    placeControl(*this, kAuthors, left, top, pageW - kButtonW - kGap, bottom - top);
    placeControl(*this, kAddAuthor, right - kButtonW, top, kButtonW, kButtonH);
    placeControl(*this, kRemoveAuthor, right - kButtonW, top + kButtonH + kGap, kButtonW, kButtonH);
    // Form rows of the general and options pages.
    constexpr int kLabelW = 250;
    const int field = left + kLabelW + kGap;
    auto row = [&](int label, int input, int y, int width = 200) {
        if (label)
            placeControl(*this, label, left, y, kLabelW, kRowH);
        placeControl(*this, input, field, y, width, kRowH);
    };
    int y = top;
    row(kNameLabel, kName, y);
    // The increment inside the argument moves y down before the row is placed, by 26 + 5 = 31 each
    // time: the rows stand at 38, 69, 100 and 131. The spin control after them uses y as the last
    // row left it.
    row(kTextColourLabel, kTextColour, y += kRowH + kGap, 100);
    row(kRouteColourLabel, kRouteColour, y += kRowH + kGap, 100);
    row(kWidthLabel, kWidth, y += kRowH + kGap, 60);
    placeControl(*this, kWidthSpin, field + 60, y, 20, kRowH);
    y = top;
    placeControl(*this, kClassHistory, left, y, pageW, kRowH);
    placeControl(*this, kCompress, left, y += kRowH + kGap, pageW, kRowH);
    row(kCompressLabel, kCompressTime, y += kRowH + kGap, 60);
    placeControl(*this, kCompressSpin, field + 60, y, 20, kRowH);
    placeControl(*this, kCompressUnit, field + 80 + kGap, y, 120, kRowH);
    // The five boxes that depend on kDocumentChanges are indented by 20 below it, matching
    // enableOptions, which turns them on and off with it.
    for (int c : {kDocumentChanges, kRouteChanges, kParticipantChanges, kDocumentAuthors, kCreatorIsAuthor,
                  kClassAuthors})
        placeControl(*this, c, left + (c == kDocumentChanges ? 0 : 20), y += kRowH + kGap, pageW - 20, kRowH);
}

// ---- Events ------------------------------------------------------------------------------

void CVyxWFMapDlg::onEvent(const plat::ControlEvent& e)
{
    // The range test covers the mouse kinds as a block, so it relies on their being neighbours in
    // the enumeration.
    if (e.controlId == kMapControl && e.kind >= plat::ControlEvent::kMouseDown
        && e.kind <= plat::ControlEvent::kMouseDoubleClick) {
        map.mouseOnPicture(e.kind, e.x, e.y, e.keys);
        return;
    }
    if (e.controlId == kTabs && e.kind == plat::ControlEvent::kSelectionChanged) {
        ShowPage(-1);
        return;
    }
    if (e.controlId == kViewCombo && e.kind == plat::ControlEvent::kSelectionChanged) {
        OnViewChange();
        return;
    }
    // The new value of a spin control arrives in e.item and is copied into its edit field. The
    // opposite way, from typed text to the spin control, waits until the field loses the focus, so
    // half-typed numbers are left alone.
    if (e.kind == plat::ControlEvent::kValueChanged && (e.controlId == kWidthSpin || e.controlId == kCompressSpin)) {
        setSpinNumber(*this, e.controlId, e.controlId == kWidthSpin ? kWidth : kCompressTime, e.item);
        return;
    }
    if (e.kind == plat::ControlEvent::kFocusLost && (e.controlId == kWidth || e.controlId == kCompressTime)) {
        takeSpinEdit(*this, e.controlId == kWidth ? kWidthSpin : kCompressSpin, e.controlId);
        return;
    }
    Dialog::onEvent(e);
}

void CVyxWFMapDlg::onCommand(UINT id)
{
    switch (id) {
    case kSave: showSaved(SUCCEEDED(OnSave())); break;
    // Both end the dialog with the same result. Nothing is stored on this way out; only Save
    // writes the map.
    case kClose:
    case plat::IDCANCEL: endDialog(plat::IDCANCEL); break;
    case kResetPlayback: OnResetPlayback(); break;
    case kNextEvent: OnNextEvent(); break;
    case kPrint: OnPrint(); break;
    case kReport: OnReport(); break;
    case kReload: OnReload(); break;
    case kTextColour:
    case kRouteColour: pickSwatchColour(*this, static_cast<int>(id)); break;
    case kCompress: enableOptions(); break;
    case kDocumentChanges: onDocumentChangesClicked(); break;
    case kAddAuthor: addAuthors(); break;
    case kRemoveAuthor: removeAuthors(); break;
    default: break;
    }
}

void CVyxWFMapDlg::addAuthors()
{
    plat::Control* list = control(kAuthors);
    // The user selection is told how many slots are free, so it can limit the choice; addAuthorRow
    // still checks the limit and duplicates for each row.
    const LONG room = static_cast<LONG>(kAuthorRows) - list->itemCount();
    if (room <= 0)
        return;
    utlVyxList chosen{};
    if (vyxcfgutil_SelectUsers(&chosen, room, lib, documentMode ? 0 : 1, handle()) == S_OK) {
        const DWORD n = vyxutil_utlVyxListHeldCount(&chosen, sizeof(NameEntry));
        const auto* names = vyxutil_utlVyxListItems<NameEntry>(chosen);
        for (DWORD i = 0; i < n; ++i) {
            const std::string shownName = textOf(names[i].achDisplayName);
            const std::string id = textOf(names[i].achName);
            // The display name is learned before the row is added, because addAuthorRow looks it
            // up to choose the text.
            if (!id.empty() && !shownName.empty())
                userName[id] = shownName;
            addAuthorRow(id.empty() ? shownName : id);
        }
    }
    vyxdmobj_NameListFree(&chosen);
    ShowPage(static_cast<int>(kStrAuthorsTab));
}

void CVyxWFMapDlg::removeAuthors()
{
    plat::Control* list = control(kAuthors);
    std::vector<int> rows = list->selectedItems();
    // Rows are deleted from the highest index down. With rows 1 and 3 selected, deleting 1 first
    // would move row 3 to index 2, and the wrong author would go next.
    std::sort(rows.rbegin(), rows.rend());
    const WFMapCfg* cls = classRecord();
    for (int row : rows) {
        const std::string text = list->itemText(row);
        bool classAuthor = false;
        // On a document's list the authors of the class cannot be removed, as they come from the
        // class. The row text may be a display name or an id, so both forms are compared. Such a
        // row brings a message and stays, while the other selected rows are still removed.
        if (documentMode && (cls->dwOptions & kOptClassAuthors)) {
            const auto known = userId.find(text);
            const std::string id = known != userId.end() ? known->second : text;
            for (const auto& a : cls->authors)
                if (a.achName[0] && (sameText(textOf(a.achName), text) || sameText(textOf(a.achName), id)))
                    classAuthor = true;
        }
        if (classAuthor) {
            vyxdmmsg_dialogsDisplayMsg(handle(), vyxutil_utilGetLanguageDllHandle("QanMsgs"), plat::MB_ICONERROR, 2049,
                                       0x4E14, text.c_str(), "", "", "", "", "");
            continue;
        }
        list->deleteItem(row);
    }
    ShowPage(static_cast<int>(kStrAuthorsTab));
}

// ---- Saving ------------------------------------------------------------------------------

HRESULT CVyxWFMapDlg::OnSave()
{
    WFMapCfg* cls = classRecord();
    // Collect.
    shown->lHighlightTextColor = static_cast<LONG>(swatchColour(*this, kTextColour));
    shown->lHighlightRouteColor = static_cast<LONG>(swatchColour(*this, kRouteColour));
    // Reads the edit field again, since a typed number may not have reached the spin control yet.
    shown->lHighlightRouteWidth = takeSpinEdit(*this, kWidthSpin, kWidth);
    // Only the seven lowest bits belong to the options page; the higher ones are kept. From 0x1C5
    // this leaves 0x180, and checking the first and last of the dependent boxes then adds 0x04 and
    // 0x40.
    DWORD options = cls->dwOptions & ~0x7Fu;
    if (classHistory && isChecked(kCompress) == 1)
        options |= kOptCompressEvents;
    if (options & kOptCompressEvents) {
        const LONG number = static_cast<LONG>(std::strtol(itemText(kCompressTime).c_str(), nullptr, 10));
        const plat::Control* units = control(kCompressUnit);
        const LONG unit = units->selection() >= 0 ? static_cast<LONG>(units->itemData(units->selection())) : 0;
        // strtol gives 0 for an empty field or text without a number, and the unit is 0 when
        // nothing is selected, so both cases end here.
        if (number <= 0 || unit == 0)
            return E_FAIL;   // nothing is saved
        cls->lCompressTime = secondsOf(number, unit, cls->lCompressTime);
    }
    // If documents may not change their lifecycle, the five dependent bits stay cleared, whatever
    // their boxes show.
    if (isChecked(kDocumentChanges) == 1) {
        options |= kOptDocumentChanges;
        for (std::size_t i = 0; i < std::size(kOptionChecks); ++i)
            if (isChecked(kOptionChecks[i]) == 1)
                options |= 1u << (i + 2);
    }
    cls->dwOptions = options;
    // All slots are emptied first; otherwise a shorter list would leave the last of the former
    // authors in the record.
    for (auto& a : shown->authors)
        a = WFMapAuthor{};
    const plat::Control* authors = control(kAuthors);
    for (int i = 0; i < authors->itemCount() && i < static_cast<int>(kAuthorRows); ++i) {
        const std::string text = authors->itemText(i);
        const auto known = userId.find(text);
        // A text without an entry in userId is stored as it stands, such as the bare id that
        // addAuthorRow shows when it knows no display name.
        putText(shown->authors[i].achName, known != userId.end() ? known->second : text);
        shown->authors[i].lObjType = kUserObjectType;
    }
    // The states and routes go into the record last, and a failure here stops the save before
    // anything is sent.
    if (CollectModel() != S_OK)
        return E_FAIL;

    // Send.
    UtlWaitCursor wait;
    DmObj* command = nullptr;
    const LONG libType = lib ? lib->session.hdr.libType : vyxLibTypeHoldfastMgr;
    if (vyxdmobj_ObjectAllocInitialize(&command, libType, vyxDmObjTypeCfgCmd, nullptr) != S_OK || !lib)
        return E_FAIL;
    HRESULT hr;
    // The two ways differ in what travels. A document's map is written into its history file,
    // which goes along with a lifecycle record; a class map is sent as the record itself.
    if (documentMode && mayAct && (cls->dwOptions & kOptDocumentChanges)) {
        DmObj* lifecycle = nullptr;
        vyxdmobj_ObjectAllocInitialize(&lifecycle, libType, vyxDmObjTypeDocLifeCycle, nullptr);
        // A document without a history file gets a new one in the dialog's folder. historyFile
        // remembers it, so a second save continues with the same file.
        if (historyFile.empty() || !vyxutil_fileDoesFileExist(historyFile.c_str())) {
            char path[261] = {};
            vyxdochistory_initializeFile(path, tempFolder.c_str(), &docId, header.achCreateUser);
            historyFile = path;
        }
        char user[256] = {};
        char group[256] = {};
        vyxdmobj_SessionGetUserAndGroup(user, sizeof user, group, sizeof group, &lib->session);
        // The header is stamped with time and user before it is written, since the file is what
        // the library receives.
        header.lLastModifiedTime = static_cast<LONG>(std::time(nullptr));
        putText(header.achLastModifiedUser, user);
        vyxdochistory_writeHeader(&header, historyFile.c_str());
        vyxdochistory_writeWorkflow(documentRecord(), historyFile.c_str());
        std::memcpy(reinterpret_cast<BYTE*>(lifecycle) + offsetof(DocLifeCycle, docId), &docId, sizeof docId);
        putText(lifecycle->hdr.achFilePath, historyFile);
        // The path alone is not enough: the flag marks the record as one that has a file with it.
        lifecycle->hdr.dwFlags |= kDmObjFlagHasFile;
        savedCommand = kCfgCmdLifecycleSave;
        setLong(command, kCfgCmdCode, kCfgCmdLifecycleSave);
        setLong(command, kCfgCmdDocumentFlag, 1);
        std::memcpy(reinterpret_cast<BYTE*>(command) + kLifecycleDocId, &docId, sizeof docId);
        setLong(command, kCfgCmdMode2, kLifecycleReplaceMap);
        vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(command) + kLifecycleUser, 65, user);
        vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(command) + kLifecycleGroup, 65, group);
        hr = vyxcfgutil_cfgobjCmd(nullptr, lifecycle, reinterpret_cast<CfgCmd*>(command), lib, handle());
        vyxdmobj_ObjectAllocFree(&lifecycle);
    } else {
        savedCommand = mode == kModeNew ? vyxDmCfgCmdAdd : vyxDmCfgCmdModify;
        setLong(command, kCfgCmdCode, savedCommand);
        char error[1024] = {};
        hr = vyxcfgutil_cfgobjCmd(error, classMap, reinterpret_cast<CfgCmd*>(command), lib, handle());
    }
    vyxdmobj_ObjectAllocFree(&command);
    savedResult = hr;
    return hr;
}

void CVyxWFMapDlg::showSaved(bool saved)
{
    // The status bar says when the map was last saved, so a Save that
    // went through shows, and one that did not leaves no such line.
    std::string line;
    // After a failed save the line stays empty, which also wipes the time of an earlier successful
    // one.
    if (saved) {
        char when[128] = {};
        vyxutil_timeFormatDateTimeStringFromTime(when, sizeof when, nullptr, nullptr, 0, 1,
                                                 static_cast<LONG>(std::time(nullptr)));
        const plat::MessageInsert inserts[] = {when};
        plat::formatMessage(line, rscString(kStrSaved).c_str(), inserts);
    }
    setItemText(kStatusBar, line);
}

void CVyxWFMapDlg::OnReload()
{
    // Everything is read anew, so changes not yet saved are lost. The temporary folder stays in
    // use.
    initialise();
}

void CVyxWFMapDlg::OnPrint()
{
    // The print function sits in a library that is loaded only for this call. If the library or
    // the function is not there, nothing is printed. Unloading waits until the call has returned,
    // since its code must stay in memory until then.
    plat::ModuleHandle commands = vyxutil_fileLoadDLL("QanClCmd.dll", rscModule());
    if (!commands)
        return;
    if (const auto print = QAN_MODULE_FUNCTION(commands, vyxreportcmd_processPrintWnd)) {
        // The bounds cover the whole picture and not just the part scrolled into view.
        const MapRect b = map.model.GetBounds();
        const VyxRect bounds{b.left, b.top, b.right, b.bottom};
        print(controlHandle(kMapControl), &bounds);
    }
    plat::unloadModule(commands);
}

} // namespace wfmap

// ---- The entry point ---------------------------------------------------------------------

LONG VyxWFMapView(const DocId* document, DmCmd* command, plat::HWND parent, ClientLib* lib)
{
    // Exceptions must not leave this entry point, so each one becomes E_FAIL.
    try {
        if (!lib)
            return E_FAIL;
        // A command without the lifecycle view flag asks for nothing here; the answer is 0, as
        // after a normal run, and no dialog appears.
        if (!command || !(command->hdr.dwFlags & wfmap::kDmCmdLifecycleView))
            return 0;
        if (!parent)
            parent = plat::activeWindow();
        const BYTE* data = reinterpret_cast<const BYTE*>(command) + wfmap::kLifecycleViewData;
        LONG mode = wfmap::kModeView;
        LONG edit = 0;
        LONG history = 0;
        // The view data is a packed block: the mode at byte 0, the edit flag at 4, the history
        // flag at 8 and the class name from 12 on, at most 65 bytes. It is copied out because the
        // address may not be aligned for a LONG.
        std::memcpy(&mode, data, sizeof mode);
        std::memcpy(&edit, data + 4, sizeof edit);
        std::memcpy(&history, data + 8, sizeof history);
        std::string className = wfmap::textOf(reinterpret_cast<const char*>(data + 12), 65);
        // For a document the command's mode, edit flag and class name do not count: it opens as a
        // view of the class in its profile, and a right to change comes only from the rules in
        // readDocument. The history flag is still taken from the command.
        if (document) {
            mode = wfmap::kModeView;
            edit = 0;
            className = wfmap::textOf(document->achDisplay2);
        }
        // The dialog lives on the stack, so its records and temporary folder are gone when this
        // function returns. The result says that the dialog ran, not whether something was saved.
        wfmap::CVyxWFMapDlg dialog(lib, document, mode, edit, history, className.c_str());
        dialog.doModal(parent);
        return 0;
    } catch (...) {
        return E_FAIL;
    }
}
