// server/drivers/libhf/libhf.cpp — QanLibHf, the library driver of library
// type 3 (Holdfast repositories): the COM class behind IVyxDmsLibrary.
//
// The driver keeps two logins, the user's and the administrator's, each in
// a connection record that the object layer QanObjHf reads and writes whole.
// Configuration objects, document and folder commands and the library's own
// searches go to the object layer; document-id commands and search commands
// to the command dispatcher QanCmdS; configuration commands to the
// configuration dispatcher QanCfgS. The dispatchers call back into this same
// object for the library type, the session, the administrator switch and the
// library log.
//
// Every call that carries a command rebuilds the command record from the
// client's variant, opens the repository connection when none is open,
// runs the operation and writes the record back (errors travel in it), then
// closes a connection it opened unless the session was handed over with
// put_Session. Pointer slots of a record from a client name nothing here:
// the driver writes its own value into each before the record is used.

#include "server/drivers/libhf/objhfbinding.h"
#include "server/drivers/common/drivercommon.h"
#include "server/drivers/common/drivertransfer.h"
#include "server/drivers/common/libraryobject.h"
#include "interfaces/vyxcfgstamp.h"
#include "interfaces/vyxdms.h"
#include "interfaces/vyxdmstable.h"
#include "interfaces/vyxplaincmd.h"
#include "interfaces/vyxtransfer.h"

#include "core/objects/commands/dmcmd.h"
#include "core/objects/files/tracelogfile.h"
#include "core/objects/lists/typedlists.h"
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

#include "platform/comserver.h"
#include "platform/dispatch.h"
#include "platform/errorinfo.h"
#include "platform/module.h"
#include "platform/slot.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include <strings.h>

