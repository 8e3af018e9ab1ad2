// server/repository/holdfast/objhf/connection.cpp — log-in, log-out, the
// administrator connection, the user's information, the server working
// folder and the folder command.

#include "server/repository/holdfast/objhf/objhfinternal.h"

#include "core/objects/files/tracelogfile.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/session/docid.h"
#include "core/util/encryption.h"
#include "core/util/filedir.h"
#include "core/util/safestring.h"
#include "core/util/textutil.h"
#include "library/cache/vyxcache.h"
#include "platform/file.h"
#include "platform/module.h"
#include "platform/workfolder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>

using namespace objhf;

namespace {

constexpr const char* kLibCfgName = "Library Configuration";
constexpr const char* kAclOwnerPrivilege = "UserACLOwner";

void logUser(HfConnection* connection, UINT message, const std::string& user)
{
    vyxdmobj_TraceLogRscFormatMsgSession(2, &connection->session, plat::ModuleHandle{}, message, user.c_str());
}

bool isConfiguredAdministrator(const std::string& user)
{
    std::stringstream list(setting(kSettingAdminAccounts));
    std::string name;
    while (std::getline(list, name, ';')) {
        char trimmed[257] = {};
        vyxutil_utlSafeStrcpy(trimmed, sizeof trimmed, name.c_str());
        vyxutil_utlTrimSpace(trimmed);
        if (trimmed[0] && vyxutil_utlStricmp(trimmed, user.c_str()) == 0)
            return true;
    }
    return false;
}

// The user's groups into the session's group list and its active group,
// read with the group name list on the given connection.
HRESULT readGroups(HfConnection* connection, HfConnection* reader, const std::string& user)
{
    auto& s = connection->session.holdfast;
    auto search = std::make_unique<VyxSearch>();
    HRESULT hr = vyxdmobj_ObjectInitialize(asDmObj(search.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeVyxSearch,
                                           nullptr);
    if (FAILED(hr))
        return hr;
    search->lSearchType = 3;
    auto* parameters = reinterpret_cast<BYTE*>(search.get()) + kNameListParameters;
    const LONG oneUser = 1;
    std::memcpy(parameters + kGroupsUserFlag, &oneUser, sizeof oneUser);
    vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(parameters + kGroupsUserName), 133, user.c_str());
    hr = vyxobjhf_NameListReadGroups(asDmObj(search.get()), &s.groups, reader);
    vyxdmobj_ObjectFree(asDmObj(search.get()));
    if (FAILED(hr))
        return hr;
    const DWORD count = s.groups.pArray.get() ? s.groups.dwNumInList : 0;
    if (count == 0) {
        plat::traceDetail(traceLog(), "No active group");
        std::memset(s.achGroup, 0, sizeof s.achGroup);
        std::memset(s.achGroupDescription, 0, sizeof s.achGroupDescription);
        return S_OK;
    }
    auto* entries = static_cast<NameEntry*>(s.groups.pArray.get());
    const NameEntry* active = nullptr;
    for (DWORD i = 0; i < count; ++i) {
        if (!active && s.achGroup[0] && vyxutil_utlStricmp(entries[i].achName, s.achGroup) == 0)
            active = &entries[i];
    }
    if (active) {
        plat::tracef(traceLog(), plat::kTraceData, "Active group found: %s", active->achName);
    } else {
        active = &entries[0];
        plat::tracef(traceLog(), plat::kTraceDetail, "Using first group for active group: %s", active->achName);
    }
    setText(s.achGroup, active->achName);
    setText(s.achGroupDescription, active->achDisplayName);
    return S_OK;
}

}  // namespace

// ---- Log-in and log-out ----------------------------------------------------------------

