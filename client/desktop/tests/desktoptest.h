// client/desktop/tests/desktoptest.h — what the desktop's tests share: the
// server cache's library lists and menus, and the desktop as its page holds it.
#pragma once

#include "client/desktop/desktop.h"
#include "client/desktop/desktophost.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/tests/resultset_builder.h"
#include "core/objects/session/foldersecurity.h"
#include "core/objects/session/session.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/fileprogram.h"
#include "core/util/safestring.h"
#include "interfaces/vyxdms.h"
#include "library/cache/vyxcache.h"
#include "platform/bstr.h"
#include "platform/com.h"
#include "platform/module.h"
#include "platform/rot.h"
#include "platform/system.h"
#include "platform/variant.h"
#include "platform/viewservices.h"
#include "platform/window.h"
#include "tests/support/testing.h"
#include "tests/support/ui_script.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace desktoptest {

using namespace qandsk;

inline const ClientCheck kEveryRead{0, 1, 0};

struct LibrarySpec {
    LibrarySpec(std::string name, LONG type = vyxLibTypeHoldfastMgr, DWORD flags = 0, std::string signOnUrl = {},
                std::string cacheServer = {}, std::string soapUrl = {})
        : name(std::move(name)), type(type), flags(flags), signOnUrl(std::move(signOnUrl)),
          cacheServer(std::move(cacheServer)), soapUrl(std::move(soapUrl))
    {
    }
    std::string name;
    LONG type;
    DWORD flags;
    std::string signOnUrl;
    std::string cacheServer;
    std::string soapUrl;
};

template <std::size_t N>
inline void setText(char (&field)[N], const std::string& text)
{
    vyxutil_utlSafeStrcpy(field, N, text.c_str());
}

// A library list of the group in the server cache.
inline void writeLibraryList(const std::string& group, const std::vector<LibrarySpec>& specs)
{
    utlVyxList list{};
    vyxdmobj_ClientLibListCreate(&list, 0);
    for (const LibrarySpec& spec : specs) {
        auto lib = std::make_unique<ClientLib>();
        std::memset(static_cast<void*>(lib.get()), 0, sizeof *lib);
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&lib->login), spec.type, vyxDmObjTypeSession, nullptr);
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&lib->session), spec.type, vyxDmObjTypeSession, nullptr);
        setText(lib->login.hdr.achName, spec.name);
        setText(lib->login.achClientCacheServer, spec.cacheServer);
        setText(lib->login.achSOAPServerURL, spec.soapUrl);
        if (spec.type == vyxLibTypeHoldfastMgr)
            setText(lib->login.holdfast.achSSOCredentialsURL, spec.signOnUrl);
        lib->dwFlags = spec.flags;
        ASSERT_EQ(vyxdmobj_ClientLibListAddLib(&list, lib.get()), S_OK);
        vyxdmobj_ClientLibFree(lib.get());
    }
    ASSERT_EQ(vyxcache_serverWriteLibList(group.c_str(), &list, &kEveryRead, 0), S_OK);
    vyxdmobj_ClientLibListFree(&list);
}

// A menu of the server cache: one command item per label.
// Menu entries: a system command, or a submenu named by its menu.
inline MenuEntry commandEntry(const std::string& label, LONG command)
{
    MenuEntry entry{};
    entry.lType = 1;
    setText(entry.achText, label);
    entry.area.type1.lValue = command;
    return entry;
}
inline MenuEntry submenuEntry(const std::string& label, const std::string& submenu)
{
    MenuEntry entry{};
    entry.lType = 2;
    setText(entry.achText, label);
    setText(entry.area.achText100, submenu);
    return entry;
}

