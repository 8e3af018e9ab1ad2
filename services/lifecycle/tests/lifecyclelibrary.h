// services/lifecycle/tests/lifecyclelibrary.h — a Holdfast library on disk
// for the lifecycle service's tests and benchmark: a document item type with
// the class, state and number properties, the class "Drawing" with its three
// states, a numbering, a print configuration and a notification; documents
// added and transitions queued through the library's own commands; the
// service's library list in the registry. No GoogleTest here: failures
// throw std::runtime_error.
#pragma once

#include "core/objects/dmobj.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/records.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/records/requestrecords.h"
#include "core/objects/session/docid.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/session/session.h"
#include "core/util/safestring.h"
#include "library/cache/vyxcache.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "library/libmg.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "server/repository/holdfast/holdfast.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace lifecycletest {

namespace fs = std::filesystem;

// Builds a complete library and drives it through the library's own command calls, so that the
// service under test finds real records, documents and requests. The constructor creates the
// repository, logs in, stores the configuration and then writes the registry list; the order
// matters, because each store goes through the logged-in client record. A document id returned by
// add is what transition, attribute and the request searches take. Searches read queue entries as
// raw bytes and turn them into plain values, which the counting and lookup helpers filter by item
// id. Setup steps that fail throw, while a failed search only yields an empty result.
inline void require(bool ok, const std::string& what)
{
    if (!ok)
        throw std::runtime_error("lifecycle library: " + what);
}

// Registers the COM classes of a module of the suite, once per module.
inline void registerComServer(const char* module)
{
    // A static in an inline function is one object for the whole program, so test sources that
    // include this header share the set.
    static std::set<std::string> registered;
    if (registered.count(module))
        return;
    const plat::ModuleHandle handle = plat::loadModule(module);
    // A module that does not load leaves the function pointer null, so the check below reports a
    // failed load and a missing entry point alike.
    auto registerServer = handle ? plat::moduleFunction<HRESULT (*)()>(handle, "DllRegisterServer") : nullptr;
    require(registerServer && registerServer() == S_OK, std::string(module) + " does not register its classes");
    // Recorded only after success: a module that failed is tried again on the next call instead of
    // being taken as registered.
    registered.insert(module);
}

inline constexpr const char* kLibrary = "lifecycle";
inline constexpr const char* kService = "ORVDMLifeCycleManager";
inline constexpr const char* kAdmin = "admin";
inline constexpr const char* kPassword = "lifecycle-admin-secret";
// Item type and class carry the same text but play different parts: the first names the
// repository's type, the second a class configuration that points to it. "Sketch" is a second
// class on the same item type.
inline constexpr const char* kItemType = "Drawing";
inline constexpr const char* kClass = "Drawing";
inline constexpr LONG kCfgNew = 3, kCfgRead = 1, kCfgModify = 5;
inline constexpr LONG kCmdAdd = 4, kCmdTransition = 40;
// This and the next constant are byte offsets into a document command record, used with
// Record::bytes(). The class name is written at the first, a whole lifecycle request is laid over
// the second.
inline constexpr std::size_t kClassField = 4545;
inline constexpr std::size_t kTransitionTemplate = 3836;
inline const ClientCheck kNoCheck{0, 0, 0};

// Transition options of a state.
inline constexpr DWORD kPrints = 1u << 4, kNumbering = 1u << 8;

// The size is deduced from the array, so the limit cannot drift from the field. A plain pointer
// does not compile here; text at a raw offset needs its limit passed by hand, as in add.
template <std::size_t N> void setText(char (&field)[N], const std::string& value)
{
    vyxutil_utlSafeStrcpy(field, N, value.c_str());
}

