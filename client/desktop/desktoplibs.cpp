// client/desktop/desktoplibs.cpp — the library list with the tree's root and
// library nodes, and the desktop's entry per library: its configuration, the
// user's client configuration and views, and the status texts that describe
// the current library.

#include "client/desktop/desktop.h"

#include "client/desktop/websignon.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/langdll.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "library/cache/vyxcache.h"
#include "platform/bstr.h"
#include "platform/langlib.h"

#include <cstdarg>
#include <cstring>

namespace qandsk {
namespace {

constexpr const char* kRootFolderToken = "{VYXROOT}";
constexpr DWORD kClientCfgLoaded = 1u << 0;
constexpr DWORD kListDisplayFlags = 0x3;
constexpr std::size_t kPaneTextChars = 512;

// N is deduced from the array argument, so each call passes the field's own size. A plain pointer
// would not compile here, which rules out a wrong length.
template <std::size_t N>
void copyText(char (&field)[N], const std::string& text)
{
    vyxutil_utlSafeStrcpy(field, N, text.c_str());
}

// The allocator's result is not looked at. The caller gets whatever pointer it set, and null if it
// set none, which is why users of client() test the pointer first.
DmObj* newObject(LONG libType, LONG kind)
{
    DmObj* object = nullptr;
    vyxdmobj_ObjectAllocInitialize(&object, libType, kind, nullptr);
    return object;
}

// The three status window calls of a configuration read.
struct StatusWindow {
    explicit StatusWindow(HWND owner) : owner(owner) {}
    // Closing in the destructor ends the status display on whichever path leaves the scope, so a
    // reader needs no close call of its own.
    ~StatusWindow() { vyxdmmsg_dialogsStatusMsgDisplay(owner, &opened, {}, kVyxStatusClose, 0, 0); }
    void text(UINT id, const char* insert)
    {
        vyxdmmsg_dialogsStatusMsgDisplay(owner, &opened, {}, kVyxStatusSetText, 0, id, insert);
    }
    HWND owner;
    // Shared by address between the text calls and the closing call, so they all work on the same
    // display state.
    LONG opened = 0;
};

// The name in the session record wins; the login record's name serves while the session has none.
std::string sessionLibrary(const ClientLib& lib)
{
    return lib.session.hdr.achName[0] ? lib.session.hdr.achName : lib.login.hdr.achName;
}

} // namespace

// Builds the root node, then one entry and one node per library record. When the list cannot be
// read, the partial list is freed, the error is shown and the tree is not touched.
void DesktopControl::loadLibraryList()
{
    DesktopWindow& w = *window_;
    plat::Control* treeView = tree();
    HRESULT hr = vyxcache_clientReadLibList(&clientLibs, libraryGroup.c_str(), cacheServer.c_str(),
                                            soapServerUrl.c_str());
    if (FAILED(hr)) {
        vyxdmobj_ClientLibListFree(&clientLibs);
        showError(kErrLibraryList, hr, nullptr, hwnd(), cacheServer.c_str());
        return;
    }

    libEntries.clear();
    libEntries.reserve(recordCount());
    const plat::TreeItem root =
        treeView->insertTreeItem(0, plat::kTreeSort, messageText(msg::kDesktopCaption));
    if (root == 0)
        return;
    treeView->setTreeItemHasChildren(root, recordCount() > 0);
    TreeNode& rootNode = treeNodes[root];
    // The loop below inserts the root's children itself, so nothing is left to load when the root
    // is expanded.
    rootNode.childrenLoaded = true;
    rootNode.kind = kNodeRoot;
    rootNode.item = root;
    treeView->setTreeItemImage(root, nodeImage(rootNode, false), nodeImage(rootNode, false));

    for (std::size_t i = 0; i < recordCount(); ++i) {
        ClientLib& lib = *record(i);
        auto entry = std::make_unique<DesktopLib>();
        // Borrowed, not copied: the record must stay in place for as long as the entry uses it.
        entry->lib = &lib;
        // A record without its own server takes the control's. loadUserConfiguration later reads
        // both addresses from the login record alone, so they must be filled in here.
        if (!lib.login.achClientCacheServer[0])
            copyText(lib.login.achClientCacheServer, cacheServer);
        if (!lib.login.achSOAPServerURL[0])
            copyText(lib.login.achSOAPServerURL, soapServerUrl);
        // The type is tested first, so the holdfast part of the login is read only for a library
        // of that type.
        if (lib.login.hdr.libType == vyxLibTypeHoldfastMgr && lib.login.holdfast.achSSOCredentialsURL[0])
            signOnWithWeb(lib, pageCookie, hasPageCookie);

        const LONG type = lib.login.hdr.libType;
        entry->libCfg = newObject(type, vyxDmObjTypeLibCfg);
        entry->clientCfg = newObject(type, vyxDmObjTypeClientCfg);
        // The bit is set on the still empty record too, and again wherever the record is replaced
        // or read, because those steps may overwrite the flags.
        if (ClientCfg* cfg = entry->client())
            cfg->dwFlags6 |= kClientCfgLoaded;
        entry->search = newObject(type, vyxDmObjTypeVyxSearch);
        entry->listWindow = kDocList;
        entry->displayFlags = kListDisplayFlags;
        entry->panes = &paneHandles;
        prepareListState(*entry, window_->controlHandle(kDocList));

        TreeNode node;
        // A raw pointer to the entry. Moving the unique_ptr into libEntries below does not move
        // the object, so the pointer stays good even if the vector grows.
        node.entry = entry.get();
        node.kind = kNodeLibrary;
        // The library's root: a desktop folder id "{VYXROOT}" of its type, named after it.
        FolderId& rootId = node.folder.folder;
        rootId.lLibType = type;
        copyText(rootId.achLocalId, kRootFolderToken);
        copyText(rootId.achName, lib.login.hdr.achName);
        const plat::TreeItem item = insertNode(root, plat::kTreeSort, lib.login.hdr.achName, node);
        if (item == 0)
            break;
        // Marked without reading any folder, so the library can be expanded before its contents
        // are known.
        treeView->setTreeItemHasChildren(item, true);
        entry->treeItem = item;
        libEntries.push_back(std::move(entry));
    }
    treeView->expandTreeItem(root, true);
    (void)w;
}

// A null or empty name means the entry in use, so a caller that passes a null BSTR through textOf
// gets that one. Otherwise the first entry whose name matches without regard to case is returned,
// or null when none does.
DesktopLib* DesktopControl::findEntry(const char* libraryName) noexcept
{
    if (libraryName == nullptr || libraryName[0] == '\0')
        return entryInUse();
    for (auto& entry : libEntries)
        if (entry->lib && vyxutil_utlStricmp(entry->lib->login.hdr.achName, libraryName) == 0)
            return entry.get();
    return nullptr;
}

// Reads in order: configuration names, the first named configuration, then the view names.
// configurationRead is false throughout and becomes true at the end even if a read failed, so it
// means "finished", not "succeeded"; GetLibraryCfgData relies on it to turn away calls that arrive
// in between.
void DesktopControl::loadUserConfiguration(DesktopLib& entry, HWND owner)
{
    if (!entry.lib)
        return;
    entry.configurationRead = false;
    vyxdmobj_PartialObjectListFree(&entry.clientCfgNames);
    vyxdmobj_ObjectAllocFree(&entry.clientCfg);
    // This is a new allocation, so a pointer obtained from client() before this call must not be
    // used afterwards.
    entry.clientCfg = newObject(entry.lib->login.hdr.libType, vyxDmObjTypeClientCfg);
    entry.views.clear();
    if (ClientCfg* cfg = entry.client())
        cfg->dwFlags6 |= kClientCfgLoaded;

    StatusWindow status(owner);
    status.text(msg::kReadingUserConfig, entry.name());
    const LibSession& session = entry.lib->session;
    char user[257] = {};
    char group[257] = {};
    vyxdmobj_SessionGetUserAndGroup(user, sizeof user, group, sizeof group, &session);
    const std::string library = sessionLibrary(*entry.lib);
    const char* cacheMachine = entry.lib->login.achClientCacheServer;
    const char* soapUrl = entry.lib->login.achSOAPServerURL;

    HRESULT hr = vyxcache_clientReadUserGroupClientCfgList(&entry.clientCfgNames, library.c_str(), cacheMachine,
                                                           soapUrl, user, group);
    if (FAILED(hr))
        showError(hr, S_OK, entry.lib, owner);
    if (SUCCEEDED(hr) && entry.clientCfgNames.dwNumInList > 0) {
        // Only the first name in the list is used; further ones are ignored.
        const auto* names = static_cast<const PartialObject*>(entry.clientCfgNames.pArray.get());
        status.text(msg::kReadingClientConfig, names[0].hdr.achName);
        hr = vyxcache_clientReadObject(entry.clientCfg, library.c_str(), cacheMachine, soapUrl,
                                       vyxDmObjTypeClientCfg, names[0].hdr.achName);
        if (FAILED(hr)) {
            char cacheName[65] = {};
            vyxdmobj_ObjectGetCacheName(cacheName, sizeof cacheName, vyxDmObjTypeClientCfg);
            showError(hr, S_OK, entry.lib, owner, names[0].hdr.achName, cacheName);
            // A failed read may leave the record half filled. It is emptied and initialised in
            // place, so the entry keeps a valid, blank configuration of the library's type.
            vyxdmobj_ObjectFree(entry.clientCfg);
            vyxdmobj_ObjectInitialize(entry.clientCfg, entry.lib->login.hdr.libType, vyxDmObjTypeClientCfg, nullptr);
        }
        if (ClientCfg* cfg = entry.client())
            cfg->dwFlags6 |= kClientCfgLoaded;
    }

    status.text(msg::kReadingViews, entry.name());
    utlVyxList viewNames{};
    vyxcache_clientReadObjectNamesList(&viewNames, library.c_str(), cacheMachine, soapUrl, vyxDmObjTypeViewCfg);
    std::string defaultView = "Default View";
    plat::loadString(vyxutil_utilGetLanguageDllHandle("QanRscs"), msg::kDefaultViewName, defaultView);
    // Added before anything else, so views has at least this line even when the configuration or
    // the cache names none.
    entry.views.push_back({"<Default View>", defaultView});
    if (const ClientCfg* cfg = entry.client()) {
        const auto* cached = static_cast<const PartialObject*>(viewNames.pArray.get());
        // The count comes from the stored record, so it is capped at the size of texts81; a zero
        // or negative count skips the loop.
        const LONG count = std::min<LONG>(cfg->lText81Count, static_cast<LONG>(kClientTextCount));
        // Keeps the configuration's order and drops names the cache does not hold. With A, B, C
        // configured and C, A cached, the result is the default view, A, C. The comparison is
        // case-sensitive, and a view without a second name is shown under its first.
        for (LONG v = 0; v < count; ++v) {
            const char* name = cfg->texts81[v].achText;
            for (DWORD c = 0; c < viewNames.dwNumInList; ++c) {
                if (std::strcmp(cached[c].hdr.achName, name) != 0)
                    continue;
                entry.views.push_back({name, cached[c].hdr.achName2[0] ? cached[c].hdr.achName2 : name});
                break;
            }
        }
    }
    vyxdmobj_PartialObjectListFree(&viewNames);
    entry.configurationRead = true;
}

// Empties the entry for reuse but keeps the libCfg and clientCfg allocations, unlike
// loadUserConfiguration, which replaces clientCfg. An entry without a library is initialised as
// the Holdfast type, since a type is needed either way.
void DesktopControl::resetEntry(DesktopLib& entry)
{
    const LONG type = entry.lib ? entry.lib->login.hdr.libType : vyxLibTypeHoldfastMgr;
    vyxdmobj_ObjectFree(entry.libCfg);
    vyxdmobj_ObjectInitialize(entry.libCfg, type, vyxDmObjTypeLibCfg, nullptr);
    vyxdmobj_ObjectListFree(&entry.propDefs);
    vyxdmobj_PartialObjectListFree(&entry.clientCfgNames);
    vyxdmobj_ObjectFree(entry.clientCfg);
    vyxdmobj_ObjectInitialize(entry.clientCfg, type, vyxDmObjTypeClientCfg, nullptr);
    entry.configurationRead = false;
    entry.views.clear();
    clearDocListWithColumns(entry, true, true);
}

void DesktopControl::setPaneText(int pane, const std::string& text)
{
    window_->setItemText(statusPaneId(pane), text);
}

// Message id 0 blanks the pane. The buffer holds 512 characters and the terminator, and the
// variable arguments must match the placeholders of the message.
void DesktopControl::showPaneText(int pane, UINT messageId, ...)
{
    char text[kPaneTextChars + 1] = {};
    if (messageId != 0) {
        va_list arguments;
        va_start(arguments, messageId);
        vyxdmmsg_messagesRscVSNPrintf(text, sizeof text, messageId, arguments);
        va_end(arguments);
    }
    if (pane == 0) {
        // Pane 0 goes through PostStatusMsg, which also records the text in the status history and
        // cuts it to 256 bytes. An empty text clears the pane without adding a history line. The
        // Bstr must live until that call returns.
        plat::Bstr message = plat::Bstr::fromUtf8(text);
        PostStatusMsg(message.get());
    } else {
        setPaneText(pane, text);
    }
}

// Every pane is written on each path, so no text of the previous library remains after a switch or
// logout.
void DesktopControl::showCurrentLibraryInStatusBar()
{
    if (currentLib == nullptr || currentLib->lib == nullptr) {
        for (int pane = 0; pane < kStatusPaneCount; ++pane)
            showPaneText(pane, 0);
        return;
    }
    showPaneText(0, 0);
    showPaneText(1, msg::kPaneLibrary, currentLib->name());
    const LibSession& session = currentLib->lib->session;
    const LONG type = session.hdr.libType;
    // The user and group are asked for only when logged in and when the type lies between the two
    // bounds, inclusive; otherwise panes 2 and 3 are blanked.
    if (currentLib->loggedIn() && type >= vyxLibTypeVelcorDoc && type <= vyxLibTypeHoldfastMgr) {
        char user[257] = {};
        char group[257] = {};
        vyxdmobj_SessionGetFolderUserAndGroup(user, sizeof user, group, sizeof group, &session);
        showPaneText(2, msg::kPaneUser, user);
        // A user in no group (the first administrator) is shown no "Group:"
        // naming nothing.
        if (group[0] != '\0')
            showPaneText(3, msg::kPaneGroup, group);
        else
            showPaneText(3, 0);
    } else {
        showPaneText(2, 0);
        showPaneText(3, 0);
    }
}

} // namespace qandsk
