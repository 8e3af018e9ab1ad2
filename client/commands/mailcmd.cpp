// client/commands/mailcmd.cpp — sending documents by mail (command 25). The
// client sends no mail itself: it prepares the attachments in a temporary
// folder (one pointer file that names the library and the documents, or
// copies of the documents) and hands a new message with them to the user's
// mail program, which the user addresses and sends. On this platform the
// mail program is reached through the desktop's mail tool, which takes the
// attachments as arguments ("--attach FILE"), as xdg-email does; the
// registered mail clients name that program.

#include "client/commands/mailcmd.h"
#include "client/commands/macrocmd.h"

#include "core/objects/records/records.h"
#include "core/util/filedir.h"
#include "core/util/filelist.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "core/util/textutil.h"
#include "library/cache/vyxcache.h"
#include "platform/process.h"
#include "platform/registry.h"

#include <cstring>
#include <filesystem>
#include <mutex>

using namespace clcmd;

namespace {

using plat::ControlKind;
namespace style = plat::style;

constexpr LONG kMailClientCount = 5;
constexpr UINT kDefaultClientText = 12000;
constexpr UINT kRecordsCheckText = 1250;
constexpr UINT kMailCaption = 1250;
constexpr UINT kNoMailProgramText = 12005;
constexpr UINT kMailToolFoundNoProgramText = 12006;
constexpr UINT kMessageInMailProgramText = 12007;
// How long the wait for the mail program sleeps between two looks at the
// desktop's messages, and how often it shows its status text again.
constexpr DWORD kMailWaitSliceMs = 50;
constexpr DWORD kMailStatusEveryMs = 1000;
// The desktop's mail tool ends with 3 when it finds no mail program to open
// the message in (no handler of mailto: addresses, nor any it falls back to).
constexpr DWORD kMailToolFoundNoProgram = 3;
constexpr LONG kCopyCmd = 13;
constexpr const char* kDesktopMailTool = "xdg-email";
constexpr std::size_t kCmdWorkingFolder = 3233;
constexpr std::size_t kCmdActionOptionWord = 2252;
constexpr std::size_t kCmdCopyCount = 3836;
constexpr std::size_t kCmdCopyFolderBits = 3840;
constexpr DWORD kDocNoContentFile = 0x2;

struct ClientRow {
    const char* registryName;   // null: the default value of the key names it
    UINT stringId;
};
constexpr ClientRow kClientRows[kMailClientCount] = {
    {nullptr, 12000}, {"Exchange", 12001}, {"Microsoft Outlook", 12002}, {"Outlook Express", 12003},
    {"Nerin Kesto", 12004},
};

std::mutex& tableLock()
{
    static std::mutex lock;
    return lock;
}

VyxMailClient* clientTable()
{
    static VyxMailClient table[kMailClientCount] = {};
    return table;
}

std::optional<std::string> registryText(const std::string& key, const char* name)
{
    using namespace plat;
    RegistryKey opened{};
    if (regOpenKey(HKEY_LOCAL_MACHINE, key.c_str(), KEY_READ, &opened) != 0)
        return std::nullopt;
    DWORD type = 0;
    char value[kPathSize] = {};
    DWORD size = sizeof value - 1;
    const DWORD error = regQueryValue(opened, name, &type, value, &size);
    regCloseKey(opened);
    if (error != 0 || (type != REG_SZ && type != REG_EXPAND_SZ))
        return std::nullopt;
    if (type == REG_EXPAND_SZ)
        vyxutil_utlExpandEnvVariablesInString(value, sizeof value);
    return std::string(value);
}

} // namespace

