// server/drivers/libd/libd.cpp — QanLibD, the library driver of library type 1
// (the document library of a Velcor groupware server): the COM class behind
// IVyxDmsLibrary.
//
// A login opens two outside sessions through the store's classes: the
// groupware session from the client bridge and the document library's
// library object. Both, with the product databases the object layer opens,
// live in the object-layer context until the logout. Document commands and
// configuration objects go to the object layer QanObjD; document-id and
// search commands to the command dispatcher; configuration commands to the
// configuration dispatcher. Pointer slots of a record from a client name
// nothing here: the driver writes its own value into each before use.

#include "interfaces/vyxdms.h"
#include "interfaces/vyxdmstable.h"
#include "interfaces/vyxtransfer.h"
#include "server/repository/velcordoc/objd.h"
#include "server/drivers/common/drivercommon.h"
#include "server/drivers/common/drivertransfer.h"
#include "server/drivers/common/libraryobject.h"

#include "core/objects/commands/dmcmd.h"
#include "core/objects/errors/dmerror.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/records.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/searchresults.h"
#include "core/objects/session/session.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/encryption.h"
#include "core/util/fileprogram.h"
#include "library/cache/vyxcache.h"
#include "server/commands/dispatch/cfgs/vyxcfgs.h"
#include "server/commands/dispatch/vyxcmds.h"
#include "server/commands/utilities/cfuts/vyxcfuts.h"

#include "platform/bstr.h"
#include "platform/com.h"
#include "platform/comserver.h"
#include "platform/dispatch.h"
#include "platform/errorinfo.h"
#include "platform/slot.h"

#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include <strings.h>

