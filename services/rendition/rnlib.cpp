// services/rendition/rnlib.cpp — a rendition stored as a new library
// document: a rendition of the source in the session's library, or a new
// document of another library that the output configuration names and the
// service logs in to for it. The other library's credentials stay in the
// records: they are never traced, posted or written anywhere.

#include "services/rendition/rnprc.h"

#include "core/objects/session/docprofile.h"
#include "core/objects/session/session.h"
#include "core/util/memory.h"
#include "core/util/safestring.h"
#include "library/cache/vyxcache.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "core/objects/variants/objvariant.h"
#include "library/libmg.h"

namespace rn {

namespace {

// Output options (the library destination's options word).
constexpr DWORD kOutSameLibrary = 1u << 0;
constexpr DWORD kOutCopyProfile = 1u << 1;
constexpr DWORD kOutTemplate = 1u << 2;
constexpr DWORD kOutClass = 1u << 3;
constexpr DWORD kOutState = 1u << 4;
constexpr DWORD kOutParentId = 1u << 10;
constexpr DWORD kOutAddFlag = 1u << 11;
constexpr LONG templateMode(DWORD options) { return static_cast<LONG>((options >> 5) & 0xF); }

constexpr const char* kLibraryCfgName = "Library Configuration";

// A library record of its own for the other library, logged out and freed
// with it.
class OtherLibrary {
public:
    OtherLibrary() { std::memset(static_cast<void*>(&lib_), 0, sizeof lib_); }
    ~OtherLibrary()
    {
        if (loggedIn_)
            vyxlibmg_libraryLogout(&lib_);
        vyxdmobj_ClientLibFree(&lib_);
    }
    OtherLibrary(const OtherLibrary&) = delete;
    OtherLibrary& operator=(const OtherLibrary&) = delete;
    ClientLib* get() { return &lib_; }
    void markLoggedIn() { loggedIn_ = true; }

private:
    ClientLib lib_;
    bool loggedIn_ = false;
};

// A list head in a block of the suite's allocator, as a command record
// carries its attached lists.
class AttachedList {
public:
    AttachedList()
    {
        void* block = nullptr;
        if (SUCCEEDED(vyxutil_utlMemAlloc(&block, 1, 1, sizeof(utlVyxList))))
            head_ = static_cast<utlVyxList*>(block);
    }
    ~AttachedList()
    {
        void* block = head_;
        if (block)
            vyxutil_utlMemFree(&block);
    }
    AttachedList(const AttachedList&) = delete;
    AttachedList& operator=(const AttachedList&) = delete;
    utlVyxList* get() const { return head_; }
    plat::Slot<utlVyxList> slot() const { return plat::Slot<utlVyxList>::adopt(head_); }

private:
    utlVyxList* head_ = nullptr;
};

// vyxrnprc_docprofileGetBlank: the library's attributes, cache first.
HRESULT blankProfile(DmObj* profile, ClientLib* lib)
{
    plat::TraceScope scope(processLog(), "vyxrnprc_docprofileGetBlank");
    if (vyxcache_clientCreateBlankDocProfile(profile, 0, lib) == S_OK)
        return S_OK;
    post(11673, 1);
    constexpr LONG kSearchPropertyNames = 4;
    Object search(libTypeOf(lib), vyxDmObjTypeVyxSearch);
    if (!search)
        return S_OK;
    auto& s = search.as<VyxSearch>();
    s.lSearchType = kSearchPropertyNames;
    s.lObjKind = vyxDmObjTypeDocPropDef;
    s.dwCriteriaFlags = libTypeOf(lib) == vyxLibTypeBrixomDS ? 0 : libTypeOf(lib) == vyxLibTypeVelcorDoc ? 1 : 2;
    utlVyxList names{};
    if (SUCCEEDED(vyxlbcmd_cmdProcessCfgSearch(&names, &s, {}, lib))) {
        utlVyxList definitions{};
        vyxdmobj_ObjectListCreate(&definitions, 0);
        for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(&names, sizeof(PartialObject)); ++i) {
            const auto* p = static_cast<const PartialObject*>(vyxutil_utlVyxListItem(&names, i, sizeof(PartialObject)));
            Object definition(libTypeOf(lib), vyxDmObjTypeDocPropDef, p->hdr.achName);
            if (definition)
                vyxdmobj_ObjectListAddObject(&definitions, definition.get());
        }
        if (SUCCEEDED(vyxlbcmd_getMultiObjectListFromLibrary(&definitions, lib)))
            for (DWORD i = 0; i < definitions.dwNumInList && definitions.pArray.get(); ++i)
                vyxdmobj_DocProfileAddAttrFromDefinition(
                    profile, reinterpret_cast<const DmObj*>(static_cast<const BYTE*>(definitions.pArray.get()) +
                                                            static_cast<std::size_t>(i) * kDmObjLargestSize));
        vyxdmobj_ObjectListFree(&definitions);
    }
    vyxdmobj_PartialObjectListFree(&names);
    return S_OK;
}

// The folder memberships of the source, as folder actions of kind 1.
void sourceFolders(utlVyxList* actions, const DocId& source, ClientLib* lib)
{
    Object search(libTypeOf(lib), vyxDmObjTypeVyxSearch);
    if (!search)
        return;
    auto& s = search.as<VyxSearch>();
    s.lSearchType = kVyxSearchFolderMembers;
    s.lSubType = 19;
    s.lLimit2 = 100;
    s.lObjKind = vyxDmObjTypeFolderMember;
    s.dwCriteriaFlags = 1;   // by document
    vyxSearchSetMemberDocument(&s, source);
    utlVyxList members{};
    if (SUCCEEDED(vyxlbcmd_cmdProcessCfgSearch(&members, &s, {}, lib))) {
        for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(&members, sizeof(FolderMemberEntry)); ++i) {
            const auto* m = static_cast<const FolderMemberEntry*>(vyxutil_utlVyxListItem(&members, i, sizeof(FolderMemberEntry)));
            GroupEntry action{};
            action.dwFlags = 1;
            put(action.achId, text(m->achLocalFolderId));
            vyxdmobj_FolderActionListAddObject(actions, &action);
        }
    }
    vyxutil_utlVyxListFree(&members, nullptr, sizeof(FolderMemberEntry));
}

