// server/commands/utilities/cfgreads.cpp — configuration reads and searches
// (cache first where asked), blank document profiles, the administrator
// session, state names and role membership.

#include "server/commands/utilities/cdutsinternal.h"

#include "interfaces/vyxcfgstamp.h"
#include "interfaces/vyxdms.h"

#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/records.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/safestring.h"
#include "library/cache/vyxcache.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "platform/bstr.h"
#include "platform/bytearray.h"
#include "platform/comref.h"

#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace cduts;

namespace {

// Answers configuration questions for the server commands, trying the cheapest source first and
// going to the library last. With the cache asked for, vyxcduts_cfgRead tries the library
// configuration kept for the running command, then the client cache, then the process-wide pool,
// and only then sends the library a command. Link searches go through vyxcduts_cfgSearch, and
// linkedNames turns their results into plain names for the state-name and role-membership
// functions. The kept library configuration belongs to one thread and lives between
// vyxcduts_commandScopeEnter and its matching leave; the pool is shared by all threads under a
// lock.
constexpr LONG kCacheFirst = 1;
constexpr LONG kCfgCmdGet = 1;
constexpr const char* kLibCfgName = "Library Configuration";

// Runs body; nothing escapes an export.
template <class Body>
HRESULT guarded(Body&& body)
{
    // The bodies use strings, vectors and make_unique, which can throw. An exception is logged
    // here and becomes E_FAIL, so callers see a failed HRESULT and need no handler of their own.
    try {
        return body();
    } catch (...) {
        CDUTS_ERROR("Unexpected exception");
        return E_FAIL;
    }
}

// The property definitions of the library: the default list, or for a
// library of type 1 on request the view list.
HRESULT readDefinitions(utlVyxList* definitions, const Session& session, LONG viewList)
{
    // The library, machine and URL names come straight from the session record, so the caller has
    // to rule out a failed session before it calls this.
    return vyxcache_clientReadDocPropDefList(definitions, session.library(), session.cacheMachine(),
                                             session.soapUrl(), session.libType(), viewList);
}

// A blank profile of the session's library type, or E_FAIL when the
// session is not logged in.
HRESULT initProfile(DmObj* profile, const Session& session)
{
    // Writes sizeof(DocProfile) bytes whatever the caller allocated, and frees nothing first: a
    // profile that still owns attributes must be freed before it gets here. The clearing comes
    // before the login check, so a refused call still leaves a zeroed profile.
    std::memset(profile, 0, sizeof(DocProfile));
    if (FAILED(session.hr) || !session.record.lLoggedIn)
        return E_FAIL;
    return vyxdmobj_ObjectInitialize(profile, session.libType(), vyxDmObjTypeDocProfile, nullptr);
}

// The repository's own file-name property.
const char* fileNameProperty(LONG libType) { return libType == vyxLibTypeBrixomDS ? "brxVerFileName" : "FileName"; }

// Writes the administrator's credentials into the session's login fields.
void setAdminLogin(LibSession& s, const std::string& user, const std::string& password)
{
    // Each library type keeps its login in its own part of the session record, so only the part
    // that matches the type is filled. A type without a case leaves the record as it was.
    switch (s.hdr.libType) {
    case vyxLibTypeVelcorDoc:
        vyxutil_utlSafeStrcpy(s.velcorDoc.achUser, sizeof s.velcorDoc.achUser, user.c_str());
        vyxutil_utlSafeStrcpy(s.velcorDoc.achPassword, sizeof s.velcorDoc.achPassword, password.c_str());
        // The record was filled from the current session, so the group of the ordinary login is
        // wiped; otherwise the administrator would log in with that user's group.
        std::memset(s.velcorDoc.achGroup, 0, sizeof s.velcorDoc.achGroup);
        break;
    case vyxLibTypeBrixomDS:
        vyxutil_utlSafeStrcpy(s.brixom.achUser, sizeof s.brixom.achUser, user.c_str());
        vyxutil_utlSafeStrcpy(s.brixom.achPassword, sizeof s.brixom.achPassword, password.c_str());
        std::memset(s.brixom.achGroup, 0, sizeof s.brixom.achGroup);
        break;
    case vyxLibTypeHoldfastMgr:
        vyxutil_utlSafeStrcpy(s.holdfast.achUser, sizeof s.holdfast.achUser, user.c_str());
        vyxutil_utlSafeStrcpy(s.holdfast.achPassword, sizeof s.holdfast.achPassword, password.c_str());
        std::memset(s.holdfast.achGroup, 0, sizeof s.holdfast.achGroup);
        break;
    default: break;
    }
}

// A blank profile of the session's library type with one attribute per
// property definition that select takes, in list order; E_FAIL when the
// session is not logged in, the failure of the definition read as it is.
// selection names what select takes: the cache keeps the profile made last
// for the next call made from the same definitions.
template <class Select>
HRESULT blankProfile(DmObj* profile, IVyxDmsLibrary* driver, bool resetRepository, const std::string& selection,
                     Select&& select)
{
    Session session(driver);
    if (const HRESULT hr = initProfile(profile, session); FAILED(hr))
        return hr;
    using Chooser = std::remove_reference_t<Select>;
    // The cache takes a plain function and a context pointer, so this lambda captures nothing and
    // gets select back through the pointer. That pointer refers to the caller's object and is good
    // only while this call runs.
    const auto take = [](const DmObj* definition, void* chooser) -> BOOL {
        return (*static_cast<Chooser*>(chooser))(reinterpret_cast<const DocPropDef*>(definition)) ? 1 : 0;
    };
    return vyxcache_clientMakeBlankDocProfile(
        profile, session.libType(), resetRepository ? kBlankProfileClearHoldfastWord | kBlankProfileClearOtherWords : 0,
        session.library(), session.cacheMachine(), session.soapUrl(), selection.c_str(), take, &select);
}


// The library configuration as a document command read it: a command
// reads it in several of its steps, and no document command changes it, so
// within one command (its outermost call on this thread) the first read
// answers the later ones. Kept by driver, administrator mode and the record
// the caller asked with; gone when the command ends.
struct CommandLibCfg {
    // Number of open scopes on this thread. At 0 nothing is kept or looked up, and clear leaves
    // the count alone.
    int depth = 0;
    IVyxDmsLibrary* driver = nullptr;
    VARIANT_BOOL admin = VARIANT_FALSE;
    // The caller's record as it was before the read, compared byte for byte. A request that
    // differs in any field is therefore read afresh.
    std::vector<BYTE> asked;
    // Owned here and released by clear. Null means nothing is kept, which is why readers test it
    // before they look at the other fields.
    Record* read = nullptr;

