// client/commands/tests/clcmdtest.h — what the client command tests share: a
// desktop stand-in in the running-object table (the desktop control is
// another part of the suite), configuration written into the server cache,
// document lists, and a Holdfast library on disk reached through the real
// driver.
#pragma once

#include "client/commands/clcmdinternal.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/clientcfgrecords.h"
#include "core/objects/tests/resultset_builder.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/safestring.h"
#include "interfaces/vyxdesktoptable.h"
#include "library/cache/vyxcache.h"
#include "library/libmg.h"
#include "platform/bstr.h"
#include "platform/headless.h"
#include "platform/rot.h"
#include "platform/system.h"
#include "platform/variant.h"
#include "server/repository/holdfast/holdfast.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace clcmdtest {

inline constexpr const char* kLibrary = "Plant";

// Errors reach the user through the client dialogs' error dialog (OK closes
// it), or a message box where a text is shown without it. The libraries of
// these tests have no driver, so reads through the library are reported so.
inline void answerErrors(plat::HeadlessUi& ui)
{
    constexpr UINT kErrorDialog = 13760;
    constexpr int kErrorDialogOk = 13766;
    ui.answerMessageBoxes(plat::IDOK);
    ui.answer(kErrorDialog, [](plat::DialogDriver& d) { d.press(kErrorDialogOk); });
}
inline constexpr const char* kCacheHost = "cachehost";
inline const ClientCheck kNeverCheck{0, 0, 0};

// A document id of a Holdfast library with a class and an item id.
inline DocId docId(const std::string& item, const std::string& cls = "Drawing", const std::string& state = {})
{
    DocId id{};
    id.lLibType = vyxLibTypeHoldfastMgr;
    vyxutil_utlSafeStrcpy(id.achDisplay2, sizeof id.achDisplay2, cls.c_str());
    vyxutil_utlSafeStrcpy(id.achDisplay3, sizeof id.achDisplay3, state.c_str());
    vyxutil_utlSafeStrcpy(id.id.holdfast.achItemId, sizeof id.id.holdfast.achItemId, item.c_str());
    return id;
}

struct DocList {
    utlVyxList list{};
    DocList() = default;
    explicit DocList(const std::vector<DocId>& ids)
    {
        for (const DocId& id : ids)
            vyxdmobj_DocIdListAddObject(&list, &id);
    }
    ~DocList() { vyxdmobj_DocIdListFree(&list); }
    DocList(const DocList&) = delete;
    DocList& operator=(const DocList&) = delete;
    void assign(const std::vector<DocId>& ids)
    {
        vyxdmobj_DocIdListFree(&list);
        for (const DocId& id : ids)
            vyxdmobj_DocIdListAddObject(&list, &id);
    }
    DocId& operator[](DWORD i) { return static_cast<DocId*>(list.pArray.get())[i]; }
    std::vector<std::string> items() const
    {
        std::vector<std::string> out;
        for (DWORD i = 0; i < list.dwNumInList; ++i)
            out.emplace_back(static_cast<const DocId*>(list.pArray.get())[i].id.holdfast.achItemId);
        return out;
    }
};

inline std::vector<DocId> docs(int n, const std::string& cls = "Drawing")
{
    std::vector<DocId> out;
    for (int i = 1; i <= n; ++i)
        out.push_back(docId("D" + std::to_string(i), cls));
    return out;
}

// A library record of the test library, logged in or not.
inline std::unique_ptr<ClientLib> libraryRecord(bool loggedIn, const std::string& user = "jsmith",
                                                const std::string& group = "eng")
{
    auto lib = std::make_unique<ClientLib>();
    std::memset(static_cast<void*>(lib.get()), 0, sizeof *lib);
    for (LibSession* s : {&lib->login, &lib->session}) {
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(s), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
        vyxutil_utlSafeStrcpy(s->hdr.achName, sizeof s->hdr.achName, kLibrary);
        vyxutil_utlSafeStrcpy(s->achClientCacheServer, sizeof s->achClientCacheServer, kCacheHost);
        vyxutil_utlSafeStrcpy(s->holdfast.achUser, sizeof s->holdfast.achUser, user.c_str());
        vyxutil_utlSafeStrcpy(s->holdfast.achGroup, sizeof s->holdfast.achGroup, group.c_str());
    }
    lib->session.lLoggedIn = loggedIn ? 1 : 0;
    return lib;
}

// ---- The server cache of the test library ------------------------------------------------