// vyxrnprc_processLibraryAddDocument.
HRESULT addDocument(DocId* newId, const std::string& renditionFile, DmObj* profile, const RenditionOutputCfg& outCfg,
                    RequestWork& w, ClientLib* target)
{
    plat::TraceScope scope(processLog(), "vyxrnprc_processLibraryAddDocument");
    const RendOutputType1& out = outCfg.output.type1;
    const LONG libType = libTypeOf(target);
    Object libraryCfg(libType, vyxDmObjTypeLibCfg, kLibraryCfgName);
    std::string className;
    Object classCfg(libType, vyxDmObjTypeClassCfg);
    bool haveClass = false;
    if (libraryCfg && SUCCEEDED(cfgRead(libraryCfg.get(), target, true))) {
        const LibCfgProperties& p = libraryCfg.as<LibCfg>().properties;
        if (p.achCompoundRelation[0])
            vyxdmobj_DocProfileSetAttrValue("", p.achCompoundRelation, profile);
        if (p.achClass[0]) {
            className = profileValue(profile, text(p.achClass));
            if (!className.empty()) {
                put(classCfg.get()->hdr.achName, className);
                haveClass = SUCCEEDED(cfgRead(classCfg.get(), target, true));
            }
        }
    }
    if (libType == vyxLibTypeVelcorDoc) {
        std::string binder = profileValue(profile, "BinderId").substr(0, 100);
        if (profileValue(profile, "DocumentType").empty()) {
            const std::string type = haveClass ? text(classCfg.as<ClassCfg>().lib.velcor.achText2165) : std::string();
            vyxdmobj_DocProfileSetAttrValue((type.empty() ? className : type).c_str(), "DocumentType", profile);
        }
        if (haveClass)
            binder = text(classCfg.as<ClassCfg>().lib.velcor.achText1904).substr(0, 100);
        if (binder.empty()) {
            post(12391, 1);
            QAN_TRACE_ERROR(processLog(), "No Velcor.Doc binder ID specified.");
            return E_FAIL;
        }
        vyxdmobj_DocProfileSetAttrValue(binder.c_str(), "BinderId", profile);
    }

    AttachedList securityHead, foldersHead;
    if (!securityHead.get() || !foldersHead.get())
        return E_OUTOFMEMORY;
    utlVyxList& security = *securityHead.get();
    utlVyxList& folders = *foldersHead.get();
    const bool same = (out.dwOptions & kOutSameLibrary) != 0;
    Object data(libType, vyxDmObjTypeDmCmd);
    if (same && (out.dwStepFlags & 1u) && data) {
        post(12359, 1);
        data.as<DmCmd>().pSecurity = securityHead.slot();
        vyxlbcmd_cmdProcessDocumentDataCmd(&w.request->docId, &data.as<DmCmd>(), 1, 0, 0, 0, {}, target);
        data.as<DmCmd>().pSecurity.release();
    }
    if (same && (out.dwGroupFlags & 1u)) {
        post(12360, 1);
        sourceFolders(&folders, w.request->docId, target);
    }
    std::vector<AccessEntry> entries;
    for (DWORD i = 0; i < vyxutil_utlVyxListHeldCount(&security, sizeof(AccessEntry)); ++i)
        entries.push_back(*static_cast<const AccessEntry*>(vyxutil_utlVyxListItem(&security, i, sizeof(AccessEntry))));
    for (const StepEntry& rule : out.steps) {
        AccessEntry r{};
        std::memcpy(&r, &rule, sizeof r);
        applySecurityRule(entries, r);
    }
    vyxdmobj_SecurityListFree(&security);
    for (const AccessEntry& e : entries)
        vyxdmobj_SecurityListAddObject(&security, &e);
    for (const GroupEntry& action : out.groups)
        if (action.dwFlags & 0xF)
            vyxdmobj_FolderActionListAddObject(&folders, &action);

    constexpr LONG kRendition = 52;
    constexpr LONG kAdd = 1;
    Object cmd(libType, vyxDmObjTypeDmCmd);
    HRESULT hr = cmd ? S_OK : E_OUTOFMEMORY;
    if (SUCCEEDED(hr)) {
        auto& c = cmd.as<DmCmd>();
        c.cmdId = kRendition;
        cmdField<LONG>(&c, kCmdArgs + 4) = kAdd;
        const LONG type = renditionType(*w.cfg);
        cmdField<LONG>(&c, kCmdArgs) = type == kTypePdf ? 21 : type == kTypeTif ? 25 : 0;
        vyxutil_utlSafeStrcpy(cmdText(&c, kDmCmdLocalFile), 261, renditionFile.c_str());
        vyxutil_utlSafeStrcpy(cmdText(&c, 4545), 65, className.c_str());
        if (same)
            std::memcpy(cmdText(&c, kDmCmdDocId), &w.request->docId, sizeof(DocId));
        const std::string templateName = text(outCfg.achName3);
        if ((out.dwOptions & kOutTemplate) && !templateName.empty()) {
            post(12363, 1, templateName.c_str());
            vyxutil_utlSafeStrcpy(cmdText(&c, kCmdArgs + 648), 65, templateName.c_str());
        }
        if (out.dwOptions & kOutAddFlag) {
            post(12364, 1);
            cmdField<LONG>(&c, kCmdArgs + 716) = 1;
        }
        c.pProfile = plat::Slot<DmObj>::adopt(profile);
        c.pSecurity = securityHead.slot();
        c.pFolderActions = foldersHead.slot();
        hr = docCmd(&c, target);
        c.pProfile.release();
        c.pSecurity.release();
        c.pFolderActions.release();
        if (SUCCEEDED(hr)) {
            *newId = *reinterpret_cast<const DocId*>(cmdText(&c, kDmCmdDocId));
            if (!vyxdmobj_DocIdIsEmpty(newId)) {
                char id[65] = {}, version[33] = {};
                vyxdmobj_DocIdGetIdAndVersion(id, sizeof id, version, sizeof version, newId);
                post(12365, 1, id, version);
            }
            hr = S_OK;
        } else {
            const std::string error = errorTextOf(&c);
            if (!error.empty())
                post(12369, 1, error.c_str());
        }
    }
    vyxdmobj_SecurityListFree(&security);
    vyxdmobj_FolderActionListFree(&folders);
    return hr;
}

} // namespace