    void clear()
    {
        delete read;
        read = nullptr;
        asked.clear();
        driver = nullptr;
    }
};

// Being per thread, it needs no lock, but it also means that enter, the reads and leave must all
// run on the same thread to have an effect.
thread_local CommandLibCfg commandLibCfg;

// The record size of a kind whose serialised form is its bytes (nothing
// else hangs on the record); 0 for others.
LONG plainRecordSize(LONG kind)
{
    const DmObjKind* row = nullptr;
    // A kind with a serialise function may hold data outside its bytes, so it counts as not plain.
    // The 0 sends copyRecord to the full object copy and makes cfgPoolKey give no key, which keeps
    // such kinds out of the pool.
    if (FAILED(vyxdmobj_ObjectKindLookup(&row, kind)) || row->serialize || row->size <= 0)
        return 0;
    return row->size;
}

// Copies a record: byte for byte where the kind is plain, which is what
// the object copy amounts to for such kinds without its round trip through
// the compressed variant form.
HRESULT copyRecord(DmObj* to, const DmObj* from)
{
    // The byte copy needs both records to be of the same kind, because the size is looked up for
    // the source only and the target must have room for it.
    if (to->hdr.objType == from->hdr.objType) {
        if (const LONG size = plainRecordSize(from->hdr.objType)) {
            std::memcpy(static_cast<void*>(to), from, static_cast<std::size_t>(size));
            return S_OK;
        }
    }
    // Whatever the target holds is freed before the copy fills it again, so a failure here can
    // leave the target without its former content. Callers treat a failed copy as a failed read.
    vyxdmobj_ObjectFree(to);
    return vyxdmobj_ObjectCopy(to, from);
}

// Configuration objects as the library answered them, kept across commands
// (and threads) for as long as the library's stamp of their kind stays the
// same: a stamp the driver gives only while it can tell every change to
// those objects, by any server of the library. Kept by the stamp, the
// library, the login, the administrator mode and the record asked with;
// the most recently used kCfgPoolEntries of them.
class CfgPool {
public:
    static constexpr std::size_t kCfgPoolEntries = 32;