struct Object {
    DmObj* object = nullptr;
    Object(LONG kind, const std::string& name)
    {
        vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, kind, nullptr);
        vyxutil_utlSafeStrcpy(object->hdr.achName, sizeof object->hdr.achName, name.c_str());
    }
    ~Object() { vyxdmobj_ObjectAllocFree(&object); }
    template <class T>
    T* as() const
    {
        return reinterpret_cast<T*>(object);
    }
    void setWord(std::size_t offset, DWORD value) { clcmd::setWordAt(object, offset, value); }
    void setText(std::size_t offset, std::size_t size, const std::string& text)
    {
        clcmd::setFieldText(object, offset, size, text);
    }
    void store(const char* library = kLibrary) const
    {
        ASSERT_EQ(vyxcache_serverWriteObject(object, library, &kNeverCheck, 0), S_OK);
    }
};

inline PartialObject partial(LONG kind, const std::string& name)
{
    PartialObject entry{};
    entry.hdr.objType = kind;
    vyxutil_utlSafeStrcpy(entry.hdr.achName, sizeof entry.hdr.achName, name.c_str());
    return entry;
}

// The names of the objects of a kind the cache lists for the library.
inline void storeNames(LONG kind, std::initializer_list<const char*> names, const char* library = kLibrary)
{
    utlVyxList list{};
    for (const char* name : names) {
        const PartialObject entry = partial(kind, name);
        vyxdmobj_PartialObjectListAddObject(&list, &entry);
    }
    utlVyxList removed{};
    EXPECT_EQ(vyxcache_serverWriteObjectNamesList(&removed, &list, library, kind, &kNeverCheck, 0), S_OK);
    vyxdmobj_PartialObjectListFree(&list);
    vyxdmobj_PartialObjectListFree(&removed);
}

// Links from a chain of (kind, name) nodes to objects of a kind.
inline void storeLinks(std::initializer_list<std::pair<LONG, const char*>> nodes, LONG targetKind,
                       const char* targetName, std::initializer_list<PartialObject> items,
                       const char* library = kLibrary)
{
    auto link = std::make_unique<CfgLink>();
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(link.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeCfgLink,
                              nullptr);
    for (const auto& [kind, name] : nodes) {
        link->aNodes[link->lNodeCount].objType = kind;
        vyxutil_utlSafeStrcpy(link->aNodes[link->lNodeCount++].achName, 65, name ? name : "");
    }
    utlVyxList list{};
    for (const PartialObject& p : items)
        vyxdmobj_PartialObjectListAddObject(&list, &p);
    ASSERT_EQ(vyxcache_serverWriteCfgLinksList(nullptr, &list, library, reinterpret_cast<DmObj*>(link.get()),
                                               targetKind, targetName, &kNeverCheck, 0),
              S_OK);
    vyxdmobj_PartialObjectListFree(&list);
}

// ---- The desktop stand-in ------------------------------------------------------------------

