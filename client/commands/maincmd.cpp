// client/commands/maincmd.cpp — the main command processor: one command
// record run over a list of documents, with the login before it, the
// action configuration of each document's class, Cancel between documents
// and the desktop's refresh after it; the switch that calls the handler of
// the command id; and the filling of a command's flags and data.

#include "client/commands/clcmdinternal.h"
#include "client/commands/copycmd.h"
#include "client/commands/doccmd.h"
#include "client/commands/doccmdinternal.h"
#include "client/commands/docwindow.h"
#include "client/commands/foldercmd.h"
#include "client/commands/holdcmd.h"
#include "client/commands/mailcmd.h"
#include "client/commands/numbercmd.h"
#include "client/commands/prefscmd.h"
#include "client/commands/printcmd.h"
#include "client/commands/recordscmd.h"
#include "client/commands/rendercmd.h"
#include "client/commands/searchcmd.h"
#include "client/commands/securitycmd.h"
#include "client/commands/transition.h"
#include "client/commands/versioncmd.h"
#include "client/commands/xmlcmd.h"
#include "client/commands/xmlmanager.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/fileprogram.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "core/util/sysutil.h"
#include "library/cache/vyxcache.h"
#include "library/libmg.h"
#include "platform/association.h"
#include "platform/bstr.h"

#include <algorithm>
#include <map>
#include <mutex>

using namespace clcmd;