    bool take(const std::string& key, DmObj* object)
    {
        // Held until the copy is done: otherwise another thread's keep could evict the entry while
        // its record is being read.
        const std::lock_guard<std::mutex> held(lock_);
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->key != key)
                continue;
            // Moves the hit to the front without copying it, so the back of the list is the entry
            // unused for longest. The entry is then entries_.front(), which the next lines rely
            // on.
            entries_.splice(entries_.begin(), entries_, it);
            // An entry that cannot be copied out is dropped and reported as a miss, so the caller
            // goes on to the library.
            if (FAILED(copyRecord(object, entries_.front().read->object))) {
                entries_.pop_front();
                return false;
            }
            return true;
        }
        return false;
    }

    void keep(std::string key, const DmObj* object)
    {
        // The pool keeps a copy of its own, made before the lock is taken so that other threads do
        // not wait for it. If the copy fails nothing is stored, and the caller's result is
        // unaffected.
        auto read = std::make_unique<Record>(object->hdr.libType, object->hdr.objType);
        if (FAILED(read->hr) || FAILED(copyRecord(read->object, object)))
            return;
        const std::lock_guard<std::mutex> held(lock_);
        // Two threads can miss on the same key and both read the library. Removing the earlier
        // entry keeps keys unique, and the later answer stays.
        std::erase_if(entries_, [&](const Entry& e) { return e.key == key; });
        entries_.push_front(Entry{std::move(key), std::move(read)});
        // One entry goes in per call, so dropping one is enough: a 33rd entry pushes out the last
        // of the 32.
        if (entries_.size() > kCfgPoolEntries)
            entries_.pop_back();
    }

private:
    struct Entry {
        std::string key;
        std::unique_ptr<Record> read;
    };
    std::mutex lock_;
    std::list<Entry> entries_;
};

// Reached through a function so that the pool is built on first use.
CfgPool& cfgPool()
{
    static CfgPool* pool = new CfgPool;   // lives as long as the process: threads may read at exit
    return *pool;
}

