// server/drivers/libp/libp.cpp — QanLibP, the library driver of library
// type 2 (Brixom repositories): the COM class behind IVyxDmsLibrary.
//
// The driver keeps two logins, the user's and the administrator's, each in a
// state record whose session context the object layer QanObjP reads and
// writes. Configuration objects, document and folder commands and the
// library's own searches go to the object layer; document-id commands and
// search commands to the command dispatcher QanCmdS; configuration commands
// to the configuration dispatcher QanCfgS, which call back into this object.
//
// Who the user is, his groups and whether he is an administrator are read
// from the repository at login; a session handed over from outside says
// nothing of them. Pointer slots of a client's record name nothing here.

#include "server/repository/brixom/brixom.h"
#include "server/repository/brixom/objp/objp.h"
#include "server/drivers/common/drivercommon.h"
#include "server/drivers/common/drivertransfer.h"
#include "server/drivers/common/libraryobject.h"
#include "interfaces/vyxdms.h"
#include "interfaces/vyxdmstable.h"
#include "interfaces/vyxtransfer.h"

#include "core/objects/commands/dmcmd.h"
#include "core/objects/files/tracelogfile.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/records.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/searchresults.h"
#include "core/objects/session/session.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/fileprogram.h"
#include "core/util/safestring.h"
#include "library/cache/vyxcache.h"
#include "server/commands/dispatch/cfgs/vyxcfgs.h"
#include "server/commands/dispatch/vyxcmds.h"
#include "server/commands/utilities/cfuts/vyxcfuts.h"

#include "platform/comref.h"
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

// Passed to the records and session objects built here, to the search connection and to the
// library object template, so the driver presents itself as one library type throughout.
// put_Session stamps it over whatever type the client's session carried.
constexpr LONG kLibType = vyxLibTypeBrixomDS;
constexpr const char* kClassName = "CVyxDmLibraryBrixom";
constexpr const char* kSourceName = "libp.cpp";
constexpr LONG kDocIdCmdWithoutConnection = 234;

using drvcommon::docCmdName;
using drvcommon::isEmpty;
using drvcommon::setWordAt;
using drvcommon::wordAt;
using ObjectListHeld = drvcommon::ObjectList;
using DocIdListHeld = drvcommon::DocIdList;

// Object command operations (kind 80).
constexpr LONG kObjCmdWrite = 1;
constexpr LONG kObjCmdRead = 2;
constexpr LONG kObjCmdDelete = 3;
// An object kind, compared with hdr.objType. kScopeDocuments has the same value 7 but is a search
// scope, compared with lSearchType, so the two are not interchangeable.
constexpr LONG kFolderKind = 7;

// Scopes and search types.
constexpr LONG kScopeDocuments = 7;
constexpr LONG kScopeStoredSearch = 14;
constexpr LONG kScopeValueList = 15;
constexpr LONG kSearchTypeResultSet = 4;
constexpr LONG kSearchTypeDocIdList = 21;
constexpr LONG kSearchTypeFolderAccess = 17;
constexpr LONG kSearchTypeFolderMembers = 19;
constexpr LONG kSearchTypeCompound = 20;
// Only the low three bits of the mode word choose the kind of document search; higher bits are
// ignored by that choice. A word of 0x0A gives 0x0A & 0x7 = 2 and so lists the checked-out
// documents.
constexpr LONG kDocSearchModeMask = 0x7;
constexpr LONG kDocSearchCheckedOut = 2;
constexpr std::size_t kSearchModeOffset = 1840;
// The view settings begin right after the four-byte mode word at 1840 and run to 1844 + 6656 =
// 8500. kSearchViewName at 2104 therefore lies inside this block, 260 bytes from its start, and is
// overwritten or cleared along with it.
constexpr std::size_t kSearchViewSettings = 1844;
constexpr std::size_t kSearchViewSettingsSize = 6656;
constexpr std::size_t kSearchViewName = 2104;
constexpr LONG kCompoundNodeKind = 4;
constexpr LONG kValueListKind = 16;

// The command the checked-out list runs through the dispatcher.
constexpr LONG kCheckedOutCmd = 210;
constexpr std::size_t kDmCmdOptions = 504;
constexpr std::size_t kDmCmdRowLimit = 836;
// The name copied here takes 65 bytes and ends at 3893, just short of the view settings at 3896. A
// longer copy would run into them.
constexpr std::size_t kDmCmdViewName = 3828;
constexpr std::size_t kDmCmdViewSettings = 3896;

// Fields of a type-2 session the driver fills at login.
constexpr std::size_t kSessionFullName = 2028;
// The full name and the two group names are adjacent 65-byte fields: 2028 + 65 = 2093 and 2093 +
// 65 = 2158. forgetRights relies on this to clear all three with one memset.
constexpr std::size_t kSessionAdminGroup = 2093;
constexpr std::size_t kSessionGeneralGroup = 2158;
constexpr std::size_t kSessionSetting5 = 2224;
constexpr std::size_t kSessionSetting2 = 2228;
constexpr std::size_t kSessionSetting6 = 2232;
constexpr std::size_t kSessionAdministrator = 2236;
constexpr std::size_t kSessionAccessDomain = 2240;
constexpr std::size_t kSessionGroupNameSize = 65;
// Non-zero when the session came through put_Session. Such a login stays open between calls;
// without the mark, SessionLogin and frame close the connection they opened before they return.
constexpr std::size_t kSessionGivenOffset = 2492;


// Addresses a text field by byte offset within a record. There is no bounds check, so the offset
// must come from the constants above and the caller must pass the size of that field when writing.
char* textAt(void* record, std::size_t offset) { return static_cast<char*>(record) + offset; }