// A record in a block of the suite's allocator, as what travels attached
// to a command must be.
struct Record {
    // The block lives exactly as long as the Record, so pointers from get, as and bytes must not
    // be kept beyond it. Pass a Record by reference or pointer, as store and readRequest do.
    DmObj* object = nullptr;
    Record(LONG kind, const std::string& name = {})
    {
        vyxdmobj_ObjectAllocInitialize(&object, vyxLibTypeHoldfastMgr, kind, nullptr);
        setText(get()->hdr.achName, name);
    }
    ~Record() { vyxdmobj_ObjectAllocFree(&object); }
    DmObj* get() { return object; }
    // Only reinterprets the block, without a check: T has to be the structure that belongs to the
    // kind given to the constructor.
    template <class T> T* as() { return reinterpret_cast<T*>(object); }
    BYTE* bytes() { return reinterpret_cast<BYTE*>(object); }
};

inline std::unique_ptr<ClientLib> libraryRecord()
{
    auto lib = std::make_unique<ClientLib>();
    // Has to come before the sessions are initialised, as it would wipe their headers and names.
    std::memset(static_cast<void*>(lib.get()), 0, sizeof *lib);
    for (LibSession* s : {&lib->login, &lib->session}) {
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(s), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
        setText(s->hdr.achName, kLibrary);
        setText(s->achVyxLibraryMachine, plat::computerName());
        setText(s->achClientCacheServer, plat::computerName());
        setText(s->holdfast.achLibrarySystem, kLibrary);
    }
    // Only the login session gets user and password; the other one carries just the names set in
    // the loop.
    vyxdmobj_SessionSetUserGroupPassword(&lib->login, kAdmin, nullptr, kPassword, 0);
    lib->dwFlags = kClientLibSaveLogin | kClientLibEnableLogging | kClientLibEnableVerboseLogging;
    lib->dwMaxLogFileSizeK = 4096;
    return lib;
}

// One stored lifecycle request: its key and state word.
struct Stored {
    // Two texts of the search entry joined by '|'. readRequest takes the part after the bar as the
    // short id of the request.
    std::string key;
    DWORD flags;
    // The document's item id, by which count and lifecycleRequestOf match.
    std::string item;
};