namespace {

constexpr LONG kLibType = vyxLibTypeVelcorDoc;

using drvcommon::DocIdList;
using drvcommon::ObjectList;
using drvcommon::isEmpty;
using drvcommon::setWordAt;
using drvcommon::wordAt;

constexpr std::size_t kPasswordSize = 64;
constexpr std::size_t kSessionGivenOffset = 2492;
constexpr LONG kDocIdCmdWithoutConnection = 234;
constexpr LONG kObjCmdWrite = 1, kObjCmdRead = 2, kObjCmdDelete = 3;
constexpr LONG kScopeDocuments = 7;
constexpr LONG kSearchResultRows = kVyxSearchSubRows;
constexpr LONG kSearchResultIds = kVyxSearchSubDocIds;
constexpr LONG kScopeDocumentTypes = 13;
// The groups of the user: a name-list search of groups, mode 1, with the
// user's name in the text at 1844.
constexpr LONG kScopeGroups = 3;
constexpr std::size_t kSearchModeOffset = 1840;
constexpr std::size_t kSearchNameOffset = 1844;
constexpr std::size_t kSearchNameSize = 133;
// Refusals of the groupware login: wrong name or password.
constexpr LONG kLoginRefusedIds[] = {4486, 4487};
constexpr HRESULT kLogonRefused = plat::hresult(0x80044D05);
constexpr DWORD kErrorSourceOutside = 1;

constexpr plat::CLSID kBridgeClass = plat::guidLiteral("{51414E3B-524B-11D3-A495-00104BF94A28}");
constexpr plat::CLSID kDocLibraryClass = plat::guidLiteral("{FC3D2B50-23E7-11D1-9D83-00A024EC6EF3}");

std::string text(const char* field, std::size_t size) { return std::string(field, ::strnlen(field, size)); }
template <std::size_t N>
std::string text(const char (&field)[N])
{
    return text(field, N);
}
template <std::size_t N>
void store(char (&field)[N], const std::string& value)
{
    std::memset(field, 0, N);
    std::memcpy(field, value.data(), std::min(value.size(), N - 1));
}

// One late-bound call by member name.
HRESULT call(plat::IDispatch* target, const char* name, std::initializer_list<plat::Variant*> args, plat::Variant* result)
{
    if (target == nullptr)
        return E_POINTER;
    plat::Bstr wide(plat::bstrFromUtf8(name));
    LPOLESTR names[] = {wide.get()};
    plat::DISPID id = 0;
    HRESULT hr = target->GetIDsOfNames(plat::GUID_NULL, names, 1, 0x400, &id);
    if (FAILED(hr))
        return hr;
    std::vector<VARIANT> reversed;
    for (auto it = std::rbegin(args); it != std::rend(args); ++it)
        reversed.push_back(**it);
    plat::DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    return target->Invoke(id, plat::GUID_NULL, 0x400, plat::DISPATCH_METHOD | plat::DISPATCH_PROPERTYGET, &params, result,
                          nullptr, nullptr);
}

HRESULT callObject(plat::IDispatch* target, const char* name, std::initializer_list<plat::Variant*> args,
                   plat::IDispatch** out)
{
    plat::Variant result;
    const HRESULT hr = call(target, name, args, &result);
    if (FAILED(hr))
        return hr;
    if (result.vt != plat::VT_DISPATCH || result.pdispVal == nullptr)
        return E_FAIL;
    *out = result.pdispVal;
    (*out)->AddRef();
    return S_OK;
}

std::string textOf(const plat::Variant& v)
{
    plat::Variant t;
    if (v.vt == plat::VT_EMPTY || FAILED(plat::VariantChangeType(&t, &v, 0, plat::VT_BSTR)))
        return {};
    return plat::bstrToUtf8(t.bstrVal);
}

template <class I>
void releaseInto(I*& p)
{
    if (p) {
        p->Release();
        p = nullptr;
    }
}

// A zeroed record of one kind, freed with it.
struct Record {
    DmObj* obj = nullptr;
    explicit Record(LONG kind) { vyxdmobj_ObjectAllocInitialize(&obj, kLibType, kind, nullptr); }
    ~Record() { vyxdmobj_ObjectAllocFree(&obj); }
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
};

// One login: the session record, the password in the clear only while
// logged in, and the object layer's context.
struct LoginState {
    LibSession session;
    char achPassword[kPasswordSize + 1];
    LONG connected;
    ObjdContext context;
};

// The record of one call, rebuilt from the request variant.
class Request : public drvcommon::Request {
public:
    Request(LONG kind, const VARIANT* variant) : drvcommon::Request(kLibType, kind, variant) {}
};

class VelcorDocLibrary : public drvcommon::LibraryObject<VelcorDocLibrary, kLibType> {
public:
    // The session of the login the calls run under now.
    const LibSession& currentSession() const { return current_->session; }

    VelcorDocLibrary()
    {
        for (LoginState* s : {&user_, &admin_}) {
            std::memset(static_cast<void*>(s), 0, sizeof *s);
            new (&s->session) LibSession();
            vyxdmobj_ObjectInitialize(asDmObj(&s->session), kLibType, vyxDmObjTypeSession, nullptr);
        }
    }
    ~VelcorDocLibrary()
    {
        for (LoginState* s : {&user_, &admin_}) {
            internalLogout(*s);
            vyxdmobj_ObjectFree(asDmObj(&s->session));
            clearPassword(*s);
        }
    }

    // ---- session ----------------------------------------------------------------------

    HRESULT get_Session(VARIANT* session) override
    {
        if (!session)
            return E_POINTER;
        plat::VariantClear(session);
        return vyxdmobj_ObjectWriteToVariant(session, asDmObj(&current_->session));
    }