HRESULT vyxobjhf_ConnectionLogin(HfConnection* connection)
{
    if (!connection)
        return E_POINTER;
    Operation op(connection, "vyxobjhf_ConnectionLogin");
    connection->session.dwLoginTick = tickCount();
    connection->lLoggedIn = 0;
    HRESULT hr = E_FAIL;
    try {
        if (!connection->datastore) {
            connection->datastore = new HfDatastore;
        } else if (connection->datastore->connection.isConnected()) {
            std::string current = connection->datastore->connection.userName();
            logUser(connection, kMsgDisconnectingCurrent, current);
            plat::tracef(traceLog(), plat::kTraceDetail, "Disconnecting current session: %s", current.c_str());
            connection->datastore->connection.disconnect();
            logUser(connection, kMsgDisconnectedCurrent, current);
            plat::tracef(traceLog(), plat::kTraceDetail, "Finished disconnecting current session: %s",
                         current.c_str());
        }
        const auto& s = connection->session.holdfast;
        logUser(connection, kMsgConnecting, s.achUser);
        plat::tracef(traceLog(), plat::kTraceDetail, "Connecting as: %s", s.achUser);
        char password[kHfClearPasswordSize + 1] = {};
        std::memcpy(password, connection->achClearPassword, kHfClearPasswordSize);
        // A session the library service kept for a login carries its token
        // and no password: the repository's record of the login stands for it.
        const std::string token(connection->session.achServiceToken,
                                strnlen(connection->session.achServiceToken, sizeof connection->session.achServiceToken));
        if (!password[0] && !token.empty())
            connection->datastore->connection.connectWithLoginToken(s.achLibrarySystem, s.achUser, token);
        else
            connection->datastore->connection.connect(s.achLibrarySystem, s.achUser, password, "");
        std::memset(password, 0, sizeof password);
        logUser(connection, kMsgConnected, s.achUser);
        plat::tracef(traceLog(), plat::kTraceDetail, "Finished connecting as: %s", s.achUser);
        hr = S_OK;
    } catch (const hf::Exception& e) {
        vyxobjhf_HandleException(&hr, nullptr, e, connection, "QanObjHf", __LINE__);
        if (e.errorId() == hf::kErrConnectRefused &&
            (e.returnCode() == kRcLoginRefusedA || e.returnCode() == kRcLoginRefusedB))
            hr = kLoginRefused;
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    } catch (...) {
        hr = E_FAIL;
    }
    if (FAILED(hr)) {
        sessionError(connection).hrCode = hr;
        delete connection->datastore;
        connection->datastore = nullptr;
        OBJHF_FAIL("Error logging in");
    } else {
        connection->lLoggedIn = 1;
    }
    return op.finish(hr);
}

HRESULT vyxobjhf_YRDatastoreLogout(HfDatastore** datastore, LibSession* session)
{
    plat::traceEntered(traceLog(), "vyxobjhf_YRDatastoreLogout");
    if (session)
        vyxdmobj_TraceLogRscFormatMsgSession(3, session, plat::ModuleHandle{}, kMsgOperationStart, "vyxobjhf_YRDatastoreLogout");
    const std::uint32_t start = tickCount();
    if (datastore && *datastore) {
        try {
            auto& repository = (*datastore)->connection;
            if (repository.isConnected()) {
                std::string user = repository.userName();
                if (session)
                    vyxdmobj_TraceLogRscFormatMsgSession(2, session, plat::ModuleHandle{}, kMsgDisconnecting, user.c_str());
                plat::tracef(traceLog(), plat::kTraceDetail, "Disconnecting session: %s", user.c_str());
                repository.disconnect();
                if (session)
                    vyxdmobj_TraceLogRscFormatMsgSession(2, session, plat::ModuleHandle{}, kMsgDisconnectedCurrent, user.c_str());
                plat::tracef(traceLog(), plat::kTraceDetail, "Finished disconnecting session: %s", user.c_str());
            }
        } catch (...) {
            plat::traceDetail(traceLog(), "Ignore disconnect errors");
        }
        delete *datastore;
        *datastore = nullptr;
    }
    if (session) {
        const int elapsed = static_cast<int>(tickCount() - session->dwLoginTick);
        vyxdmobj_TraceLogRscFormatMsgSession(2, session, plat::ModuleHandle{}, kMsgSessionTime, elapsed);
        plat::tracef(traceLog(), plat::kTraceWarning, "Total session time: %d", elapsed);
        vyxdmobj_TraceLogRscFormatMsgSession(3, session, plat::ModuleHandle{}, kMsgOperationEnd, "vyxobjhf_YRDatastoreLogout", 0,
                                             static_cast<int>(tickCount() - start));
    }
    plat::traceExiting(traceLog(), "vyxobjhf_YRDatastoreLogout");
    return S_OK;
}