namespace {

constexpr std::size_t kDocClassSize = 65;
// An action configuration record is copied into the command in four ranges: bytes 0 to 423, 760 to
// 763, 764 to 1738 and 1740 to 1751. The gaps, 424 to 759 and the single byte 1739, stay behind,
// so the ranges can't be merged into one copy.
constexpr std::size_t kActionHeaderSize = 424;
constexpr std::size_t kActionFlagsSource = 760;
constexpr std::size_t kActionBodySource = 764;
constexpr std::size_t kActionBodySize = 975;
constexpr std::size_t kActionOptionsSource = 1740;
constexpr std::size_t kActionOptionsSize = 12;
constexpr std::size_t kWorkingFolderSize = 261;
constexpr std::size_t kDefaultFolderSize = 261;
// 0x100 is bit 8 of the little-endian action flags word, which is bit 0 of the word's second byte;
// the word therefore starts at +1264.
constexpr DWORD kShowProfileForm = 0x100;              // bit 0 of byte +1265
constexpr std::size_t kClassItemType = 1412;           // class configuration: the repository item type
// Keeps the two lowest bits, so a base item type is a number from 0 to 3. A word of 0x6, for
// example, gives 2.
constexpr DWORD kBaseItemTypeMask = 0x3;               // item-type configuration word +500
// Up to 10 changed rows are refreshed one by one; from 11 on the whole document list is read
// again.
constexpr std::size_t kMaxRowRefresh = 10;
constexpr SHORT kDisplayHeld = 3;
constexpr SHORT kDisplayNormal = 4;
constexpr UINT kRefusedOnItemTypeText = 1127;
constexpr UINT kErrorCaption = 2050;
constexpr UINT kHelpNotOpenedText = 14701;
constexpr UINT kNoHelpAddressText = 14702;

// Client configuration and library configuration fields of the command data.
constexpr std::size_t kClientContextMenu = 959;
constexpr std::size_t kClientContextMenuSize = 72;
constexpr std::size_t kClientViewOptions = 1360;
constexpr std::size_t kClientCopyOptions = 1620;
constexpr std::size_t kClientCheckoutOptions = 1880;
constexpr std::size_t kClientOptionsSize = 260;
constexpr std::size_t kClientStatusWord = 6020;
constexpr std::size_t kClientOpenWord = 6036;
constexpr std::size_t kLibraryOptionWord = 500;
constexpr std::size_t kCmdOptionsSize = 260;
constexpr std::size_t kHelpUrlSize = 261;

bool isOneOf(LONG id, std::initializer_list<LONG> ids) noexcept
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Gives a pointer to the entry in the list, not a copy: the command loop writes a document's
// status through it. A null list gives null.
DocId* docAt(utlVyxList* docs, DWORD i) noexcept
{
    return docs ? static_cast<DocId*>(vyxutil_utlVyxListItem(docs, i, sizeof(DocId))) : nullptr;
}

// ---- The command table ----------------------------------------------------------

struct TableEntry {
    Handler handler;
    // Checked by runHandler before the handler is called, so a handler entered with
    // kCurrentDocument or kDocuments can rely on that input being there. An entry that names no
    // need also runs without documents.
    Needs needs = Needs::kNothing;
};

HRESULT notBuiltYet(const HandlerCall& call)
{
    plat::tracef(trace(), plat::kTraceError, "command %d has no handler in this build", call.cmd->cmdId);
    return plat::E_NOTIMPL;
}

// The address was put into the command's first data field when the command data for 21 was filled.
// That step empties the field first, so a desktop that gave no address shows up here as an empty
// string and gets its own message.
HRESULT openHelpPage(const HandlerCall& call)
{
    // The page opens in the program registered for HTML pages; an empty
    // address (no desktop gave one) fails there. A handler tells its own
    // failures: without the message a Help that opens nothing looks as if
    // the click was lost.
    const std::string url = fieldText(call.cmd, kCmdData1, kHelpUrlSize);
    const HRESULT opened = vyxutil_fileExecuteURL(url.c_str(), nullptr);
    if (FAILED(opened)) {
        if (url.empty())
            vyxdmmsg_dialogsDisplayMsg(call.window, resources(), plat::MB_ICONSTOP, kErrorCaption, kNoHelpAddressText);
        else
            vyxdmmsg_dialogsDisplayMsg(call.window, resources(), plat::MB_ICONSTOP, kErrorCaption, kHelpNotOpenedText,
                                       url.c_str());
    }
    // The failure goes back to the caller unchanged even though the user has already been told.
    return opened;
}

// Only a read that didn't reach the server ends the command early. With another read error the
// transition still runs, and without kRefresh the list isn't read at all.
HRESULT transition(const HandlerCall& call)
{
    // The list is read again first; a server that read did not reach has
    // been told, and the transition would only meet it again.
    if (cmdFlags(call.cmd) & flag::kRefresh)
        if (const HRESULT read = vyxdsktpcmd_refreshDocList(nullptr, 1, nullptr); serverNotReached(read))
            return read;
    return vyxtransitioncmd_cmdTransition(call.refresh, call.docs, call.cmd, call.window, call.lib);
}

// Add, update library, delete, properties, revise and links.
void addDocumentCommands(std::map<LONG, TableEntry>& table)
{
    table[4] = {addCommand};
    table[5] = {[](const HandlerCall& c) {
                    return vyxaddcmd_cmdAddFromDocument(c.refresh, c.current(), c.cmd, c.window, c.lib);
                },
                Needs::kCurrentDocument};
    table[6] = {[](const HandlerCall& c) { return vyxaddcmd_cmdCreate(c.refresh, c.cmd, nullptr, c.window, c.lib); }};
    table[59] = {[](const HandlerCall& c) { return vyxaddcmd_cmdAddFromTemplate(c.cmd, c.window, c.lib); }};
    table[66] = {[](const HandlerCall& c) { return vyxaddcmd_cmdAddByClass(c.refresh, c.cmd, c.window, c.lib); }};
    table[16] = {[](const HandlerCall& c) {
                     return vyxcpdoccmd_cmdCpDocManager(c.refresh, c.docs, c.cmd, c.window, c.lib);
                 },
                 Needs::kDocuments};
    table[18] = {[](const HandlerCall& c) { return vyxdeletecmd_cmdDelete(c.refresh, c.docs, c.cmd, c.window, c.lib); },
                 Needs::kDocuments};
    table[30] = {[](const HandlerCall& c) {
                     return vyxpropertiescmd_cmdProperties(c.refresh, c.current(), c.cmd->cmdId, c.cmd, c.window,
                                                           c.lib);
                 },
                 Needs::kCurrentDocument};
    table[37] = {[](const HandlerCall& c) {
                     return vyxrevisecmd_cmdRevise(c.refresh, c.current(), c.cmd, c.window, c.lib);
                 },
                 Needs::kCurrentDocument};
    table[50] = {[](const HandlerCall& c) {
                     return vyxupdatelcmd_cmdUpdateLibrary(c.refresh, c.current(), c.cmd, c.window, c.lib);
                 },
                 Needs::kCurrentDocument};
    table[54] = {[](const HandlerCall& c) {
                     return vyxpropertiescmd_cmdMultiProperties(c.refresh, c.docs, c.cmd, c.window, c.lib);
                 },
                 Needs::kDocuments};
}

// Check-out, check-in and cancel check-out.
void addTransferCommands(std::map<LONG, TableEntry>& table)
{
    // Builds an entry for handlers that share one signature: refresh list, current document,
    // command, window, library. The function pointer is captured by value, because the entry
    // outlives this call.
    const auto entry = [](auto handler) {
        return TableEntry{[handler](const HandlerCall& c) { return handler(c.refresh, c.current(), c.cmd, c.window, c.lib); },
                          Needs::kCurrentDocument};
    };
    table[8] = entry(vyxcheckincmd_cmdCancelCheckout);
    table[10] = entry(vyxcheckincmd_cmdCheckin);
    // 11 and 12 share one handler, which tells them apart by the command record: filling the data
    // puts 0 in the first data field for 11 and 1 for 12.
    table[11] = entry(vyxcheckoutcmd_cmdCheckout);
    table[12] = entry(vyxcheckoutcmd_cmdCheckout);
}

// Builds a fresh table on each call and touches no shared state. That lets setHandler call it
// while holding the table's lock to look up a built-in entry.
std::map<LONG, TableEntry> makeTable()
{
    std::map<LONG, TableEntry> table;
    // Placeholders have to be entered before the real handlers, since a later assignment to the
    // same id replaces the whole entry, needs included. Command 65, for example, starts with
    // kCurrentDocument and ends with kDocuments. Moving these calls below the assignments would
    // put notBuiltYet back over working commands.
    const auto later = [&](std::initializer_list<LONG> ids, Needs needs) {
        for (LONG id : ids)
            table[id] = {notBuiltYet, needs};
    };
    // Commands whose handlers belong to later parts of the library.
    later({3, 4, 6, 7, 15, 19, 25, 26, 36, 38, 41, 55, 56, 57, 58, 59, 60, 66, 67, 68, 69, 71, 228, 232},
          Needs::kNothing);
    later({5, 8, 10, 11, 12, 13, 14, 30, 34, 37, 42, 46, 50, 51, 65, 72, 73, 233}, Needs::kCurrentDocument);
    later({16, 18, 20, 27, 28, 32, 33, 35, 39, 44, 45, 47, 48, 49, 54, 61, 62, 210}, Needs::kDocuments);

    addDocumentCommands(table);
    table[9] = {[](const HandlerCall& c) { return vyxlogincmd_cmdChangePassword(c.cmd, c.window, c.lib); }};
    table[21] = {openHelpPage};
    table[23] = {[](const HandlerCall& c) { return vyxlogincmd_cmdLogin(c.cmd, c.window, c.lib); }};
    table[24] = {[](const HandlerCall& c) { return vyxlogincmd_cmdLogout(c.cmd, c.window, c.lib); }};
    // Succeeds without doing anything. In a Holdfast library the item-type filter can still refuse
    // 31 before this entry is reached.
    table[31] = {[](const HandlerCall&) { return S_OK; }};
    table[40] = {transition, Needs::kDocuments};
    table[43] = {[](const HandlerCall& c) { return vyxdsktpcmd_cmdRefresh(c.cmd, c.window); }};
    table[63] = {[](const HandlerCall& c) { return vyxlaunchcmd_cmdPluginProduct(c.cmd, c.window, c.lib); }};
    addTransferCommands(table);

    // Numbering, print, rename and render, holds, versions, mail, folders, records.
    table[55] = {[](const HandlerCall& c) { return vyxdocnumcmd_cmdDocNumber(c.cmd, c.window, c.lib); }};
    table[28] = {[](const HandlerCall& c) { return vyxprintcmd_cmdPrint(c.docs, c.cmd, c.window, c.lib); },
                 Needs::kDocuments};
    table[34] = {[](const HandlerCall& c) {
                     return vyxrenamecmd_cmdRename(c.refresh, c.current(), c.cmd, c.window, c.lib);
                 },
                 Needs::kCurrentDocument};
    table[35] = {[](const HandlerCall& c) { return vyxrendercmd_cmdRender(c.docs, c.cmd, c.window, c.lib); },
                 Needs::kDocuments};
    table[7] = {[](const HandlerCall& c) { return vyxcachecmd_cmdPurgeCache(c.window, c.lib); }};
    table[62] = {[](const HandlerCall& c) {
                     return vyxprocessholdcmd_cmdProcessHold(c.refresh, c.docs, c.cmd, c.window, c.lib);
                 },
                 Needs::kDocuments};
    // Same handler as 62, but with a null document list, so whatever documents came with the
    // command are not passed on.
    table[58] = {[](const HandlerCall& c) {
        return vyxprocessholdcmd_cmdProcessHold(c.refresh, nullptr, c.cmd, c.window, c.lib);
    }};
    // One handler serves these six ids; the command record passed to it carries the id that was
    // asked for.
    for (LONG id : {44, 45, 47, 48, 49, 61})
        table[id] = {[](const HandlerCall& c) { return vyxversioncmd_cmdIndex(c.docs, c.cmd, c.window, c.lib); },
                     Needs::kDocuments};
    table[46] = {[](const HandlerCall& c) {
                     return vyxversioncmd_cmdHistory(c.current(), c.cmd, c.extra, c.window, c.lib);
                 },
                 Needs::kCurrentDocument};
    table[32] = {[](const HandlerCall& c) {
                     return vyxversioncmd_cmdGroupwareVersions(c.refresh, c.docs, c.cmd, c.window, c.lib);
                 },
                 Needs::kDocuments};
    table[33] = {[](const HandlerCall& c) {
                     return vyxversioncmd_cmdGroupwareWorkflow(c.refresh, c.docs, c.cmd, c.window, c.lib);
                 },
                 Needs::kDocuments};
    table[210] = {[](const HandlerCall& c) {
                      return vyxversioncmd_cmdViewData(c.docs, c.cmd, c.extra, c.window, c.lib);
                  },
                  Needs::kDocuments};
    table[25] = {[](const HandlerCall& c) { return vyxmacrocmd_cmdMail(c.docs, c.cmd, c.window, c.lib); }};
    table[19] = {[](const HandlerCall& c) { return vyxfoldercmd_cmdFolderAdmin(c.cmd, c.window, c.lib); }};
    table[20] = {[](const HandlerCall& c) { return vyxfoldercmd_cmdFolderAssign(c.docs, c.cmd, c.window, c.lib); },
                 Needs::kDocuments};
    table[72] = {[](const HandlerCall& c) {
                     return vyxdeclareDORcmd_cmdManualDeclare(c.refresh, c.docs, c.cmd, c.window, c.lib);
                 },
                 Needs::kDocuments};
    table[73] = {[](const HandlerCall& c) {
                     return vyxdeclareDORcmd_cmdViewRecord(c.refresh, c.docs, c.cmd, c.window, c.lib);
                 },
                 Needs::kDocuments};
    table[65] = {[](const HandlerCall& c) {
                     return vyxdeclareDORcmd_cmdDeclareAsRecords(c.refresh, c.docs, c.cmd, c.window, c.lib);
                 },
                 Needs::kDocuments};
    for (LONG id : {228, 232})
        table[id] = {[](const HandlerCall& c) {
            return vyxpassthroughcmd_cmdPassThrough(c.cmd, c.extra, c.window, c.lib);
        }};

    // Shares its handler with 26; the last argument tells them apart, 0 here and 1 for 26.
    table[38] = {[](const HandlerCall& c) { return vyxsearchcmd_cmdSearch(c.cmd, c.window, c.lib, 0); }};
    for (LONG view : {42, 233})
        table[view] = {[](const HandlerCall& c) { return vyxviewcmd_cmdView(c.current(), c.cmd, c.window, c.lib); },
                       Needs::kCurrentDocument};
    table[51] = {[](const HandlerCall& c) { return vyxwfmapcmd_cmdLifeCycleView(c.current(), c.cmd, c.window, c.lib); },
                 Needs::kCurrentDocument};
    table[60] = {[](const HandlerCall& c) { return vyxwfmapcmd_cmdWorkAssignments(c.cmd, c.window, c.lib); }};
    for (LONG copy : {13, 14})
        table[copy] = {[](const HandlerCall& c) { return vyxcopycmd_cmdCopy(c.current(), c.cmd, c.window, c.lib); },
                       Needs::kCurrentDocument};
    for (LONG product : {15, 56, 57})
        table[product] = {[](const HandlerCall& c) { return vyxconfigcmd_cmdConfigure(c.cmd, c.window, c.lib); }};
    table[39] = {[](const HandlerCall& c) { return vyxsecuritycmd_cmdSecurity(c.refresh, c.docs, c.cmd, c.window, c.lib); },
                 Needs::kDocuments};
    table[26] = {[](const HandlerCall& c) { return vyxsearchcmd_cmdSearch(c.cmd, c.window, c.lib, 1); }};

    // XML import, export and transform.
    table[68] = {[](const HandlerCall& c) { return vyxxmlcmd_cmdXMLImport(c.refresh, c.docs, c.cmd, c.window, c.lib); }};
    table[69] = {[](const HandlerCall& c) { return vyxxmlcmd_cmdXMLExport(c.refresh, c.docs, c.cmd, c.window, c.lib); }};
    table[71] = {[](const HandlerCall& c) {
        return vyxxmlcmd_cmdXMLTransform(c.refresh, c.docs, c.cmd, c.window, c.lib);
    }};
    table[27] = {[](const HandlerCall& c) { return vyxdocwndcmd_cmdDocWindow(c.docs, c.cmd, c.window, c.lib); },
                 Needs::kDocuments};
    table[41] = {[](const HandlerCall& c) { return vyxuserprefscmd_cmdUserPrefs(c.cmd, c.window, c.lib); }};
    table[3] = {[](const HandlerCall& c) { return vyxaboutcmd_cmdAbout(c.cmd, c.window, c.lib); }};
    table[36] = {[](const HandlerCall& c) { return vyxreportcmd_cmdReport({}, 1, c.window, c.lib); }};
    // Works with or without documents: it takes the first entry of the list, or null when the list
    // is empty, and so declares no need.
    table[67] = {[](const HandlerCall& c) {
        return vyxxmlmgrcmd_cmdXMLMgr(c.refresh, c.hasDocs() ? docAt(c.docs, 0) : nullptr, c.cmd, c.window, c.lib);
    }};
    return table;
}

// The lock guards the entries. Code that reads or changes them takes it first, and handlers are
// called after it is released.
struct CommandTable {
    std::mutex lock;
    std::map<LONG, TableEntry> entries = makeTable();
};

CommandTable& commandTable()
{
    // Built on first use; C++ makes the initialisation of a local static safe when two threads
    // arrive together.
    static CommandTable table;
    return table;
}

// ---- Action configuration ---------------------------------------------------------

} // namespace