// The library of the tests, made once: a document item type with the
// class, state and number properties, the class "Drawing" with its three
// states, a numbering, a print configuration and a notification; the
// service's library list in the registry.
class Library {
public:
    // The documents' files go under inputs.
    explicit Library(const fs::path& inputs) : inputs_(inputs)
    {
        fs::create_directories(inputs_);
        registerComServer("QanTrans");
        registerComServer("QanLibHf");
        // The repository must exist before anything connects to it. This direct connection defines
        // the item type here and later serves attribute(), independently of the client record.
        hf::Connection::createRepository(kLibrary, {kAdmin, kPassword});
        repo_.connect(kLibrary, kAdmin, kPassword);
        auto defs = repo_.definitions();
        // The attributes are defined first because the item type below refers to them by name. The
        // width of 64 is also the value size that add gives each profile attribute.
        for (const char* name : {"FileName", "DcTitle", "DocClass", "State", "DocNumber"})
            defs.addAttribute({name, name, hf::kAttrVarChar, 64});
        hf::ItemTypeDef drawing;
        drawing.name = kItemType;
        drawing.classification = 2;
        drawing.attributes = {{"FileName"}, {"DcTitle"}, {"DocClass"}, {"State"}, {"DocNumber"}};
        defs.addItemType(drawing);

        // From here on this record is the login passed to the configuration, document and search
        // commands, so nothing may be stored before the two calls below succeed.
        lib_ = libraryRecord();
        require(vyxlibmg_libraryLogin(lib_.get(), 0, {}) == S_OK, "vyxlibmg_libraryLogin");
        require(vyxlibmg_libraryObjectActivate(lib_.get(), 0, {}) == S_OK, "vyxlibmg_libraryObjectActivate");

        // Tells the library which attributes hold class and state; the texts must match the
        // attribute names defined above.
        Record libCfg(vyxDmObjTypeLibCfg, "");
        setText(libCfg.as<LibCfg>()->properties.achClass, "DocClass");
        setText(libCfg.as<LibCfg>()->properties.achState, "State");
        store(libCfg);
        Record cls(vyxDmObjTypeClassCfg, kClass);
        setText(cls.as<ClassCfg>()->lib.achHoldfast, kItemType);
        cls.as<ClassCfg>()->dwMode = 2;
        setText(cls.as<ClassCfg>()->achText2692, "DrawingNumbers");   // its numbering
        setText(cls.as<ClassCfg>()->achText2757, "DocNumber");        // the property it fills
        store(cls);
        // Leaves the two numbering texts empty, which is its one difference from the class above
        // apart from the name.
        Record unnumbered(vyxDmObjTypeClassCfg, "Sketch");
        setText(unnumbered.as<ClassCfg>()->lib.achHoldfast, kItemType);
        unnumbered.as<ClassCfg>()->dwMode = 2;
        store(unnumbered);
        Record numbers(vyxDmObjTypeDocNumberCfg, "DrawingNumbers");
        // 1 | 64 = 65: the low bit says numeric, the digit count starts at bit 4. The text set
        // below is four digits wide to match.
        numbers.as<DocNumberCfg>()->dwFlags = 1u | (4u << 4);   // numeric, four digits
        setText(numbers.as<DocNumberCfg>()->achText61, "0100");
        store(numbers);
        // Print configurations are read from the cache alone.
        Record plotter(vyxDmObjTypePrintCfg, "Plotter");
        require(vyxcache_serverWriteObject(plotter.get(), kLibrary, &kNoCheck, 0) == S_OK, "vyxcache_serverWriteObject");
        Record notice(vyxDmObjTypeNotification, "ReleaseNotice");
        notice.as<NotifyCfg>()->dwFlags1152 = 6;   // high priority
        store(notice);
        state("InWork", 0);
        state("Released", kNumbering | kPrints, {"Plotter"});
        state("Obsolete", 0);
        links({{vyxDmObjTypeClassCfg, kClass}}, vyxDmObjTypeStateCfg, {"InWork", "Released", "Obsolete"});
        // A path of two nodes ties the notification to "Released" within this class; the other
        // states, and "Sketch", get none.
        links({{vyxDmObjTypeClassCfg, kClass}, {vyxDmObjTypeStateCfg, "Released"}}, vyxDmObjTypeNotification,
              {"ReleaseNotice"});
        // Sketch: the same states; no numbering configured.
        links({{vyxDmObjTypeClassCfg, "Sketch"}}, vyxDmObjTypeStateCfg, {"InWork", "Released"});

        const std::string serviceKey = std::string("SOFTWARE\\ORV\\Tq5 Corvane\\") + kService;
        // Clears what an earlier run left under the service's key, so the list and session values
        // written below are the only ones there.
        plat::regDeleteTree(HKEY_LOCAL_MACHINE, serviceKey.c_str());
        // A fresh record is written instead of lib_, which has already been through login and
        // activation.
        auto record = libraryRecord();
        utlVyxList list{};
        vyxutil_utlVyxListAdd(&list, record.get(), sizeof(ClientLib));
        require(vyxlibmg_libraryListWriteToRegistry(HKEY_LOCAL_MACHINE, serviceKey.c_str(), &list) == S_OK, "vyxlibmg_libraryListWriteToRegistry");
        vyxutil_utlVyxListFree(&list, nullptr, sizeof(ClientLib));
        // Must follow the deletion of the tree above, which would otherwise take these values with
        // it.
        setSessions(1);
    }