// Takes over the string: it is freed here, and the caller's pointer must not be used afterwards. A
// null BSTR gives an empty string, and SysFreeString accepts null.
std::string takeBstr(BSTR text)
{
    std::string out = text ? plat::bstrToUtf8(text) : std::string();
    plat::SysFreeString(text);
    return out;
}

// The record of one call, rebuilt from the client's variant.
class BrixomRequest : public drvcommon::Request {
public:
    BrixomRequest(LONG kind, const VARIANT* variant) : drvcommon::Request(kLibType, kind, variant) {}
};

// One login: the object layer's session context and whether it is connected.
struct BrixomState {
    // Zeroed as raw memory by initState before the session inside it is initialised, so it has to
    // remain a plain record. A member with a constructor of its own would be wiped.
    ObjpContext context;
    bool connected = false;
    // Tells whether the user, groups and roles in the session were read from the repository. It
    // outlives internalLogout, so a reconnect for the next call skips readRights; SessionLogout
    // and forgetRights reset it.
    bool rightsRead = false;
};

class BrixomLibrary : public drvcommon::LibraryObject<BrixomLibrary, kLibType> {
public:
    // The session of the login the calls run under now.
    const LibSession& currentSession() const { return current_->context.session; }

    BrixomLibrary()
    {
        initState(user_);
        initState(admin_);
    }
    // Both logins are closed, whichever is current, because the administrator switch may have left
    // either one in use. The search connection is closed separately, as internalLogout does not
    // touch it, and the session record is freed last because the logout still works on it.
    ~BrixomLibrary()
    {
        for (BrixomState* state : {&user_, &admin_}) {
            internalLogout(*state);
            vyxobjp_SearchConnectionClose(&state->context.searchConnection);
            vyxdmobj_ObjectFree(session(*state));
        }
    }

    // ---- session ----------------------------------------------------------------------

    HRESULT get_Session(VARIANT* value) override
    {
        if (!value)
            return E_POINTER;
        plat::VariantClear(value);
        return vyxdmobj_ObjectWriteToVariant(value, session(*current_));
    }

    // Replaces the session of the current login, which is the administrator's while the switch is
    // on. The old login is closed first, since its connection belongs to the record about to be
    // freed. If the variant holds no session, the record is left freshly initialised rather than
    // half filled.
    HRESULT put_Session(const VARIANT* value) override
    {
        if (!value)
            return E_POINTER;
        SessionLogout();
        BrixomState& state = *current_;
        LibSession& s = state.context.session;
        vyxdmobj_ObjectFree(session(state));
        vyxdmobj_ObjectInitialize(session(state), kLibType, vyxDmObjTypeSession, nullptr);
        if (FAILED(vyxdmobj_ObjectCreateFromVariantOfKind(session(state), value, vyxDmObjTypeSession))) {
            vyxdmobj_ObjectFree(session(state));
            vyxdmobj_ObjectInitialize(session(state), kLibType, vyxDmObjTypeSession, nullptr);
            return E_FAIL;
        }
        s.hdr.libType = kLibType;
        // Has to follow the rebuild from the variant: the client's record may carry groups, roles
        // and a logged-in mark, and these are dropped here so that readRights is their only
        // source.
        forgetRights(state);
        setWordAt(&s, kSessionGivenOffset, 1);
        vyxdmobj_LibraryGetCacheServer(s.achServerCacheMachine, sizeof s.achServerCacheMachine,
                                       s.achClientCacheServer);
        return S_OK;
    }

    // With a session in the variant this is put_Session followed by a login; with an empty one the
    // session already held is logged in. The rights are read only if they are not known yet. The
    // resulting session goes back through the same variant.
    HRESULT SessionLogin(VARIANT* value) override
    {
        const bool given = !isEmpty(value);
        if (given)
            if (const HRESULT hr = put_Session(value); FAILED(hr))
                return hr;
        BrixomState& state = *current_;
        LibSession& s = state.context.session;
        HRESULT hr = internalLogin(state);
        if (FAILED(hr)) {
            failLogin(state);
        } else if (!state.rightsRead) {
            // Set before the rights are read, and taken back by failLogin if reading them fails,
            // so a session without rights does not stay marked as logged in.
            s.lLoggedIn = 1;
            vyxcache_clientSetLibrarySessionId(s.hdr.achName, 1);
            hr = readRights(state);
            if (FAILED(hr))
                failLogin(state);
        }
        // A session that did not come from outside was connected only to check the login and read
        // the rights. The connection is given up here, and frame opens a new one for each later
        // call that needs it.
        if (state.connected && !wordAt(&s, kSessionGivenOffset))
            internalLogout(state);
        // The session is written back after a failed login too, so the caller can read the error
        // text that failLogin kept. A failure to write replaces hr only when the login had
        // succeeded; otherwise the login error is the one reported.
        if (value) {
            plat::VariantClear(value);
            const HRESULT written = vyxdmobj_ObjectWriteToVariant(value, session(state));
            if (FAILED(written) && SUCCEEDED(hr))
                hr = written;
        }
        return hr;
    }

    // Can be called without a connection: the repository logout is then skipped, but the session
    // record is still reset. The library type is set again afterwards, because the record remains
    // in use for the next login.
    HRESULT SessionLogout() override
    {
        BrixomState& state = *current_;
        if (state.connected)
            internalLogout(state);
        vyxdmobj_SessionLogout(&state.context.session);
        state.context.session.hdr.libType = kLibType;
        state.rightsRead = false;
        return S_OK;
    }

    // ---- configuration objects and searches -----------------------------------------------