// The key the library's answer to object is kept under; empty when the
// driver gives no stamp of the kind now, or the kind's record holds more
// than its bytes.
std::string cfgPoolKey(const DmObj* object, IVyxDmsLibrary* driver, const Session& session)
{
    const LONG size = plainRecordSize(object->hdr.objType);
    if (size == 0)
        return {};
    // The stamp interface is optional. A driver without it gets an empty key, and its answers are
    // read from the library and never pooled.
    plat::ComRef<IVyxDmsConfigStamp> stamps;
    if (FAILED(driver->QueryInterface(IID_IVyxDmsConfigStamp, stamps.out())) || !stamps.p)
        return {};
    plat::Bstr stamp;
    VARIANT_BOOL admin = VARIANT_FALSE;
    // Only S_OK counts as a stamp; another success code means no key, just like a failure.
    if (stamps.p->GetConfigStamp(object->hdr.objType, stamp.out()) != S_OK || !stamp.get() ||
        FAILED(driver->get_AdminEnabled(&admin)))
        return {};
    std::string user;
    std::string group;
    session.userAndGroup(user, group);
    std::string key = stamp.utf8();
    // The zero byte before each part keeps neighbours apart: user "ab" with group "c" gives a
    // different key from user "a" with group "bc". Login and administrator mode are included so
    // that one login's answer is not handed to another.
    for (const std::string& part : {std::string(session.library()), user, group, std::string(admin ? "1" : "0")})
        key.append(1, '\0').append(part);
    key.append(1, '\0');
    const char* bytes = reinterpret_cast<const char*>(object);
    // The bytes are those of the request, so this must run before the library's answer overwrites
    // the object.
    key.append(bytes, static_cast<std::size_t>(size));
    return key;
}

// One configuration object read (cache first when asked).
HRESULT readCfgObject(DmObj* object, IVyxDmsLibrary* driver, LONG source)
{
    Session session(driver);
    if (FAILED(session.hr))
        return session.hr;
    const LONG kind = object->hdr.objType;
    // Remembers the request, because the cache read below works on the caller's object directly.
    Record copy(session.libType(), kind);
    if (FAILED(copy.hr) || FAILED(copyRecord(copy.object, object)))
        return E_FAIL;
    if (source == kCacheFirst) {
        const std::string name = textOf(object->hdr.achName);
        if (vyxcache_clientReadObject(object, session.library(), session.cacheMachine(), session.soapUrl(), kind,
                                      name.c_str()) == S_OK)
            return S_OK;
        // A missed cache read may have changed the object. Restoring it gives the pool key and the
        // library command the request as the caller made it.
        if (FAILED(copyRecord(object, copy.object)))
            return E_FAIL;
    }
    // The stamp is taken before the read: what is kept under it is never
    // older than the stamp.
    std::string key = source == kCacheFirst ? cfgPoolKey(object, driver, session) : std::string();
    // Only a cache-first read has a key, so a caller that asks for the library alone is never
    // answered from the pool.
    if (!key.empty() && cfgPool().take(key, object))
        return S_OK;
    Record command(session.libType(), vyxDmObjTypeCfgCmd);
    if (FAILED(command.hr))
        return command.hr;
    // The operation is written by byte offset into the command record; "get" makes the service
    // fill the object in place.
    std::memcpy(reinterpret_cast<BYTE*>(command.object) + kCfgCmdOperation, &kCfgCmdGet, sizeof kCfgCmdGet);
    const HRESULT hr = vyxlbcmd_cmdProcessServiceCfgCmd(object, command.as<CfgCmd>(), driver);
    // Other success codes are returned to the caller but not pooled, so a later hit can report
    // S_OK truthfully.
    if (hr == S_OK && !key.empty())
        cfgPool().keep(std::move(key), object);
    return hr;
}

bool keptLibCfgApplies(const DmObj* object, IVyxDmsLibrary* driver, LONG source, VARIANT_BOOL* admin)
{
    // Outside a command scope, for library-only reads and for other kinds, the kept record is
    // neither used nor replaced. On success admin holds the driver's mode, which the caller needs
    // for its comparison.
    if (commandLibCfg.depth == 0 || source != kCacheFirst || object->hdr.objType != vyxDmObjTypeLibCfg)
        return false;
    return SUCCEEDED(driver->get_AdminEnabled(admin));
}

const BYTE* libCfgBytes(const DmObj* object) { return reinterpret_cast<const BYTE*>(object); }

} // namespace