    HRESULT put_Session(const VARIANT* session) override
    {
        if (!session)
            return E_POINTER;
        LoginState& s = *current_;
        SessionLogout();
        vyxdmobj_ObjectFree(asDmObj(&s.session));
        clearPassword(s);
        vyxdmobj_ObjectInitialize(asDmObj(&s.session), kLibType, vyxDmObjTypeSession, nullptr);
        if (FAILED(vyxdmobj_ObjectCreateFromVariantOfKind(asDmObj(&s.session), session, vyxDmObjTypeSession)))
            return E_FAIL;
        s.session.hdr.libType = kLibType;
        // A login this driver did not make counts for nothing.
        s.session.lLoggedIn = 0;
        std::memset(s.session.errorDesc, 0, sizeof s.session.errorDesc);
        setWordAt(&s.session, kSessionGivenOffset, 1);
        vyxdmobj_LibraryGetCacheServer(s.session.achServerCacheMachine, sizeof s.session.achServerCacheMachine,
                                       s.session.achClientCacheServer);
        DWORD size = kPasswordSize;
        if (!vyxutil_utlStringDecrypt(s.achPassword, &size, s.session.velcorDoc.achPassword, nullptr, 0))
            clearPassword(s);
        return S_OK;
    }

    HRESULT SessionLogin(VARIANT* session) override
    {
        if (!isEmpty(session))
            if (const HRESULT hr = put_Session(session); FAILED(hr))
                return hr;
        LoginState& s = *current_;
        HRESULT hr = internalLogin(s);
        if (FAILED(hr)) {
            s.session.lLoggedIn = 0;
            BYTE error[kSessionErrorDescSize];
            std::memcpy(error, s.session.errorDesc, sizeof error);
            SessionLogout();
            std::memcpy(s.session.errorDesc, error, sizeof error);
        } else if (!s.session.lLoggedIn) {
            s.session.lLoggedIn = 1;
            vyxcache_clientSetLibrarySessionId(s.session.hdr.achName, 1);
            plat::Variant name;
            hr = call(s.context.gwSession, "getUserName", {}, &name);
            if (SUCCEEDED(hr)) {
                store(s.session.velcorDoc.achLibraryUser, textOf(name));
                readGroups(s);
            }
        }
        if (s.connected && !wordAt(&s.session, kSessionGivenOffset))
            internalLogout(s);
        if (session) {
            plat::VariantClear(session);
            vyxdmobj_ObjectWriteToVariant(session, asDmObj(&s.session));
        }
        return hr;
    }

    HRESULT SessionLogout() override
    {
        LoginState& s = *current_;
        if (s.connected)
            internalLogout(s);
        vyxdmobj_SessionLogout(&s.session);
        s.session.hdr.libType = kLibType;
        clearPassword(s);
        return S_OK;
    }

    // ---- objects and searches ----------------------------------------------------------

    HRESULT ObjectCmd(VARIANT* command, VARIANT* objects) override
    {
        if (!command || !objects)
            return E_POINTER;
        Request request(vyxDmObjTypeObjectCmd, command);
        return frame(request, nullptr, true, false, [&](LoginState& s) -> HRESULT {
            ObjectList list;
            if (FAILED(vyxdmobj_ObjectListCreateFromVariant(&list.list, objects)))
                return E_FAIL;
            if (list.list.dwNumInList == 0)
                return S_OK;
            auto* cmd = request.as<::ObjectCmd>();
            if (cmd->lOperation == kObjCmdWrite || cmd->lOperation == kObjCmdDelete) {
                const DWORD held = vyxutil_utlVyxListHeldCount(&list.list, kDmObjLargestSize);
                for (DWORD i = 0; i < held; ++i) {
                    auto* object = static_cast<DmObj*>(vyxutil_utlVyxListItem(&list.list, i, kDmObjLargestSize));
                    const bool write = cmd->lOperation == kObjCmdWrite;
                    if (const HRESULT allowed = vyxcfgs_ObjectStoredStraightAllowed(object, write, this); FAILED(allowed))
                        return allowed;
                }
            }
            switch (cmd->lOperation) {
            case kObjCmdWrite: return vyxobjd_ObjectListWrite(cmd, &list.list, &s.context);
            case kObjCmdDelete: return vyxobjd_ObjectListDelete(cmd, &list.list, &s.context);
            case kObjCmdRead: {
                HRESULT hr = vyxobjd_ObjectListRead(cmd, &list.list, &s.context);
                if (SUCCEEDED(hr)) {
                    plat::VariantClear(objects);
                    if (FAILED(vyxdmobj_ObjectListWriteToVariant(objects, &list.list)))
                        hr = E_FAIL;
                }
                return hr;
            }
            default: return E_FAIL;
            }
        });
    }