namespace clcmd {

// Looks up the action configuration for a class, a command id and the session's user and group,
// and copies its four ranges over the command. On false the command is untouched, because the
// record is read in full before the first copy.
bool copyActionCfg(DmCmd* cmd, const char* className, LONG cmdId, const ClientLib* lib, const std::string& user,
                   const std::string& group)
{
    ObjectRecord action(libraryType(lib), vyxDmObjTypeActionCfg);
    const CacheKeys keys = cacheKeys(lib);
    // Anything but S_OK counts as no configuration, other success codes included.
    if (!action || vyxcache_clientReadGetActionCfg(action.get(), className, keys.library, keys.cacheMachine,
                                                   keys.soapUrl, user.c_str(), group.c_str(), cmdId) != S_OK)
        return false;
    auto* to = reinterpret_cast<BYTE*>(cmd);
    const auto* from = reinterpret_cast<const BYTE*>(action.get());
    std::memcpy(to + kCmdActionHeader, from, kActionHeaderSize);
    std::memcpy(to + kCmdActionFlags, from + kActionFlagsSource, sizeof(DWORD));
    std::memcpy(to + kCmdActionBody, from + kActionBodySource, kActionBodySize);
    std::memcpy(to + kCmdActionOptions, from + kActionOptionsSource, kActionOptionsSize);
    return true;
}

} // namespace clcmd