HRESULT vyxmacrocmd_mailClientLookup(VyxMailClient* entry, LONG index)
{
    if (!entry || index < 0 || index >= kMailClientCount)
        return E_FAIL;
    std::lock_guard<std::mutex> hold(tableLock());
    VyxMailClient& row = clientTable()[index];
    if (row.lookedUp) {
        *entry = row;
        return S_OK;
    }
    row = VyxMailClient{};
    row.index = index;
    row.lookedUp = 1;
    row.stringId = kClientRows[index].stringId;
    HRESULT result = S_OK;
    std::string name = kClientRows[index].registryName ? kClientRows[index].registryName : std::string();
    std::optional<std::string> program;
    std::optional<std::string> open;
    if (name.empty()) {
        name = registryText(kMailClientsKey, "").value_or("");
        if (name.empty() && !plat::searchPath(kDesktopMailTool).empty()) {
            // No mail program registered: the desktop's own mail tool.
            name = kDesktopMailTool;
            program = plat::searchPath(kDesktopMailTool);
            open = program;
        }
    }
    if (!program && !name.empty()) {
        const std::string key = std::string(kMailClientsKey) + "\\" + name;
        program = registryText(key, "DLLPath");
        open = registryText(key + "\\shell\\open\\command", "");
    }
    if (program && open && !program->empty()) {
        row.found = 1;
        vyxutil_utlSafeStrcpy(row.registryName, sizeof row.registryName, name.c_str());
        vyxutil_utlSafeStrcpy(row.programPath, sizeof row.programPath, program->c_str());
        vyxutil_utlSafeStrcpy(row.openCommand, sizeof row.openCommand, open->c_str());
        const std::string display = index == 0 ? rscText(kDefaultClientText) + " (" + name + ")"
                                               : rscText(row.stringId);
        vyxutil_utlSafeStrcpy(row.displayName, sizeof row.displayName, display.c_str());
    } else {
        result = plat::hresultFromWin32(2);   // the registry's "not found"
    }
    *entry = row;
    return result;
}

HRESULT vyxmacrocmd_mailFillClientCombo(plat::Control* combo, int select)
{
    if (!combo)
        return E_FAIL;
    combo->clearItems();
    for (LONG i = 0; i < kMailClientCount; ++i) {
        VyxMailClient entry{};
        if (vyxmacrocmd_mailClientLookup(&entry, i) == S_OK && entry.found)
            combo->addItem(entry.displayName, static_cast<DWORD>(i));
    }
    const int item = combo->findItemData(static_cast<DWORD>(select));
    if (item >= 0)
        combo->setSelection(item);
    return S_OK;
}

namespace {

// Hands the files to the mail program for a new message: the program's exit
// code, or -1 when it could not be started. Every attachment is an argument
// of its own: no name changes what is started. What the program writes goes
// nowhere (the desktop tool names there the browsers it tried).
// The program keeps the message until the person has sent or discarded it
// (one started for it ends only when he closes it), and the attachments
// must stay until then. Meanwhile the desktop's windows go on painting and
// its commands wait as during any other command, and, unless the command
// is silent, the status window says where the message is and names the
// program: a desktop that only stood still looked hung.
DWORD handToMailProgram(const VyxMailClient& client, const utlVyxList* files, HWND parent, bool show)
{
    std::vector<std::string> arguments{client.programPath};
    for (DWORD i = 0; files && i < files->dwNumInList; ++i) {
        const char* path = vyxutil_fileFileNameListEntry(files, i);
        std::error_code error;
        if (!path || !std::filesystem::is_regular_file(path, error))
            continue;
        arguments.push_back("--attach");
        arguments.push_back(path);
    }
    plat::Process mailer;
    if (mailer.start(arguments, nullptr, true) != 0) {
        plat::tracef(trace(), plat::kTraceError, "%s(%d) - %s", "mailcmd.cpp", __LINE__,
                     "The mail program could not be started.");
        return static_cast<DWORD>(-1);
    }
    LONG opened = 0;
    DWORD sinceShown = kMailStatusEveryMs;
    while (!mailer.wait(0)) {
        // Shown again every second: a folder the person opens meanwhile
        // reads its list under the same status window and may close it.
        if (show && sinceShown >= kMailStatusEveryMs) {
            vyxdmmsg_dialogsStatusMsgDisplay(ownerOr(parent), &opened, resources(), kVyxStatusSetText, 0,
                                             kMessageInMailProgramText, client.programPath);
            sinceShown = 0;
        }
        plat::waitForMessages(kMailWaitSliceMs);
        plat::pumpMessages();
        sinceShown += kMailWaitSliceMs;
    }
    if (show)
        vyxdmmsg_dialogsStatusMsgDisplay({}, &opened, resources(), kVyxStatusClose, 0, 0);
    return mailer.exitCode();
}

} // namespace

HRESULT vyxmacrocmd_mapiSendMail(DWORD options, const utlVyxList* files)
{
    plat::TraceScope scope(trace(), "vyxmacrocmd_mapiSendMail");
    VyxMailClient client{};
    if (const HRESULT hr = vyxmacrocmd_mailClientLookup(&client, static_cast<LONG>((options & kMailClientMask) >> 1));
        hr != S_OK)
        return hr;
    if (!client.found)
        return E_FAIL;
    return handToMailProgram(client, files, {}, false) == 0 ? S_OK : E_FAIL;
}