HRESULT vyxobjhf_ConnectionLogout(HfConnection* connection)
{
    if (!connection)
        return E_POINTER;
    Operation op(connection, "vyxobjhf_ConnectionLogout");
    vyxobjhf_ConnectionCachedYrDdoFree(connection);
    HRESULT hr = vyxobjhf_YRDatastoreLogout(&connection->datastore, &connection->session);
    if (FAILED(hr)) {
        OBJHF_FAIL("Error with datastore logout");
        return op.finish(hr);
    }
    connection->lLoggedIn = 0;
    return op.finish(S_OK);
}

// ---- The administrator connection --------------------------------------------------------

HRESULT vyxobjhf_AdminSessionFromLibCfg(HfConnection* connection, const LibCfg* libCfg)
{
    HfConnection* admin = connection ? connection->adminConnection : nullptr;
    if (!admin || !libCfg)
        return E_INVALIDARG;
    if (admin != connection) {
        // The old session's lists are the administrator's own; the copied
        // group list is the user's and is not kept.
        vyxdmobj_ObjectFree(asDmObj(&admin->session));
        std::memcpy(static_cast<void*>(&admin->session), &connection->session, sizeof(LibSession));
        admin->session.holdfast.groups = utlVyxList{};
    }
    if (!(libCfg->dwAdminLoginOptions & 1u)) {
        // A library whose configuration names no administrator login (every
        // new one) works on the user's own connection; each login asks, so
        // this is no failure to log.
        plat::traceDetail(traceLog(), "Libcfg login is not enabled for admin use");
        return E_FAIL;
    }
    auto& s = admin->session.holdfast;
    vyxutil_utlSafeStrncpy(s.achUser, sizeof s.achUser, libCfg->achAdminUserId, sizeof s.achUser - 1);
    vyxutil_utlSafeStrncpy(s.achPassword, sizeof s.achPassword, libCfg->achAdminPassword, sizeof s.achPassword - 1);
    std::memset(s.achGroup, 0, sizeof s.achGroup);
    s.lFullAccess = 1;
    std::memset(admin->achClearPassword, 0, sizeof admin->achClearPassword);
    DWORD size = sizeof admin->achClearPassword;
    if (!vyxutil_utlStringDecrypt(admin->achClearPassword, &size, s.achPassword, nullptr, 0) || size == 0) {
        std::memset(admin->achClearPassword, 0, sizeof admin->achClearPassword);
        OBJHF_FAIL("Error decrypting admin password");
        return E_FAIL;
    }
    admin->achClearPassword[sizeof admin->achClearPassword - 1] = '\0';
    return S_OK;
}