namespace {

// ---- The item-type filter of Holdfast libraries -------------------------------------

// 1 when the document was dealt with here and the command must not run for it.
int holdfastFilter(const HandlerCall& call)
{
    if (libraryType(call.lib) != vyxLibTypeHoldfastMgr)
        return 0;
    DocId* doc = call.current();
    // Stays at -1 unless the lookup fills it in. If the lookup fails, the document isn't filtered
    // and the command runs as usual.
    LONG base = -1;
    if (!doc || vyxmaincmd_getHoldfastMgrBaseItemType(&base, doc, call.window, call.lib) != S_OK)
        return 0;
    // Base types 1 and 2 go on to the normal handler; 0 and 3 are dealt with below. A document
    // without a class is reported as 1 and so passes as well.
    if (base != 0 && base != 3)
        return 0;
    DmCmd* cmd = call.cmd;
    const LONG id = cmd->cmdId;
    // Opening commands are turned into the properties form of handler 30. The id left in the
    // record tells that handler what was asked for: 12 becomes 30, while 13, 14, 42 and 233 become
    // 42. Command 14, for example, loads the class's configuration for 30, then runs handler 30
    // with 42 in the record.
    LONG replacement = 0;
    if (id == 12)
        replacement = 30;
    else if (isOneOf(id, {13, 14, 42, 233}))
        replacement = 42;
    if (replacement != 0) {
        setCmdFlags(cmd, flag::kInteractive);
        setWordAt(cmd, kCmdActionFlags, wordAt(cmd, kCmdActionFlags) | kShowProfileForm);
        std::string user, group;
        sessionUserAndGroup(call.lib, 100, user, group);
        copyActionCfg(cmd, fieldText(doc, kDocClass, kDocClassSize).c_str(), 30, call.lib, user, group);
        cmd->cmdId = replacement;
        runHandler(30, call);   // the form shows its own errors; the document counts as done
        // The caller's id must come back: the same record serves the next document, whose filter
        // reads the id again. Left at 42, a run of command 14 would go on as 42.
        cmd->cmdId = id;
        return 1;
    }
    // These commands are refused with a message. The 1 returned makes the caller report S_OK for
    // the document, so the refusal doesn't show up as an error code.
    if (isOneOf(id, {27, 28, 31, 34, 35, 50})) {
        vyxdmmsg_dialogsDisplayMsg(call.window, resources(), plat::MB_ICONSTOP, kErrorCaption,
                                   kRefusedOnItemTypeText);
        return 1;
    }
    return 0;
}

// A document command on a saved search runs the search, or is refused.
int searchFilter(const HandlerCall& call)
{
    // The caller compares the answer with 1; with any other value the command itself goes on to
    // run on the document.
    return vyxsearchcmd_cmdSearchFilter(call.current(), call.cmd, call.window, call.lib);
}

// ---- The switch ------------------------------------------------------------------------

HRESULT cmdRunHandler(utlVyxList* refresh, utlVyxList* docs, DWORD index, DmCmd* cmd, VARIANT* extra, HWND window,
                      ClientLib* lib)
{
    const LONG id = cmd->cmdId;
    const DWORD flags = cmdFlags(cmd);
    // Remembers whether this call activated the library. Only then is it released at the end, so a
    // library that was already active for the caller stays active. Commands 3, 21, 23 and 24 run
    // without activation.
    bool activated = false;
    if (!isOneOf(id, {3, 21, 23, 24}) && !lib->pIVyxDmsLibrary.get())
        activated = vyxlibmg_libraryObjectActivate(lib, (flags & flag::kStatusWindow) ? 1 : 0, window) == S_OK;

    const HandlerCall call{refresh, docs, index, cmd, extra, window, lib};
    // Guards the filters below, which look at the document at this index. A null list, a missing
    // array or an index past the end all count as no document.
    const bool exists = docs && index < docs->dwNumInList && docs->pArray.get();
    HRESULT result = S_OK;
    bool filtered = false;
    if ((flags & flag::kPerDocument) && !exists)
        result = E_FAIL;
    if ((flags & flag::kPerDocument) && exists) {
        // The item-type filter goes first, and the saved-search filter is asked only if that one
        // let the document through. A filter that answers 1 has done the work itself, so the
        // handler must not run as well.
        if (libraryType(lib) == vyxLibTypeHoldfastMgr && holdfastFilter(call) == 1)
            filtered = true;
        else if (vyxdmobj_DocIdIsSearch(docAt(docs, index)) && searchFilter(call) == 1)
            filtered = true;
    }
    if (filtered)
        result = S_OK;
    else
        result = runHandler(id, call);
    if (activated)
        vyxlibmg_libraryObjectRelease(lib);
    return result;
}

// Wipes what the previous document left in the command record, so that it can't leak into the next
// one. The working folder is saved before the wipe and written back after it, because it has to
// hold for the whole run.
void clearPerDocumentArea(DmCmd* cmd) noexcept
{
    char folder[kWorkingFolderSize];
    std::memcpy(folder, textAt(cmd, kDmCmdWorkingFolder), sizeof folder);
    std::memset(textAt(cmd, kCmdDocArea), 0, kCmdDocAreaEnd - kCmdDocArea);
    std::memcpy(textAt(cmd, kDmCmdWorkingFolder), folder, sizeof folder);
}

} // namespace