// The names of a partial object list from a link search.
HRESULT cduts::linkedNames(std::vector<std::string>& names, IVyxDmsLibrary* driver, LONG libType, LONG source,
                    std::initializer_list<std::pair<LONG, const char*>> levels)
{
    Record search(libType, vyxDmObjTypeVyxSearch);
    HRESULT hr = buildLinkSearch(search, libType, levels);
    if (FAILED(hr))
        return hr;
    utlVyxList found{};
    hr = vyxcduts_cfgSearch(&found, search.as<VyxSearch>(), driver, source);
    // Names are appended to what the vector already holds, and a failed search adds none. They are
    // copied out as strings, so the list can be freed right after.
    for (DWORD i = 0; SUCCEEDED(hr) && i < found.dwNumInList && found.pArray.get(); ++i)
        names.push_back(textOf(partialAt(found, i).hdr.achName));
    vyxdmobj_PartialObjectListFree(&found);
    return hr;
}

void vyxcduts_commandScopeEnter() { ++commandLibCfg.depth; }

void vyxcduts_commandScopeLeave()
{
    // With two nested calls the depth runs 1, 2, 1, 0 and only the last leave clears. A leave
    // without an enter is ignored, so the depth never turns negative.
    if (commandLibCfg.depth > 0 && --commandLibCfg.depth == 0)
        commandLibCfg.clear();
}

HRESULT vyxcduts_getDocPropDefList(utlVyxList* definitions, IVyxDmsLibrary* driver)
{
    plat::TraceScope scope(traceLog(), "vyxcduts_getDocPropDefList");
    if (!definitions || !driver)
        return E_FAIL;
    return guarded([&]() -> HRESULT {
        Session session(driver);
        if (FAILED(session.hr))
            return session.hr;
        return readDefinitions(definitions, session, 1);
    });
}

HRESULT vyxcduts_cfgRead(DmObj* object, IVyxDmsLibrary* driver, LONG source)
{
    plat::TraceScope scope(traceLog(), "vyxcduts_cfgRead");
    // The library configuration and the lifecycle request are read without a name; for the other
    // kinds an empty name is refused before any source is asked.
    if (!object || object->hdr.objType == vyxDmObjTypeNone ||
        (object->hdr.objType != vyxDmObjTypeLibCfg && object->hdr.objType != vyxDmObjTypeWipRequest &&
         !object->hdr.achName[0])) {
        CDUTS_ERROR("pDmObj->hdr.objType is vyxDmObjTypeNone or ");
        CDUTS_ERROR("(pDmObj->hdr.objType != vyxDmObjTypeLibCfg) && (_tcslen (pDmObj->hdr.achName) <= 0) )");
        return E_FAIL;
    }
    if (!driver)
        return E_FAIL;
    return guarded([&]() -> HRESULT {
        VARIANT_BOOL admin = VARIANT_FALSE;
        const bool keep = keptLibCfgApplies(object, driver, source, &admin);
        CommandLibCfg& kept = commandLibCfg;
        // The same driver, administrator mode and request bytes are all needed for a hit. A switch
        // by vyxcduts_LibrarySetAdmin in mid-command therefore leads to a new read.
        if (keep && kept.read && kept.driver == driver && kept.admin == admin &&
            std::memcmp(kept.asked.data(), libCfgBytes(object), sizeof(LibCfg)) == 0) {
            return SUCCEEDED(copyRecord(object, kept.read->object)) ? S_OK : E_FAIL;
        }
        // Saved before the read, which replaces the object's content with the answer.
        std::vector<BYTE> asked;
        if (keep)
            asked.assign(libCfgBytes(object), libCfgBytes(object) + sizeof(LibCfg));
        const HRESULT hr = readCfgObject(object, driver, source);
        if (keep && hr == S_OK) {
            auto read = std::make_unique<Record>(object->hdr.libType, vyxDmObjTypeLibCfg);
            if (SUCCEEDED(read->hr) && SUCCEEDED(copyRecord(read->object, object))) {
                // A single answer is kept, so the former one is released first. If the copy above
                // failed, the former one stays and this read still succeeds.
                kept.clear();
                kept.driver = driver;
                kept.admin = admin;
                kept.asked = std::move(asked);
                kept.read = read.release();
            }
        }
        return hr;
    });
}