// What the client commands ask of the running desktop, answered from fields
// and recorded. Registered as the active desktop for its life.
class DesktopStandIn : public IVyxDmsDesktop {
public:
    DesktopStandIn()
    {
        std::memset(static_cast<void*>(&library), 0, sizeof library);
        EXPECT_EQ(plat::RegisterActiveObject(this, CLSID_VyxDmsDesktop, ACTIVEOBJECT_WEAK, &cookie_), S_OK);
    }
    // Virtual: tests keep stand-ins of their own kinds by this type.
    virtual ~DesktopStandIn()
    {
        plat::RevokeActiveObject(cookie_, nullptr);
        vyxdmobj_ClientLibFree(&library);
    }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (iid != IID_IUnknown && iid != plat::IID_IDispatch && iid != IID_IVyxDmsDesktop) {
            *object = nullptr;
            return plat::E_NOINTERFACE;
        }
        *object = this;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++references; }
    ULONG Release() override { return --references; }
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, plat::LCID, plat::ITypeInfo**) override { return plat::E_NOTIMPL; }
    // By name too, as a caller in another process reaches it.
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, plat::LCID, DISPID* ids) override
    {
        return vyxDmsDesktopDispatchTable().getIDsOfNames(names, count, ids);
    }
    HRESULT Invoke(DISPID id, REFIID, plat::LCID, WORD flags, DISPPARAMS* params, plat::VARIANT* result,
                   EXCEPINFO* exception, UINT* argumentError) override
    {
        IVyxDmsDesktop* self = this;
        return vyxDmsDesktopDispatchTable().invoke(self, self, id, flags, params, result, exception, argumentError);
    }

    HRESULT get_hWnd(LONG* window) override
    {
        *window = 0;
        return S_OK;
    }
    HRESULT get_IsReady(VARIANT_BOOL* ready) override
    {
        *ready = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT RefreshDesktopDocList(plat::VARIANT* list, int flags) override
    {
        utlVyxList ids{};
        if (flags == 33)
            vyxdmobj_DocIdListCreateFromVariant(&ids, list);
        refreshes.push_back({flags, ids.dwNumInList});
        vyxdmobj_DocIdListFree(&ids);
        return S_OK;
    }
    HRESULT GetClientLibrary(BSTR, plat::VARIANT* answer) override
    {
        if (!library.session.hdr.achName[0])
            return E_FAIL;
        return vyxdmobj_ClientLibWriteToVariant(answer, &library);
    }
    HRESULT SetClientLibrary(plat::VARIANT record, VARIANT_BOOL makeActive) override
    {
        ClientLib given{};
        if (vyxdmobj_ClientLibCreateFromVariant(&given, &record) == S_OK) {
            handedBack.push_back({given.session.hdr.achName, makeActive != 0});
            vyxdmobj_ClientLibFree(&given);
        }
        return S_OK;
    }
    HRESULT GetDesktopDocList(plat::VARIANT* list, int, plat::VARIANT*, int, BSTR, int) override
    {
        return vyxdmobj_DocIdListWriteToVariant(list, &selected.list);
    }
    HRESULT GetDesktopFolderList(plat::VARIANT* folders, int) override
    {
        utlVyxList none{};
        return vyxdmobj_DesktopFolderListWriteToVariant(folders, &none);
    }
    HRESULT GetDesktopLibList(plat::VARIANT* list, int) override
    {
        return vyxdmobj_ClientLibListWriteToVariant(list, &libraries);
    }
    HRESULT SelectDocuments(plat::VARIANT* list, LONG, plat::VARIANT*, BSTR filter, LONG* status, int, int,
                            BSTR* libraryName, INT) override
    {
        filters.push_back(plat::bstrToUtf8(filter));
        *status = selectionStatus;
        *libraryName = plat::bstrFromUtf8(kLibrary);
        return vyxdmobj_DocIdListWriteToVariant(list, &selected.list);
    }

    // What the commands do not ask of the desktop.
    HRESULT put_BackColor(OLE_COLOR) override { return plat::E_NOTIMPL; }
    HRESULT get_BackColor(OLE_COLOR*) override { return plat::E_NOTIMPL; }
    HRESULT get_CacheServer(BSTR*) override { return plat::E_NOTIMPL; }
    HRESULT put_CacheServer(BSTR) override { return plat::E_NOTIMPL; }
    HRESULT get_LibraryGroup(BSTR*) override { return plat::E_NOTIMPL; }
    HRESULT put_LibraryGroup(BSTR) override { return plat::E_NOTIMPL; }
    HRESULT LoadSearchAndResults(plat::VARIANT*, plat::VARIANT*) override { return plat::E_NOTIMPL; }
    HRESULT AppIntOperation(plat::VARIANT*) override { return plat::E_NOTIMPL; }
    HRESULT ChangeGroup(BSTR, VARIANT_BOOL, plat::VARIANT) override { return plat::E_NOTIMPL; }
    HRESULT get_DesktopURL(BSTR*) override { return plat::E_NOTIMPL; }
    HRESULT get_HelpURL(BSTR*) override { return plat::E_NOTIMPL; }
    HRESULT RefreshDesktopFolderList(plat::VARIANT*) override { return plat::E_NOTIMPL; }
    HRESULT PostStatusMsg(BSTR) override { return plat::E_NOTIMPL; }
    HRESULT GetLibraryCfgData(BSTR, plat::VARIANT*, plat::VARIANT*) override { return plat::E_NOTIMPL; }
    HRESULT GetLibraryViewData(BSTR, plat::VARIANT*, plat::VARIANT*, plat::VARIANT*, LONG*) override
    {
        return plat::E_NOTIMPL;
    }
    HRESULT GetSelectedFolderLink(plat::VARIANT* answer) override
    {
        if (!selectedFolder)
            return plat::E_NOTIMPL;
        plat::VariantClear(answer);
        return vyxdmobj_ObjectWriteToVariant(answer, reinterpret_cast<DmObj*>(selectedFolder.get()));
    }
    HRESULT get_HideBrowserToolbar(BSTR*) override { return plat::E_NOTIMPL; }
    HRESULT put_HideBrowserToolbar(BSTR) override { return plat::E_NOTIMPL; }
    HRESULT get_HideBrowserStatusBar(BSTR*) override { return plat::E_NOTIMPL; }
    HRESULT put_HideBrowserStatusBar(BSTR) override { return plat::E_NOTIMPL; }
    HRESULT get_SOAPServerURL(BSTR*) override { return plat::E_NOTIMPL; }
    HRESULT put_SOAPServerURL(BSTR) override { return plat::E_NOTIMPL; }
    HRESULT get__Cookie(BSTR*) override { return plat::E_NOTIMPL; }
    HRESULT HighlightDesktopDocList(plat::VARIANT*, INT*) override { return plat::E_NOTIMPL; }

    // The folder selected in the tree (none: the desktop does not say).
    std::unique_ptr<FolderLink> selectedFolder;

    struct Refresh {
        int flags;
        DWORD count;
        bool operator==(const Refresh&) const = default;
    };
    struct HandBack {
        std::string name;
        bool active;
        bool operator==(const HandBack&) const = default;
    };
    std::atomic<ULONG> references{1};
    ClientLib library;
    DocList selected;
    utlVyxList libraries{};
    LONG selectionStatus = 0;
    std::vector<Refresh> refreshes;
    std::vector<HandBack> handedBack;
    std::vector<std::string> filters;

private:
    DWORD cookie_ = 0;
};