    // The service's sessions on the library, a pass a second.
    void setSessions(DWORD sessions)
    {
        // Can be called again later to change the number of sessions; the other two values are
        // then written again unchanged.
        HKEY key{};
        const std::string libKey = std::string("SOFTWARE\\ORV\\Tq5 Corvane\\") + kService + "\\Libraries\\" + kLibrary;
        require(plat::regCreateKey(HKEY_LOCAL_MACHINE, libKey.c_str(), plat::KEY_ALL_ACCESS, &key, nullptr) == 0u,
                "the service's library key");
        const DWORD one = 1;
        plat::regSetValue(key, "Sessions", plat::REG_DWORD, &sessions, 4);
        plat::regSetValue(key, "CheckEverySecs", plat::REG_DWORD, &one, 4);
        // No reader of the status pipe waits for its first texts.
        const DWORD noStartDelay = 0;
        plat::regSetValue(key, "SessionStartDelayMs", plat::REG_DWORD, &noStartDelay, 4);
        plat::regCloseKey(key);
    }
    // Logs out while the record still exists; lib_ itself is destroyed after this body has run.
    ~Library() { vyxlibmg_libraryLogout(lib_.get()); }

    HRESULT cfg(DmObj* object, LONG code)
    {
        Record cmd(vyxDmObjTypeCfgCmd);
        // Copied bytewise because the operation is addressed by offset, not by a typed member.
        std::memcpy(cmd.bytes() + kCfgCmdOperation, &code, sizeof code);
        // The object serves both ways: for kCfgNew it is the record to store, for kCfgRead it
        // carries the key in and the full record out, as readRequest relies on.
        return vyxlbcmd_cmdProcessCfgCmd(object, cmd.as<CfgCmd>(), {}, lib_.get());
    }

    // Into the library and into its server cache, as a designer's update leaves it.
    void store(Record& object)
    {
        // Runs before the cache write, so a record the library refuses throws here and is not put
        // into the cache by this call. The record's own name is the error text.
        require(cfg(object.get(), kCfgNew) == S_OK, object.get()->hdr.achName);
        require(vyxcache_serverWriteObject(object.get(), kLibrary, &kNoCheck, 0) == S_OK, "vyxcache_serverWriteObject");
    }

    void state(const std::string& name, DWORD transitionOptions, std::vector<std::string> prints = {})
    {
        Record s(vyxDmObjTypeStateCfg, name);
        auto* cfg = s.as<StateCfg>();
        setText(cfg->achStateName, name);
        cfg->dwFlags3692 = transitionOptions;
        // Names fill the slots from 0 upwards in the order given, so the list must not be longer
        // than the array in the state record.
        for (std::size_t i = 0; i < prints.size(); ++i)
            setText(cfg->aachNames64048[i], prints[i]);
        store(s);
    }