    // Configuration searches. The list travels in the form of the list the
    // search makes, whatever result kind the caller named: a form of other
    // entries would read past the list's end.
    HRESULT SearchForObjects(VARIANT* search, VARIANT* results) override
    {
        if (!search || !results)
            return E_POINTER;
        Request request(vyxDmObjTypeVyxSearch, search);
        return frame(request, search, true, false, [&](LoginState& s) -> HRESULT {
            const VyxSearchListForm form = drvcommon::searchListForm(listKindOf(*request.as<::VyxSearch>()));
            utlVyxList found{};
            HRESULT hr = vyxobjd_CfgSearch(request.record(), &found, &s.context);
            if (SUCCEEDED(hr)) {
                plat::VariantClear(results);
                hr = form.write(results, &found);
            }
            form.free(&found);
            return hr;
        });
    }
    HRESULT VyxSearch(VARIANT* search, VARIANT* results) override
    {
        if (!search || !results)
            return E_POINTER;
        plat::VariantClear(results);
        Request request(vyxDmObjTypeVyxSearch, search);
        return frame(request, search, true, false, [&](LoginState& s) -> HRESULT {
            const LONG scope = request.as<::VyxSearch>()->lSearchType;
            if (scope == 1 || (scope >= 8 && scope <= 10))
                return E_FAIL;
            if (scope == kScopeDocuments)
                return documentSearch(*request.as<::VyxSearch>(), results, s);
            if (!((scope >= 2 && scope <= 6) || scope == kScopeDocumentTypes))
                return E_INVALIDARG;
            utlVyxList names{};
            HRESULT hr = vyxobjd_NameListRead(request.record(), &names, &s.context);
            if (SUCCEEDED(hr))
                hr = vyxdmobj_NameListWriteToVariant(results, &names);
            vyxdmobj_NameListFree(&names);
            return hr;
        });
    }

    // A result set, or only the ids of the documents found: the search then
    // runs without view columns and gives its rows back as an id list.
    HRESULT documentSearch(::VyxSearch& search, VARIANT* results, LoginState& s)
    {
        const LONG resultKind = search.lSubType;
        if (resultKind != kSearchResultRows && resultKind != kSearchResultIds)
            return E_FAIL;
        BYTE* view = search.viewSettings;
        auto saved = std::make_unique<BYTE[]>(kViewSettingsSize);
        const bool asIds = resultKind == kSearchResultIds;
        if (asIds) {
            std::memcpy(saved.get(), view, kViewSettingsSize);
            std::memset(view, 0, kViewSettingsSize);
            search.lSubType = kSearchResultRows;
        }
        DocSearchResults found{};
        HRESULT hr = vyxobjd_DocSearch(asDmObj(&search), &found, &s.context);
        if (SUCCEEDED(hr)) {
            if (asIds) {
                DocIdList ids;
                vyxdmobj_DocIdListFromDocSearchResults(&ids.list, &found);
                hr = FAILED(vyxdmobj_DocIdListWriteToVariant(results, &ids.list)) ? E_FAIL : S_OK;
            } else {
                hr = FAILED(vyxdmobj_DocSearchResultsWriteToVariant(results, &found)) ? E_FAIL : S_OK;
            }
        }
        vyxdmobj_DocSearchResultsFree(&found);
        if (asIds) {
            std::memcpy(view, saved.get(), kViewSettingsSize);
            search.lSubType = kSearchResultIds;
        }
        if (FAILED(hr))
            plat::VariantClear(results);
        return hr;
    }