HRESULT vyxcduts_cfgSearch(utlVyxList* results, VyxSearch* search, IVyxDmsLibrary* driver, LONG source)
{
    plat::TraceScope scope(traceLog(), "vyxcduts_cfgSearch");
    if (!results || !search || !driver)
        return E_FAIL;
    return guarded([&]() -> HRESULT {
        const LONG levels = linkLevelCount(search);
        // Only link-path searches of one to four levels can be answered from the cache; other
        // searches go to the library even when the cache was asked for.
        if (source == kCacheFirst && search->lSearchType == kSearchCfgLinks && search->lSubType == kSearchModeLinkPath &&
            levels >= 1 && levels <= kLinkLevelMax) {
            Session session(driver);
            if (SUCCEEDED(session.hr)) {
                CfgLink link{};
                vyxdmobj_ObjectInitialize(asDmObj(&link), session.libType(), vyxDmObjTypeCfgLink, nullptr);
                // All levels but the last become nodes of the path, and the last gives the kind to
                // list. For class, state, role the nodes are class and state, and the target is
                // role.
                for (LONG i = 0; i + 1 < levels; ++i)
                    link.aNodes[link.lNodeCount++] = *linkLevel(search, i);
                const LONG target = linkLevel(search, levels - 1)->objType;
                utlVyxList cached{};
                if (vyxcache_clientReadCfgLinksList(&cached, session.library(), session.cacheMachine(),
                                                    session.soapUrl(), asDmObj(&link), target, nullptr) == S_OK) {
                    *results = cached;
                    return S_OK;
                }
                // A miss or a session failure is not an error here: the partial result is freed
                // and the library search below decides.
                vyxdmobj_PartialObjectListFree(&cached);
            }
        }
        return vyxlbcmd_cmdProcessServiceCfgSearch(results, search, driver);
    });
}

HRESULT vyxcduts_createBlankDocProfile(DmObj* profile, LONG /*reserved*/, IVyxDmsLibrary* driver)
{
    plat::TraceScope scope(traceLog(), "vyxcduts_createBlankDocProfile");
    if (!profile || !driver)
        return E_FAIL;
    return guarded([&] { return blankProfile(profile, driver, true, "", [](const DocPropDef*) { return true; }); });
}

HRESULT vyxcduts_createBlankPartialDocProfile(DmObj* profile, IVyxDmsLibrary* driver)
{
    plat::TraceScope scope(traceLog(), "vyxcduts_createBlankPartialDocProfile");
    if (!profile || !driver)
        return E_FAIL;
    return guarded([&]() -> HRESULT {
        LONG libType = vyxLibTypeHoldfastMgr;
        driver->get_LibraryType(&libType);
        Record libCfg(libType, vyxDmObjTypeLibCfg, kLibCfgName);
        if (FAILED(libCfg.hr))
            return libCfg.hr;
        vyxcduts_cfgRead(libCfg.object, driver, kCacheFirst);   // its failure leaves the names empty
        const LibCfgProperties& names = libCfg.as<LibCfg>()->properties;
        // These point into libCfg, which has to outlive the blankProfile call that reads them
        // through the lambda.
        const char* wanted[] = {names.achClass, names.achState, names.achCompoundRelation};
        // The configured names are part of the selection text, so a library with other names does
        // not get a profile cached for these. The line feed after each name keeps their boundaries
        // distinct.
        std::string selection = "taken:";
        for (const char* name : wanted)
            selection.append(name, strnlen(name, sizeof names.achClass)).push_back('\n');
        return blankProfile(profile, driver, false, selection, [&](const DocPropDef* definition) {
            // The file-name property is taken by its internal name, the configured ones by
            // internal or display name. A property left unconfigured selects nothing.
            bool take = sameText(definition->hdr.achName, fileNameProperty(libType));
            for (const char* name : wanted)
                take = take || (name[0] && (sameText(definition->hdr.achName, name) ||
                                            sameText(definition->achDisplayName, name)));
            return take;
        });
    });
}

