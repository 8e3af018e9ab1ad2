// client/desktop/treerules.cpp — the rules every node of the library tree
// follows: the client configuration's tree settings, the image of a node
// and the order of a library's children.

#include "client/desktop/desktop.h"

#include <cstring>
#include <string>

namespace qandsk {
namespace {

constexpr DWORD kFolderImageVariantBit = 1u << 5;

std::string settingText(const char* text, std::size_t size)
{
    return std::string(text, strnlen(text, size));
}

bool inRepository(const FolderId& id)
{
    return (id.dwFlags & kFolderIdRepository) != 0;
}

DWORD desktopFolderKind(const FolderId& id)
{
    DWORD word = 0;
    std::memcpy(&word, reinterpret_cast<const BYTE*>(&id) + 4, sizeof word);
    return word & 0x3u;
}

} // namespace

ClientTreeSettings clientTreeSettings(const ClientCfg* cfg) noexcept
{
    ClientTreeSettings settings;
    if (cfg == nullptr)
        return settings;
    // The desktop-folder word is the record's third flags word: bits 0 and 1
    // the folder source, bits 2 to 4 the roots shown. The flags word whose
    // bit 0 marks the loaded record holds the home-folder switches.
    settings.folderSource = static_cast<LONG>(cfg->dwFlags3 & 0x3u);
    settings.rootsShown = static_cast<LONG>((cfg->dwFlags3 >> 2) & 0x7u);
    settings.homeSwitches = cfg->dwFlags6 & (0xFu << 1);
    settings.doubleClickMenu = settingText(cfg->achText44, sizeof cfg->achText44);
    return settings;
}

ClientMenuSettings clientMenuSettings(const ClientCfg* cfg) noexcept
{
    ClientMenuSettings settings;
    if (cfg == nullptr)
        return settings;
    // The client configuration's menu settings: the main, library and lower
    // toolbar menus are its first three menu names; its menu flags carry the
    // toolbars' label switches, its command option the message pane.
    settings.mainMenu = settingText(cfg->achText40, sizeof cfg->achText40);
    settings.libraryMenu = settingText(cfg->achText41, sizeof cfg->achText41);
    settings.lowerMenu = settingText(cfg->achText42, sizeof cfg->achText42);
    settings.toolbarFlags = cfg->dwFlags;
    settings.messagePane = (cfg->dwFlags2 & 1u) != 0;
    settings.listMenu = settingText(cfg->achText47, sizeof cfg->achText47);
    settings.folderMenu = settingText(cfg->achText48, sizeof cfg->achText48);
    return settings;
}

int nodeImage(const TreeNode& node, bool selected) noexcept
{
    const int s = selected ? 1 : 0;
    switch (node.kind) {
    case kNodeRoot:
        return 0;
    case kNodeLibrary: {
        const bool in = node.entry && node.entry->loggedIn();
        switch (node.entry && node.entry->lib ? node.entry->lib->login.hdr.libType : 0) {
        case vyxLibTypeBrixomDS: return in ? 2 : 1;
        case vyxLibTypeVelcorDoc: return in ? 22 : 21;
        case vyxLibTypeHoldfastMgr: return in ? 34 : 33;
        default: return in ? 36 : 35;
        }
    }
    case kNodeFolder: {
        const FolderId& id = node.folder.folder;
        if (inRepository(id)) {
            if (id.lLibType == vyxLibTypeVelcorDoc) {
                switch (id.dwKind & kFolderIdKindMask) {
                case 0: return 23 + s;
                case 1: return 25 + s;
                case 2: return 29 + s;
                default: break;
                }
            }
            return 3 + s;
        }
        if (desktopFolderKind(id) == 1)
            return ((node.folder.dwAccess & kFolderImageVariantBit) ? 7 : 5) + s;
        return 3 + s;
    }
    case kNodeHome: return 9 + s;
    case kNodeRecent: return 11 + s;
    case kNodeCheckedOut: return 15 + s;
    case kNodeMine: return 17 + s;
    case kNodeWorkInProgress: return 19 + s;
    default: return 3 + s;
    }
}

int compareNodes(const TreeNode* a, const TreeNode* b) noexcept
{
    if (a == nullptr || b == nullptr)
        return (a ? 1 : 0) - (b ? 1 : 0);
    if (a->kind == kNodeHome || b->kind == kNodeHome)
        return (a->kind == kNodeHome ? 0 : 1) - (b->kind == kNodeHome ? 0 : 1);
    if (a->kind != b->kind)
        return a->kind < b->kind ? -1 : 1;
    if (a->kind != kNodeFolder)
        return 0;
    const bool aRepository = inRepository(a->folder.folder);
    const bool bRepository = inRepository(b->folder.folder);
    if (aRepository != bRepository)
        return aRepository ? 1 : -1;
    // Byte order: "B" before "b", as the names are stored.
    const int order = std::strncmp(a->folder.folder.achName, b->folder.folder.achName, sizeof a->folder.folder.achName);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

} // namespace qandsk
