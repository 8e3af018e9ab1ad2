// services/lifecycle/tests/lifecycleserved.h — what the lifecycle
// service's tests on a library that qanserver serves share: the lifecycle
// configuration of the class "Drawing", the transition as the client's
// command sends it, the looks into the request queues.
#pragma once

#include "services/rendition/tests/renditionlibrary.h"

#include "client/commands/clcmdinternal.h"
#include "client/commands/transition.h"
#include "core/objects/records/repocfgrecords.h"

namespace lifetest {

using namespace rendtest;

inline constexpr const char* kLifecycle = "ORVDMLifeCycleManager";
inline constexpr LONG kTransition = 40;
inline constexpr std::size_t kTransitionTemplate = 3836;   // the lifecycle request in the command data
inline constexpr DWORD kPrints = 1u << 4, kNumbering = 1u << 8;
inline constexpr const char* kStateProperty = "Code";
inline constexpr const char* kNumberProperty = "Number";

inline void state(XmlLibrary& l, const std::string& name, DWORD transitionOptions, const std::vector<std::string>& prints = {},
                  DWORD starts = 0)
{
    Cfg s(vyxDmObjTypeStateCfg, name);
    auto& cfg = s.as<StateCfg>();
    put(cfg.achStateName, name);
    cfg.dwFlags968 = starts;
    cfg.dwFlags3692 = transitionOptions;
    for (std::size_t i = 0; i < prints.size(); ++i)
        put(cfg.aachNames64048[i], prints[i]);
    l.store(s);
}

inline void links(XmlLibrary& l, const std::vector<std::pair<LONG, std::string>>& path, LONG kind,
           const std::vector<std::string>& names)
{
    CfgLink link{};
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&link), vyxLibTypeHoldfastMgr, vyxDmObjTypeCfgLink, nullptr);
    for (const auto& [k, n] : path) {
        link.aNodes[link.lNodeCount].objType = k;
        put(link.aNodes[link.lNodeCount++].achName, n);
    }
    utlVyxList list{};
    for (const std::string& n : names) {
        PartialObject p{};
        p.hdr.objType = kind;
        p.hdr.libType = vyxLibTypeHoldfastMgr;
        put(p.hdr.achName, n);
        vyxdmobj_PartialObjectListAddObject(&list, &p);
    }
    EXPECT_EQ(vyxcache_serverWriteCfgLinksList(nullptr, &list, l.name().c_str(), reinterpret_cast<DmObj*>(&link), kind,
                                               nullptr, &kNeverCheck, 0),
              S_OK);
    vyxdmobj_PartialObjectListFree(&list);
}

// The lifecycle configuration of the class "Drawing": three states, the
// release numbered, printed on "Plotter" and announced by "ReleaseNotice".
inline void configureLifecycle(XmlLibrary& l, const char* keyProperty = nullptr)
{
    Cfg libCfg(vyxDmObjTypeLibCfg, xmlplg::kLibraryCfgName);
    put(libCfg.as<LibCfg>().properties.achClass, kClassProperty);
    put(libCfg.as<LibCfg>().properties.achState, kStateProperty);
    l.store(libCfg);
    Cfg cls(vyxDmObjTypeClassCfg, "Drawing");
    put(cls.as<ClassCfg>().lib.achHoldfast, "Drawing");
    cls.as<ClassCfg>().dwMode = 2;
    put(cls.as<ClassCfg>().achText2692, "DrawingNumbers");   // its numbering
    put(cls.as<ClassCfg>().achText2757, kNumberProperty);    // the property it fills
    if (keyProperty) {   // the property that tells its documents apart
        cls.as<ClassCfg>().aKeyProperties[0].dwFlags = 1;
        put(cls.as<ClassCfg>().aKeyProperties[0].achName, keyProperty);
    }
    l.store(cls);
    Cfg numbers(vyxDmObjTypeDocNumberCfg, "DrawingNumbers");
    numbers.as<DocNumberCfg>().dwFlags = 1u | (4u << 4);   // numeric, four digits
    put(numbers.as<DocNumberCfg>().achText61, "0100");
    l.store(numbers);
    Cfg plotter(vyxDmObjTypePrintCfg, "Plotter");
    ASSERT_EQ(vyxcache_serverWriteObject(plotter.object, l.name().c_str(), &kNeverCheck, 0), S_OK);
    Cfg notice(vyxDmObjTypeNotification, "ReleaseNotice");
    notice.as<NotifyCfg>().dwFlags1152 = 6;   // high priority
    l.store(notice);
    state(l, "InWork", 0);
    state(l, "Released", kNumbering | kPrints, {"Plotter"});
    state(l, "Obsolete", 0);
    links(l, {{vyxDmObjTypeClassCfg, "Drawing"}}, vyxDmObjTypeStateCfg, {"InWork", "Released", "Obsolete"});
    links(l, {{vyxDmObjTypeClassCfg, "Drawing"}, {vyxDmObjTypeStateCfg, "Released"}}, vyxDmObjTypeNotification,
          {"ReleaseNotice"});
}

