// services/rendition/rnpre.cpp — what the steps of a rendition request do
// around the rendition itself: plug-in callbacks, property modifications,
// the check for an existing rendition, fetching the document, renditions of
// the compound-document parents, group configurations and the lifecycle
// event of the rendition.

#include "services/rendition/rnprc.h"

#include "core/objects/files/dochistory.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/session/docprofile.h"
#include "core/util/safestring.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "library/plugin/vyxdmplg.h"
#include "platform/statuswindow.h"

#include <algorithm>

namespace rn {

namespace {

constexpr LONG kPurposeRendition = 35;

// A one-document id list, freed with it.
struct DocIdList {
    utlVyxList list{};
    explicit DocIdList(const DocId* first = nullptr)
    {
        if (first)
            vyxdmobj_DocIdListAddObject(&list, first);
    }
    ~DocIdList() { vyxdmobj_DocIdListFree(&list); }
    DocIdList(const DocIdList&) = delete;
    DocIdList& operator=(const DocIdList&) = delete;
};

} // namespace

LONG processCallback(RequestWork& w, int slot, char* filePath, DWORD filePathSize)
{
    plat::TraceScope scope(processLog(), "vyxrnprc_processCallback");
    std::vector<std::string> names;
    if (slot == 4) {
        names.push_back(text(w.cfg->rendition.achText).substr(0, 64));
    } else {
        const NameTriple& triple = callbackSlot(*w.cfg, slot);
        for (const auto& n : triple)
            names.push_back(std::string(n, strnlen(n, 65)));
    }
    DocIdList ids(&w.request->docId);
    const bool withFile = slot == 1 || slot == 2 || slot == 4;
    for (const std::string& name : names) {
        if (name.empty())
            break;
        Object plugin(libTypeOf(w.lib()), vyxDmObjTypePluginCfg, name.c_str());
        if (!plugin || FAILED(cfgRead(plugin.get(), w.lib(), true))) {
            QAN_TRACE_ERROR(processLog(), "The plug-in configuration could not be read.");
            continue;
        }
        post(11620, 1, name.c_str());
        char message[512] = {};
        const LONG result = vyxdmplg_servicePluginWriteIniFileAndProcess(
            message, sizeof message, &plugin.as<PluginCfg>(), reinterpret_cast<DmObj*>(w.request), &ids.list,
            withFile ? filePath : nullptr, withFile ? filePathSize : 0, w.session->workingFolder, w.session->logFile,
            w.lib(), static_cast<LONG>(plat::statusWindowNumber(w.session->statusWindow)));
        if (message[0])
            post(11578, 1, message);
        if (result == 0)
            continue;
        vyxutil_utlSafeStrcpy(requestError(*w.request), sizeof requestError(*w.request), message);
        const PluginAnswer answer = pluginAnswer(result);
        if (answer.state != 0)
            setRequestState(*w.request, answer.state);
        if (answer.message)
            post(answer.message, 1);
        if (answer.command == kCmdDelete || answer.command == kCmdUpdate)
            cfgCmd(reinterpret_cast<DmObj*>(w.request), answer.command, w.lib());
        return result;
    }
    return 0;
}

namespace {

// Command 217 for one modification configuration.
HRESULT runModification(RequestWork& w, const std::string& name, DmObj* profile, LONG saveProfile)
{
    constexpr LONG kAttributeModify = 217;
    Object cmd(libTypeOf(w.lib()), vyxDmObjTypeDmCmd);
    if (!cmd)
        return E_OUTOFMEMORY;
    auto& c = cmd.as<DmCmd>();
    c.cmdId = kAttributeModify;
    std::memcpy(cmdText(&c, kDmCmdDocId), &w.request->docId, sizeof(DocId));
    vyxutil_utlSafeStrcpy(cmdText(&c, kCmdArgs), 65, name.c_str());
    vyxutil_utlSafeStrcpy(cmdText(&c, kCmdArgs + 65), 65, w.request->achName1);
    vyxutil_utlSafeStrcpy(cmdText(&c, kCmdArgs + 130), 65, w.request->achName2);
    vyxutil_utlSafeStrcpy(cmdText(&c, kCmdArgs + 195), 65, w.request->achName3);
    cmdField<LONG>(&c, kCmdArgs + 260) = requestTime(*w.request);
    cmdField<LONG>(&c, kCmdArgs + 264) = saveProfile;
    if (profile)
        c.pProfile = plat::Slot<DmObj>::adopt(profile);
    const HRESULT hr = docCmd(&c, w.lib());
    c.pProfile.release();
    return hr;
}

} // namespace

HRESULT attributeModifications(RequestWork& w, LONG kind)
{
    plat::TraceScope scope(processLog(), "vyxrnprc_attributemodificationQueryAndProcess");
    std::vector<std::string> links;
    HRESULT hr = linkedNames(links, vyxDmObjTypeRenditionCfg, text(w.cfg->hdr.achName), kind, w.lib());
    if (FAILED(hr)) {
        QAN_TRACE_ERROR(processLog(), "The property modification links could not be read.");
        return hr;
    }
    if (links.empty())
        return S_OK;
    if (links.size() == 1) {
        post(11594, 1, links[0].c_str());
        return runModification(w, links[0], nullptr, 1);
    }
    post(11602, 1);
    Object profile(libTypeOf(w.lib()), vyxDmObjTypeDocProfile);
    hr = cmdDocProfile(profile.get(), &w.request->docId, 1, w.lib());
    if (FAILED(hr)) {
        QAN_TRACE_ERROR(processLog(), "The document's profile could not be read.");
        post(11648, 1, static_cast<unsigned>(hr));
        return hr;
    }
    for (const std::string& name : links) {
        if (name.empty())
            continue;
        post(11594, 1, name.c_str());
        runModification(w, name, profile.get(), 0);
    }
    post(11603, 1);
    hr = cmdDocProfile(profile.get(), &w.request->docId, 5, w.lib());
    if (FAILED(hr)) {
        QAN_TRACE_ERROR(processLog(), "The document's profile could not be written.");
        post(11649, 1, static_cast<unsigned>(hr));
    }
    return hr;
}

HRESULT checkForExistingRendition(BOOL* exists, RequestWork& w)
{
    plat::TraceScope scope(processLog(), "vyxrnprc_checkForExistingRendition");
    *exists = 0;
    const LONG type = renditionType(*w.cfg);
    plat::tracef(processLog(), plat::kTraceData, "pRendCfg->options.settings.bType: %d", static_cast<int>(type));
    LONG kind = 0;
    switch (type) {
    case kTypeThumbnail: kind = 20; break;
    case kTypePdf: kind = 21; break;
    case kTypeTif: kind = 25; break;
    default: return S_OK;
    }
    constexpr LONG kRendition = 52;
    constexpr LONG kQuery = 4;
    Object cmd(libTypeOf(w.lib()), vyxDmObjTypeDmCmd);
    if (!cmd)
        return E_OUTOFMEMORY;
    auto& c = cmd.as<DmCmd>();
    c.cmdId = kRendition;
    cmdField<LONG>(&c, kCmdArgs) = kind;
    cmdField<LONG>(&c, kCmdArgs + 4) = kQuery;
    std::memcpy(cmdText(&c, kDmCmdDocId), &w.request->docId, sizeof(DocId));
    const HRESULT hr = docCmd(&c, w.lib());
    if (FAILED(hr)) {
        QAN_TRACE_ERROR(processLog(), "The rendition query failed.");
        const std::string error = errorTextOf(&c);
        if (!error.empty())
            post(12369, 1, error.c_str());
    }
    DocId found = cmdField<DocId>(&c, kCmdArgs + 8);
    *exists = vyxdmobj_DocIdIsEmpty(&found) ? 0 : 1;
    return hr;
}

HRESULT getDocumentSet(std::string& filePath, const std::string& folder, RequestWork& w)
{
    plat::TraceScope scope(processLog(), "vyxrnprc_processGetDocumentSet");
    constexpr LONG kCopy = 13;
    filePath.clear();
    Object cmd(libTypeOf(w.lib()), vyxDmObjTypeDmCmd);
    if (!cmd)
        return E_OUTOFMEMORY;
    auto& c = cmd.as<DmCmd>();
    c.cmdId = kCopy;
    std::memcpy(cmdText(&c, kDmCmdDocId), &w.request->docId, sizeof(DocId));
    vyxutil_utlSafeStrcpy(cmdText(&c, kDmCmdWorkingFolder), 261, folder.c_str());
    cmdField<LONG>(&c, kDmCmdCpDocCmdId) = kPurposeRendition;
    Object tree(libTypeOf(w.lib()), vyxDmObjTypeCpDocLink);
    if (w.cfg->dwFlags1 & kCfgIncludeChildren) {
        plat::tracef(processLog(), plat::kTraceDetail, "Resolve related files...");
        tree.as<CpDoc>().parent = w.request->docId;
        c.pCpDoc = plat::Slot<DmObj>::adopt(tree.get());
        cmdField<LONG>(&c, kDmCmdCompound) = 1;
    }
    const HRESULT hr = docCmd(&c, w.lib());
    c.pCpDoc.release();
    if (SUCCEEDED(hr))
        filePath = std::string(cmdText(&c, kDmCmdLocalFile), strnlen(cmdText(&c, kDmCmdLocalFile), 261));
    return hr;
}

HRESULT queueRenditionRequests(utlVyxList* docIds, const RendRequest& request, ClientLib* lib)
{
    constexpr LONG kRender = 35;
    Object cmd(libTypeOf(lib), vyxDmObjTypeDmCmd);
    if (!cmd)
        return E_OUTOFMEMORY;
    auto& c = cmd.as<DmCmd>();
    c.cmdId = kRender;
    RendRequest copy = request;
    copy.hdr.objType = vyxDmObjTypeRendRequest;
    copy.hdr.libType = libTypeOf(lib);
    copy.hdr.achShortId[0] = '\0';
    requestProcessor(copy)[0] = '\0';
    requestError(copy)[0] = '\0';
    std::memcpy(cmdText(&c, kCmdArgs), &copy, sizeof copy);
    return docCmd(&c, lib, docIds);
}

HRESULT queueParents(DWORD* count, RequestWork& w)
{
    plat::TraceScope scope(processLog(), "vyxrnprc_parentsQueue");
    *count = 0;
    post(12335, 0);
    constexpr LONG kCpDocs = 16;
    constexpr LONG kListLinks = 5;
    constexpr LONG kDirectionParents = 1;
    constexpr DWORD kAllRelations = 0x10010;
    const LONG libType = libTypeOf(w.lib());
    Object cmd(libType, vyxDmObjTypeDmCmd);
    Object tree(libType, vyxDmObjTypeCpDocLink);
    void* block = nullptr;
    if (!cmd || !tree || FAILED(vyxutil_utlMemAlloc(&block, 1, 1, kCmdBlockSize)))
        return S_OK;
    auto* filter = static_cast<BYTE*>(block);
    std::memcpy(filter, &kDirectionParents, sizeof(LONG));
    std::memcpy(filter + 288, &kAllRelations, sizeof(DWORD));
    const DWORD oneLevel = 1;
    std::memcpy(filter + 296, &oneLevel, sizeof oneLevel);
    auto& c = cmd.as<DmCmd>();
    c.cmdId = kCpDocs;
    cmdField<LONG>(&c, kCmdArgs) = kListLinks;
    std::memcpy(cmdText(&c, kDmCmdDocId), &w.request->docId, sizeof(DocId));
    tree.as<CpDoc>().parent = w.request->docId;
    c.pCpDoc = plat::Slot<DmObj>::adopt(tree.get());
    c.pBlock = plat::Slot<BYTE>::adopt(filter);
    docCmd(&c, w.lib());
    c.pCpDoc.release();
    c.pBlock.release();
    vyxutil_utlMemFree(&block);

    const utlVyxList& children = tree.as<CpDoc>().children;
    const DWORD links = vyxutil_utlVyxListHeldCount(&children, sizeof(CpDoc));
    post(11604, 0, static_cast<unsigned>(links));
    if (links == 0)
        return S_OK;
    std::vector<ParentLink> found;
    for (DWORD i = 0; i < links; ++i) {
        const auto* link = static_cast<const CpDoc*>(vyxutil_utlVyxListItem(&children, i, sizeof(CpDoc)));
        DocId parent = link->parent;
        found.push_back({parent, vyxdmobj_DocIdIsEmpty(&parent) != 0});
    }
    const std::vector<DocId> parents =
        distinctParents(found, [](const DocId& a, const DocId& b) { return vyxdmobj_DocIdsAreSame(&a, &b) != 0; });
    plat::tracef(processLog(), plat::kTraceData, "pCpDocList->dwNumInList: %d", static_cast<int>(parents.size()));
    post(11605, 0, static_cast<unsigned>(parents.size()));
    *count = static_cast<DWORD>(parents.size());
    if (parents.empty())
        return S_OK;
    DocIdList list;
    for (const DocId& p : parents)
        vyxdmobj_DocIdListAddObject(&list.list, &p);
    {
        constexpr LONG kValidate = 53;
        Object validate(libType, vyxDmObjTypeDmCmd);
        if (validate) {
            validate.as<DmCmd>().cmdId = kValidate;
            docCmd(&validate.as<DmCmd>(), w.lib(), &list.list);
        }
    }
    queueRenditionRequests(&list.list, *w.request, w.lib());
    return S_OK;
}

void processGroupCfg(RequestWork& w)
{
    plat::TraceScope scope(processLog(), "vyxrnprc_processGroupCfg");
    post(11590, 0);
    Object profile(libTypeOf(w.lib()), vyxDmObjTypeDocProfile);
    const HRESULT hr = cmdDocProfile(profile.get(), &w.request->docId, 1, w.lib());
    if (FAILED(hr)) {
        QAN_TRACE_ERROR(processLog(), "The document's profile could not be read.");
        post(11648, 0, static_cast<unsigned>(hr));
        return;
    }
    const RendType5& group = w.cfg->rendition.type5;
    const auto queueFor = [&](const RendMapEntry& rule) {
        RendRequest copy = *w.request;
        setRequestState(copy, kRequestStateGroup);
        copy.lValue3 = static_cast<LONG>(static_cast<DWORD>(copy.lValue3) & ~kRequestDelayed);
        requestProcessAfter(copy) = 0;
        put(requestCfgName(copy), text(rule.achName1));
        DocIdList ids(&w.request->docId);
        queueRenditionRequests(&ids.list, copy, w.lib());
    };
    bool matched = false;
    for (const RendMapEntry& rule : group.entries) {
        const std::string member = text(rule.achName1);
        if (member.empty())
            break;
        post(11587, 1, member.c_str());
        const std::string value = profileValue(profile.get(), text(rule.achText));
        post(11606, 2, value.c_str());
        post(11607, 2, text(rule.achName2).c_str());
        if (groupRuleMatches(value, text(rule.achName2), rule.lValue)) {
            post(11588, 1, member.c_str());
            queueFor(rule);
            matched = true;
        }
    }
    if (!matched && group.lValue >= 0 && group.lValue < kRendMapEntryCount && group.entries[group.lValue].achName1[0]) {
        post(11589, 1);
        queueFor(group.entries[group.lValue]);
    }
}

HRESULT updateDocLifecycle(RequestWork& w)
{
    plat::TraceScope scope(processLog(), "vyxrnprc_processUpdateDocLifecycle");
    // The class of the document names its configuration.
    const std::string className = text(w.request->docId.achDisplay2);
    if (className.empty())
        return S_OK;
    Object cls(libTypeOf(w.lib()), vyxDmObjTypeClassCfg, className.c_str());
    HRESULT hr = cls ? cfgRead(cls.get(), w.lib(), true) : E_OUTOFMEMORY;
    if (FAILED(hr)) {
        QAN_TRACE_ERROR(processLog(), "The document class could not be read.");
        return hr;
    }
    constexpr DWORD kRecordRenditions = 1u << 7;
    if (!(cls.as<ClassCfg>().dwLifeCycle & kRecordRenditions))
        return S_OK;
    post(11608, 0);
    constexpr LONG kLifecycleCmd = 22;
    constexpr LONG kAddEvent = 2;
    constexpr LONG kRender = 35;
    constexpr std::size_t kLcDocId = 1040, kLcEvent = 1680, kLcUser = 2604;
    Object life(libTypeOf(w.lib()), vyxDmObjTypeDocLifeCycle);
    Object command(libTypeOf(w.lib()), vyxDmObjTypeCfgCmd);
    if (!life || !command)
        return E_OUTOFMEMORY;
    life.as<DocLifeCycle>().docId = w.request->docId;
    BYTE* c = reinterpret_cast<BYTE*>(command.get());
    std::memcpy(c + kCfgCmdOperation, &kLifecycleCmd, sizeof kLifecycleCmd);
    std::memcpy(c + kCfgCmdMode2, &kAddEvent, sizeof kAddEvent);
    std::memcpy(c + kLcDocId, &w.request->docId, sizeof(DocId));
    DocHistoryEvent event{};
    event.lCmdId = kRender;
    event.lTime = requestTime(*w.request);
    put(event.achUser, text(requestUser(*w.request)));
    put(event.achGroup, text(requestGroup(*w.request)));
    char version[33] = {};
    vyxdmobj_DocIdGetIdAndVersion(nullptr, 0, version, sizeof version, &w.request->docId);
    put(event.achDocVersion, version);
    put(event.fields.achRenditionCfg, text(w.cfg->hdr.achName));
    std::memcpy(c + kLcEvent, &event, sizeof event);
    vyxutil_utlSafeStrcpy(reinterpret_cast<char*>(c + kLcUser), 65, requestUser(*w.request));
    return vyxlbcmd_cmdProcessCfgCmd(life.get(), reinterpret_cast<CfgCmd*>(command.get()), {}, w.lib());
}

} // namespace rn