namespace clcmd {

// Finds the handler and checks its needs before calling it. E_FAIL stands for an unknown id, an
// empty handler or a missing document, as well as for a handler's own E_FAIL.
HRESULT runHandler(LONG cmdId, const HandlerCall& call)
{
    TableEntry entry;
    {
        std::lock_guard guard(commandTable().lock);
        const auto found = commandTable().entries.find(cmdId);
        if (found == commandTable().entries.end() || !found->second.handler)
            return E_FAIL;
        // The entry is copied so that the lock can be dropped before the handler runs. std::mutex
        // is not recursive: a handler that started another command or called setHandler under the
        // lock would hang. The copy also stays valid if the entry is replaced meanwhile.
        entry = found->second;
    }
    if (entry.needs == Needs::kCurrentDocument && !call.current())
        return E_FAIL;
    if (entry.needs == Needs::kDocuments && !call.hasDocs())
        return E_FAIL;
    return entry.handler(call);
}

// Replaces the handler of an id, or adds a new id. An empty handler undoes this: the built-in
// entry comes back with its own needs, the needs argument being ignored, and an id with no
// built-in entry is removed.
void setHandler(LONG cmdId, Handler handler, Needs needs)
{
    std::lock_guard guard(commandTable().lock);
    if (handler) {
        commandTable().entries[cmdId] = {std::move(handler), needs};
        return;
    }
    const auto own = makeTable();
    if (const auto found = own.find(cmdId); found != own.end())
        commandTable().entries[cmdId] = found->second;
    else
        commandTable().entries.erase(cmdId);
}

// For callers without the session's user and group at hand. The command loop looks the two up once
// and calls copyActionCfg directly for each change of class.
bool copyActionConfiguration(DmCmd* cmd, const char* className, LONG cmdId, const ClientLib* lib)
{
    std::string user, group;
    sessionUserAndGroup(lib, 100, user, group);
    return copyActionCfg(cmd, className, cmdId, lib, user, group);
}

// Logs in with a command record of its own, so the record of the command that is waiting stays as
// it was. The first data field gets 6 with automatic login and 7 without, the same choice as for a
// login command started by the user.
HRESULT loginBeforeCommand(HWND window, ClientLib* lib)
{
    CommandRecord login(libraryType(lib), 23);
    if (!login)
        return E_OUTOFMEMORY;
    setWordAt(login.get(), kCmdData1, (lib->dwFlags & kClientLibAutoLogin) ? 6 : 7);
    return vyxlogincmd_cmdLogin(login.get(), window, lib);
}

} // namespace clcmd