HRESULT vyxcduts_LibrarySetAdmin(LONG on, const char* user, const char* password, IVyxDmsLibrary* driver)
{
    plat::TraceScope scope(traceLog(), "vyxcduts_LibrarySetAdmin");
    if (!driver)
        return E_FAIL;
    return guarded([&]() -> HRESULT {
        LONG libType = 0;
        VARIANT_BOOL enabled = VARIANT_FALSE;
        if (FAILED(driver->get_LibraryType(&libType)) || FAILED(driver->get_AdminEnabled(&enabled)))
            return E_FAIL;
        // Switching off needs no credentials and comes before any are looked up.
        if (!on)
            return FAILED(driver->put_AdminEnabled(VARIANT_FALSE)) ? E_FAIL : S_OK;
        // Already in administrator mode: the switch is set again, but no new login is made and the
        // given credentials are not used.
        if (enabled != VARIANT_FALSE)
            return FAILED(driver->put_AdminEnabled(VARIANT_TRUE)) ? E_FAIL : S_OK;

        std::string adminUser;
        std::string adminPassword;
        // The caller's user wins over the library configuration. Both texts are cut to a fixed
        // length, 64 and 144 characters, so an unterminated field is not read beyond that.
        if (user && user[0]) {
            adminUser = std::string(user, strnlen(user, 64));
            adminPassword = password ? std::string(password, strnlen(password, 144)) : std::string();
        } else {
            Record libCfg(libType, vyxDmObjTypeLibCfg, kLibCfgName);
            HRESULT hr = libCfg.hr;
            if (SUCCEEDED(hr))
                hr = vyxcduts_cfgRead(libCfg.object, driver, kCacheFirst);
            if (FAILED(hr))
                return hr;
            const LibCfg* cfg = libCfg.as<LibCfg>();
            // The stored login counts only when this bit is set. Without it the user stays empty
            // and the call ends in E_FAIL below.
            if (cfg->dwAdminLoginOptions & 1u) {
                adminUser = textOf(cfg->achAdminUserId);
                adminPassword = textOf(cfg->achAdminPassword);
            }
        }
        if (adminUser.empty()) {
            CDUTS_ERROR("No administrator login for the library");
            return E_FAIL;
        }
        Session session(driver);
        if (FAILED(session.hr))
            return E_FAIL;
        setAdminLogin(session.record, adminUser, adminPassword);
        plat::Variant v;
        if (FAILED(vyxdmobj_ObjectWriteToVariant(&v, asDmObj(&session.record))))
            return E_FAIL;
        // The mode is switched on before the login is attempted, so a failed login has to switch
        // it off again; otherwise the driver would stay in administrator mode without an
        // administrator session.
        if (FAILED(driver->put_AdminEnabled(VARIANT_TRUE)))
            return E_FAIL;
        if (FAILED(driver->SessionLogin(&v))) {
            CDUTS_ERROR("Administrator login failed");
            driver->put_AdminEnabled(VARIANT_FALSE);
            return E_FAIL;
        }
        return S_OK;
    });
}