    HRESULT CfgCmd(VARIANT* command, VARIANT* objects, IUnknown** download, BSTR uploadFiles) override
    {
        if (!command || !download)
            return E_POINTER;
        Request request(vyxDmObjTypeCfgCmd, command);
        return frame(request, command, true, true, [&](LoginState&) -> HRESULT {
            ObjectList list;
            if (!isEmpty(objects) && FAILED(vyxdmobj_ObjectListCreateFromVariant(&list.list, objects)))
                return E_FAIL;
            setWordAt(request.record(), kCfgCmdReplDestination, 0);
            const HRESULT hr = VyxCfgServerListCmd(request.as<::CfgCmd>(), &list.list, download, uploadFiles, this);
            if (objects) {
                plat::VariantClear(objects);
                vyxdmobj_ObjectListWriteToVariant(objects, &list.list);
            }
            return hr;
        });
    }

    HRESULT CfgArchive(VARIANT*, VARIANT*) override { return E_FAIL; }

    HRESULT DocIdCmd(VARIANT* command, VARIANT* docIds, VARIANT* extra, IUnknown** transfer, BSTR uploadFiles) override
    {
        if (!command || !transfer)
            return E_POINTER;
        Request request(vyxDmObjTypeDmCmd, command);
        const bool offline = request.valid() && request.as<DmCmd>()->cmdId == kDocIdCmdWithoutConnection;
        return frame(request, command, !offline, true, [&](LoginState&) -> HRESULT {
            DocIdList ids;
            if (!isEmpty(docIds) && FAILED(vyxdmobj_DocIdListCreateFromVariant(&ids.list, docIds)))
                return E_FAIL;
            IUnknown* lent = *transfer;
            *transfer = nullptr;
            if (!lent && uploadFiles) {
                IVyxDmsTransferMulti* made = nullptr;
                HRESULT hr = plat::CoCreateInstance(CLSID_VyxDmsTransferMulti, nullptr, plat::CLSCTX_INPROC_SERVER,
                                                    IID_IVyxDmsTransferMulti, reinterpret_cast<void**>(&made));
                if (SUCCEEDED(hr) && !made)
                    hr = E_FAIL;
                if (SUCCEEDED(hr))
                    hr = made->SetFileListFromString(uploadFiles);
                if (SUCCEEDED(hr))
                    hr = made->QueryInterface(plat::IID_IUnknown, reinterpret_cast<void**>(&lent));
                if (made)
                    made->Release();
                if (FAILED(hr))
                    return hr;
            }
            auto slot = plat::Slot<IUnknown>::adopt(lent);
            if (lent && slot.empty()) {
                // No slot for the transfer: a command without its files must not report success.
                lent->Release();
                return E_OUTOFMEMORY;
            }
            setWordAt(request.record(), kDmCmdTransferSlot, static_cast<LONG>(slot.id()));
            const HRESULT hr = VyxDmCmdServerDocIdCmd(request.as<DmCmd>(), &ids.list, extra, this);
            const auto backId = static_cast<std::uint32_t>(wordAt(request.record(), kDmCmdTransferSlot));
            IUnknown* back = backId ? plat::Slot<IUnknown>::fromId(backId).release() : nullptr;
            if (backId != slot.id())
                if (IUnknown* own = slot.release())
                    own->Release();
            *transfer = back;
            setWordAt(request.record(), kDmCmdTransferSlot, 0);
            if (docIds) {
                plat::VariantClear(docIds);
                vyxdmobj_DocIdListWriteToVariant(docIds, &ids.list);
            }
            return hr;
        });
    }