    HRESULT ObjectCmd(VARIANT* command, VARIANT* objects) override
    {
        Timing timing(*this, "ObjectCmd");
        if (!command || !objects)
            return E_POINTER;
        BrixomRequest request(vyxDmObjTypeObjectCmd, command);
        // The object command is not written back into its variant.
        return timing.end(frame(request, nullptr, true, CopyError::Never,
                                [&](BrixomState& state) { return objectCommand(request, objects, state); }));
    }

    HRESULT SearchForObjects(VARIANT* search, VARIANT* results) override
    {
        Timing timing(*this, "SearchForObjects");
        if (!search || !results)
            return E_POINTER;
        BrixomRequest request(vyxDmObjTypeVyxSearch, search);
        return timing.end(frame(request, search, true, CopyError::Never, [&](BrixomState& state) {
            return configurationSearch(request, results, state);
        }));
    }

    // A null or empty object variant stands for an empty list, which the dispatcher then works on.
    // When the variant is present, the list is written back whatever the command returned, so the
    // caller also sees the objects of a command that failed.
    HRESULT CfgCmd(VARIANT* command, VARIANT* objects, IUnknown** download, BSTR uploadFiles) override
    {
        Timing timing(*this, "CfgCmd");
        if (!command || !download)
            return E_POINTER;
        BrixomRequest request(vyxDmObjTypeCfgCmd, command);
        return timing.end(frame(request, command, true, CopyError::OnAnyFailure, [&](BrixomState&) -> HRESULT {
            ObjectListHeld list;
            if (!isEmpty(objects) && FAILED(vyxdmobj_ObjectListCreateFromVariant(&list.list, objects)))
                return E_FAIL;
            // A destination named by the client is no destination here.
            setWordAt(request.record(), kCfgCmdReplDestination, 0);
            const HRESULT hr =
                VyxCfgServerListCmd(request.as<::CfgCmd>(), &list.list, download, uploadFiles, this);
            if (objects) {
                plat::VariantClear(objects);
                vyxdmobj_ObjectListWriteToVariant(objects, &list.list);
            }
            return hr;
        }));
    }

    // Sorts searches by scope. Scopes 2 to 7 and 15 run in the library under a login, and 14 loads
    // a stored search. Scopes 1 and 8 to 10 give E_FAIL, and the rest, such as 11, give
    // E_INVALIDARG; SearchForObjects is the entry that runs configuration searches.
    HRESULT VyxSearch(VARIANT* search, VARIANT* results) override
    {
        Timing timing(*this, "VyxSearch");
        if (!search || !results)
            return E_POINTER;
        plat::VariantClear(results);
        BrixomRequest request(vyxDmObjTypeVyxSearch, search);
        if (!request.valid())
            return timing.end(request.readResult());
        const LONG scope = request.as<::VyxSearch>()->lSearchType;
        HRESULT hr;
        if (scope == 1 || (scope >= 8 && scope <= 10)) {
            hr = E_FAIL;
        } else if (scope == kScopeStoredSearch) {
            // Runs outside frame, so no login is made for it here; it works with the context as it
            // stands. The search record is returned even on failure, the results only on success.
            hr = vyxobjp_LoadStoredSearch(request.record(), &current_->context);
            request.writeBack(search);
            // The saved-search command reads the loaded search from the
            // results; other callers from the search record itself.
            if (SUCCEEDED(hr))
                request.writeBack(results);
        } else if ((scope >= 2 && scope <= 6) || scope == kScopeDocuments || scope == kScopeValueList) {
            hr = frame(request, search, true, CopyError::Never,
                       [&](BrixomState& state) { return librarySearch(request, results, state); });
        } else {
            hr = E_INVALIDARG;
        }
        return timing.end(hr);
    }

    HRESULT CfgArchive(VARIANT* command, VARIANT* objects) override
    {
        Timing timing(*this, "CfgArchive");
        if (!command || !objects)
            return E_POINTER;
        BrixomRequest request(vyxDmObjTypeCfgCmd, command);
        return timing.end(frame(request, command, true, CopyError::AtLogin, [&](BrixomState&) {
            ObjectListHeld list;
            vyxdmobj_ObjectListCreateFromVariant(&list.list, objects);
            return S_OK;   // nothing is archived
        }));
    }

    // ---- commands ---------------------------------------------------------------------

    HRESULT DocIdCmd(VARIANT* command, VARIANT* docIds, VARIANT* extra, IUnknown** transfer,
                     BSTR uploadFiles) override
    {
        Timing timing(*this, "DocIdCmd");
        if (!command || !transfer)
            return E_POINTER;
        BrixomRequest request(vyxDmObjTypeDmCmd, command);
        // The command number can be read only from a valid record, hence the order of the test.
        // Command 234 runs without a login being opened; every other one gets a connection first.
        const bool offline = request.valid() && request.as<DmCmd>()->cmdId == kDocIdCmdWithoutConnection;
        // The dispatcher calls back into this object while the command runs. Those nested calls
        // find the state connected and reuse the login, and since they did not open it they do not
        // close it; the outermost frame does.
        return timing.end(frame(request, command, !offline, CopyError::AtLogin, [&](BrixomState&) {
            return drvcommon::runDocIdCommand(request.as<DmCmd>(), docIds, extra, transfer, uploadFiles, this);
        }));
    }