inline void writeMenuEntries(const std::string& library, const std::string& name, const std::vector<MenuEntry>& entries)
{
    DmObj* object = nullptr;
    ASSERT_EQ(vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, vyxDmObjTypeMenuCfg, nullptr), S_OK);
    auto* menu = reinterpret_cast<MenuCfg*>(object);
    setText(menu->hdr.achName, name);
    menu->lEntryCount = static_cast<LONG>(entries.size());
    for (std::size_t k = 0; k < entries.size(); ++k)
        menu->entries[k] = entries[k];
    ASSERT_EQ(vyxcache_serverWriteObject(object, library.c_str(), &kEveryRead, 0), S_OK);
    vyxdmobj_ObjectAllocFree(&object);
}

// A menu of system commands.
inline void writeMenu(const std::string& library, const std::string& name, const std::vector<std::pair<std::string, LONG>>& items)
{
    std::vector<MenuEntry> entries;
    for (const auto& [label, command] : items)
        entries.push_back(commandEntry(label, command));
    writeMenuEntries(library, name, entries);
}

struct ClientLibFree {
    void operator()(ClientLib* lib) const
    {
        vyxdmobj_ClientLibFree(lib);
        delete lib;
    }
};
using Record = std::unique_ptr<ClientLib, ClientLibFree>;

// The desktop as a page holds it: created through its class.
class Desktop {
public:
    Desktop()
    {
        EXPECT_EQ(plat::CoCreateInstance(CLSID_VyxDmsDesktop, nullptr, plat::CLSCTX_INPROC_SERVER, IID_IVyxDmsDesktop,
                                         reinterpret_cast<void**>(&desktop)),
                  S_OK);
        if (desktop)
            desktop->QueryInterface(IID_IVyxDesktopSite, reinterpret_cast<void**>(&site));
    }
    ~Desktop()
    {
        if (site) {
            site->DestroyControlWindow();
            site->Release();
        }
        if (desktop)
            desktop->Release();
    }
    void put(HRESULT (IVyxDmsDesktop::*member)(BSTR), const std::string& value)
    {
        plat::Bstr text = plat::Bstr::fromUtf8(value);
        EXPECT_EQ((desktop->*member)(text.get()), S_OK);
    }
    HRESULT start(const std::string& group, const std::string& soapUrl = "",
                  const char* cookie = nullptr, const std::string& container = "")
    {
        put(&IVyxDmsDesktop::put_CacheServer, plat::computerName());
        put(&IVyxDmsDesktop::put_LibraryGroup, group);
        put(&IVyxDmsDesktop::put_SOAPServerURL, soapUrl);
        plat::Bstr page = plat::Bstr::fromUtf8("qandesktop:/desk/page.htm");
        plat::Bstr pageCookie(cookie ? plat::bstrFromUtf8(cookie) : nullptr);
        plat::Bstr name = plat::Bstr::fromUtf8(container);
        site->SetPage(page.get(), pageCookie.get(), container.empty() ? nullptr : name.get());
        LONG handle = 0;
        const HRESULT hr = site->CreateControlWindow(0, &handle);
        window = plat::windowFromHandle(plat::WindowHandle{static_cast<std::uint32_t>(handle)});
        return hr;
    }
    bool ready()
    {
        VARIANT_BOOL on = 0;
        desktop->get_IsReady(&on);
        return on == plat::VARIANT_TRUE;
    }
    plat::Control* control(int id) { return window ? window->control(id) : nullptr; }
    // The library nodes under the root, by their text.
    std::vector<std::string> libraryNodes()
    {
        std::vector<std::string> names;
        plat::Control* tree = control(kTree);
        if (!tree || !tree->treeRoot())
            return names;
        for (plat::TreeItem item : tree->treeChildren(tree->treeRoot()))
            names.push_back(tree->treeItemText(item));
        return names;
    }
    plat::TreeItem libraryNode(const std::string& name)
    {
        plat::Control* tree = control(kTree);
        for (plat::TreeItem item : tree->treeChildren(tree->treeRoot()))
            if (tree->treeItemText(item) == name)
                return item;
        return 0;
    }
    // A library record as the desktop hands it out.
    Record record(const std::string& name)
    {
        Record lib(new ClientLib);
        std::memset(static_cast<void*>(lib.get()), 0, sizeof *lib);
        plat::Variant v;
        plat::Bstr n = plat::Bstr::fromUtf8(name);
        EXPECT_EQ(desktop->GetClientLibrary(n.get(), &v), S_OK) << name;
        EXPECT_EQ(vyxdmobj_ClientLibCreateFromVariant(lib.get(), &v), S_OK);
        return lib;
    }