// Runs one command from login to desktop refresh. A null command or library fails at once; later
// failures, a failed login included, still pass through the clean-up at the end. The result is
// that of the single handler call or, in a run over several documents, the first one that wasn't
// S_OK.
int vyxmaincmd_cmdProcess(utlVyxList* docs, DmCmd* cmd, VARIANT* extra, HWND parent, ClientLib* lib)
{
    if (!cmd || !lib)
        return E_FAIL;
    const plat::TraceScope scope(trace(), "vyxmaincmd_cmdProcess");
    const HWND window = ownerOr(parent);
    // Passed to the handlers in per-document runs to collect the documents whose rows need
    // refreshing. It stays empty for other commands, which get a null list instead.
    utlVyxList refresh{};
    SHORT cancelled = 0;
    HRESULT result = S_OK;
    bool unreached = false;   // a document's command did not reach the library's server
    const LONG id = cmd->cmdId;
    // Zero also when the list has a count but no array, so the loops below never index a missing
    // array.
    const DWORD docCount = docs && docs->pArray.get() ? docs->dwNumInList : 0;

    bool run = true;
    bool quiet = false;
    if (!isLoggedIn(lib)) {
        // Without a login, 24 has nothing to do and ends with S_OK. 3, 21 and 23 run without one;
        // everything else logs in first, and a login that doesn't return S_OK becomes the result
        // of the command.
        if (id == 24) {
            run = false;
        } else if (!isOneOf(id, {3, 21, 23})) {
            result = loginBeforeCommand(window, lib);
            if (result != S_OK)
                run = false;
            else
                vyxdsktpcmd_librarySetClientLib(lib, 1, nullptr);
        }
    }

    if (run) {
        std::string user, group;
        sessionUserAndGroup(lib, 100, user, group);
        if (isInteractive(cmd) && docCount > 0) {
            // Loading the configuration and filling the data may overwrite the default folder. A
            // folder the caller had set wins over the configured one and is written back; an empty
            // one leaves the configured value in place.
            const std::string keep = fieldText(cmd, kCmdDefaultFolder, kDefaultFolderSize);
            if (copyActionCfg(cmd, fieldText(docAt(docs, 0), kDocClass, kDocClassSize).c_str(), id, lib, user,
                              group)) {
                vyxutilcmd_dmcmdSetVyxCommandData(cmd, docs, lib);
                if (!keep.empty())
                    setFieldText(cmd, kCmdDefaultFolder, kDefaultFolderSize, keep);
            }
        }
        // Read after the configuration step, which can change these flags, and so decide between
        // one call and a loop.
        const DWORD flags = cmdFlags(cmd);
        vyxdmmsg_dialogsStatusMsgSetDisplayMode((flags & flag::kStatusWindow) ? 1 : 0);
        // A silent command shows nothing, not even for a long call.
        if (flags & flag::kSilent) {
            vyxdmmsg_dialogsStatusMsgQuietCalls(1);
            quiet = true;
        }

        if ((flags & flag::kPerDocument) && docCount > 0) {
            // Several documents, one after the other: Cancel stops before the
            // next. Offered also without the status window, for the window a
            // long call to the library's server opens (the status module).
            if (docCount > 1 && !(flags & flag::kWholeList) && !(flags & flag::kSilent))
                vyxdmmsg_dialogsStatusMsgSetCancelOption(&cancelled, 1);
            // The handler gets the list once and deals with all of it. Its single result is stored
            // as the status of the first document; the other entries aren't written here.
            if (flags & flag::kWholeList) {
                result = cmdRunHandler(&refresh, docs, 0, cmd, extra, window, lib);
                setWordAt(docAt(docs, 0), kDocStatus, static_cast<DWORD>(result));
            } else {
                std::string previousClass;
                // Holds the first result that isn't S_OK, while the loop carries on. Results of
                // S_OK, E_FAIL and E_NOTIMPL for three documents give E_FAIL, and each document
                // keeps its own status.
                HRESULT first = S_OK;
                for (DWORD i = 0; i < docCount; ++i) {
                    DocId* doc = docAt(docs, i);
                    const std::string docClass = fieldText(doc, kDocClass, kDocClassSize);
                    // The first document's configuration was loaded before the loop. After that it
                    // is read again only when the class changes, ignoring case: for classes A, a
                    // and B the one reload is at B.
                    if (i > 0) {
                        clearPerDocumentArea(cmd);
                        if (isInteractive(cmd) && !equalsIgnoringCase(docClass, previousClass))
                            copyActionCfg(cmd, docClass.c_str(), id, lib, user, group);
                    }
                    previousClass = docClass;
                    // Pending window messages are handled just before the test, so that a click on
                    // Cancel can set the flag in time. After a cancel the remaining documents keep
                    // the status they came with, and the result covers those already run.
                    vyxutil_utlPeekMessage();
                    if (cancelled == 1)
                        break;
                    const HRESULT r = cmdRunHandler(&refresh, docs, i, cmd, extra, window, lib);
                    setWordAt(doc, kDocStatus, static_cast<DWORD>(r));
                    if (first == S_OK)
                        first = r;
                    // Kept apart from the result, which remembers only the first failure. If
                    // document 1 returns E_FAIL and document 2 can't reach the server, the result
                    // is E_FAIL, yet the refresh below must still be skipped.
                    unreached = unreached || serverNotReached(r);
                }
                result = first;
            }
        } else {
            result = cmdRunHandler(nullptr, docs, 0, cmd, extra, window, lib);
        }
    }

    // After the command: the library back to the desktop and its lists refreshed.
    const DWORD flags = cmdFlags(cmd);
    // The flags are taken from the record again here, since the handlers work on the same record
    // and may have changed them.
    if (flags & (flag::kHandBackLibrary | flag::kAfterCommand | flag::kRefresh)) {
        // The first data field is filled with 1 for 12, 14 and 42 and with 0 for 11, 13 and 233.
        // When it isn't zero, the refresh runs between two changes of the status display mode.
        const bool held = isOneOf(id, {11, 12, 13, 14, 42, 233}) && wordAt(cmd, kCmdData1) != 0;
        if (held)
            vyxdmmsg_dialogsStatusMsgSetDisplayMode(kDisplayHeld);
        if (flags & flag::kHandBackLibrary)
            vyxdsktpcmd_librarySetClientLib(lib, 0, nullptr);
        // A server one of the documents did not reach has been told, and a
        // read of the list would only meet it again.
        unreached = unreached || serverNotReached(result);
        // The listed commands have the whole list read again after success, however many rows were
        // collected. For the rest the count decides: 11 collected rows lead to a full read, 10 to
        // a refresh of just those rows. That row refresh doesn't ask for S_OK, so documents that
        // succeeded are updated even if another one failed.
        if (isOneOf(id, {4, 5, 6, 18, 40, 58, 59}) || refresh.dwNumInList > kMaxRowRefresh) {
            if (result == S_OK && !unreached)
                vyxdsktpcmd_refreshDocList(nullptr, 1, nullptr);
        } else if ((flags & flag::kRefresh) && refresh.dwNumInList > 0 && !unreached) {
            vyxdsktpcmd_refreshDocList(&refresh, 1, nullptr);
        }
        if (held)
            vyxdmmsg_dialogsStatusMsgSetDisplayMode(kDisplayNormal);
    }

    // Freed only now, because the row refresh above still reads it.
    vyxdmobj_DocIdListFree(&refresh);
    if (quiet)
        vyxdmmsg_dialogsStatusMsgQuietCalls(0);
    // The status module was given the address of a local variable. It has to be taken back before
    // this function returns, or a later Cancel would write to a stack frame that is gone.
    vyxdmmsg_dialogsStatusMsgSetCancelOption(nullptr, 0);
    vyxdmmsg_dialogsStatusMsgSetDisplayMode(1);
    vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, resources(), kVyxStatusClose, 0, 0);
    plat::tracef(trace(), plat::kTraceData, "Return: %d", static_cast<int>(result));
    return result;
}