    HRESULT CfgReplicate(VARIANT* command, VARIANT* objects, IVyxDmsLibrary* destination) override
    {
        Timing timing(*this, "CfgReplicate");
        if (!command || !objects)
            return E_POINTER;
        BrixomRequest request(vyxDmObjTypeCfgCmd, command);
        return timing.end(frame(request, command, true, CopyError::AtLogin, [&](BrixomState&) -> HRESULT {
            // The record cannot hold an interface pointer, so the destination is entered in a slot
            // and the record carries the slot's number. The slot is released and the number set
            // back to 0 before frame writes the record back, so the client does not receive a
            // number that no longer leads anywhere.
            auto slot = plat::Slot<IVyxDmsLibrary>::adopt(destination);
            setWordAt(request.record(), kCfgCmdReplDestination, static_cast<LONG>(slot.id()));
            ObjectListHeld list;
            HRESULT hr = vyxdmobj_ObjectListCreateFromVariant(&list.list, objects);
            plat::VariantClear(objects);
            hr = SUCCEEDED(hr) ? VyxCfgServerListCmd(request.as<::CfgCmd>(), &list.list, nullptr, nullptr, this)
                               : E_FAIL;
            slot.release();
            setWordAt(request.record(), kCfgCmdReplDestination, 0);
            return hr;
        }));
    }

    HRESULT DocCmd(VARIANT* command, VARIANT* results) override
    {
        Timing timing(*this, "DocCmd");
        if (!command || !results)
            return E_POINTER;
        BrixomRequest request(vyxDmObjTypeDocCmd, command);
        // The command name is logged before the frame runs, so the line appears even if the login
        // then fails. An invalid record has no command to name and is reported by frame alone.
        if (request.valid()) {
            const std::string name = std::string(kClassName) + "::DocCmd";
            drvcommon::sessionLine(current_->context.session, "%s:%s cmd %s\n", kSourceName, name.c_str(),
                                   docCmdName(request.as<::DocCmd>()->docCmd));
        }
        return timing.end(frame(request, command, true, CopyError::AtLogin, [&](BrixomState& state) {
            return vyxobjp_DocCmd(request.record(), results, &state.context);
        }));
    }

    HRESULT FolderCmd(VARIANT* command, VARIANT* folders) override
    {
        Timing timing(*this, "FolderCmd");
        if (!command || !folders)
            return E_POINTER;
        BrixomRequest request(vyxDmObjTypeFolderCmd, command);
        return timing.end(frame(request, command, true, CopyError::Never, [&](BrixomState& state) {
            return vyxobjp_FolderCmd(request.record(), folders, &state.context);
        }));
    }

    HRESULT VyxSearchCmd(VARIANT* search, VARIANT* results) override
    {
        Timing timing(*this, "VyxSearchCmd");
        if (!search || !results)
            return E_POINTER;
        plat::VariantClear(results);
        BrixomRequest request(vyxDmObjTypeVyxSearch, search);
        // No login is requested at this level. A search that the dispatcher runs through this
        // object's own methods passes through their frames, which connect when they need to.
        return timing.end(frame(request, search, false, CopyError::Never, [&](BrixomState&) {
            return VyxDmCmdServerVyxSearchCmd(request.as<::VyxSearch>(), results, this);
        }));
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
        Timing timing(*this, "GetAdminEnabled");
        if (!enabled)
            return E_POINTER;
        *enabled = adminCount_ > 0 ? VARIANT_TRUE : VARIANT_FALSE;
        return timing.end(S_OK);
    }

    // Switches are counted so that nested users do not end each other's administrator mode: on,
    // on, off leaves the count at 1 and the administrator current, and a second off returns to the
    // user. Anything but VARIANT_TRUE counts as off, and an off at count 0 changes nothing.
    HRESULT put_AdminEnabled(VARIANT_BOOL enabled) override
    {
        Timing timing(*this, "PutAdminEnabled");
        if (enabled == VARIANT_TRUE) {
            ++adminCount_;
            current_ = &admin_;
        } else if (adminCount_ > 0 && --adminCount_ == 0) {
            current_ = &user_;
        }
        return timing.end(S_OK);
    }

private:
    // Says when the session's error text is copied into the command record: not at all, when the
    // login made for the call fails, or also when the operation itself fails. Kinds that
    // copyRequestError does not know get no text under any setting.
    enum class CopyError { Never, AtLogin, OnAnyFailure };

    // The two timing lines of a call, in the log of the state current when
    // each is written.
    struct CurrentSession {
        // Holds the driver rather than a session, because a call may switch the administrator on
        // or off between its two lines. The session is looked up again for each line.
        const BrixomLibrary* driver;
        const LibSession& operator()() const { return driver->current_->context.session; }
    };
    class Timing : public drvcommon::CallTiming<CurrentSession> {
    public:
        Timing(BrixomLibrary& driver, const char* method) : CallTiming({&driver}, kClassName, method) {}
    };

    // The object functions take a general DmObj, while the context embeds a LibSession. The cast
    // relies on the session starting with the common object header.
    static DmObj* session(BrixomState& state) { return reinterpret_cast<DmObj*>(&state.context.session); }

    void initState(BrixomState& state)
    {
        std::memset(static_cast<void*>(&state.context), 0, sizeof state.context);
        vyxdmobj_ObjectInitialize(session(state), kLibType, vyxDmObjTypeSession, nullptr);
        state.connected = false;
        state.rightsRead = false;
    }

    // A session from outside carries no rights: they come from the
    // repository when this driver logs it in.
    static void forgetRights(BrixomState& state)
    {
        // The group list is freed before it is overwritten, as it owns memory rebuilt from the
        // client's variant; emptying the fields alone would leak it.
        LibSession& s = state.context.session;
        vyxdmobj_NameListFree(&s.brixom.groups);
        s.brixom.groups = utlVyxList{};
        // The length is 2158 + 65 - 2028 = 195 bytes, exactly the three names of 65 bytes each.
        // The numeric fields that follow are cleared one by one below.
        std::memset(textAt(&s, kSessionFullName), 0, kSessionGeneralGroup + kSessionGroupNameSize - kSessionFullName);
        for (std::size_t offset : {kSessionSetting5, kSessionSetting2, kSessionSetting6, kSessionAdministrator,
                                   kSessionAccessDomain})
            setWordAt(&s, offset, 0);
        s.lLoggedIn = 0;
        std::memset(s.errorDesc, 0, sizeof s.errorDesc);
        state.rightsRead = false;
    }