    HRESULT CfgReplicate(VARIANT* command, VARIANT* objects, IVyxDmsLibrary* destination) override
    {
        if (!command || !objects)
            return E_POINTER;
        Request request(vyxDmObjTypeCfgCmd, command);
        return frame(request, command, true, true, [&](LoginState&) -> HRESULT {
            auto slot = plat::Slot<IVyxDmsLibrary>::adopt(destination);
            setWordAt(request.record(), kCfgCmdReplDestination, static_cast<LONG>(slot.id()));
            ObjectList list;
            HRESULT hr = vyxdmobj_ObjectListCreateFromVariant(&list.list, objects);
            plat::VariantClear(objects);
            hr = SUCCEEDED(hr) ? VyxCfgServerListCmd(request.as<::CfgCmd>(), &list.list, nullptr, nullptr, this) : E_FAIL;
            slot.release();
            setWordAt(request.record(), kCfgCmdReplDestination, 0);
            return hr;
        });
    }

    HRESULT DocCmd(VARIANT* command, VARIANT* results) override
    {
        if (!command || !results)
            return E_POINTER;
        Request request(vyxDmObjTypeDocCmd, command);
        return frame(request, command, true, true, [&](LoginState& s) {
            auto* cmd = request.as<::DocCmd>();
            const HRESULT hr = vyxobjd_DocCmd(request.record(), results, &s.context);
            if (FAILED(hr)) {
                auto* error = reinterpret_cast<VyxErrorBlock*>(cmd->errorDesc);
                error->dwSource = kErrorSourceOutside;
                error->hrCode = hr;
                error->lNativeCode = hr;
            }
            return hr;
        });
    }

    HRESULT FolderCmd(VARIANT* command, VARIANT* folders) override
    {
        if (!command || !folders)
            return E_POINTER;
        Request request(vyxDmObjTypeFolderCmd, command);
        return frame(request, command, true, false,
                     [&](LoginState& s) { return vyxobjd_FolderCmd(request.record(), folders, &s.context); });
    }

    HRESULT VyxSearchCmd(VARIANT* search, VARIANT* results) override
    {
        if (!search || !results)
            return E_POINTER;
        plat::VariantClear(results);
        Request request(vyxDmObjTypeVyxSearch, search);
        return frame(request, search, true, false, [&](LoginState&) {
            return VyxDmCmdServerVyxSearchCmd(request.as<::VyxSearch>(), results, this);
        });
    }

    HRESULT CreateUpload(IUnknown** upload) override
    {
        if (!upload)
            return E_POINTER;
        return drvcommon::newUpload(upload);
    }

    // The administrator state holds its own login: the command utilities put
    // the administrator's name and password from the library configuration
    // into a copy of the session, switch to it and log it in. Switches are
    // counted, so nested administrator calls return to the user only at the
    // last switch back.
    HRESULT get_AdminEnabled(VARIANT_BOOL* enabled) override
    {
        if (!enabled)
            return E_POINTER;
        *enabled = static_cast<VARIANT_BOOL>(adminFlag_ ? 1 : 0);
        return S_OK;
    }
    HRESULT put_AdminEnabled(VARIANT_BOOL enabled) override
    {
        adminFlag_ = enabled == plat::VARIANT_TRUE;
        if (adminFlag_) {
            ++adminCount_;
            current_ = &admin_;
        } else if (adminCount_ <= 1) {
            adminCount_ = 0;
            current_ = &user_;
        } else {
            --adminCount_;
        }
        return S_OK;
    }

private:
    // The result kind of the list a configuration search makes.
    static LONG listKindOf(const ::VyxSearch& search)
    {
        static constexpr LONG kBySelector[] = {2, 2, 5, 6, 8, 9, 10, 7, 11, 12, 13, 14, 2, 22};
        switch (search.lSearchType) {
        case 1: {
            const LONG selector = static_cast<LONG>(search.dwCriteriaFlags);
            if (selector == 0 && search.lSubType == 1)
                return 1;   // whole objects
            return selector >= 0 && selector < static_cast<LONG>(std::size(kBySelector)) ? kBySelector[selector] : 2;
        }
        case 8: return 16;
        case 10: return 17;
        case 11: return 19;
        default: return 2;
        }
    }