namespace {

HRESULT getAdminSession(HfConnection* connection, Operation& op)
{
    HfConnection* admin = connection->adminConnection;
    if (admin->session.holdfast.lKeepSession && admin->datastore) {
        vyxdmobj_TraceLogPrintfMessageSession(5, &connection->session, "Using existing admin session.");
        plat::traceDetail(traceLog(), "Using existing admin session.");
        return op.finish(S_OK);
    }
    if (!admin->achClearPassword[0]) {
        std::unique_ptr<LibCfg> libCfg(new LibCfg{});
        HRESULT hr = vyxdmobj_ObjectInitialize(asDmObj(libCfg.get()), vyxLibTypeHoldfastMgr, vyxDmObjTypeLibCfg,
                                               nullptr);
        if (SUCCEEDED(hr))
            hr = vyxutil_utlSafeStrcpy(libCfg->hdr.achName, sizeof libCfg->hdr.achName, kLibCfgName);
        if (FAILED(hr)) {
            plat::tracef(traceLog(), plat::kTraceError, "Error copying: %s", kLibCfgName);
            return op.finish(hr);
        }
        // The client cache first; the repository when the cache cannot give it.
        const LibSession& s = connection->session;
        if (vyxcache_clientReadObject(asDmObj(libCfg.get()), s.hdr.achName, s.achServerCacheMachine, "",
                                      vyxDmObjTypeLibCfg, kLibCfgName) != S_OK) {
            ObjectCmd command{};
            vyxdmobj_ObjectInitialize(asDmObj(&command), vyxLibTypeHoldfastMgr, vyxDmObjTypeObjectCmd, nullptr);
            command.lOperation = kObjCmdRead;
            hr = vyxobjhf_ObjectRead(&command, asDmObj(libCfg.get()), connection);
            if (FAILED(hr))
                OBJHF_FAIL("Error reading libcfg object");
        }
        if (SUCCEEDED(hr))
            hr = vyxobjhf_AdminSessionFromLibCfg(connection, libCfg.get());
        vyxdmobj_ObjectFree(asDmObj(libCfg.get()));
        if (FAILED(hr))
            return op.finish(hr);
    }
    HRESULT hr = vyxobjhf_ConnectionLogin(admin);
    if (FAILED(hr)) {
        OBJHF_FAIL("Error connecting with admin connection");
        return op.finish(hr);
    }
    std::memcpy(admin->session.achSessionLogFile, connection->session.achSessionLogFile,
                sizeof admin->session.achSessionLogFile);
    return op.finish(S_OK);
}

}  // namespace

HRESULT vyxobjhf_GetAdminSession(HfConnection* connection)
{
    if (!connection || !connection->adminConnection)
        return E_INVALIDARG;
    Operation op(connection, "vyxobjhf_GetAdminSession");
    return op.finish(OBJHF_GUARDED(connection, [&] { return getAdminSession(connection, op); }));
}

// ---- The stamp of the configuration ------------------------------------------------------

HRESULT vyxobjhf_ConnectionConfigStamp(LONG kind, char* stamp, DWORD size, HfConnection* connection)
{
    if (!stamp || size == 0 || !connection)
        return E_POINTER;
    stamp[0] = '\0';
    hf::Connection* repository = datastoreOf(connection);
    if (!repository || !repository->isConnected())
        return E_FAIL;
    // Only kinds read wholly from their own configuration item (the plain
    // read of the table) are stamped; the library configuration reads the
    // records settings too, which are counted nowhere when they exist.
    const HfObjectInfo* row = nullptr;
    const HfObjectInfo* plain = nullptr;
    if (FAILED(vyxobjhf_ObjectGetInfo(&row, kind)) || FAILED(vyxobjhf_ObjectGetInfo(&plain, vyxDmObjTypeLibCfg)) ||
        !row->itemType || row->read != plain->read)
        return S_FALSE;
    try {
        auto defs = repository->definitions();
        std::optional<std::string> text = repository->changeStamp(row->itemType);
        if (!text) {
            defs.countItemChanges(row->itemType);   // once for the repository, by its first reader
            text = repository->changeStamp(row->itemType);
        }
        if (!text)
            return S_FALSE;
        if (kind == vyxDmObjTypeLibCfg) {
            // The stamp holds the definitions' generation: under the same one
            // the records settings are as absent as they were.
            thread_local std::string withoutRecords;
            if (*text != withoutRecords) {
                if (defs.itemType("Ostraconfig") || defs.componentType("Ostraconfig"))
                    return S_FALSE;
                withoutRecords = *text;
            }
        }
        if (text->size() + 1 > size)
            return E_FAIL;
        std::memcpy(stamp, text->c_str(), text->size() + 1);
        return S_OK;
    } catch (...) {
        stamp[0] = '\0';
        return E_FAIL;
    }
}