    // Resets the session after a failed login but keeps the error text, which is saved before
    // SessionLogout resets the record and put back afterwards. SessionLogout works on the current
    // login, so the state passed in must be the current one.
    void failLogin(BrixomState& state)
    {
        LibSession& s = state.context.session;
        s.lLoggedIn = 0;
        BYTE error[kSessionErrorDescSize];
        std::memcpy(error, s.errorDesc, sizeof error);
        SessionLogout();
        std::memcpy(s.errorDesc, error, sizeof error);
    }

    // Connects one login with the names and password in its session. The driver pointer is set
    // first because the object layer is given the whole context. Errors are written straight into
    // the session's errorDesc, which is cleared beforehand so that text from an earlier attempt
    // cannot be taken for this one's.
    HRESULT internalLogin(BrixomState& state)
    {
        Timing timing(*this, "SessionLogin");
        LibSession& s = state.context.session;
        state.connected = false;
        std::memset(s.errorDesc, 0, sizeof s.errorDesc);
        state.context.driver = static_cast<IVyxDmsLibrary*>(this);
        const HRESULT hr = vyxobjp_SessionLogin(
            &state.context, s.brixom.achUser, s.brixom.achPassword, s.brixom.achGroup, s.brixom.achSystemAndMachine,
            s.lNetworkLogin, state.context.achUserName, sizeof state.context.achUserName,
            reinterpret_cast<VyxErrorBlock*>(s.errorDesc));
        if (SUCCEEDED(hr))
            state.connected = true;
        return timing.end(hr);
    }

    void internalLogout(BrixomState& state)
    {
        Timing timing(*this, "SessionLogout");
        vyxobjp_SessionLogout(&state.context);
        // The user name was filled in by the login and is what a search connection is opened with,
        // so it is cleared together with the connection it belongs to.
        std::memset(state.context.achUserName, 0, sizeof state.context.achUserName);
        state.connected = false;
        timing.end(S_OK);
    }

    // The user, his groups, settings and roles, from the repository session.
    HRESULT readRights(BrixomState& state)
    {
        LibSession& s = state.context.session;
        brx::IBrxLibrary* library = state.context.library;
        if (!library)
            return E_FAIL;
        BSTR text = nullptr;
        HRESULT hr = library->get_CurrentGroupName(&text);
        const std::string group = takeBstr(text);
        if (FAILED(hr))
            return hr;
        vyxutil_utlSafeStrcpy(s.brixom.achGroup, sizeof s.brixom.achGroup, group.c_str());
        plat::ComRef<brx::IBrxUser> user;
        hr = library->get_CurrentUser(&user.p);
        if (SUCCEEDED(hr) && !user.p)
            hr = E_FAIL;
        if (SUCCEEDED(hr))
            hr = user->get_Name(&text);
        const std::string name = takeBstr(text);
        if (FAILED(hr))
            return hr;
        vyxutil_utlSafeStrcpy(s.brixom.achUser, sizeof s.brixom.achUser, name.c_str());
        hr = user->get_FullName(&text);
        const std::string fullName = takeBstr(text);
        if (FAILED(hr))
            return hr;
        vyxutil_utlSafeStrcpy(textAt(&s, kSessionFullName), kSessionGroupNameSize, fullName.c_str());
        vyxdmobj_NameListFree(&s.brixom.groups);
        s.brixom.groups = utlVyxList{};
        const auto setting = [&](LONG number, bool* on) {
            VARIANT_BOOL v = VARIANT_FALSE;
            const HRESULT got = library->GetState(number, &v);
            *on = SUCCEEDED(got) && v == VARIANT_TRUE;
            return got;
        };
        bool s5 = false, s2 = false, s6 = false;
        hr = setting(5, &s5);
        if (FAILED(hr))
            return hr;
        // The result is left unchecked on purpose of the flag's default: a setting 2 that cannot
        // be read counts as off, whereas 5 and 6 must be readable for the login to succeed.
        setting(2, &s2);
        hr = setting(6, &s6);
        if (FAILED(hr))
            return hr;
        setWordAt(&s, kSessionSetting5, s5);
        setWordAt(&s, kSessionSetting2, s2);
        setWordAt(&s, kSessionSetting6, s6);
        plat::ComRef<brx::IBrxCollection> groups;
        LONG count = 0;
        if (SUCCEEDED(user->get_Groups(&groups.p)) && groups.p && SUCCEEDED(groups->get_Count(&count)) && count > 0 &&
            SUCCEEDED(vyxdmobj_NameListCreate(&s.brixom.groups, static_cast<DWORD>(count)))) {
            auto* entries = vyxutil_utlVyxListItems<NameEntry>(s.brixom.groups);
            // The repository counts its groups from 1, the list from 0: of three groups, item 3
            // goes to entries[2]. An item that cannot be fetched is skipped without moving the
            // others up, so positions in both lists keep matching.
            for (LONG i = 1; i <= count && entries; ++i) {
                plat::ComRef<plat::IDispatch> item;
                plat::ComRef<brx::IBrxGroup> member;
                if (FAILED(groups->get_Item(plat::Variant::ofI4(i), &item.p)) || !item.p)
                    continue;
                hr = item->QueryInterface(brx::IID_IBrxGroup, member.out());
                BSTR memberName = nullptr;
                if (SUCCEEDED(hr) && SUCCEEDED(member->get_Name(&memberName)))
                    vyxutil_utlSafeStrcpy(entries[i - 1].achName, 257, takeBstr(memberName).c_str());
            }
            if (FAILED(hr))
                return hr;
        }
        char value[kSessionGroupNameSize] = {};
        if (SUCCEEDED(vyxobjp_CatalogGetProperty(value, sizeof value, "brxLibAdminGroup", library))) {
            vyxutil_utlSafeStrcpy(textAt(&s, kSessionAdminGroup), kSessionGroupNameSize, value);
            // The user is an administrator when the group he is logged in with is the library's
            // administrator group, compared without regard to case. Mere membership in that group,
            // as shown by the group list, does not count.
            setWordAt(&s, kSessionAdministrator, strcasecmp(value, s.brixom.achGroup) == 0 ? 1 : 0);
        }
        if (SUCCEEDED(vyxobjp_CatalogGetProperty(value, sizeof value, "brxLibGeneralGroup", library)))
            vyxutil_utlSafeStrcpy(textAt(&s, kSessionGeneralGroup), kSessionGroupNameSize, value);
        char domain[33] = {};
        // The property is text and becomes a plain yes or no: "12" gives 1, while "0", a negative
        // number or text without a leading number gives 0.
        if (SUCCEEDED(vyxobjp_CatalogGetProperty(domain, sizeof domain, "brxLibAccessDomain", library)))
            setWordAt(&s, kSessionAccessDomain, std::atol(domain) > 0 ? 1 : 0);
        // Set only after everything has been read, so an early return cannot leave a partly filled
        // session marked as complete.
        state.rightsRead = true;
        return S_OK;
    }