    static void clearPassword(LoginState& s)
    {
        volatile char* p = s.achPassword;
        for (std::size_t i = 0; i < sizeof s.achPassword; ++i)
            p[i] = 0;
    }

    void loginFailure(LoginState& s, plat::IDispatch* bridge, HRESULT* hr)
    {
        plat::IDispatch* exception = nullptr;
        if (FAILED(callObject(bridge, "getSessionKestoException", {}, &exception)))
            return;
        plat::Variant id, message;
        if (SUCCEEDED(call(exception, "id", {}, &id))) {
            const LONG code = std::atol(textOf(id).c_str());
            auto* error = reinterpret_cast<VyxErrorBlock*>(s.session.errorDesc);
            bool refused = false;
            for (LONG r : kLoginRefusedIds)
                refused = refused || code == r;
            if (refused) {
                *hr = kLogonRefused;
                error->hrCode = kLogonRefused;
            } else {
                *hr = E_FAIL;
                error->dwSource = kErrorSourceOutside;
                error->hrCode = E_FAIL;
                error->lNativeCode = code;
                call(exception, "text", {}, &message);
                store(error->achText, textOf(message));
            }
        }
        exception->Release();
    }

    // The user's groups into the session; the group the client gave stays
    // when it is one of them, else the first becomes the session's group.
    // A user in no group keeps the group given.
    void readGroups(LoginState& s)
    {
        Record search(vyxDmObjTypeVyxSearch);
        if (!search.obj)
            return;
        setWordAt(search.obj, 500, kScopeGroups);
        setWordAt(search.obj, kSearchModeOffset, 1);
        const std::string user = text(s.session.velcorDoc.achLibraryUser);
        std::memcpy(reinterpret_cast<char*>(search.obj) + kSearchNameOffset, user.data(), std::min(user.size(), kSearchNameSize - 1));
        utlVyxList names{};
        if (SUCCEEDED(vyxobjd_NameListRead(search.obj, &names, &s.context)) && names.dwNumInList > 0) {
            vyxdmobj_NameListFree(&s.session.velcorDoc.groups);
            s.session.velcorDoc.groups = names;
            names = utlVyxList{};
            const auto* entries = static_cast<const NameEntry*>(s.session.velcorDoc.groups.pArray.get());
            const std::string given = text(s.session.velcorDoc.achGroup);
            bool member = false;
            for (DWORD i = 0; i < s.session.velcorDoc.groups.dwNumInList && !given.empty(); ++i)
                member = member || strcasecmp(entries[i].achName, given.c_str()) == 0;
            if (!member)
                store(s.session.velcorDoc.achGroup, text(entries[0].achName));
        }
        vyxdmobj_NameListFree(&names);
    }

