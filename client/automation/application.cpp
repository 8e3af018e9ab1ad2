// client/automation/application.cpp — the entry object a script creates
// first and the client object that stands for the running desktop.

#include "client/automation/apiobjects.h"
#include "client/automation/apimodel.h"

#include "client/commands/macrocmd.h"
#include "client/commands/vyxclcmd.h"
#include "core/objects/session/session.h"
#include "core/util/safestring.h"
#include "interfaces/vyxdesktop.h"
#include "platform/com.h"

#include <cstdio>

namespace qanapi {

namespace {

// Gives scripts their way in: an application object hands out a client object bound to the running
// desktop, or a library object with its login fields filled in. The client object turns its calls
// into calls on the desktop interface it holds, passing lists across as variants and unpacking the
// answers into collections, search results or a count. GetClient supplies that interface; a client
// made through createClient has none, so its methods answer kNotConnected once their arguments
// pass. The factories at the end build the application, client and libraries objects directly.
constexpr int kApiVersion[] = {8, 3, 0, 61};
constexpr LONG kDesktopAllLibraries = 1;
constexpr INT kDesktopAllRows = 1;
constexpr INT kDesktopSelectedRows = 2;
constexpr INT kDesktopDocListType = 1;

// Built on the first call and then shared by all application objects. The numbers are dispatch
// ids, which early-bound callers store, so an existing member must keep its id.
const plat::DispatchTable& applicationTable()
{
    using T = plat::DispatchTableOf<IZEVoziziAPI>;
    static const plat::DispatchTable table(IID_IZEVoziziAPI, {
        T::propget<&IZEVoziziAPI::get_ApiVersion>("ApiVersion", 1),
        T::propget<&IZEVoziziAPI::get_Application>("Application", 2),
        T::method<&IZEVoziziAPI::GetClient>("GetClient", 3, {.result = true}),
        T::method<&IZEVoziziAPI::GetLibrary>("GetLibrary", 4, {.result = true}),
    });
    return table;
}

const plat::DispatchTable& clientTable()
{
    using T = plat::DispatchTableOf<IZEVozizi>;
    static const plat::DispatchTable table(IID_IZEVozizi, {
        T::propget<&IZEVozizi::get_Libraries>("Libraries", 1),
        T::method<&IZEVozizi::GetResults>("GetResults", 3, {.optional = 1, .result = true}),
        T::method<&IZEVozizi::SelectResults>("SelectResults", 4, {.result = true}),
    });
    return table;
}

} // namespace

using LibrariesObject = CollectionObject<IDMLibraries, IDMLibrary, CLSID_DMLibraries>;

// ---- The client object ---------------------------------------------------------------------------

class ClientObject : public AutomationObject<IZEVozizi, &clientTable, CLSID_ZEVozizi> {
public:
    ~ClientObject()
    {
        if (desktop_)
            desktop_->Release();
    }
    void setDesktop(IVyxDmsDesktop* desktop) noexcept
    {
        // The new desktop gains its reference before the old one is dropped. If the same pointer
        // is passed again, releasing first could destroy the object about to be kept. Null is
        // accepted and detaches the client.
        if (desktop)
            desktop->AddRef();
        if (desktop_)
            desktop_->Release();
        desktop_ = desktop;
    }

    // Asks the desktop for its libraries as one variant, unpacks that into records and wraps the
    // matching ones in library objects. The caller's pointer stays null until the whole collection
    // is built.
    HRESULT get_Libraries(IDMLibraries** libraries) override
    {
        if (libraries == nullptr)
            return E_POINTER;
        *libraries = nullptr;
        if (!desktop_)
            return report(kNotConnected);
        plat::Variant listed;
        if (const HRESULT hr = desktop_->GetDesktopLibList(&listed, kDesktopAllLibraries); FAILED(hr))
            return hr;
        utlVyxList list{};
        if (const HRESULT hr = vyxdmobj_ClientLibListCreateFromVariant(&list, &listed); FAILED(hr))
            return hr;
        IDMLibraries* collection = nullptr;
        HRESULT hr = createObject<LibrariesObject>(&collection);
        const auto* records = static_cast<const ClientLib*>(list.pArray.get());
        // Ends at the first failure, and does not start if the collection could not be made.
        for (DWORD i = 0; SUCCEEDED(hr) && records && i < list.dwNumInList; ++i) {
            // Libraries of another type are skipped before an object is made, so this path has
            // nothing to release. Three records with one of another type give a collection of two.
            if (commandLibType(&records[i]) != vyxLibTypeHoldfastMgr)
                continue;
            LibraryObject* object = nullptr;
            IDMLibrary* library = nullptr;
            hr = newLibrary(&object, &library);
            if (SUCCEEDED(hr))
                hr = object->copyRecord(records[i]);
            if (SUCCEEDED(hr))
                hr = collection->Add(library);
            if (library)
                library->Release();
        }
        // Freed ahead of the result check so that success and failure both give the records back.
        vyxdmobj_ClientLibListFree(&list);
        if (FAILED(hr)) {
            if (collection)
                collection->Release();
            return hr;
        }
        *libraries = collection;
        return S_OK;
    }

