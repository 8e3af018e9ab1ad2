// client/desktop/libupdates.cpp — library records handed to the desktop by
// the login and logout commands and the automation interface, the reload of
// a library's configuration after a login, and the change of group.

#include "client/desktop/desktop.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/safestring.h"
#include "library/cache/vyxcache.h"
#include "platform/bstr.h"
#include "platform/variant.h"

#include <cstring>
#include <memory>

namespace qandsk {
namespace {

// Takes in library records and group changes for the desktop's entries and brings tree, menus and
// status bar into line with the new session. A record arrives as a variant, is unpacked, and moves
// into the matching entry; the session before and after then decides between the login path, the
// logout path and a reset for another user or group. These paths meet in the configuration reload,
// which reads from the cache only for a logged-in entry. A group change edits the session in place
// instead. Menus and status bar follow only when the entry is the current library.
constexpr const char* kRememberLastUser = "RememberLastUser";
constexpr const char* kLibrarySection = "Library";

// The status window of a long step, closed at the end of the scope.
struct StepStatus {
    // Opens the window with two calls, the title first and then a line of text with up to two
    // inserts. The calls here and the closing one share `opened`, so an instance must live as long
    // as the step it reports.
    StepStatus(HWND owner, UINT title, UINT text, const char* first, const char* second = nullptr) : owner(owner)
    {
        vyxdmmsg_dialogsStatusMsgDisplay(owner, &opened, {}, kVyxStatusSetText, 0, title);
        vyxdmmsg_dialogsStatusMsgDisplay(owner, &opened, {}, kVyxStatusAddLine, 0, text, first, second);
    }
    ~StepStatus() { vyxdmmsg_dialogsStatusMsgDisplay(owner, &opened, {}, kVyxStatusClose, 0, 0); }
    HWND owner;
    LONG opened = 0;
};

// Only the first three characters are compared for "yes", in any case, so "YES" and "yes, please"
// both switch it on. The digit must stand alone: "1" counts, "10" does not, and neither does an
// empty value.
bool rememberLastGroup()
{
    char value[64] = {};
    vyxcache_clientGetDesktopIniValue(value, sizeof value, kLibrarySection, kRememberLastUser);
    return vyxutil_utlStrnicmp(value, "yes", 3) == 0 || std::strcmp(value, "1") == 0;
}

// The user and group of a session, for comparing two logins.
struct Identity {
    char user[257] = {};
    char group[257] = {};
    explicit Identity(const LibSession& session)
    {
        vyxdmobj_SessionGetUserAndGroup(user, sizeof user, group, sizeof group, &session);
    }
};

// The result points into the session itself, so writing through it changes the session's group.
// `size` bounds that write; a library type without a group field gives null and 0, which the
// caller must test before copying.
char* currentGroupField(LibSession& session, std::size_t& size)
{
    switch (session.hdr.libType) {
    case vyxLibTypeVelcorDoc:
        size = sizeof session.velcorDoc.achGroup;
        return session.velcorDoc.achGroup;
    case vyxLibTypeBrixomDS:
        size = sizeof session.brixom.achGroup;
        return session.brixom.achGroup;
    case vyxLibTypeHoldfastMgr:
        size = sizeof session.holdfast.achGroup;
        return session.holdfast.achGroup;
    default:
        size = 0;
        return nullptr;
    }
}

} // namespace

// A record that cannot be unpacked, has no name or matches no entry is dropped and still answered
// with S_OK, so the caller cannot tell from the result whether it was taken.
HRESULT DesktopControl::SetClientLibrary(VARIANT ClientLibrary, VARIANT_BOOL MakeActive)
{
    auto incoming = std::make_unique<ClientLib>();
    // Zeroed before it is filled, because the free below also runs when unpacking fails.
    std::memset(static_cast<void*>(incoming.get()), 0, sizeof *incoming);
    if (FAILED(vyxdmobj_ClientLibCreateFromVariant(incoming.get(), &ClientLibrary)) ||
        !incoming->login.hdr.achName[0]) {
        vyxdmobj_ClientLibFree(incoming.get());
        return S_OK;
    }
    // A driver pointer from another process means nothing here.
    vyxdmobj_ClientLibReleaseDriver(incoming.get());
    DesktopLib* entry = findEntry(incoming->login.hdr.achName);
    if (entry == nullptr) {
        vyxdmobj_ClientLibFree(incoming.get());
        return S_OK;
    }
    replaceLibraryRecord(*entry, *incoming);
    // Needed whether or not the record was taken: a taken one has been zeroed by then and has
    // nothing left to release, a refused one still holds its contents.
    vyxdmobj_ClientLibFree(incoming.get());
    if (MakeActive && entry->treeItem)
        tree()->selectTreeItem(entry->treeItem);
    return S_OK;
}

// On return `replacement` is either untouched (closing, no record in the entry, or a name that
// differs even in case) or emptied, its contents now owned by the entry. The caller frees it in
// both cases.
void DesktopControl::replaceLibraryRecord(DesktopLib& entry, ClientLib& replacement)
{
    if (closing || entry.lib == nullptr)
        return;
    if (std::strcmp(replacement.login.hdr.achName, entry.lib->login.hdr.achName) != 0)
        return;

    // The old session is needed after the entry's record is freed, to tell a login from a logout
    // or a change of user, so a copy is made first.
    auto old = std::make_unique<ClientLib>();
    std::memset(static_cast<void*>(old.get()), 0, sizeof *old);
    vyxdmobj_ClientLibCopy(old.get(), entry.lib);
    // The entry takes over what the caller's record holds.
    const std::string signOnUser = entry.lib->login.achSignOnUser;
    vyxdmobj_ClientLibFree(entry.lib);
    std::memcpy(static_cast<void*>(entry.lib), &replacement, sizeof replacement);
    // The byte copy leaves two records holding the same pointers; clearing the source leaves one
    // owner, so the caller's free cannot release what the entry now uses.
    std::memset(static_cast<void*>(&replacement), 0, sizeof replacement);
    if (!entry.lib->login.achSignOnUser[0])
        vyxutil_utlSafeStrcpy(entry.lib->login.achSignOnUser, signOnUser.c_str());

    // Logged in going from 0 to 1 is a login, from 1 to 0 a logout. With the flag unchanged, user
    // and group are compared without regard to case: "anna" to "ANNA" reloads nothing, "Sales" to
    // "Legal" resets the node and reads the configuration again.
    const bool wasIn = old->session.lLoggedIn != 0;
    const bool isIn = entry.lib->session.lLoggedIn != 0;
    if (!wasIn && isIn) {
        libraryLoggedIn(entry);
    } else if (wasIn && !isIn) {
        libraryLoggedOut(entry);
    } else {
        const Identity before(old->session);
        const Identity after(entry.lib->session);
        if (vyxutil_utlStricmp(before.user, after.user) != 0 || vyxutil_utlStricmp(before.group, after.group) != 0) {
            resetLibraryNode(entry);
            reloadLibraryConfiguration(entry);
            if (entry.treeItem)
                tree()->expandTreeItem(entry.treeItem, true);
        }
    }
    if (&entry == currentLib)
        showCurrentLibraryInStatusBar();
    vyxdmobj_ClientLibFree(old.get());
}

void DesktopControl::libraryLoggedOut(DesktopLib& entry)
{
    // Nothing of the library stays in sight once its session is gone: its
    // folders, its list and its menus go with it.
    resetEntry(entry);
    resetLibraryNode(entry);
    // With the session gone this only marks the configuration as unread and returns before it
    // reaches the menus, which is why they are loaded separately below.
    reloadLibraryConfiguration(entry);
    if (&entry == currentLib)
        loadMenus();
}

void DesktopControl::libraryLoggedIn(DesktopLib& entry)
{
    // Runs before the folders are filled, and for a library that is not the current one it is all
    // that happens.
    reloadLibraryConfiguration(entry);
    if (&entry != currentLib || !entry.treeItem)
        return;
    // The library's folders come, and with its node selected its root's content.
    fillNode(entry.treeItem, true, false);
    updateNodeImages(entry.treeItem, tree()->treeSelection() == entry.treeItem);
    tree()->expandTreeItem(entry.treeItem, true);
    if (tree()->treeSelection() == entry.treeItem)
        applyTreeSelection(entry.treeItem, true);
}

void DesktopControl::reloadLibraryConfiguration(DesktopLib& entry)
{
    // Cleared before the login test, so that a logged-out entry does not keep the mark from its
    // last session.
    entry.configurationRead = false;
    if (!entry.loggedIn())
        return;
    const LibSession& session = entry.lib->session;
    const std::string library = session.hdr.achName[0] ? session.hdr.achName : entry.name();
    const char* cacheMachine = entry.lib->login.achClientCacheServer;
    const char* soapUrl = entry.lib->login.achSOAPServerURL;

    // The previous configuration is released and the object set up afresh before the read fills
    // it.
    vyxdmobj_ObjectFree(entry.libCfg);
    vyxdmobj_ObjectInitialize(entry.libCfg, entry.lib->login.hdr.libType, vyxDmObjTypeLibCfg, nullptr);
    // Stays open until the method returns, so it also covers the property definitions, the user
    // configuration and the menus.
    StepStatus status(hwnd(), msg::kLoadingConfig, msg::kReadingConfig, entry.name());
    HRESULT hr = vyxcache_clientReadObject(entry.libCfg, library.c_str(), cacheMachine, soapUrl, vyxDmObjTypeLibCfg,
                                           "");
    // A failed read is reported but does not end the reload; the steps below still run.
    if (FAILED(hr))
        showError(kErrLibraryConfig, hr, entry.lib, hwnd(), entry.name(), cacheMachine);
    vyxdmobj_ObjectListFree(&entry.propDefs);
    vyxcache_clientReadDocPropDefList(&entry.propDefs, library.c_str(), cacheMachine, soapUrl, session.hdr.libType, 0);
    loadUserConfiguration(entry, hwnd());
    if (&entry == currentLib)
        loadMenus();
}

// E_INVALIDARG means no entry was found, E_FAIL that it is not logged in, its session does not
// list the group, or its type has no group field. Asking for the group already in use succeeds and
// changes nothing.
HRESULT DesktopControl::ChangeGroup(BSTR pGroup, VARIANT_BOOL bShowMsgs, VARIANT Library)
{
    if (pGroup == nullptr)
        return E_POINTER;
    const std::string group = plat::bstrToUtf8(pGroup);
    std::string libraryName;
    // A variant of another type, or a null string, leaves the name empty, and the lookup is made
    // with that.
    if (Library.vt == plat::VT_BSTR && Library.bstrVal)
        libraryName = plat::bstrToUtf8(Library.bstrVal);

    DesktopLib* entry = findEntry(libraryName.c_str());
    HRESULT result = S_OK;
    LONG opened = 0;
    if (entry == nullptr) {
        result = E_INVALIDARG;
    } else if (!entry->loggedIn()) {
        result = E_FAIL;
    } else {
        if (bShowMsgs) {
            vyxdmmsg_dialogsStatusMsgDisplay(hwnd(), &opened, {}, kVyxStatusSetText, 0, msg::kChangingGroup);
            vyxdmmsg_dialogsStatusMsgDisplay(hwnd(), &opened, {}, kVyxStatusAddLine, 0, msg::kGroupChange,
                                             entry->name(), group.c_str());
        }
        LibSession& session = entry->lib->session;
        const utlVyxList* groups = vyxdmobj_SessionGroupList(&session);
        const NameEntry* found = nullptr;
        if (groups) {
            const auto* names = static_cast<const NameEntry*>(groups->pArray.get());
            // The search ignores case and stops at the first match. The list's spelling is what
            // gets stored: asked for "sales" where the list has "Sales", the session receives
            // "Sales".
            for (DWORD i = 0; i < groups->dwNumInList && !found; ++i)
                if (vyxutil_utlStricmp(names[i].achName, group.c_str()) == 0)
                    found = &names[i];
        }
        std::size_t size = 0;
        char* current = currentGroupField(session, size);
        if (found == nullptr || current == nullptr) {
            result = E_FAIL;
        } else if (vyxutil_utlStricmp(current, found->achName) != 0) {
            vyxutil_utlSafeStrcpy(current, size, found->achName);
            if (rememberLastGroup()) {
                char user[257] = {};
                vyxdmobj_SessionGetUserAndGroup(user, sizeof user, nullptr, 0, &session);
                // One key per library and user: library "Docs" and user "anna" give
                // "LastGroup_Docs_anna".
                const std::string key = std::string("LastGroup_") + entry->name() + "_" + user;
                vyxcache_clientSetDesktopIniValue(found->achName, kLibrarySection, key.c_str());
            }
            // Comes after the session has its new group, and before the node is emptied and
            // expanded again.
            loadUserConfiguration(*entry, hwnd());
            resetLibraryNode(*entry);
            expandLibraryNode(*entry);
            if (entry == currentLib) {
                loadMenus();
                showCurrentLibraryInStatusBar();
            }
        }
    }
    if (bShowMsgs) {
        // The status window is closed before an error is shown. Without `bShowMsgs` a failure is
        // told only by the result.
        vyxdmmsg_dialogsStatusMsgDisplay(hwnd(), &opened, {}, kVyxStatusClose, 0, 0);
        if (FAILED(result))
            showError(kErrGroupChange, result, entry ? entry->lib : nullptr, hwnd(), group.c_str());
    }
    return result;
}

} // namespace qandsk