    IVyxDmsDesktop* desktop = nullptr;
    IVyxDesktopSite* site = nullptr;
    plat::Window* window = nullptr;
};

// ---- Folders of a library in the server cache

struct CachedFolder {
    CachedFolder(std::string name, DWORD level = 2, std::string listName = {}, DWORD source = 0,
                 std::string description = {})
        : name(std::move(name)), level(level), listName(std::move(listName)), source(source),
          description(std::move(description))
    {
    }
    std::string name;      // the display name, and the id
    DWORD level;           // the access everyone has; 0 hides it
    std::string listName;  // the name of its children's list
    DWORD source;          // the word after the id's flags: where it comes from, whether it may be linked
    std::string description;
};

// The list of a desktop folder's children in the server cache, found by the
// parent's list name ("{VYXROOT}" for the library's desktop root).
inline void writeFolders(const std::string& library, const std::string& parentList, const std::vector<CachedFolder>& folders)
{
    utlVyxList list{};
    ASSERT_EQ(vyxdmobj_CacheFolderListCreate(&list, static_cast<DWORD>(folders.size())), S_OK);
    for (std::size_t i = 0; i < folders.size(); ++i) {
        auto* entry = static_cast<CacheFolder*>(vyxutil_utlVyxListItem(&list, static_cast<DWORD>(i), sizeof(CacheFolder)));
        FolderId& id = entry->desktop.folder;
        id.lLibType = vyxLibTypeHoldfastMgr;
        id.dwFlags = folders[i].level << kFolderIdLevelShift;
        std::memcpy(id.reserved1, &folders[i].source, sizeof id.reserved1);
        setText(id.achLocalId, folders[i].name.substr(0, 10));
        setText(id.achName, folders[i].name);
        setText(entry->desktop.achListName, folders[i].listName);
        setText(entry->desktop.achDescription, folders[i].description);
    }
    DesktopFolder named{};
    setText(named.achListName, parentList);
    ASSERT_EQ(vyxcache_serverWriteCacheFolderList(&list, library.c_str(), &named, &kEveryRead, 0), S_OK);
    vyxdmobj_CacheFolderListFree(&list);
}

// ---- The document list: a library with views, and answers of searches

inline DmObj* listObject(LONG kind, const std::string& name)
{
    DmObj* object = nullptr;
    EXPECT_EQ(vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, kind, nullptr), S_OK);
    setText(object->hdr.achName, name);
    return object;
}

inline void storeObject(DmObj* object, const std::string& library)
{
    EXPECT_EQ(vyxcache_serverWriteObject(object, library.c_str(), &kEveryRead, 0), S_OK);
    vyxdmobj_ObjectAllocFree(&object);
}

// A view of the library: its columns, its row limit and its row step.
inline void writeView(const std::string& library, const std::string& name, const std::string& display,
               const std::vector<std::string>& columns, LONG maximum, LONG step)
{
    DmObj* object = listObject(vyxDmObjTypeViewCfg, name);
    auto* view = reinterpret_cast<ViewCfg*>(object);
    setText(view->hdr.achName2, display);
    setText(view->achName, display);
    view->lValue3 = maximum;
    view->lValue4 = step;
    view->lTextCount = static_cast<LONG>(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i)
        vyxutil_utlSafeStrcpy(view->achTexts[i], 65, columns[i].c_str());
    storeObject(object, library);
}