    HRESULT internalLogin(LoginState& s)
    {
        std::memset(s.session.errorDesc, 0, sizeof s.session.errorDesc);
        s.context.session = &s.session;
        s.context.driver = this;
        if (s.context.gwSession)
            return E_FAIL;
        HRESULT hr = S_OK;
        if (!s.context.bridge)
            hr = plat::CoCreateInstance(kBridgeClass, nullptr, plat::CLSCTX_INPROC_SERVER, plat::IID_IDispatch,
                                        reinterpret_cast<void**>(&s.context.bridge));
        const std::string machine = text(s.session.velcorDoc.achLibraryMachine);
        if (SUCCEEDED(hr)) {
            plat::Variant server = plat::Variant::ofText(machine), user = plat::Variant::ofText(text(s.session.velcorDoc.achUser)),
                          password = plat::Variant::ofText(text(s.achPassword));
            hr = callObject(s.context.bridge, "getSession", {&server, &user, &password}, &s.context.gwSession);
            if (SUCCEEDED(hr))
                store(s.context.achSessionServer, machine);
            else
                loginFailure(s, s.context.bridge, &hr);
        }
        if (SUCCEEDED(hr) && !s.context.api)
            hr = plat::CoCreateInstance(kDocLibraryClass, nullptr, plat::CLSCTX_INPROC_SERVER, plat::IID_IDispatch,
                                        reinterpret_cast<void**>(&s.context.api));
        if (SUCCEEDED(hr)) {
            plat::Variant user = plat::Variant::ofText(text(s.session.velcorDoc.achUser)),
                          password = plat::Variant::ofText(text(s.achPassword)), ignored;
            hr = call(s.context.api, "SetHttpLogin", {&user, &password}, &ignored);
        }
        if (SUCCEEDED(hr)) {
            plat::Variant url = plat::Variant::ofText("http://" + machine + "/veldoc/" +
                                                      text(s.session.velcorDoc.achLibrarySystem) + "Lib.znq");
            hr = callObject(s.context.api, "GetLibrary", {&url}, &s.context.library);
        }
        if (SUCCEEDED(hr)) {
            plat::Variant name;
            hr = call(s.context.library, "CurrentUserName", {}, &name);
            if (SUCCEEDED(hr))
                store(s.session.velcorDoc.achLoginUser, textOf(name));
        }
        if (FAILED(hr)) {
            internalLogout(s);
            return hr;
        }
        s.connected = 1;
        return S_OK;
    }

    void internalLogout(LoginState& s)
    {
        s.context.driver = nullptr;
        releaseInto(s.context.library);
        releaseInto(s.context.api);
        vyxobjd_ContextRelease(&s.context);
        if (s.context.gwSession) {
            plat::Variant ignored;
            call(s.context.gwSession, "recycle", {}, &ignored);
            releaseInto(s.context.gwSession);
        }
        releaseInto(s.context.bridge);
        s.connected = 0;
        s.session.lLoggedIn = 0;
    }

    // The command frame: the record rebuilt, a login for the call when none
    // is open, the operation, the record written back, and the call's own
    // login closed again unless the session was handed over.
    template <class Operation>
    HRESULT frame(Request& request, VARIANT* variant, bool needsLogin, bool copyLoginError, Operation&& operation)
    {
        LoginState& s = *current_;
        HRESULT hr = request.readResult();
        bool opened = false;
        if (request.valid() && needsLogin && !s.connected) {
            hr = internalLogin(s);
            if (SUCCEEDED(hr))
                s.session.lLoggedIn = 1;
            else if (copyLoginError)
                copyError(request, s);
            opened = SUCCEEDED(hr);
        }
        if (request.valid() && SUCCEEDED(hr))
            hr = operation(s);
        request.writeBack(variant);
        if (opened && !wordAt(&s.session, kSessionGivenOffset))
            internalLogout(s);
        return hr;
    }

    static void copyError(Request& request, const LoginState& s)
    {
        void* to = nullptr;
        switch (request.kind()) {
        case vyxDmObjTypeCfgCmd: to = &request.as<::CfgCmd>()->errorDesc; break;
        case vyxDmObjTypeDocCmd: to = request.as<::DocCmd>()->errorDesc; break;
        case vyxDmObjTypeDmCmd: to = request.as<DmCmd>()->errorDesc; break;
        default: return;
        }
        std::memcpy(to, s.session.errorDesc, kSessionErrorDescSize);
    }

    bool adminFlag_ = false;
    LONG adminCount_ = 0;
    LoginState user_;
    LoginState admin_;
    LoginState* current_ = &user_;
};

}  // namespace

namespace libd {

HRESULT createVelcorDocLibrary(IUnknown* outer, REFIID iid, void** object) noexcept
{
    return drvcommon::createLibraryObject<VelcorDocLibrary>(outer, iid, object);
}

}  // namespace libd