    void links(std::vector<std::pair<LONG, std::string>> path, LONG kind, std::vector<std::string> names)
    {
        CfgLink link{};
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&link), vyxLibTypeHoldfastMgr, vyxDmObjTypeCfgLink, nullptr);
        // Nodes run from the outside in. For {class "Drawing", state "Released"} the class lands
        // in node 0, the state in node 1, and the count ends at 2.
        for (const auto& [k, n] : path) {
            link.aNodes[link.lNodeCount].objType = k;
            // The count is raised in this statement only, after the line above has used it as the
            // index of the same node.
            setText(link.aNodes[link.lNodeCount++].achName, n);
        }
        utlVyxList list{};
        // A link target needs only type, library type and name, so partial objects are enough;
        // kind is the type of all targets in one call.
        for (const std::string& n : names) {
            PartialObject p{};
            p.hdr.objType = kind;
            p.hdr.libType = vyxLibTypeHoldfastMgr;
            setText(p.hdr.achName, n);
            vyxdmobj_PartialObjectListAddObject(&list, &p);
        }
        require(vyxcache_serverWriteCfgLinksList(nullptr, &list, kLibrary, reinterpret_cast<DmObj*>(&link), kind,
                                                   nullptr, &kNoCheck, 0) == S_OK, "vyxcache_serverWriteCfgLinksList");
        vyxdmobj_PartialObjectListFree(&list);
    }

    // A document of a class in the state "In Work".
    DocId add(const std::string& title, const std::string& cls = kClass)
    {
        // Named after the title, so a second document with the same title overwrites the first
        // one's input file.
        const fs::path file = inputs_ / (title + ".dwg");
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the command reads the file.
        std::ofstream(file) << title;
        Record cmd(vyxDmObjTypeDmCmd);
        auto* c = cmd.as<DmCmd>();
        c->cmdId = kCmdAdd;
        vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(cmd.bytes() + kClassField), 65, cls.c_str());
        vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(cmd.bytes() + kDmCmdLocalFile), 261, file.c_str());
        Record profile(vyxDmObjTypeDocProfile);
        // Only the first element spells out its type, and the other braces convert to it.
        // DocNumber starts empty; it is the property the numbering of the class fills.
        for (const auto& [name, value] : {std::pair<std::string, std::string>{"DcTitle", title}, {"FileName", ""},
                                          {"DocClass", cls}, {"State", "InWork"}, {"DocNumber", ""}}) {
            ProfileAttr attr{};
            setText(attr.achName, name);
            attr.lValueSize = 64;
            attr.dwLibTypeBits = static_cast<DWORD>(hf::kAttrVarChar) << 1;
            vyxdmobj_ProfileAttrAllocAndAssignString(&attr.pchValue, 64, value.c_str());
            vyxdmobj_ProfileAttrListAddAttr(&profile.as<DocProfileHoldfast>()->attributes, &attr);
        }
        // The slot only borrows the profile for the command. It is released again after the call,
        // which leaves the Record as the one owner that frees the block.
        c->pProfile = plat::Slot<DmObj>::adopt(profile.get());
        require(vyxlbcmd_cmdProcessDocumentCmd(nullptr, c, nullptr, 0, {}, lib_.get()) == S_OK, title);
        c->pProfile.release();
        DocId id{};
        // The command writes the new document's id into its own block; copying it out lets the id
        // outlive the Record.
        std::memcpy(&id, cmd.bytes() + kDmCmdDocId, sizeof id);
        return id;
    }

    // A transition of the document queued as the library's transition
    // command queues it.
    void transition(const DocId& id, const std::string& cls, const std::string& from, const std::string& to)
    {
        Record cmd(vyxDmObjTypeDmCmd);
        cmd.as<DmCmd>()->cmdId = kCmdTransition;
        // The request sits inside the command's block and is initialised in place, so it is not
        // freed on its own.
        auto* request = reinterpret_cast<WipRequest*>(cmd.bytes() + kTransitionTemplate);
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(request), vyxLibTypeHoldfastMgr, vyxDmObjTypeWipRequest,
                                  nullptr);
        // The command number goes in from bit 8: 5 | (40 << 8) = 5 + 10240 = 10245.
        request->dwFlags = 5u | (static_cast<DWORD>(kCmdTransition) << 8);
        setText(request->achText1, cls);
        setText(request->achSubText1, from);
        setText(request->achSubText2, to);
        // As the client's document list has it: classified, in its state.
        DocId listed = id;
        setText(listed.achDisplay2, cls);
        setText(listed.achDisplay3, from);
        utlVyxList ids{};
        vyxdmobj_DocIdListAddObject(&ids, &listed);
        require(vyxlbcmd_cmdProcessDocumentCmd(&ids, cmd.as<DmCmd>(), nullptr, 0, {}, lib_.get()) == S_OK, "vyxlbcmd_cmdProcessDocumentCmd");
        vyxdmobj_DocIdListFree(&ids);
    }

    std::string attribute(const DocId& id, const char* name)
    {
        // Reads through the direct repository connection, so a test sees what is stored there and
        // not what the client record holds. The attributes must be retrieved before one can be
        // asked for.
        auto item = repo_.itemFromPid(id.id.holdfast.achItemId, id.id.holdfast.achVersion);
        item->retrieve(hf::kRetrieveAttributes);
        return item->attribute(name).asText();
    }

    // The entries of a request search of any state: (configuration or
    // request name, state word, the document's item id).
    std::vector<Stored> requests(LONG kind, LONG selector, DWORD member, std::size_t entrySize)
    {
        Record search(vyxDmObjTypeVyxSearch);
        auto* s = search.as<VyxSearch>();
        s->lSearchType = 1;
        s->lSubType = selector;
        s->lObjKind = kind;
        s->lLimit2 = 1000;
        s->dwCriteriaFlags = member;
        const LONG any = 3;
        std::memcpy(search.bytes() + 1844, &any, sizeof any);
        utlVyxList list{};
        std::vector<Stored> out;
        // A failed search returns an empty vector, so callers cannot tell it from an empty queue.
        if (SUCCEEDED(vyxlbcmd_cmdProcessCfgSearch(&list, s, {}, lib_.get()))) {
            for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(&list, entrySize); ++i) {
                // entrySize is the stride of the list and has to fit the kind searched: 912 for
                // lifecycle and notification requests, 980 for print requests. The offsets read
                // below are the same for both sizes.
                const auto* e = static_cast<const BYTE*>(vyxutil_utlVyxListItem(&list, i, entrySize));
                DWORD flags = 0;
                std::memcpy(&flags, e + 152, sizeof flags);
                const auto* doc = reinterpret_cast<const DocId*>(e + 160);
                out.push_back({reinterpret_cast<const char*>(e + 65), flags, doc->id.holdfast.achItemId});
                // Replaces the key just pushed with both texts. The lengths are bounded by the
                // fields: the first ends at 65, the second at 65 + 87 = 152, where the state word
                // begins.
                out.back().key = std::string(reinterpret_cast<const char*>(e), strnlen(reinterpret_cast<const char*>(e), 65))
                                 + "|" + std::string(reinterpret_cast<const char*>(e + 65), strnlen(reinterpret_cast<const char*>(e + 65), 87));
            }
        }
        vyxutil_utlVyxListFree(&list, nullptr, entrySize);
        return out;
    }
    std::vector<Stored> lifecycleRequests() { return requests(vyxDmObjTypeWipRequest, 13, 10, 912); }
    // How many requests of a kind name the document.
    int count(LONG kind, LONG selector, DWORD member, std::size_t entrySize, const DocId& id)
    {
        int n = 0;
        for (const Stored& s : requests(kind, selector, member, entrySize))
            n += s.item == id.id.holdfast.achItemId ? 1 : 0;
        return n;
    }
    int prints(const DocId& id) { return count(vyxDmObjTypePrintRequest, 5, 2, 980, id); }
    int notices(const DocId& id) { return count(vyxDmObjTypeNotificationRequest, 11, 11, 912, id); }
    // With several requests for one document the first in search order wins. The result is a copy,
    // so it outlives the temporary vector.
    std::optional<Stored> lifecycleRequestOf(const DocId& id)
    {
        for (const Stored& s : lifecycleRequests())
            if (s.item == id.id.holdfast.achItemId)
                return s;
        return std::nullopt;
    }
    // The full stored request of the document.
    bool readRequest(const DocId& id, Record* out)
    {
        // The document alone is not enough to read a request: the search supplies the short id
        // that completes the key. False means either that nothing is queued or that the read
        // failed.
        const auto s = lifecycleRequestOf(id);
        if (!s)
            return false;
        auto* r = out->as<WipRequest>();
        r->docId = id;
        setText(out->get()->hdr.achShortId, s->key.substr(s->key.find('|') + 1));
        return SUCCEEDED(cfg(out->get(), kCfgRead));
    }

    ClientLib* lib() { return lib_.get(); }

private:
    fs::path inputs_;
    hf::Connection repo_;
    std::unique_ptr<ClientLib> lib_;
};

} // namespace lifecycletest