// The library's configuration, property definitions, views and the client
// configuration that offers the view "Engineering" and makes it the default,
// and names the document list's and the folders' context menus.
inline void writeLibrarySettings(const std::string& library, const std::string& listMenu = {},
                                 const std::string& folderMenu = {}, DWORD folderWord = 2)
{
    storeObject(listObject(vyxDmObjTypeLibCfg, "Library Configuration"), library);
    utlVyxList definitions{};
    for (const auto& [name, shown] : std::vector<std::pair<const char*, const char*>>{
             {"Title", "Document Title"}, {"FileName", "File"}, {"VERSIONID", "Version"}, {"Status", "Status"}}) {
        DmObj* def = listObject(vyxDmObjTypeDocPropDef, name);
        setText(reinterpret_cast<DocPropDef*>(def)->achDisplayName, shown);
        vyxdmobj_ObjectListAddObject(&definitions, def);
        vyxdmobj_ObjectAllocFree(&def);
    }
    EXPECT_EQ(vyxcache_serverWriteObjectList(&definitions, library.c_str(), vyxDmObjTypeDocPropDef, nullptr,
                                             &kEveryRead, 0),
              S_OK);
    vyxdmobj_ObjectListFree(&definitions);
    writeView(library, "Engineering", "Engineering View", {"Title", "Status"}, 500, 50);
    writeView(library, "Archive", "Archived", {"Title", "VERSIONID"}, 80, 20);
    utlVyxList names{};
    for (const auto& [name, display] : {std::pair{"Engineering", "Engineering View"}, {"Archive", "Archived"}}) {
        PartialObject entry{};
        entry.hdr.objType = vyxDmObjTypeViewCfg;
        entry.hdr.libType = vyxLibTypeHoldfastMgr;
        setText(entry.hdr.achName, name);
        setText(entry.hdr.achName2, display);
        vyxdmobj_PartialObjectListAddObject(&names, &entry);
    }
    EXPECT_EQ(vyxcache_serverWriteObjectNamesList(nullptr, &names, library.c_str(), vyxDmObjTypeViewCfg, &kEveryRead, 0),
              S_OK);
    vyxdmobj_PartialObjectListFree(&names);
    DmObj* object = listObject(vyxDmObjTypeClientCfg, "Default Template");
    auto* cfg = reinterpret_cast<ClientCfg*>(object);
    cfg->dwFlags3 = folderWord;   // 2: no folders in the tree, the list is what is looked at
    setText(cfg->achText47, listMenu);
    setText(cfg->achText48, folderMenu);
    cfg->lText81Count = 1;
    setText(cfg->texts81[0].achText, "Engineering");
    setText(cfg->achText80, "Engineering");
    storeObject(object, library);
}

// The record of a logged-in session of user jsmith.
inline plat::Variant loggedIn(Record lib)
{
    LibSession& s = lib->session;
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&s), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
    setText(s.hdr.achName, lib->login.hdr.achName);
    setText(s.holdfast.achUser, "jsmith");
    setText(s.holdfast.achGroup, "Design");
    s.lLoggedIn = 1;
    plat::Variant v;
    vyxdmobj_ClientLibWriteToVariant(&v, lib.get());
    return v;
}

// A search as another program ran it: its view and its three result counters.
inline plat::Variant searchVariant(const std::string& view, LONG a, LONG b, LONG c, LONG type = vyxLibTypeHoldfastMgr,
                            DWORD flags = 0)
{
    DmObj* object = nullptr;
    EXPECT_EQ(vyxdmobj_ObjectAllocInitialize(&object, type, vyxDmObjTypeVyxSearch, nullptr), S_OK);
    auto* search = reinterpret_cast<VyxSearch*>(object);
    search->lSearchType = 7;
    search->lSubType = 4;
    search->dwCriteriaFlags = flags;
    auto* bytes = reinterpret_cast<BYTE*>(object);
    vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(bytes + kVyxSearchViewName), 65, view.c_str());
    std::memcpy(bytes + 1564, &a, 4);
    std::memcpy(bytes + 1568, &b, 4);
    std::memcpy(bytes + 1572, &c, 4);
    plat::Variant v;
    EXPECT_EQ(vyxdmobj_ObjectWriteToVariant(&v, object), S_OK);
    vyxdmobj_ObjectAllocFree(&object);
    return v;
}