// The transition as the client sends it without its dialog, through the
// login: the request in the command as the dialog fills it for the role,
// the document as the client's list shows it; the command's result, and
// the server's answer for the document in answer when asked. By action
// (mode 1) the request is the lifecycle action of its command.
inline HRESULT transitionBy(ClientLib* lib, const DocId& id, const std::string& from, const std::string& to,
                            const std::string& role = {}, HRESULT* answer = nullptr, DWORD mode = 0,
                            LONG command = kTransition)
{
    cdtwstest::Command cmd(kTransition);
    auto* request = reinterpret_cast<WipRequest*>(cmd.text(kTransitionTemplate));
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(request), vyxLibTypeHoldfastMgr, vyxDmObjTypeWipRequest, nullptr);
    request->dwFlags = 5u | (mode << 5) | (static_cast<DWORD>(command) << 8);
    put(request->achSubText3, role);
    put(request->achText1, "Drawing");
    put(request->achSubText1, from);
    put(request->achSubText2, to);
    clcmd::setWordAt(cmd.cmd(), clcmd::kCmdDocsPerBatch, 10);
    clcmd::setCmdFlags(cmd.cmd(), clcmd::flag::kSilent);
    DocId listed = id;
    put(listed.achDisplay2, "Drawing");
    put(listed.achDisplay3, from);
    utlVyxList ids{};
    vyxdmobj_DocIdListAddObject(&ids, &listed);
    const HRESULT hr = vyxtransitioncmd_cmdTransition(nullptr, &ids, cmd.cmd(), {}, lib);
    if (answer)
        std::memcpy(answer, static_cast<const DocId*>(ids.pArray.get())->reserved, sizeof *answer);
    vyxdmobj_DocIdListFree(&ids);
    return hr;
}
inline HRESULT transition(XmlLibrary& l, const DocId& id, const std::string& from, const std::string& to)
{
    return transitionBy(l.lib(), id, from, to);
}

// How many requests of a kind (search entries of that size) name the
// document, whatever their state and time.
inline int requestsFor(XmlLibrary& l, LONG kind, std::size_t entrySize, LONG selector, LONG member, const DocId& id)
{
    Cfg search(vyxDmObjTypeVyxSearch, "");
    auto& s = search.as<VyxSearch>();
    s.lSearchType = 1;
    s.lSubType = selector;
    s.lObjKind = kind;
    s.lLimit2 = 100;
    s.dwCriteriaFlags = static_cast<DWORD>(member);
    const LONG every = 3;
    std::memcpy(reinterpret_cast<BYTE*>(&s) + 1844, &every, sizeof every);
    utlVyxList found{};
    int n = 0;
    if (SUCCEEDED(vyxlbcmd_cmdProcessCfgSearch(&found, &s, {}, l.lib())))
        for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(&found, entrySize); ++i) {
            const auto* entry = static_cast<const BYTE*>(vyxutil_utlVyxListItem(&found, i, entrySize));
            n += std::strcmp(reinterpret_cast<const DocId*>(entry + 160)->id.holdfast.achItemId,
                             id.id.holdfast.achItemId) == 0;
        }
    vyxutil_utlVyxListFree(&found, nullptr, entrySize);
    return n;
}
inline int lifecycleRequests(XmlLibrary& l) { return static_cast<int>(requestsOf(l, vyxDmObjTypeWipRequest, 13, 10)); }

// A user's own login to the library through the server at the address.
class UserLogin {
public:
    UserLogin(const std::string& library, const std::string& user, const std::string& password, const std::string& url)
        : lib_(std::make_unique<ClientLib>())
    {
        std::memset(static_cast<void*>(lib_.get()), 0, sizeof *lib_);
        for (LibSession* s : {&lib_->login, &lib_->session}) {
            vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(s), vyxLibTypeHoldfastMgr, vyxDmObjTypeSession, nullptr);
            put(s->hdr.achName, library);
            put(s->achVyxLibraryMachine, plat::computerName());
            put(s->holdfast.achLibrarySystem, library);
            put(s->achClientCacheServer, kCacheHost);
            put(s->achSOAPServerURL, url);
        }
        vyxdmobj_SessionSetUserGroupPassword(&lib_->login, user.c_str(), nullptr, password.c_str(), 0);
        EXPECT_EQ(vyxlibmg_libraryLogin(lib_.get(), 0, {}), S_OK) << user;
        EXPECT_EQ(vyxlibmg_libraryObjectActivate(lib_.get(), 0, {}), S_OK) << user;
    }
    ~UserLogin()
    {
        vyxlibmg_libraryObjectRelease(lib_.get());
        vyxlibmg_libraryLogout(lib_.get());
        vyxdmobj_ClientLibFree(lib_.get());
    }
    UserLogin(const UserLogin&) = delete;
    UserLogin& operator=(const UserLogin&) = delete;
    ClientLib* lib() const { return lib_.get(); }

private:
    std::unique_ptr<ClientLib> lib_;
};

} // namespace lifetest