HRESULT storeAsNewDocument(DocId* newId, const std::string& renditionFile, const RenditionOutputCfg& outCfg,
                           const DmObj* sourceProfile, RequestWork& w)
{
    plat::TraceScope scope(processLog(), "vyxrnprc_processOutputCfgToLibraryAsNewDocument");
    std::memset(newId, 0, sizeof *newId);
    const RendOutputType1& out = outCfg.output.type1;
    OtherLibrary other;
    ClientLib* target = w.lib();
    if (out.dwOptions & kOutSameLibrary) {
        post(12351, 1, text(target->session.hdr.achName).c_str());
    } else {
        vyxdmobj_RendOutputToLibrary(other.get(), &out);
        ClientLib* lib = other.get();
        plat::tracef(processLog(), plat::kTraceData, "pVyxLib->login.hdr.achName: %s", lib->login.hdr.achName);
        plat::tracef(processLog(), plat::kTraceData, "pVyxLib->login.achVyxLibraryMachine: %s",
                     lib->login.achVyxLibraryMachine);
        plat::tracef(processLog(), plat::kTraceData, "pVyxLib->login.hdr.libType: %d",
                     static_cast<int>(lib->login.hdr.libType));
        post(12351, 1, lib->login.hdr.achName);
        const HRESULT login = vyxlibmg_libraryLogin(lib, kLoginNetwork, {});
        if (FAILED(login)) {
            QAN_TRACE_ERROR(processLog(), "vyxlibmg_libraryLogin() failed.");
            post(12384, 1, lib->login.hdr.achName);
            return login;
        }
        other.markLoggedIn();
        put(lib->session.achClientCacheServer, text(w.lib()->session.achClientCacheServer));
        target = lib;
    }
    const LONG libType = libTypeOf(target);
    Object profile(libType, vyxDmObjTypeDocProfile);
    if (!profile)
        return E_OUTOFMEMORY;
    blankProfile(profile.get(), target);
    if (out.dwOptions & kOutCopyProfile) {
        post(12352, 1);
        vyxdmobj_DocProfileUpdateFromProfile(profile.get(), sourceProfile, 1);
    }
    const std::string templateName = text(outCfg.achName3);
    if ((out.dwOptions & kOutTemplate) && templateMode(out.dwOptions) != 0 && !templateName.empty()) {
        Object docTemplate(libType, vyxDmObjTypeDocTemplateCfg, templateName.c_str());
        post(12357, 1, templateName.c_str());
        if (!docTemplate || FAILED(cfgRead(docTemplate.get(), target, true))) {
            QAN_TRACE_ERROR(processLog(), "The document template could not be read.");
            post(12389, 1);
            return E_FAIL;
        }
        post(12358, 1);
        vyxdmobj_DocProfileSetFromDocTemplate(profile.get(), docTemplate.get(), templateMode(out.dwOptions));
    }
    if (out.dwOptions & (kOutClass | kOutState)) {
        post(12353, 1);
        post(11621, 1);
        Object libraryCfg(libType, vyxDmObjTypeLibCfg, kLibraryCfgName);
        if (!libraryCfg || FAILED(cfgRead(libraryCfg.get(), target, true))) {
            QAN_TRACE_ERROR(processLog(), "The target library's configuration could not be read.");
            post(12385, 1);
            return E_FAIL;
        }
        const LibCfgProperties& p = libraryCfg.as<LibCfg>().properties;
        if (out.dwOptions & kOutClass) {
            const std::string cls = text(outCfg.achName1);
            post(12354, 1, cls.c_str());
            if (!p.achClass[0]) {
                post(12386, 1, cls.c_str(), "");
                return E_FAIL;
            }
            vyxdmobj_DocProfileSetAttrValue(cls.c_str(), p.achClass, profile.get());
        }
        if (out.dwOptions & kOutState) {
            const std::string state = text(outCfg.achName2);
            post(12355, 1, state.c_str());
            if (!p.achState[0]) {
                post(12387, 1, state.c_str());
                QAN_TRACE_ERROR(processLog(), "Error assigning state name.");
                return E_FAIL;
            }
            vyxdmobj_DocProfileSetAttrValue(state.c_str(), p.achState, profile.get());
        }
    }
    if (out.dwOptions & kOutParentId) {
        const std::string attribute = text(outCfg.achText);
        if (attribute.empty()) {
            post(12390, 1);
            QAN_TRACE_ERROR(processLog(), "Error assigning parent doc ID.");
            return E_FAIL;
        }
        post(12361, 1);
        char idText[kLibraryAndIdNameSize] = {};
        vyxdmobj_DocIdBuildLibraryAndIdNameString(idText, &w.request->docId, w.lib());
        if (idText[0])
            vyxdmobj_DocProfileSetAttrValue(idText, attribute.c_str(), profile.get());
    }
    HRESULT hr = addDocument(newId, renditionFile, profile.get(), outCfg, w, target);
    if (FAILED(hr)) {
        QAN_TRACE_ERROR(processLog(), "Add document to library failed.");
        std::memset(newId, 0, sizeof *newId);
        return hr;
    }
    if (vyxdmobj_DocIdIsEmpty(newId)) {
        QAN_TRACE_ERROR(processLog(), "DocId is empty.");
        return E_FAIL;
    }
    return S_OK;
}

} // namespace rn