// Runs the item-type filter for a single document outside the command loop. Returns 1 when the
// document was dealt with and 0 when the caller should go on, which is also the answer for missing
// arguments or a list that can't be built.
int vyxmaincmd_cmdHoldfastMgrFilter(utlVyxList* refresh, DocId* docId, DmCmd* cmd, HWND parent, ClientLib* lib)
{
    if (!docId || !cmd || !lib)
        return 0;
    utlVyxList one{};
    if (vyxdmobj_DocIdListAddObject(&one, docId) != S_OK)
        return 0;
    const int done = holdfastFilter({refresh, &one, 0, cmd, nullptr, ownerOr(parent), lib});
    // The filter works on the list's entry, so changes made there are copied back to the caller's
    // document before the list is freed.
    std::memcpy(docId, one.pArray.get(), sizeof *docId);
    vyxdmobj_DocIdListFree(&one);
    return done;
}

// Two cache reads lead to the answer: the document's class names an item type, and that item
// type's configuration word holds the base type in its two lowest bits. When a read fails its code
// is returned and the caller's value isn't written.
int vyxmaincmd_getHoldfastMgrBaseItemType(LONG* baseType, const DocId* docId, HWND /*parent*/, ClientLib* lib)
{
    if (!baseType || !docId || !lib)
        return E_FAIL;
    const std::string className = fieldText(docId, kDocClass, kDocClassSize);
    if (className.empty()) {
        *baseType = 1;
        return S_OK;
    }
    const CacheKeys keys = cacheKeys(lib);
    ObjectRecord cls(libraryType(lib), vyxDmObjTypeClassCfg);
    if (!cls)
        return E_OUTOFMEMORY;
    if (const HRESULT hr = vyxcache_clientReadObject(cls.get(), keys.library, keys.cacheMachine, keys.soapUrl,
                                                     vyxDmObjTypeClassCfg, className.c_str());
        hr != S_OK)
        return hr;
    ObjectRecord itemType(libraryType(lib), vyxDmObjTypeHFItemTypeCfg);
    if (!itemType)
        return E_OUTOFMEMORY;
    if (const HRESULT hr = vyxcache_clientReadObject(itemType.get(), keys.library, keys.cacheMachine, keys.soapUrl,
                                                     vyxDmObjTypeHFItemTypeCfg,
                                                     fieldText(cls.get(), kClassItemType, 65).c_str());
        hr != S_OK)
        return hr;
    *baseType = static_cast<LONG>(wordAt(itemType.get(), 500) & kBaseItemTypeMask);
    return S_OK;
}