// ---- A Holdfast library on disk ---------------------------------------------------------------

// The rows of the fixed view (command 210) as a library answers them: per
// document its id in the fixed columns and its title ("Title of " and the
// item id) in the view's one column.
inline HRESULT answerViewRows(const clcmd::HandlerCall& call)
{
    std::vector<qantest::Row> rows;
    const auto* ids = call.docs ? static_cast<const DocId*>(call.docs->pArray.get()) : nullptr;
    for (DWORD i = 0; ids && i < call.docs->dwNumInList; ++i)
        rows.push_back({ids[i].id.holdfast.achItemId, ids[i].id.holdfast.achVersion, "", kLibrary,
                        ids[i].achDisplay2, "", ids[i].achFileName,
                        "Title of " + std::string(ids[i].id.holdfast.achItemId)});
    qantest::ResultSet results;
    qantest::buildResults(results.get(), vyxLibTypeHoldfastMgr, {"Title"}, rows);
    for (DWORD i = 0; i < results->dwNumRows; ++i)
        results->pRowValues.get()[i] = 0;
    return vyxdmobj_DocSearchResultsWriteToVariant(call.extra, results.get());
}

// The fixed view answered so for the life of the object.
class ViewRowsAnswered {
public:
    ViewRowsAnswered() { clcmd::setHandler(210, answerViewRows); }
    ~ViewRowsAnswered() { clcmd::setHandler(210, {}); }
    ViewRowsAnswered(const ViewRowsAnswered&) = delete;
    ViewRowsAnswered& operator=(const ViewRowsAnswered&) = delete;
};

inline constexpr const char* kAdmin = "admin";
inline constexpr const char* kAdminPassword = "commands-admin-secret";

// A repository of its own per name, with the library record that reaches it
// through the real driver (not logged in).
inline std::unique_ptr<ClientLib> holdfastLibrary(const std::string& repository)
{
    qantest::registerComServer("QanTrans");
    qantest::registerComServer("QanLibHf");
    hf::Connection::createRepository(repository, {kAdmin, kAdminPassword});
    auto lib = libraryRecord(false, "", "");
    for (LibSession* s : {&lib->login, &lib->session}) {
        // A library of its own name: drivers keep what they know per library.
        vyxutil_utlSafeStrcpy(s->hdr.achName, sizeof s->hdr.achName, repository.c_str());
        vyxutil_utlSafeStrcpy(s->achVyxLibraryMachine, sizeof s->achVyxLibraryMachine, plat::computerName().c_str());
        vyxutil_utlSafeStrcpy(s->holdfast.achLibrarySystem, sizeof s->holdfast.achLibrarySystem, repository.c_str());
    }
    return lib;
}

// ---- Reading what the commands wrote ----------------------------------------------------------

// A file's bytes as text; empty when it cannot be read.
inline std::string fileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// What a checking tool (pdftotext, Python ...) prints, run through the shell
// with arguments the test made itself.
inline std::string toolOutput(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

} // namespace clcmdtest