// n document rows in the columns Title and Status; the rows listed in
// groupRows are relation group nodes (kind 1) instead.
inline plat::Variant resultsVariant(int rows, std::initializer_list<int> groupRows = {})
{
    std::vector<qantest::Row> table;
    for (int r = 0; r < rows; ++r) {
        const std::string id = "D" + std::to_string(r);
        table.push_back({id, "1", "", "Pumps", "Drawing", "", id + ".dwg", "Title " + id, r % 2 ? "Released" : "Draft"});
    }
    qantest::ResultSet set;
    qantest::buildResults(set.get(), vyxLibTypeHoldfastMgr, {"Title", "Status"}, table);
    for (int r : groupRows)
        set->pItems.get()[r].dwState = 1;
    plat::Variant v;
    EXPECT_EQ(vyxdmobj_DocSearchResultsWriteToVariant(&v, set.get()), S_OK);
    return v;
}

// ---- Plug-ins of a library's menus

// A menu entry that runs a user-defined command: the plug-in configuration
// of that name.
inline MenuEntry pluginEntry(const std::string& label, const std::string& plugin)
{
    MenuEntry entry{};
    entry.lType = 3;
    setText(entry.achText, label);
    setText(entry.area.achText65, plugin);
    return entry;
}

// A plug-in configuration in the library's cache: of the plug-in type (1: a
// menu plug-in) and menu type (0 file-based, 1 link, 2 command), with one
// file at a local path when one is given, whose icon is named.
inline void writePlugin(const std::string& library, const std::string& name, DWORD pluginType, DWORD menuType,
                        const std::string& file = {}, const std::string& icon = {})
{
    DmObj* object = listObject(vyxDmObjTypePluginCfg, name);
    auto* cfg = reinterpret_cast<PluginCfg*>(object);
    cfg->dwFlags = pluginType;
    cfg->dwSubFlags = menuType;
    setText(cfg->achText1, "http://docs.example/help.htm");
    if (!file.empty()) {
        PluginFileEntry entry{};
        setText(entry.achText1, file);
        setText(entry.achName2, icon);
        EXPECT_EQ(vyxdmobj_PluginFileListAddObject(&cfg->files, &entry), S_OK);
    }
    storeObject(object, library);
}

// A copy of a plug-in library (the tests' one) in a folder of its own, as
// "lib<stem>.so" with its pictures beside it in "lib<stem>.icons/" (name →
// XPM text): the file a plug-in configuration names "<folder>/<stem>.dll".
inline std::filesystem::path installTestPlugin(const std::filesystem::path& module, const std::filesystem::path& folder,
                                               const std::string& stem,
                                               const std::vector<std::pair<std::string, std::string>>& pictures)
{
    std::filesystem::create_directories(folder / ("lib" + stem + ".icons"));
    std::filesystem::copy_file(module, folder / ("lib" + stem + ".so"),
                               std::filesystem::copy_options::overwrite_existing);
    for (const auto& [name, xpm] : pictures)
        std::ofstream(folder / ("lib" + stem + ".icons") / (name + ".xpm")) << xpm;
    return folder / (stem + ".dll");
}

// A square XPM picture of one colour ("#RRGGBB") with a ground of the
// toolbars' mask colour in its first row.
inline std::string squareXpm(int side, const std::string& colour)
{
    std::string text = "static char* p[] = {\"" + std::to_string(side) + " " + std::to_string(side) +
                       " 2 1\", \"m c #808000\", \"x c " + colour + "\"";
    for (int y = 0; y < side; ++y)
        text += ", \"" + std::string(static_cast<std::size_t>(side), y == 0 ? 'm' : 'x') + "\"";
    return text + "};\n";
}

} // namespace desktoptest