// ---- The user's information ----------------------------------------------------------------

HRESULT vyxobjhf_ConnectionGetInfo(HfConnection* connection)
{
    if (!connection)
        return E_POINTER;
    Operation op(connection, "vyxobjhf_ConnectionGetInfo");
    hf::Connection* own = datastoreOf(connection);
    hf::Connection* admin = nullptr;
    if (connection->adminConnection && connection->adminConnection != connection &&
        SUCCEEDED(vyxobjhf_GetAdminSession(connection)))
        admin = datastoreOf(connection->adminConnection);
    hf::Connection* repository = admin ? admin : own;
    if (!repository || !own) {
        OBJHF_FAIL("Error getting datastore def");
        return op.finish(E_FAIL);
    }
    return op.finish(OBJHF_GUARDED(connection, [&]() -> HRESULT {
        auto& s = connection->session.holdfast;
        const std::string current = own->userName();
        auto users = repository->users();
        auto user = users.user(current);
        if (!user) {
            OBJHF_FAIL("Error getting user management");
            return E_FAIL;
        }
        setText(s.achUser, user->name);
        plat::tracef(traceLog(), plat::kTraceData, "UserID: %s", s.achUser);
        setText(s.achUserDescription, user->description);
        s.lFullAccess = (isConfiguredAdministrator(user->name) || user->privilegeSet == kAllPrivs) ? 1 : 0;

        HfConnection* reader = admin ? connection->adminConnection : connection;
        HRESULT groups = readGroups(connection, reader, user->name);
        if (FAILED(groups))
            OBJHF_FAIL("Error reading groups namelist");

        s.lAclOwner = 0;
        auto authorization = repository->authorization();
        if (auto privilege = authorization.privilege(kAclOwnerPrivilege)) {
            for (const auto& p : authorization.privilegesOfUser(user->name))
                if (p.id == privilege->id) {
                    s.lAclOwner = 1;
                    plat::traceData(traceLog(), "UserACLOwner privilege is in user's general privset");
                    break;
                }
        }
        return S_OK;
    }));
}

// ---- Working folder and folder command -------------------------------------------------------

HRESULT vyxobjhf_CreateServerTempDir(char* path, std::size_t size, plat::ModuleHandle /*module*/)
{
    if (!path || size == 0)
        return E_INVALIDARG;
    // Module-relative data lives in the data home; the folder is marked as
    // this process's, so that a later server removes it if this one is killed.
    std::string result;
    if (plat::createWorkingFolder(plat::workingFolderRoot(), &result) != 0)
        return E_FAIL;
    if (result.size() >= size) {
        plat::removeDirectory(result);
        return E_FAIL;
    }
    vyxutil_utlSafeStrcpy(path, size, result.c_str());
    plat::tracef(traceLog(), plat::kTraceData, "Directory path: %s", path);
    return S_OK;
}

HRESULT vyxfolderhf_folderCmd(DmObj* folderCmd, VARIANT* result, HfConnection* connection)
{
    Operation op(connection, "vyxfolderhf_folderCmd");
    const auto* command = reinterpret_cast<const FolderCmd*>(folderCmd);
    switch (command->lOperation) {
    case 1:
        plat::traceData(traceLog(), "Get folder command");
        return op.finish(E_FAIL);
    case 2: {
        plat::traceData(traceLog(), "Get folder list command");
        if (!result)
            return op.finish(E_INVALIDARG);
        plat::VariantClear(result);
        utlVyxList list{};
        HRESULT hr = vyxdmobj_CacheFolderListWriteToVariant(result, &list);
        return op.finish(hr);
    }
    default:
        plat::traceData(traceLog(), "Other folder commands");
        return op.finish(E_FAIL);
    }
}