namespace {

// One pointer file for the documents, into the folder.
HRESULT addPointerFile(utlVyxList* docs, const char* folder, HWND parent, ClientLib* lib)
{
    char path[kPathSize] = {};
    return vyxmacrocmd_writePointerFile(path, folder, docs, parent, lib) == 0 ? S_OK : E_FAIL;
}

} // namespace

HRESULT vyxmacrocmd_mailSend(utlVyxList* docIds, DmCmd* cmd, HWND parent, ClientLib* lib)
{
    plat::TraceScope scope(trace(), "vyxmacrocmd_mailSend");
    if (!cmd || !lib)
        return E_FAIL;
    const DWORD options = wordAt(cmd, kCmdData1);
    // Without a mail program nothing could take the message: the person is
    // told so before any attachment is made.
    VyxMailClient client{};
    if (vyxmacrocmd_mailClientLookup(&client, static_cast<LONG>((options & kMailClientMask) >> 1)) != S_OK ||
        !client.found) {
        if (!(cmdFlags(cmd) & flag::kSilent))
            vyxdmmsg_dialogsDisplayMsg(parent, resources(), plat::MB_ICONSTOP, kMailCaption, kNoMailProgramText);
        return E_FAIL;
    }
    char folder[kPathSize] = {};
    utlVyxList attachments{};
    const bool haveDocs = docIds && docIds->dwNumInList > 0;
    if (haveDocs && vyxutil_fileCreateUniqueTempDir(folder, sizeof folder, nullptr) != S_OK)
        return E_FAIL;
    if (haveDocs && (options & kMailAttachMask) == 0) {
        addPointerFile(docIds, folder, parent, lib);
    } else if (haveDocs) {
        utlVyxList noContent{};
        utlVyxList withContent{};
        const auto* ids = static_cast<const DocId*>(docIds->pArray.get());
        for (DWORD i = 0; i < docIds->dwNumInList; ++i)
            vyxdmobj_DocIdListAddObject((wordAt(&ids[i], kDocSettings) & kDocNoContentFile) ? &noContent : &withContent,
                                        &ids[i]);
        if (noContent.dwNumInList > 0)
            addPointerFile(&noContent, folder, parent, lib);
        if (withContent.dwNumInList > 0) {
            CommandRecord copy(libraryType(lib), kCopyCmd);
            if (copy) {
                DmCmd* c = copy.get();
                setWordAt(c, kCmdFlags,
                          flag::kPerDocument | flag::kInteractive | flag::kFromMenu | flag::kStatusWindow |
                              flag::kShowErrors);
                setWordAt(c, kCmdActionOptionWord, 0x1 | 0x40 | 0x100);
                setWordAt(c, kCmdDocsPerBatch, 10);
                setWordAt(c, kCmdData2, static_cast<DWORD>(-2));
                setWordAt(c, kCmdData1, 0);
                setWordAt(c, kCmdCopyCount, withContent.dwNumInList + 1);
                setWordAt(c, kCmdCopyFolderBits, wordAt(c, kCmdCopyFolderBits) & ~0x3u);
                setFieldText(c, kCmdWorkingFolder, kPathSize, folder);
                vyxmaincmd_cmdProcess(&withContent, c, nullptr, parent, lib);
            }
        }
        vyxdmobj_DocIdListFree(&noContent);
        vyxdmobj_DocIdListFree(&withContent);
    }
    if (haveDocs)
        vyxutil_fileFileNameListCreateFromDirectory(&attachments, folder);
    const DWORD exitCode = handToMailProgram(client, &attachments, parent, !(cmdFlags(cmd) & flag::kSilent));
    vyxutil_fileFileNameListFree(&attachments);
    if (haveDocs)
        vyxutil_fileDeleteDirAndAllFiles(folder);
    // The desktop's tool with no mail program behind it opened nothing: the
    // person is told what to install, as for a missing tool.
    if (exitCode == kMailToolFoundNoProgram && std::strcmp(client.registryName, kDesktopMailTool) == 0 &&
        !(cmdFlags(cmd) & flag::kSilent))
        vyxdmmsg_dialogsDisplayMsg(parent, resources(), plat::MB_ICONSTOP, kMailCaption, kMailToolFoundNoProgramText);
    return exitCode == 0 ? S_OK : E_FAIL;
}