    // The command frame: the record rebuilt, the login made when needed, the
    // operation run, the record written back, a login opened here closed.
    template <class Operation>
    HRESULT frame(BrixomRequest& request, VARIANT* variant, bool needsLogin, CopyError copy, Operation&& operation)
    {
        // Taken once and kept for the whole call. The operation may move current_ by switching the
        // administrator, and the logout at the end must still reach the login that was opened
        // here.
        BrixomState& state = *current_;
        HRESULT hr = request.readResult();
        bool opened = false;
        if (request.valid() && needsLogin && !state.connected) {
            hr = internalLogin(state);
            // After a reconnect the rights from the earlier login are still held and are not read
            // again. If the first reading fails, the new connection is closed at once and the
            // operation does not run.
            if (SUCCEEDED(hr) && !state.rightsRead) {
                hr = readRights(state);
                if (SUCCEEDED(hr))
                    state.context.session.lLoggedIn = 1;
                else
                    internalLogout(state);
            }
            if (FAILED(hr) && copy != CopyError::Never)
                copyRequestError(request, state);
            opened = SUCCEEDED(hr);
        }
        if (request.valid() && SUCCEEDED(hr)) {
            hr = operation(state);
            if (FAILED(hr) && copy == CopyError::OnAnyFailure)
                copyRequestError(request, state);
        }
        if (variant)
            request.writeBack(variant);
        if (opened && !wordAt(&state.context.session, kSessionGivenOffset))
            internalLogout(state);
        return hr;
    }

    // Each command record keeps its error block in a different place, so the target is chosen by
    // kind. Searches and folder commands fall to the default and stay unchanged.
    static void copyRequestError(BrixomRequest& request, const BrixomState& state)
    {
        if (!request.record())
            return;
        void* to = nullptr;
        switch (request.kind()) {
        case vyxDmObjTypeCfgCmd: to = &request.as<::CfgCmd>()->errorDesc; break;
        case vyxDmObjTypeObjectCmd: to = &request.as<::ObjectCmd>()->errorDesc; break;
        case vyxDmObjTypeDocCmd: to = request.as<::DocCmd>()->errorDesc; break;
        case vyxDmObjTypeDmCmd: to = request.as<DmCmd>()->errorDesc; break;
        default: return;
        }
        std::memcpy(to, state.context.session.errorDesc, kSessionErrorDescSize);
    }