HRESULT vyxcduts_stateGetStateCfgNameFromDisplayName(char* stateName, const char* className, const char* displayName,
                                                     IVyxDmsLibrary* driver)
{
    plat::TraceScope scope(traceLog(), "vyxcduts_stateGetStateCfgNameFromDisplayName");
    if (!stateName) {
        CDUTS_ERROR("Function argument pchStateCfgName is NULL");
        return E_FAIL;
    }
    if (!className) {
        CDUTS_ERROR("Function argument pchClassName is NULL");
        return E_FAIL;
    }
    if (!displayName) {
        CDUTS_ERROR("Function argument pchStateDisplayName is NULL");
        return E_FAIL;
    }
    return guarded([&]() -> HRESULT {
        LONG libType = vyxLibTypeHoldfastMgr;
        if (driver)
            driver->get_LibraryType(&libType);
        std::vector<std::string> states;
        // The result is not checked: a failed search gives no states, and the display name is then
        // returned as the state name.
        linkedNames(states, driver, libType, kCacheFirst, {{vyxDmObjTypeClassCfg, className}, {vyxDmObjTypeStateCfg, nullptr}});
        for (const std::string& name : states) {
            Record state(libType, vyxDmObjTypeStateCfg, name.c_str());
            // An unreadable state is passed over, so it cannot match. Of several states with the
            // same display name, the first in the list wins.
            if (FAILED(state.hr) || FAILED(vyxcduts_cfgRead(state.object, driver, kCacheFirst)))
                continue;
            if (sameText(state.as<StateCfg>()->achStateName, displayName)) {
                // The caller's buffer must be as large as the header's name field, since that size
                // and not the real one limits the copy.
                vyxutil_utlSafeStrcpy(stateName, sizeof(DmObjHeader::achName), state.object->hdr.achName);
                return S_OK;
            }
        }
        vyxutil_utlSafeStrcpy(stateName, sizeof(DmObjHeader::achName), displayName);
        return S_OK;
    });
}

HRESULT vyxcduts_verifyIfUserOrGrpIsMemberOfRoleByLibrary(const char* className, const char* stateName,
                                                          const char* roleName, const char* userName,
                                                          const char* groupName, IVyxDmsLibrary* driver)
{
    plat::TraceScope scope(traceLog(), "vyxcduts_verifyIfUserOrGrpIsMemberOfRoleByLibrary");
    const struct {
        const char* value;
        const char* message;
    } arguments[] = {
        {className, "Function argument pchClassName is NULL or zero-length"},
        {stateName, "Function argument pchStateName is NULL or zero-length"},
        {roleName, "Function argument pchRoleName is NULL or zero-length"},
        {userName, "Function argument pchUserName is NULL or zero-length"},
        {groupName, "Function argument pchGrpName is NULL or zero-length"},
    };
    // The group is required here too; a login without one has to use vyxcduts_roleHasMember.
    for (const auto& a : arguments)
        if (!a.value || !a.value[0]) {
            CDUTS_ERROR(a.message);
            return E_FAIL;
        }
    return vyxcduts_roleHasMember(className, stateName, roleName, userName, groupName, driver);
}

HRESULT vyxcduts_roleHasMember(const char* className, const char* stateName, const char* roleName,
                               const char* userName, const char* groupName, IVyxDmsLibrary* driver)
{
    if (!className || !className[0] || !stateName || !stateName[0] || !roleName || !roleName[0])
        return E_FAIL;
    return guarded([&]() -> HRESULT {
        LONG libType = vyxLibTypeHoldfastMgr;
        if (driver)
            driver->get_LibraryType(&libType);
        const std::pair<LONG, const char*> members[] = {{vyxDmObjTypeUserCfg, userName},
                                                        {vyxDmObjTypeGroupCfg, groupName}};
        // The user is looked up first and the group only if the user is not linked. With neither
        // name given, the answer is 0.
        for (const auto& [kind, wanted] : members) {
            if (!wanted || !wanted[0])
                continue;
            std::vector<std::string> names;
            // Source 0 goes past the cache, so membership is judged by what the library holds now.
            // A failed search gives no names and so counts as not being a member.
            linkedNames(names, driver, libType, 0,
                        {{vyxDmObjTypeClassCfg, className}, {vyxDmObjTypeStateCfg, stateName},
                         {vyxDmObjTypeRole, roleName}, {kind, nullptr}});
            for (const std::string& name : names)
                if (sameText(name.c_str(), wanted))
                    return 1;
        }
        return 0;
    });
}