HRESULT vyxmacrocmd_cmdMail(utlVyxList* docIds, DmCmd* cmd, HWND parent, ClientLib* lib)
{
    plat::TraceScope scope(trace(), "vyxmacrocmd_cmdMail");
    if (!cmd || !lib)
        return E_FAIL;
    CommandRecord copy(libraryType(lib), cmd->cmdId);
    if (!copy)
        return E_OUTOFMEMORY;
    DmCmd* c = copy.get();
    setWordAt(c, kCmdFlags, cmdFlags(cmd));
    setWordAt(c, kCmdDocsPerBatch, wordAt(cmd, kCmdDocsPerBatch));
    DWORD options = wordAt(cmd, kCmdData1);
    if (isInteractive(cmd)) {
        ObjectRecord prefs(libraryType(lib), vyxDmObjTypeClientPrefsCfg);
        if (!prefs)
            return E_OUTOFMEMORY;
        std::string user, group;
        sessionUserAndGroup(lib, 257, user, group);
        const CacheKeys keys = cacheKeys(lib);
        if (vyxcache_clientReadUserPrefs(prefs.get(), keys.library, keys.cacheMachine, keys.soapUrl,
                                         libraryType(lib), user.c_str(), 0) != S_OK)
            vyxdmobj_ObjectInitialize(prefs.get(), libraryType(lib), vyxDmObjTypeClientPrefsCfg, nullptr);
        options = reinterpret_cast<const ClientPrefsCfg*>(prefs.get())->dwMailFlags;
    }
    if ((options & kMailAttachMask) == kMailCopiesChecked) {
        auto* ids = docIds ? static_cast<DocId*>(docIds->pArray.get()) : nullptr;
        for (DWORD i = 0; ids && i < docIds->dwNumInList; ++i)
            if (const HRESULT hr = vyxutilcmd_cmdRMOpenCheck(kRecordsCheckText, &ids[i], parent, lib); hr != S_OK)
                return hr;
    }
    if (options & kMailShowOptions) {
        vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, resources(), kVyxStatusClose, 0, 0);
        MailOptionsDialog dialog(&options);
        if (dialog.doModal(ownerOr(parent)) != plat::IDOK)
            return E_FAIL;
    }
    setWordAt(c, kCmdData1, options);
    return vyxmacrocmd_mailSend(docIds, c, parent, lib);
}

namespace clcmd {

const plat::DialogTemplate& mailOptionsTemplate()
{
    static const plat::DialogTemplate tpl{
        kMailOptionsDialog,
        "Mail Options",
        {
            {12004, ControlKind::kStatic, "Mail program:"},
            {kMailClients, ControlKind::kCombo},
            {kMailPointerFile, ControlKind::kRadio, "Send a link to the documents", style::kGroup},
            {kMailCopies, ControlKind::kRadio, "Send copies of the documents"},
            {plat::IDOK, ControlKind::kButton, "OK", style::kDefaultButton},
            {plat::IDCANCEL, ControlKind::kButton, "Cancel"},
        }};
    return tpl;
}

MailOptionsDialog::MailOptionsDialog(DWORD* options) : Dialog(mailOptionsTemplate(), resources()), options_(options) {}

bool MailOptionsDialog::onInitDialog()
{
    centerOn(owner());
    vyxmacrocmd_mailFillClientCombo(control(kMailClients), static_cast<int>((*options_ & kMailClientMask) >> 1));
    const bool copies = (*options_ & kMailAttachMask) == kMailCopiesChecked;
    setChecked(kMailCopies, copies ? 1 : 0);
    setChecked(kMailPointerFile, copies ? 0 : 1);
    return true;
}

void MailOptionsDialog::onOK()
{
    const plat::Control* combo = control(kMailClients);
    DWORD options = *options_;
    if (combo->selection() >= 0)
        options = (options & ~kMailClientMask) | ((combo->itemData(combo->selection()) << 1) & kMailClientMask);
    options &= ~kMailAttachMask;
    if (isChecked(kMailCopies))
        options |= kMailCopiesChecked;
    *options_ = options;
    endDialog(plat::IDOK);
}

} // namespace clcmd