    HRESULT objectCommand(BrixomRequest& request, VARIANT* objects, BrixomState& state)
    {
        ObjectListHeld list;
        if (FAILED(vyxdmobj_ObjectListCreateFromVariant(&list.list, objects)))
            return E_FAIL;
        if (list.list.dwNumInList == 0)
            return S_OK;
        auto* command = request.as<::ObjectCmd>();
        // The whole list is checked before anything is stored: if the third of five objects is
        // refused, the first two are not written either. Reading needs no such check.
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
        case kObjCmdWrite: {
            HRESULT hr = vyxobjp_ObjectListWrite(command, &list.list, &state.context);
            // Folders come back as stored (a new one with its repository id);
            // every other object as it was sent.
            ObjectListHeld sent;
            if (FAILED(vyxdmobj_ObjectListCreateFromVariant(&sent.list, objects)))
                return E_FAIL;
            // The write works on its own list, so the two lists are paired by position and only as
            // far as both reach. With three objects sent and two held afterwards, the third goes
            // back as sent.
            const DWORD n = std::min(vyxutil_utlVyxListHeldCount(&sent.list, kDmObjLargestSize),
                                     vyxutil_utlVyxListHeldCount(&list.list, kDmObjLargestSize));
            for (DWORD i = 0; i < n; ++i) {
                auto* was = static_cast<DmObj*>(vyxutil_utlVyxListItem(&sent.list, i, kDmObjLargestSize));
                auto* now = static_cast<DmObj*>(vyxutil_utlVyxListItem(&list.list, i, kDmObjLargestSize));
                if (was->hdr.objType == kFolderKind) {
                    vyxdmobj_ObjectFree(was);
                    vyxdmobj_ObjectCopy(was, now);
                }
            }
            plat::VariantClear(objects);
            if (FAILED(vyxdmobj_ObjectListWriteToVariant(objects, &sent.list)))
                hr = E_FAIL;
            return hr;
        }
        case kObjCmdRead: {
            HRESULT hr = vyxobjp_ObjectListRead(command, &list.list, &state.context);
            plat::VariantClear(objects);
            // The list is returned even if the read failed, and hr keeps the read error. A failure
            // to write the variant is reported as E_FAIL in place of either result.
            if (FAILED(vyxdmobj_ObjectListWriteToVariant(objects, &list.list)))
                hr = E_FAIL;
            return hr;
        }
        case kObjCmdDelete: return vyxobjp_ObjectListDelete(command, &list.list, &state.context);
        default: return E_FAIL;
        }
    }

    // The search connection of a call: opened when none is, closed at its end.
    class SearchConnection {
    public:
        explicit SearchConnection(BrixomState& state) : state_(state) {}
        ~SearchConnection()
        {
            if (opened_)
                vyxobjp_SearchConnectionClose(&state_.context.searchConnection);
        }
        SearchConnection(const SearchConnection&) = delete;
        SearchConnection& operator=(const SearchConnection&) = delete;
        HRESULT open()
        {
            if (state_.context.searchConnection)
                return S_OK;
            const HRESULT hr = vyxobjp_SearchConnectionOpen(&state_.context.searchConnection, kLibType,
                                                            state_.context.session.brixom.achSystemAndMachine,
                                                            state_.context.achUserName);
            opened_ = SUCCEEDED(hr);
            return hr;
        }

    private:
        BrixomState& state_;
        bool opened_ = false;
    };

    HRESULT configurationSearch(BrixomRequest& request, VARIANT* results, BrixomState& state)
    {
        auto* search = request.as<::VyxSearch>();
        const LONG scope = search->lSearchType;
        const LONG searchType = search->lSubType;
        SearchConnection connection(state);
        // Scopes 10 and 11 are searched without a search connection; the others cannot go on if it
        // fails to open.
        if (scope != 10 && scope != 11)
            if (const HRESULT hr = connection.open(); FAILED(hr))
                return hr;
        if (searchType == kSearchTypeCompound) {
            // For a compound search the results variant is input as well: it brings the node, a
            // record of kind 4, which the search fills. It is replaced only on success, so after a
            // failure the caller still holds the node as sent.
            BrixomRequest node(kCompoundNodeKind, results);
            if (!node.valid())
                return E_FAIL;
            const HRESULT hr = vyxobjp_CpDocListSearch(request.record(), node.record(), &state.context);
            if (SUCCEEDED(hr))
                node.writeBack(results);
            return hr;
        }
        utlVyxList found{};
        HRESULT hr;
        // The search type decides what kind of entries the list holds. The form pairs the matching
        // write and free functions, so the list must be freed through the same form that was
        // chosen here.
        const VyxSearchListForm form = drvcommon::searchListForm(searchType);
        if (searchType == kSearchTypeFolderAccess) {
            hr = vyxobjp_FolderAccessListGet(&found, request.record(), &state.context);
        } else if (searchType == kSearchTypeFolderMembers) {
            hr = vyxobjp_FolderMemberListGet(&found, request.record(), &state.context);
        } else {
            hr = vyxobjp_CfgSearch(request.record(), &found, &state.context);
            // For scope 1 and type 1 with mode word 0, the objects found are read in a second step
            // before they are returned, by a read command built here. Any other combination
            // returns the list as the search produced it.
            if (SUCCEEDED(hr) && scope == 1 && searchType == 1 && wordAt(search, kSearchModeOffset) == 0) {
                ::ObjectCmd read{};
                vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&read), kLibType, vyxDmObjTypeObjectCmd, nullptr);
                read.lOperation = kObjCmdRead;
                setWordAt(&read, 504, wordAt(&read, 504) & ~1);
                hr = vyxobjp_ObjectListRead(&read, &found, &state.context);
                vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&read));
                plat::VariantClear(results);
                form.write(results, &found);
                form.free(&found);
                return hr;
            }
        }
        if (SUCCEEDED(hr)) {
            plat::VariantClear(results);
            hr = form.write(results, &found);
        }
        form.free(&found);
        return hr;
    }

    HRESULT librarySearch(BrixomRequest& request, VARIANT* results, BrixomState& state)
    {
        auto* search = request.as<::VyxSearch>();
        const LONG scope = search->lSearchType;
        if (scope == kScopeValueList) {
            // The value list is built in a buffer of the largest object size, so whatever the
            // object functions write for this kind fits. The buffer frees itself, but what the
            // object points to needs ObjectFree first.
            std::vector<BYTE> bytes(kDmObjLargestSize);
            DmObj* list = reinterpret_cast<DmObj*>(bytes.data());
            vyxdmobj_ObjectInitialize(list, kLibType, kValueListKind, nullptr);
            HRESULT hr = vyxobjp_LibPropCvlListRead(request.record(), list, &state.context);
            if (SUCCEEDED(hr))
                hr = vyxdmobj_ObjectWriteToVariant(results, list);
            vyxdmobj_ObjectFree(list);
            return hr;
        }
        // Scopes 2 to 6 arrive here and give lists of names. Only documents, scope 7, continue to
        // the search below.
        if (scope != kScopeDocuments) {
            utlVyxList names{};
            HRESULT hr = vyxobjp_NameListRead(request.record(), &names, &state.context);
            if (SUCCEEDED(hr))
                hr = vyxdmobj_NameListWriteToVariant(results, &names);
            vyxdmobj_NameListFree(&names);
            return hr;
        }
        const LONG mode = wordAt(search, kSearchModeOffset) & kDocSearchModeMask;
        if (mode == kDocSearchCheckedOut)
            return checkedOutSearch(request, results, state);
        if (mode != 0 && mode != 1)
            return E_FAIL;
        SearchConnection connection(state);
        if (const HRESULT hr = connection.open(); FAILED(hr))
            return hr;
        const LONG searchType = search->lSubType;
        if (searchType != kSearchTypeResultSet && searchType != kSearchTypeDocIdList)
            return E_FAIL;
        BYTE* view = reinterpret_cast<BYTE*>(search) + kSearchViewSettings;
        auto saved = std::make_unique<BYTE[]>(kSearchViewSettingsSize);
        const bool asIds = searchType == kSearchTypeDocIdList;
        // Ids are obtained by running an ordinary result-set search with blank view settings and
        // reducing its rows to ids. The client's settings are saved as raw bytes, so nothing they
        // refer to is freed by the clearing.
        if (asIds) {
            std::memcpy(saved.get(), view, kSearchViewSettingsSize);
            std::memset(view, 0, kSearchViewSettingsSize);
            search->lSubType = kSearchTypeResultSet;
        }
        DocSearchResults found{};
        HRESULT hr = vyxobjp_DocSearch(request.record(), &found, &state.context.session, &state.context);
        if (SUCCEEDED(hr)) {
            if (asIds) {
                DocIdListHeld ids;
                vyxdmobj_DocIdListFromDocSearchResults(&ids.list, &found);
                hr = vyxdmobj_DocIdListWriteToVariant(results, &ids.list);
            } else {
                hr = vyxdmobj_DocSearchResultsWriteToVariant(results, &found);
            }
        }
        vyxdmobj_DocSearchResultsFree(&found);
        // Restored whether or not the search succeeded, because frame writes this record back to
        // the client, who must find his own settings and search type in it.
        if (asIds) {
            std::memcpy(view, saved.get(), kSearchViewSettingsSize);
            search->lSubType = kSearchTypeDocIdList;
        }
        return hr;
    }

    // Gets the ids of the checked-out documents, then either returns them as they are or passes
    // them to the dispatcher as command 210, which builds the results using the search's view
    // settings. The command goes through this same object, so its calls reuse the open login.
    HRESULT checkedOutSearch(BrixomRequest& request, VARIANT* results, BrixomState& state)
    {
        auto* search = request.as<::VyxSearch>();
        DocIdListHeld ids;
        HRESULT hr = vyxobjp_CheckoutListGet(&ids.list, request.record(), &state.context);
        if (search->lSubType == kSearchTypeDocIdList)
            return SUCCEEDED(hr) && SUCCEEDED(vyxdmobj_DocIdListWriteToVariant(results, &ids.list)) ? S_OK : E_FAIL;
        DmObj* command = nullptr;
        hr = vyxdmobj_ObjectAllocInitialize(&command, kLibType, vyxDmObjTypeDmCmd, nullptr);
        if (FAILED(hr) || !command)
            return FAILED(hr) ? hr : E_OUTOFMEMORY;
        auto* cmd = reinterpret_cast<DmCmd*>(command);
        cmd->hdr.libType = kLibType;
        cmd->cmdId = kCheckedOutCmd;
        LONG options = wordAt(command, kDmCmdOptions);
        options |= 0x1 | 0x2 | 0x20;
        // Bits 0, 1 and 5 are switched on and the seven bits 6 to 12, mask 0x1FC0, are cleared;
        // the rest keep their initial values. Options of 0x40 would become 0x23.
        options &= ~(0x7F << 6);
        setWordAt(command, kDmCmdOptions, options);
        setWordAt(command, kDmCmdRowLimit, 1000);
        std::memcpy(reinterpret_cast<BYTE*>(command) + kDmCmdViewSettings,
                    reinterpret_cast<BYTE*>(search) + kSearchViewSettings, kSearchViewSettingsSize);
        std::memcpy(reinterpret_cast<BYTE*>(command) + kDmCmdViewName,
                    reinterpret_cast<BYTE*>(search) + kSearchViewName, 65);
        hr = VyxDmCmdServerDocIdCmd(cmd, &ids.list, results, this);
        // The settings were copied byte for byte, so anything they refer to still belongs to the
        // search record. They are blanked before the command is freed, so that the free does not
        // release it a second time.
        std::memset(reinterpret_cast<BYTE*>(command) + kDmCmdViewSettings, 0, kSearchViewSettingsSize);
        vyxdmobj_DmCmdAllocFree(&command);
        return hr;
    }

    LONG adminCount_ = 0;
    // Points at one of the two members below and is never null. It may take the address of user_
    // before that member is constructed because nothing is read through it yet. A copied driver
    // would point into the original, so the object has to stay where it was created.
    BrixomState* current_ = &user_;
    BrixomState user_;
    BrixomState admin_;
};

HRESULT createLibrary(IUnknown* outer, REFIID iid, void** object) noexcept
{
    return drvcommon::createLibraryObject<BrixomLibrary>(outer, iid, object);
}

}  // namespace

namespace libp {

// The one function with external linkage here; the class itself stays in the unnamed namespace. As
// it is noexcept, an exception escaping the construction would end the process instead of reaching
// the COM caller.
HRESULT createBrixomLibrary(IUnknown* outer, REFIID iid, void** object) noexcept
{
    return createLibrary(outer, iid, object);
}

}  // namespace libp