    HRESULT GetResults(VARIANT selected, IDMSearchResults** results) override
    {
        if (results == nullptr)
            return E_POINTER;
        *results = nullptr;
        // An omitted argument leaves 0 and asks for kDesktopAllRows (1); a true one asks for
        // kDesktopSelectedRows (2).
        int onlySelected = 0;
        if (const HRESULT hr = getOptionalBool(&onlySelected, selected, 0); FAILED(hr))
            return hr;
        if (!desktop_)
            return report(kNotConnected);
        // The variant goes in holding an empty result set and is unpacked again after
        // GetDesktopDocList, which takes it by address and leaves the rows there.
        DocSearchResults empty{};
        plat::Variant rows;
        if (const HRESULT hr = vyxdmobj_DocSearchResultsWriteToVariant(&rows, &empty); FAILED(hr))
            return hr;
        plat::Variant parents;
        plat::Bstr component = plat::Bstr::fromUtf8("");
        if (const HRESULT hr = desktop_->GetDesktopDocList(&rows, onlySelected ? kDesktopSelectedRows : kDesktopAllRows,
                                                           &parents, 0, component.get(), kDesktopDocListType);
            FAILED(hr))
            return hr;
        DocSearchResults shown{};
        if (const HRESULT hr = vyxdmobj_DocSearchResultsCreateFromVariant(&shown, &rows); FAILED(hr))
            return hr;
        // Frees the unpacked rows on each return below, so the early returns need no cleanup of
        // their own.
        struct ResultsScope {
            DocSearchResults* set;
            ~ResultsScope() { vyxdmobj_DocSearchResultsFree(set); }
        } shownScope{&shown};
        plat::Bstr active = plat::Bstr::fromUtf8("");
        plat::Variant record;
        if (const HRESULT hr = desktop_->GetClientLibrary(active.get(), &record); FAILED(hr))
            return hr;
        ClientLib lib{};
        if (const HRESULT hr = vyxdmobj_ClientLibCreateFromVariant(&lib, &record); FAILED(hr))
            return hr;
        LibraryObject* object = nullptr;
        IDMLibrary* library = nullptr;
        HRESULT hr = newLibrary(&object, &library);
        if (SUCCEEDED(hr))
            hr = object->copyRecord(lib);
        if (SUCCEEDED(hr)) {
            // The rows take their library type from the desktop's library record, and this must be
            // set before makeSearchResults reads them.
            shown.lLibType = commandLibType(&lib);
            hr = makeSearchResults(shown, library, nullptr, results);
        }
        if (library)
            library->Release();
        vyxdmobj_ClientLibFree(&lib);
        return hr;
    }

    // Turns the descriptors into a list of document ids and has the desktop highlight them. One
    // descriptor that yields no id ends the call before the desktop is asked, and the count is
    // written only on success.
    HRESULT SelectResults(IDMItemDescriptors* descriptors, LONG* selected) override
    {
        if (descriptors == nullptr || selected == nullptr)
            return E_POINTER;
        if (!desktop_)
            return report(kNotConnected);
        LONG count = 0;
        if (const HRESULT hr = descriptors->get_Count(&count); FAILED(hr))
            return hr;
        utlVyxList ids{};
        struct ListScope {
            utlVyxList* list;
            ~ListScope() { vyxdmobj_DocIdListFree(list); }
        } listScope{&ids};
        // Collection items count from 1: with three descriptors i runs 1, 2, 3.
        for (LONG i = 1; i <= count; ++i) {
            IDMItemDescriptor* descriptor = nullptr;
            if (const HRESULT hr = descriptors->get_Item(plat::Variant::ofI4(i), &descriptor); FAILED(hr))
                return hr;
            DocId id{};
            HRESULT hr = documentIdOf(descriptor, &id);
            // Released before hr is tested, so a failed conversion does not keep the descriptor
            // alive.
            descriptor->Release();
            if (SUCCEEDED(hr))
                hr = vyxdmobj_DocIdListAddObject(&ids, &id);
            if (FAILED(hr))
                return report(hr);
        }
        plat::Variant list;
        if (const HRESULT hr = vyxdmobj_DocIdListWriteToVariant(&list, &ids); FAILED(hr))
            return hr;
        INT found = 0;
        const HRESULT hr = desktop_->HighlightDesktopDocList(&list, &found);
        if (SUCCEEDED(hr))
            *selected = found;
        return hr;
    }

private:
    // A client object made directly by a script stands for no desktop.
    static constexpr HRESULT kNotConnected = plat::hresult(0x800401E3);   // MK_E_UNAVAILABLE
    // A counted reference or null. Only setDesktop assigns it, and the destructor gives the last
    // reference back.
    IVyxDmsDesktop* desktop_ = nullptr;
};

// ---- The application object -------------------------------------------------------------------------

class ApplicationObject : public AutomationObject<IZEVoziziAPI, &applicationTable, CLSID_ZEVoziziAPI> {
public:
    HRESULT get_ApiVersion(BSTR* version) override
    {
        if (version == nullptr)
            return E_POINTER;
        char text[32];
        std::snprintf(text, sizeof text, "%d.%d.%d.%d", kApiVersion[0], kApiVersion[1], kApiVersion[2],
                      kApiVersion[3]);
        *version = plat::bstrFromUtf8(text);
        return *version ? S_OK : E_OUTOFMEMORY;
    }