// Fills flags and data for the command's id from the library and client configuration. It returns
// S_OK even when it had to give up early, so the result doesn't tell whether anything was filled.
int vyxutilcmd_dmcmdSetVyxCommandData(DmCmd* cmd, const utlVyxList* docs, ClientLib* lib)
{
    if (!cmd || !lib)
        return S_OK;
    ObjectRecord library(libraryType(lib), vyxDmObjTypeLibCfg);
    ObjectRecord client(libraryType(lib), vyxDmObjTypeClientCfg);
    if (!library || !client)
        return S_OK;
    vyxdsktpcmd_clientLibraryGetLibAndClientCfg(library.get(), client.get(), lib, nullptr);
    const DmObj* lc = library.get();
    const DmObj* cc = client.get();

    assignCmdFlag(cmd, flag::kStatusWindow, (wordAt(cc, kClientStatusWord) & 0x1) != 0);
    setFieldText(cmd, kCmdContextMenu, kClientContextMenuSize, fieldText(cc, kClientContextMenu, 65));
    // The default for every command. The branches for 11, 12, 42 and 233 below set or clear it
    // again from the client configuration, so this line has to stay ahead of them.
    setCmdFlags(cmd, flag::kValidate);

    const LONG id = cmd->cmdId;
    const DWORD count = docs ? docs->dwNumInList : 0;
    const auto options = [&](std::size_t from, std::size_t to) {
        std::memcpy(textAt(cmd, to), textAt(cc, from), kCmdOptionsSize);
    };
    // Common data of the open, copy and check-out commands. Without a document list the third data
    // field keeps what it held.
    const auto openData = [&](LONG data1, std::size_t from) {
        setWordAt(cmd, kCmdData1, static_cast<DWORD>(data1));
        setWordAt(cmd, kCmdData2, static_cast<DWORD>(-2));
        if (docs)
            setWordAt(cmd, kCmdData3, count);
        std::memcpy(textAt(cmd, kCmdOptionsBlock), textAt(cc, from), kClientOptionsSize);
    };
    const DWORD libOptions = wordAt(lc, kLibraryOptionWord);
    const DWORD openWord = wordAt(cc, kClientOpenWord);

    // The first matching branch wins, so an id belongs in one of them. Clearing kPerDocument makes
    // cmdProcess call the handler once without a refresh list; kPerDocument together with
    // kWholeList also means one call, but with that list and the filters.
    if (isOneOf(id, {3, 4, 6, 7, 15, 19, 25, 36, 41, 55, 56, 57, 59, 60, 63, 66})) {
        setCmdFlags(cmd, flag::kWholeList, flag::kPerDocument);
    } else if (isOneOf(id, {20, 27, 28, 31, 32, 33, 35, 40, 43, 45, 47, 54, 210})) {
        setCmdFlags(cmd, flag::kWholeList);
    } else if (isOneOf(id, {8, 10, 50})) {
        options(kClientCheckoutOptions, kCmdData2);
    } else if (id == 11 || id == 12) {
        // A set bit in the client's word switches validation off, not on. The library word works
        // the other way round: with 0x4 set and 0x8 clear, option 1 is on and option 2 off.
        // Viewing, further down, uses bits 0x1 and 0x2 of the same library word.
        assignCmdFlag(cmd, flag::kValidate, (openWord & 0x2) == 0);
        assignCmdFlag(cmd, flag::kLibraryOption1, (libOptions & 0x4) != 0);
        assignCmdFlag(cmd, flag::kLibraryOption2, (libOptions & 0x8) != 0);
        setCmdFlags(cmd, 0, flag::kLibraryOption3);
        openData(id == 12 ? 1 : 0, kClientCheckoutOptions);
    } else if (id == 13 || id == 14) {
        openData(id == 14 ? 1 : 0, kClientCopyOptions);
    } else if (id == 42 || id == 233) {
        assignCmdFlag(cmd, flag::kValidate, (openWord & 0x1) == 0);
        assignCmdFlag(cmd, flag::kLibraryOption1, (libOptions & 0x1) != 0);
        assignCmdFlag(cmd, flag::kLibraryOption2, (libOptions & 0x2) != 0);
        setCmdFlags(cmd, 0, flag::kLibraryOption3);
        openData(id == 42 ? 1 : 0, kClientViewOptions);
    } else if (isOneOf(id, {16, 18, 67})) {
        // With kRefresh set, cmdProcess enters its refresh step even though the library isn't
        // handed back. There 18 has the whole list read again, while 16 and 67 depend on the rows
        // collected.
        setCmdFlags(cmd, flag::kWholeList | flag::kRefresh, flag::kHandBackLibrary | flag::kAfterCommand);
    } else if (id == 21) {
        setCmdFlags(cmd, flag::kWholeList, flag::kPerDocument);
        IVyxDmsDesktop* desktop = nullptr;
        if (vyxdsktpcmd_getDesktop(&desktop) == S_OK && desktop) {
            plat::Bstr url;
            // Emptied first so that an address from an earlier use can't survive a desktop that
            // gives none; openHelpPage relies on the empty field to choose its message.
            std::memset(textAt(cmd, kCmdData1), 0, kHelpUrlSize);
            if (desktop->get_HelpURL(url.out()) == S_OK)
                setFieldText(cmd, kCmdData1, kHelpUrlSize, url.utf8());
            // The desktop pointer obtained above is a counted COM reference that this function has
            // to give back.
            desktop->Release();
        }
    } else if (id == 23) {
        // The hand-back flag makes cmdProcess pass the library to the desktop once the login is
        // over.
        setCmdFlags(cmd, flag::kHandBackLibrary, flag::kPerDocument | flag::kAfterCommand | flag::kRefresh);
        setWordAt(cmd, kCmdData1, (lib->dwFlags & kClientLibAutoLogin) ? 6 : 7);
    } else if (id == 24) {
        setCmdFlags(cmd, flag::kHandBackLibrary, flag::kPerDocument | flag::kAfterCommand | flag::kRefresh);
    } else if (id == 26 || id == 38) {
        setCmdFlags(cmd, 0, flag::kPerDocument);
        // The two bits are added to what the caller has set, so 0x1 becomes 0x7. The first data
        // field, by contrast, is overwritten.
        setWordAt(cmd, kCmdData2, wordAt(cmd, kCmdData2) | 0x6);
        setWordAt(cmd, kCmdData1, 1);
    } else if (id == 30) {
        // With kWholeList cleared, a per-document run opens the properties once for each document.
        setCmdFlags(cmd, 0, flag::kWholeList);
    } else if (id == 39) {
        setCmdFlags(cmd, flag::kPerDocument | flag::kWholeList);
    } else if (id == 51) {
        setCmdFlags(cmd, flag::kPerDocument);
        setWordAt(cmd, kCmdData2, 0);
    } else if (id == 58) {
        // kRefresh is what gets 58 into the refresh step of cmdProcess: it runs without a row
        // list, but its id is among those that have the whole list read again after success.
        setCmdFlags(cmd, flag::kWholeList | flag::kRefresh,
                    flag::kPerDocument | flag::kHandBackLibrary | flag::kAfterCommand);
    } else if (isOneOf(id, {62, 65, 72, 73})) {
        // One handler call for the whole list. The rows it collects are refreshed afterwards, or
        // the full list is read when there are more than 10.
        setCmdFlags(cmd, flag::kPerDocument | flag::kWholeList | flag::kRefresh,
                    flag::kHandBackLibrary | flag::kAfterCommand);
    } else if (id == 68 || id == 69) {
        setCmdFlags(cmd, flag::kRefresh, flag::kPerDocument | flag::kHandBackLibrary | flag::kAfterCommand);
    } else if (id == 71) {
        // Unlike 68 and 69, this one runs once per document, so each document gets its own status
        // and Cancel can stop between two of them.
        setCmdFlags(cmd, flag::kPerDocument | flag::kRefresh,
                    flag::kWholeList | flag::kHandBackLibrary | flag::kAfterCommand);
    }
    return S_OK;
}