namespace {

using libhf::ObjectLayer;
using libhf::bindObjectLayer;
using libhf::objectLayer;

using drvcommon::DocIdList;
using drvcommon::ObjectList;
using drvcommon::docCmdName;
using drvcommon::isEmpty;
using drvcommon::setWordAt;
using drvcommon::tickCount;
using drvcommon::wordAt;

constexpr LONG kLibType = vyxLibTypeHoldfastMgr;
constexpr const char* kClassName = "CVyxDmLibraryHoldfastMgr";

// The document-id command that needs no repository connection.
constexpr LONG kDocIdCmdWithoutConnection = 234;

// Scopes and search types of the library's own search.
constexpr LONG kScopeDocuments = 7;
constexpr LONG kScopeSecurity = 21;
constexpr LONG kSearchTypeResultSet = 4;
constexpr LONG kSearchTypeDocIdList = 21;
constexpr LONG kSearchTypeCompound = 20;
// The view settings of a search, kept out of a document search that answers
// with a document id list.
constexpr std::size_t kSearchViewSettings = 1844;
constexpr std::size_t kSearchViewSettingsSize = 6656;
// The record the compound-document list search fills.
constexpr LONG kCompoundNodeKind = 4;

constexpr std::size_t kLookupEntrySize = 18;
constexpr DWORD kLookupInitialEntries = 50;

// The session-given flag of a session (its word at 2492): the session was
// handed over with put_Session, and connections opened on demand stay open.
constexpr std::size_t kSessionGivenOffset = 2492;
LONG sessionGiven(const LibSession& s) { return wordAt(reinterpret_cast<const DmObj*>(&s), kSessionGivenOffset); }

// The record of one call; a command or document command that cannot be read
// still answers with a blank record of its kind, the error in it.
class Request : public drvcommon::Request {
public:
    Request(LONG kind, const VARIANT* variant)
        : drvcommon::Request(kLibType, kind, variant, Unreadable::BlankRecord)
    {
    }
    Request(LONG kind, DmObj* borrowed) : drvcommon::Request(kind, borrowed) {}
};

class HoldfastLibrary : public drvcommon::LibraryObject<HoldfastLibrary, kLibType>,
                        public IVyxDmsConfigStamp,
                        public IVyxDmsPlainCmd,
                        public IVyxDmsRecordCmd {
public:
    void* findInterface(REFIID iid) noexcept
    {
        if (iid == IID_IVyxDmsConfigStamp)
            return static_cast<IVyxDmsConfigStamp*>(this);
        if (iid == IID_IVyxDmsPlainCmd)
            return static_cast<IVyxDmsPlainCmd*>(this);
        if (iid == IID_IVyxDmsRecordCmd)
            return static_cast<IVyxDmsRecordCmd*>(this);
        return LibraryObject::findInterface(iid);
    }

    // The repository's stamp of the kind's objects, for the login the calls
    // run under now; none while it is not connected.
    HRESULT GetConfigStamp(LONG kind, BSTR* stamp) override
    {
        if (!stamp)
            return E_POINTER;
        *stamp = nullptr;
        HfConnection& state = *current_;
        const auto stampOf = objectLayer().connectionConfigStamp;
        if (!state.lLoggedIn || !stampOf)
            return S_FALSE;
        char text[1024] = {};
        if (stampOf(kind, text, sizeof text, &state) != S_OK || !text[0])
            return S_FALSE;
        *stamp = plat::bstrFromUtf8(text);
        return *stamp ? S_OK : E_OUTOFMEMORY;
    }

    // The session of the login the calls run under now.
    const LibSession& currentSession() const { return current_->session; }

    HoldfastLibrary()
    {
        vyxutil_utlVyxListCreate(&lookup_, kLookupInitialEntries, kLookupEntrySize);
        lookup_.dwNumInList = 0;
        initState(user_, 0);
        initState(admin_, 1);
    }
    ~HoldfastLibrary()
    {
        for (HfConnection* state : {&user_, &admin_}) {
            internalLogout(*state);
            vyxdmobj_ObjectFree(asDmObj(&state->session));
            clearPassword(*state);
        }
        vyxutil_utlVyxListFree(&lookup_, nullptr, kLookupEntrySize);
    }

    // ---- session ----------------------------------------------------------------------

    HRESULT get_Session(VARIANT* session) override
    {
        if (!session)
            return E_POINTER;
        plat::VariantClear(session);
        vyxdmobj_ObjectWriteToVariant(session, asDmObj(&current_->session));
        return S_OK;
    }

    HRESULT put_Session(const VARIANT* session) override
    {
        bool replaced = false;
        return loadSession(session, replaced);
    }

    // put_Session; `replaced` says whether the record loaded is another
    // login than the current one.
    HRESULT loadSession(const VARIANT* session, bool& replaced)
    {
        replaced = false;
        if (!session)
            return E_POINTER;
        auto given = std::make_unique<LibSession>();
        if (FAILED(vyxdmobj_ObjectInitialize(asDmObj(given.get()), kLibType, vyxDmObjTypeSession, nullptr)) ||
            FAILED(vyxdmobj_ObjectCreateFromVariantOfKind(asDmObj(given.get()), session, vyxDmObjTypeSession))) {
            vyxdmobj_ObjectFree(asDmObj(given.get()));
            return S_OK;
        }
        HfConnection& state = *current_;
        const auto& now = state.session.holdfast;
        const auto& next = given->holdfast;
        if (std::strcmp(now.achLibrarySystem, next.achLibrarySystem) == 0 &&
            std::strcmp(now.achUser, next.achUser) == 0 && std::strcmp(now.achPassword, next.achPassword) == 0) {
            vyxdmobj_ObjectFree(asDmObj(given.get()));
            return S_OK;
        }
        SessionLogout();
        vyxdmobj_ObjectFree(asDmObj(&state.session));
        clearPassword(state);
        const HRESULT copied = vyxdmobj_ObjectCopy(asDmObj(&state.session), asDmObj(given.get()));
        vyxdmobj_ObjectFree(asDmObj(given.get()));
        if (FAILED(copied)) {
            vyxdmobj_ObjectInitialize(asDmObj(&state.session), kLibType, vyxDmObjTypeSession, nullptr);
            return E_FAIL;
        }
        LibSession& s = state.session;
        s.hdr.libType = kLibType;
        forgetRights(state);
        setWordAt(asDmObj(&s), kSessionGivenOffset, 1);
        vyxdmobj_LibraryGetCacheServer(s.achServerCacheMachine, sizeof s.achServerCacheMachine,
                                       s.achClientCacheServer);
        // Only with the key this installation is configured with; a password
        // that does not decrypt is no password.
        DWORD size = sizeof state.achClearPassword;
        if (!vyxutil_utlStringDecrypt(state.achClearPassword, &size, s.holdfast.achPassword, nullptr, 0))
            clearPassword(state);
        replaced = true;
        return S_OK;
    }

    HRESULT SessionLogin(VARIANT* session) override
    {
        const bool given = !isEmpty(session);
        bool replaced = false;
        if (given)
            if (const HRESULT hr = loadSession(session, replaced); FAILED(hr))
                return hr;
        HfConnection& state = *current_;
        // Another login handed over here is checked, whatever logged-in flag
        // its record came with (a copy of a logged-in session, say): only a
        // login this driver made counts as made.
        if (replaced)
            state.session.lLoggedIn = 0;
        HRESULT hr = S_OK;
        if (!state.session.lLoggedIn) {
            hr = internalLogin(state);
            if (SUCCEEDED(hr) && !state.session.lLoggedIn) {
                state.session.lLoggedIn = 1;
                vyxcache_clientSetLibrarySessionId(state.session.hdr.achName, 1);
                // The user's information belongs to the login: without it
                // the login does not stand.
                hr = readRights(state);
            }
            if (FAILED(hr))
                failLogin(state);
        }
        if (state.lLoggedIn && !sessionGiven(state.session))
            internalLogout(state);
        if (session) {
            plat::VariantClear(session);
            const HRESULT written = vyxdmobj_ObjectWriteToVariant(session, asDmObj(&state.session));
            if (FAILED(written) && SUCCEEDED(hr)) {
                failLogin(state);
                hr = written;
            }
        }
        return hr;
    }

    HRESULT SessionLogout() override
    {
        HfConnection& state = *current_;
        if (state.lLoggedIn)
            internalLogout(state);
        vyxdmobj_SessionLogout(&state.session);
        state.session.hdr.libType = kLibType;
        clearPassword(state);   // the password goes with the session it came in
        rightsRead(state) = false;
        return S_OK;
    }

    // ---- configuration objects and searches -----------------------------------------------

    HRESULT ObjectCmd(VARIANT* command, VARIANT* objects) override
    {
        return commandFrame("ObjectCmd", {command, objects}, vyxDmObjTypeObjectCmd, command,
                            [&](Request& request, HfConnection& state) {
                                return objectCommand(request, objects, state);
                            },
                            CopyError::OnAnyFailure);
    }

    HRESULT SearchForObjects(VARIANT* search, VARIANT* results) override
    {
        return commandFrame("SearchForObjects", {search, results}, vyxDmObjTypeVyxSearch, search,
                            [&](Request& request, HfConnection& state) {
                                return configurationSearch(request, results, state);
                            });
    }

    HRESULT CfgCmd(VARIANT* command, VARIANT* objects, IUnknown** download, BSTR uploadFiles) override
    {
        return commandFrame(
            "CfgCmd", {command, download}, vyxDmObjTypeCfgCmd, command,
            [&](Request& request, HfConnection&) -> HRESULT {
                ObjectList list;
                if (!isEmpty(objects) && FAILED(vyxdmobj_ObjectListCreateFromVariant(&list.list, objects)))
                    return E_FAIL;
                // A destination named by the client is no destination here.
                // The same word carries other commands' arguments (a link's
                // sub-code, the name a copy is made from): those stay.
                LONG code = 0;
                std::memcpy(&code, reinterpret_cast<const BYTE*>(request.record()) + kCfgCmdOperation, sizeof code);
                if (code == vyxDmCfgCmdReplicate)
                    setWordAt(request.record(), kCfgCmdReplDestination, 0);
                const HRESULT hr = VyxCfgServerListCmd(request.as<::CfgCmd>(), &list.list, download, uploadFiles,
                                                       this);
                if (objects) {
                    plat::VariantClear(objects);
                    vyxdmobj_ObjectListWriteToVariant(objects, &list.list);
                }
                return hr;
            },
            CopyError::OnAnyFailure);
    }

    HRESULT VyxSearch(VARIANT* search, VARIANT* results) override
    {
        return commandFrame("VyxSearch", {search, results}, vyxDmObjTypeVyxSearch, search,
                            [&](Request& request, HfConnection& state) { return librarySearch(request, results, state); },
                            CopyError::Never, [&] { plat::VariantClear(results); });
    }

    HRESULT CfgArchive(VARIANT*, VARIANT*) override { return E_FAIL; }

    // ---- commands ---------------------------------------------------------------------

    HRESULT DocIdCmd(VARIANT* command, VARIANT* docIds, VARIANT* extra, IUnknown** transfer,
                     BSTR uploadFiles) override
    {
        return docIdCommand(command, docIds, extra, transfer, uploadFiles, Request::Form::Compressed);
    }

    HRESULT DocIdCmdPlain(VARIANT* command, VARIANT* docIds, VARIANT* extra, IUnknown** transfer,
                          BSTR uploadFiles) override
    {
        return docIdCommand(command, docIds, extra, transfer, uploadFiles, Request::Form::Plain);
    }

    HRESULT docIdCommand(VARIANT* command, VARIANT* docIds, VARIANT* extra, IUnknown** transfer, BSTR uploadFiles,
                         Request::Form answer)
    {
        Timing timing(*this, "DocIdCmd");
        if (!command || !transfer)
            return E_POINTER;
        Request request(vyxDmObjTypeDmCmd, command);
        const bool offline = request.valid() && request.as<DmCmd>()->cmdId == kDocIdCmdWithoutConnection;
        return timing.end(frameBody(
            request, command, !offline, CopyError::AtLogin,
            [&](Request& r, HfConnection&) {
                return drvcommon::runDocIdCommand(r.as<DmCmd>(), docIds, extra, transfer, uploadFiles, this);
            },
            answer));
    }

    HRESULT CfgReplicate(VARIANT* command, VARIANT* objects, IVyxDmsLibrary* destination) override
    {
        return commandFrame("CfgReplicate", {command, objects}, vyxDmObjTypeCfgCmd, command,
                            [&](Request& request, HfConnection&) -> HRESULT {
                                // The destination goes into the slot for the
                                // dispatcher of this process, whatever the
                                // client's record held there.
                                auto slot = plat::Slot<IVyxDmsLibrary>::adopt(destination);
                                setWordAt(request.record(), kCfgCmdReplDestination, slot.id());
                                ObjectList list;
                                HRESULT hr = vyxdmobj_ObjectListCreateFromVariant(&list.list, objects);
                                plat::VariantClear(objects);
                                if (SUCCEEDED(hr))
                                    hr = VyxCfgServerListCmd(request.as<::CfgCmd>(), &list.list, nullptr, nullptr,
                                                             this);
                                else
                                    hr = E_FAIL;
                                slot.release();
                                setWordAt(request.record(), kCfgCmdReplDestination, 0);
                                return hr;
                            },
                            CopyError::AtLogin);
    }

    HRESULT DocCmd(VARIANT* command, VARIANT* results) override
    {
        return docCommand(command, results, Request::Form::Compressed);
    }

    HRESULT DocCmdPlain(VARIANT* command, VARIANT* results) override
    {
        return docCommand(command, results, Request::Form::Plain);
    }

    HRESULT DocCmdRecord(DmObj* command, VARIANT* results) override
    {
        Timing timing(*this, "DocCmd");
        if (!command || !results)
            return E_POINTER;
        if (command->hdr.objType != vyxDmObjTypeDocCmd)
            return E_INVALIDARG;
        Request request(vyxDmObjTypeDocCmd, command);
        return timing.end(docCommand(request, nullptr, results, Request::Form::Plain));
    }

    HRESULT docCommand(VARIANT* command, VARIANT* results, Request::Form answer)
    {
        Timing timing(*this, "DocCmd");
        if (!command || !results)
            return E_POINTER;
        Request request(vyxDmObjTypeDocCmd, command);
        return timing.end(docCommand(request, command, results, answer));
    }

    // The command in request, read from command (null for a record run where
    // it is, which then is its own answer).
    HRESULT docCommand(Request& request, VARIANT* command, VARIANT* results, Request::Form answer)
    {
        const char* name = request.valid() ? docCmdName(request.as<::DocCmd>()->docCmd) : "";
        if (request.valid())
            docCmdLine("DocCmd is %s\n", name);
        const HRESULT hr = frameBody(
            request, command, true, CopyError::AtLogin,
            [&](Request& r, HfConnection& state) {
                const ObjectLayer layer = objectLayer();
                return layer.docCmd ? layer.docCmd(r.record(), results, &state) : E_FAIL;
            },
            answer);
        docCmdLine("DocCmd %s finished.\n", name);
        return hr;
    }

    HRESULT FolderCmd(VARIANT* command, VARIANT* folders) override
    {
        return commandFrame("FolderCmd", {command, folders}, vyxDmObjTypeFolderCmd, command,
                            [&](Request& request, HfConnection& state) {
                                const ObjectLayer layer = objectLayer();
                                return layer.folderCmd ? layer.folderCmd(request.record(), folders, &state) : E_FAIL;
                            });
    }

    HRESULT VyxSearchCmd(VARIANT* search, VARIANT* results) override
    {
        return commandFrame("VyxSearchCmd", {search, results}, vyxDmObjTypeVyxSearch, search,
                            [&](Request& request, HfConnection&) {
                                return VyxDmCmdServerVyxSearchCmd(request.as<::VyxSearch>(), results, this);
                            },
                            CopyError::Never, [&] { plat::VariantClear(results); });
    }

    HRESULT CreateUpload(IUnknown** upload) override
    {
        Timing timing(*this, "CreateUpload");
        if (!upload)
            return E_POINTER;
        return timing.end(drvcommon::newUpload(upload));
    }

    // ---- administrator switch and library log -----------------------------------------------

    HRESULT get_AdminEnabled(VARIANT_BOOL* enabled) override
    {
        Timing timing(*this, "get_AdminEnabled");
        if (!enabled)
            return E_POINTER;
        *enabled = static_cast<VARIANT_BOOL>(adminFlag_);
        return timing.end(S_OK);
    }

    HRESULT put_AdminEnabled(VARIANT_BOOL enabled) override
    {
        Timing timing(*this, "put_AdminEnabled");
        adminFlag_ = enabled == VARIANT_TRUE ? 1 : 0;
        if (adminFlag_) {
            ++adminCount_;
            current_ = &admin_;
        } else {
            if (adminCount_ > 0)
                --adminCount_;
            if (adminCount_ <= 0) {
                adminCount_ = 0;
                current_ = &user_;
            }
        }
        return timing.end(S_OK);
    }

private:
    // When the session's error block goes into the request record.
    enum class CopyError { Never, AtLogin, OnAnyFailure };

    // The two timing lines of a call, in the log of the state current when
    // each is written.
    struct CurrentSession {
        const HoldfastLibrary* driver;
        const LibSession& operator()() const { return driver->current_->session; }
    };
    class Timing : public drvcommon::CallTiming<CurrentSession> {
    public:
        Timing(HoldfastLibrary& driver, const char* method) : CallTiming({&driver}, kClassName, method) {}
    };

    void initState(HfConnection& state, LONG admin)
    {
        std::memset(static_cast<void*>(&state), 0, sizeof state);
        vyxdmobj_ObjectInitialize(asDmObj(&state.session), kLibType, vyxDmObjTypeSession, nullptr);
        state.lAdminRecord = admin;
        state.userConnection = &user_;
        state.adminConnection = &admin_;
        state.itemTypeCache = &lookup_;
    }

    static void clearPassword(HfConnection& state)
    {
        volatile char* p = state.achClearPassword;
        for (std::size_t i = 0; i < sizeof state.achClearPassword; ++i)
            p[i] = 0;
    }

    static void copyError(void* to, const HfConnection& state)
    {
        std::memcpy(to, state.session.errorDesc, kSessionErrorDescSize);
    }

    // The failure of a login: the session is emptied and keeps only the
    // error block that tells why.
    void failLogin(HfConnection& state)
    {
        state.session.lLoggedIn = 0;
        BYTE error[kSessionErrorDescSize];
        std::memcpy(error, state.session.errorDesc, sizeof error);
        SessionLogout();
        clearPassword(state);
        std::memcpy(state.session.errorDesc, error, sizeof error);
    }

    bool& rightsRead(const HfConnection& state) { return &state == &admin_ ? adminRightsRead_ : userRightsRead_; }

    // A session handed over from outside says nothing of the user's rights:
    // they are read from the repository when this driver logs it in.
    void forgetRights(HfConnection& state)
    {
        LibSession& s = state.session;
        s.holdfast.lFullAccess = 0;
        s.holdfast.lAclOwner = 0;
        vyxdmobj_NameListFree(&s.holdfast.groups);
        s.holdfast.groups = utlVyxList{};
        s.lLoggedIn = 0;
        std::memset(s.errorDesc, 0, sizeof s.errorDesc);
        rightsRead(state) = false;
    }

    // The user, his groups and rights of the open connection, from the
    // repository; the active group the session asks for stands only when it
    // is one of his groups.
    HRESULT readRights(HfConnection& state)
    {
        LibSession& s = state.session;
        s.holdfast.lFullAccess = 0;
        s.holdfast.lAclOwner = 0;
        vyxdmobj_NameListFree(&s.holdfast.groups);
        s.holdfast.groups = utlVyxList{};
        const ObjectLayer layer = objectLayer();
        const HRESULT hr = layer.connectionGetInfo ? layer.connectionGetInfo(&state) : E_FAIL;
        bool member = false;
        const DWORD groups = vyxutil_utlVyxListHeldCount(&s.holdfast.groups, sizeof(NameEntry));
        for (DWORD i = 0; i < groups && !member; ++i) {
            const auto* g = static_cast<const NameEntry*>(vyxutil_utlVyxListItem(&s.holdfast.groups, i, sizeof(NameEntry)));
            member = g && strncasecmp(g->achName, s.holdfast.achGroup, sizeof s.holdfast.achGroup) == 0;
        }
        if (!member) {
            std::memset(s.holdfast.achGroup, 0, sizeof s.holdfast.achGroup);
            std::memset(s.holdfast.achGroupDescription, 0, sizeof s.holdfast.achGroupDescription);
        }
        rightsRead(state) = SUCCEEDED(hr);
        return hr;
    }

    HRESULT internalLogin(HfConnection& state)
    {
        Timing timing(*this, "SessionLogin");
        state.lLoggedIn = 0;
        std::memset(state.session.errorDesc, 0, sizeof state.session.errorDesc);
        state.driver = static_cast<IVyxDmsLibrary*>(this);
        HRESULT hr = bindObjectLayer();
        const ObjectLayer layer = objectLayer();
        if (FAILED(hr) || !layer.connectionLogin) {
            internalLogout(state);
            return timing.end(E_FAIL);
        }
        hr = layer.connectionLogin(&state);
        if (FAILED(hr))
            internalLogout(state);
        return timing.end(hr);
    }

    void internalLogout(HfConnection& state)
    {
        Timing timing(*this, "SessionLogout");
        state.driver = nullptr;
        const ObjectLayer layer = objectLayer();
        if (layer.connectionLogout)
            layer.connectionLogout(&state);
        state.datastore = nullptr;
        state.session.lLoggedIn = 0;
        state.lLoggedIn = 0;
        timing.end(S_OK);
    }

    // Steps 3 to 8 of a command: the record is rebuilt, the connection
    // opened when needed, the operation run and the record written back.
    template <class Operation>
    HRESULT frameBody(Request& request, VARIANT* variant, bool needsConnection, CopyError copy, Operation&& operation,
                      Request::Form answer = Request::Form::Compressed)
    {
        HfConnection& state = *current_;
        HRESULT hr = request.readResult();
        bool opened = false;
        if (request.valid() && needsConnection && !state.lLoggedIn) {
            hr = internalLogin(state);
            if (SUCCEEDED(hr) && !state.lLoggedIn)
                hr = E_FAIL;
            if (SUCCEEDED(hr) && !rightsRead(state)) {
                hr = readRights(state);
                if (SUCCEEDED(hr))
                    state.session.lLoggedIn = 1;
                else
                    internalLogout(state);
            }
            if (FAILED(hr) && copy != CopyError::Never)
                copyRequestError(request, state);
            opened = SUCCEEDED(hr);
        }
        if (request.valid() && SUCCEEDED(hr)) {
            hr = operation(request, state);
            if (FAILED(hr) && copy == CopyError::OnAnyFailure)
                copyRequestError(request, state);
        }
        request.writeBack(variant, answer);
        if (opened && !sessionGiven(state.session))
            internalLogout(state);
        return hr;
    }

    template <class Operation, class Before = void (*)()>
    HRESULT commandFrame(const char* method, std::initializer_list<const void*> pointers, LONG kind, VARIANT* variant,
                         Operation&& operation, CopyError copy = CopyError::Never, Before before = [] {})
    {
        Timing timing(*this, method);
        for (const void* p : pointers)
            if (!p)
                return E_POINTER;
        before();
        Request request(kind, variant);
        return timing.end(frameBody(request, variant, true, copy, std::forward<Operation>(operation)));
    }

    void copyRequestError(Request& request, const HfConnection& state)
    {
        if (!request.record())
            return;
        switch (request.kind()) {
        case vyxDmObjTypeCfgCmd: copyError(&request.as<::CfgCmd>()->errorDesc, state); break;
        case vyxDmObjTypeObjectCmd: copyError(&request.as<::ObjectCmd>()->errorDesc, state); break;
        case vyxDmObjTypeDocCmd: copyError(request.as<::DocCmd>()->errorDesc, state); break;
        case vyxDmObjTypeDmCmd: copyError(request.as<DmCmd>()->errorDesc, state); break;
        default: break;
        }
    }

    HRESULT objectCommand(Request& request, VARIANT* objects, HfConnection& state)
    {
        ObjectList list;
        if (FAILED(vyxdmobj_ObjectListCreateFromVariant(&list.list, objects)))
            return E_FAIL;
        if (list.list.dwNumInList == 0)
            return S_OK;
        const ObjectLayer layer = objectLayer();
        auto* command = request.as<::ObjectCmd>();
        if (command->lOperation == kObjCmdWrite || command->lOperation == kObjCmdDelete) {
            const DWORD held = vyxutil_utlVyxListHeldCount(&list.list, kDmObjLargestSize);
            for (DWORD i = 0; i < held; ++i) {
                auto* object = static_cast<DmObj*>(vyxutil_utlVyxListItem(&list.list, i, kDmObjLargestSize));
                const bool write = command->lOperation == kObjCmdWrite;
                if (const HRESULT allowed = vyxcfgs_ObjectStoredStraightAllowed(object, write, this); FAILED(allowed))
                    return allowed;
            }
        }
        switch (command->lOperation) {
        case kObjCmdWrite: return layer.objectListWrite ? layer.objectListWrite(command, &list.list, &state) : E_FAIL;
        case kObjCmdDelete: return layer.objectListDelete ? layer.objectListDelete(command, &list.list, &state) : E_FAIL;
        case kObjCmdRead: {
            HRESULT hr = layer.objectListRead ? layer.objectListRead(command, &list.list, &state) : E_FAIL;
            if (SUCCEEDED(hr)) {
                plat::VariantClear(objects);
                if (FAILED(vyxdmobj_ObjectListWriteToVariant(objects, &list.list)))
                    hr = E_FAIL;
            }
            return hr;
        }
        default: return E_FAIL;
        }
    }

    HRESULT configurationSearch(Request& request, VARIANT* results, HfConnection& state)
    {
        const ObjectLayer layer = objectLayer();
        const LONG searchType = request.as<::VyxSearch>()->lSubType;
        if (searchType == kSearchTypeCompound) {
            Request node(kCompoundNodeKind, results);
            if (!node.valid())
                return E_FAIL;
            const HRESULT hr = layer.cpDocListSearch ? layer.cpDocListSearch(request.record(), node.record(), &state)
                                                     : E_FAIL;
            if (SUCCEEDED(hr))
                node.writeBack(results);
            return hr;
        }
        const VyxSearchListForm form = drvcommon::searchListForm(searchType);
        utlVyxList found{};
        HRESULT hr = layer.cfgSearch ? layer.cfgSearch(request.record(), &found, &state) : E_FAIL;
        if (SUCCEEDED(hr)) {
            plat::VariantClear(results);
            hr = form.write(results, &found);
        }
        form.free(&found);
        return hr;
    }

    HRESULT librarySearch(Request& request, VARIANT* results, HfConnection& state)
    {
        const ObjectLayer layer = objectLayer();
        auto* search = request.as<::VyxSearch>();
        const LONG scope = search->lSearchType;
        if (scope < 1 || scope > 22 || (scope >= 11 && scope <= 15))
            return E_INVALIDARG;
        if (scope == 1 || (scope >= 8 && scope <= 10))
            return E_FAIL;
        if (scope == kScopeDocuments)
            return documentSearch(*search, results, state, layer);
        utlVyxList found{};
        HRESULT hr;
        if (scope == kScopeSecurity) {
            hr = layer.aclPrivSetListRead ? layer.aclPrivSetListRead(request.record(), &found, &state) : E_FAIL;
            if (SUCCEEDED(hr))
                hr = vyxdmobj_SecurityListWriteToVariant(results, &found);
            vyxdmobj_SecurityListFree(&found);
        } else {
            hr = layer.nameListRead ? layer.nameListRead(request.record(), &found, &state) : E_FAIL;
            if (SUCCEEDED(hr))
                hr = vyxdmobj_NameListWriteToVariant(results, &found);
            vyxdmobj_NameListFree(&found);
        }
        if (FAILED(hr))
            plat::VariantClear(results);
        return hr;
    }

    HRESULT documentSearch(::VyxSearch& search, VARIANT* results, HfConnection& state, const ObjectLayer& layer)
    {
        const LONG searchType = search.lSubType;
        if (searchType != kSearchTypeResultSet && searchType != kSearchTypeDocIdList)
            return E_FAIL;
        if (!layer.docSearch)
            return E_FAIL;
        BYTE* view = reinterpret_cast<BYTE*>(&search) + kSearchViewSettings;
        auto saved = std::make_unique<BYTE[]>(kSearchViewSettingsSize);
        const bool asIds = searchType == kSearchTypeDocIdList;
        if (asIds) {
            std::memcpy(saved.get(), view, kSearchViewSettingsSize);
            std::memset(view, 0, kSearchViewSettingsSize);
            search.lSubType = kSearchTypeResultSet;
        }
        DocSearchResults found{};
        HRESULT hr = layer.docSearch(asDmObj(&search), &found, &state);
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
            std::memcpy(view, saved.get(), kSearchViewSettingsSize);
            search.lSubType = kSearchTypeDocIdList;
        }
        if (FAILED(hr))
            plat::VariantClear(results);
        return hr;
    }

    void docCmdLine(const char* format, const char* name)
    {
        drvcommon::sessionLine(current_->session, format, name);
    }

    LONG adminFlag_ = 0;
    LONG adminCount_ = 0;
    // Whether the rights in each state's session are those this driver read
    // from the repository for its own login.
    bool userRightsRead_ = false;
    bool adminRightsRead_ = false;
    HfConnection* current_ = &user_;
    HfConnection user_;
    HfConnection admin_;
    utlVyxList lookup_{};
};

HRESULT createLibrary(IUnknown* outer, REFIID iid, void** object) noexcept
{
    return drvcommon::createLibraryObject<HoldfastLibrary>(outer, iid, object);
}

}  // namespace

namespace libhf {

HRESULT createHoldfastLibrary(IUnknown* outer, REFIID iid, void** object) noexcept
{
    return createLibrary(outer, iid, object);
}

}  // namespace libhf