    // Under COM rules an out pointer carries its own reference, so the object counts itself once
    // more before handing itself out.
    HRESULT get_Application(IZEVoziziAPI** application) override
    {
        if (application == nullptr)
            return E_POINTER;
        *application = this;
        (*application)->AddRef();
        return S_OK;
    }

    // With dmGetClientOptionOpen set, the control is created and the desktop started before the
    // lookup; without it the call goes straight to the lookup.
    HRESULT GetClient(LONG options, IZEVozizi** client) override
    {
        if (client == nullptr)
            return E_POINTER;
        *client = nullptr;
        if (options & dmGetClientOptionOpen) {
            IVyxDmsDesktop* control = nullptr;
            if (const HRESULT hr = plat::CoCreateInstance(CLSID_VyxDmsDesktop, nullptr, plat::CLSCTX_ALL,
                                                          IID_IVyxDmsDesktop, reinterpret_cast<void**>(&control));
                FAILED(hr))
                return hr;
            // The control stays for the rest of the process, as the desktop's page would keep it.
            if (const int started = vyxmacrocmd_desktopStart({}); started != 0)
                return report(static_cast<HRESULT>(started));
        }
        IVyxDmsDesktop* desktop = nullptr;
        // A lookup that succeeds but yields no desktop is turned into E_FAIL, so a client handed
        // out here has a desktop behind it.
        if (const HRESULT hr = vyxdsktpcmd_getDesktop(&desktop); FAILED(hr) || !desktop)
            return FAILED(hr) ? hr : E_FAIL;
        IZEVozizi* made = nullptr;
        HRESULT hr = createObject<ClientObject>(&made);
        if (SUCCEEDED(hr)) {
            // The cast holds because createObject has just made a ClientObject. setDesktop takes
            // its own reference, so the one from the lookup is released below whether or not a
            // client was made.
            static_cast<ClientObject*>(made)->setDesktop(desktop);
            *client = made;
        }
        desktop->Release();
        return hr;
    }

    HRESULT GetLibrary(BSTR displayName, BSTR libraryServerName, BSTR cacheServerName, BSTR systemName,
                       IDMLibrary** library) override
    {
        if (library == nullptr)
            return E_POINTER;
        *library = nullptr;
        LibraryObject* object = nullptr;
        IDMLibrary* made = nullptr;
        if (const HRESULT hr = newLibrary(&object, &made); FAILED(hr))
            return hr;
        // Only the login part of the record is filled; no session is opened here.
        LibSession& s = object->libraryRecord()->login;
        copyToField(s.hdr.achName, sizeof s.hdr.achName, displayName);
        copyToField(s.holdfast.achLibrarySystem, sizeof s.holdfast.achLibrarySystem, systemName);
        copyToField(s.achVyxLibraryMachine, sizeof s.achVyxLibraryMachine, libraryServerName);
        // One argument serves two fields: cacheServerName "C1" puts C1 in both the client cache
        // and the server cache entry.
        copyToField(s.achClientCacheServer, sizeof s.achClientCacheServer, cacheServerName);
        copyToField(s.achServerCacheMachine, sizeof s.achServerCacheMachine, cacheServerName);
        *library = made;
        return S_OK;
    }
};

HRESULT createApplication(IUnknown* outer, REFIID iid, void** object) noexcept
{
    return plat::ComObject<ApplicationObject>::create(outer, iid, object);
}
HRESULT createClient(IUnknown* outer, REFIID iid, void** object) noexcept
{
    return plat::ComObject<ClientObject>::create(outer, iid, object);
}
HRESULT createLibraries(IUnknown* outer, REFIID iid, void** object) noexcept
{
    return plat::ComObject<LibrariesObject>::create(outer, iid, object);
}

} // namespace qanapi
