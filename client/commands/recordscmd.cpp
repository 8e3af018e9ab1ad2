// client/commands/recordscmd.cpp — records management in the browser: the
// manual declaration page (command 72) gets each document with its items,
// the record view page (command 73) the records item ids of the documents.
// The page addresses come from the records client QanTer, loaded by name
// for each request; the user's credentials go in as the records token.

#include "client/commands/recordscmd.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/records/records.h"
#include "core/objects/session/docprofile.h"
#include "core/util/base64.h"
#include "core/util/encryption.h"
#include "core/util/fileprogram.h"
#include "core/util/filepath.h"
#include "core/util/memory.h"
#include "core/util/safestring.h"
#include "core/util/msg/dmmsg.h"
#include "core/util/sysutil.h"
#include "library/cache/vyxcache.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "library/ter/kwendo.h"
#include "platform/bstr.h"
#include "platform/module.h"

#include <ctime>
#include <type_traits>

using namespace clcmd;

namespace {

constexpr const char* kRecordsClient = "QanTeR.dll";
constexpr std::size_t kLibClassProperty = 508;
constexpr std::size_t kLibRecordsSetting = 607;
constexpr std::size_t kProfileItemId = 557;
constexpr std::size_t kItemIdChars = 128;
constexpr LONG kDocDataCmd = 216;
constexpr LONG kDeclareCmd = 72;
constexpr LONG kRenderCmd = 35;

// Records settings of the class configuration.
constexpr std::size_t kClassHistory = 2424;
constexpr std::size_t kClassRendition = 2828;
constexpr std::size_t kClassRenditionCfg = 2832;
constexpr std::size_t kClassRelationSwitches = 2900;   // eleven 32-bit switches
constexpr std::size_t kClassRelatedSwitch = 2936;      // the tenth: look for the related document too
constexpr std::size_t kClassChildDepth = 2944;
constexpr DWORD kRelationBits[11] = {0x20, 0x40, 0x80, 0x400, 0x100, 0x8000, 0x10000, 0x200, 0x800, 0x1000, 0x2000};
constexpr DWORD kRelatedSelector = 0x1000;
constexpr LONG kTreeCmd = 16;
constexpr LONG kTreeQuery = 5;
constexpr std::size_t kFilterSelector = 288;
constexpr std::size_t kFilterOptions = 292;
constexpr std::size_t kFilterDepth = 296;

// Texts.
constexpr UINT kDeclareCaption = 4700;
constexpr UINT kViewCaption = 4702;
constexpr UINT kRecordsOffText = 4704;
constexpr UINT kManualUrlFailedText = 4705;
constexpr UINT kViewUrlFailedText = 4706;
constexpr UINT kViewAskingText = 4707;
constexpr UINT kViewStartText = 4708;
constexpr UINT kViewBuildingText = 4709;
constexpr UINT kViewDocumentText = 4710;
constexpr UINT kManualAskingText = 4711;
constexpr UINT kManualStartText = 4712;
constexpr UINT kManualOpeningText = 4714;
constexpr UINT kManualSettingText = 4715;
constexpr UINT kManualClassText = 4716;
constexpr UINT kManualRenditionText = 4717;
constexpr UINT kManualOpenedText = 4718;

// The history event of a declaration (configuration command, operation 22).
constexpr LONG kHistoryOperation = 22;
constexpr std::size_t kHistoryMode = 2736;
constexpr std::size_t kHistoryDocId = 1040;
constexpr std::size_t kHistoryEvent = 1680;

void status(HWND window, LONG* opened, int operation, UINT textId, const char* insert = nullptr)
{
    if (insert)
        vyxdmmsg_dialogsStatusMsgDisplay(window, opened, resources(), operation, 0, textId, insert);
    else
        vyxdmmsg_dialogsStatusMsgDisplay(window, opened, resources(), operation, 0, textId);
}

bool unreservedInUrl(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

std::string percentEncoded(std::string_view value)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : value) {
        if (unreservedInUrl(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
        }
    }
    return out;
}

std::string xmlText(std::string_view value)
{
    std::string out;
    for (char c : value) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

// The two address functions have one type: either binds through its own declaration.
using UrlFn = decltype(&kwendo_GetManualURL);
static_assert(std::is_same_v<UrlFn, decltype(&kwendo_GetViewURL)>);

HRESULT recordsUrl(plat::ExportName<UrlFn> function, char* url, DWORD size, const DmObj* libraryCfg, ClientLib* lib)
{
    if (!url || size == 0 || !lib)
        return E_FAIL;
    url[0] = '\0';
    const plat::ModuleHandle module = vyxutil_fileLoadDLL(kRecordsClient, resources());
    if (!module) {
        plat::tracef(trace(), plat::kTraceError, "The records client %s could not be loaded.", kRecordsClient);
        return E_FAIL;
    }
    HRESULT hr = E_FAIL;
    if (const auto fn = plat::moduleFunction(module, function)) {
        BSTR answer = nullptr;
        hr = fn(nullptr, &lib->login, reinterpret_cast<const LibCfg*>(libraryCfg), &answer);
        const std::string text = plat::bstrToUtf8(answer).substr(0, kRecordsUrlChars);
        vyxutil_utlSafeStrcpy(url, size, text.c_str());
        plat::SysFreeString(answer);
    } else {
        plat::tracef(trace(), plat::kTraceError, "Function '%s' was not found.", function.name);
    }
    plat::unloadModule(module);
    return hr;
}

bool readLibraryCfg(DmObj* libraryCfg, ClientLib* lib)
{
    ObjectRecord client(libraryType(lib), vyxDmObjTypeClientCfg);
    return client && vyxdsktpcmd_clientLibraryGetLibAndClientCfg(libraryCfg, client.get(), lib, nullptr) == S_OK;
}

// The compound-document tree of the document by the selector and depth
// (command 16, query 5) into root; the library's result.
HRESULT queryTree(const DocId& doc, DWORD selector, DWORD depth, DmObj* root, HWND window, ClientLib* lib)
{
    CommandRecord cmd(libraryType(lib), kTreeCmd);
    if (!cmd)
        return E_OUTOFMEMORY;
    vyxdmobj_ObjectInitialize(root, libraryType(lib), vyxDmObjTypeCpDocLink, nullptr);
    reinterpret_cast<CpDoc*>(root)->child = doc;
    std::vector<BYTE> filter(kCmdBlockSize, 0);
    setWordAt(filter.data(), kFilterSelector, selector);
    setWordAt(filter.data(), kFilterOptions, 0x1);
    setWordAt(filter.data(), kFilterDepth, depth);
    setWordAt(cmd.get(), kCmdData1, kTreeQuery);
    std::memcpy(textAt(cmd.get(), kCmdDocArea), &doc, sizeof doc);
    cmd.get()->pCpDoc = plat::Slot<DmObj>::adopt(root);
    cmd.get()->pBlock = plat::Slot<BYTE>::adopt(filter.data());
    const HRESULT hr = vyxlbcmd_cmdProcessDocumentCmd(nullptr, cmd.get(), nullptr, 1, window, lib);
    cmd.get()->pCpDoc.release();
    cmd.get()->pBlock.release();
    return hr;
}

// What the two records pages ask for, and the texts of each.
struct RecordsPage {
    plat::ExportName<UrlFn> urlFunction;
    UINT caption;
    UINT startText;
    UINT askingText;
    UINT failedText;
};
constexpr RecordsPage kManualPage{QAN_EXPORT_NAME(kwendo_GetManualURL), kDeclareCaption, kManualStartText, kManualAskingText,
                                  kManualUrlFailedText};
constexpr RecordsPage kViewPage{QAN_EXPORT_NAME(kwendo_GetViewURL), kViewCaption, kViewStartText, kViewAskingText,
                                kViewUrlFailedText};

// The library configuration, the records switch and the page's address from
// the records client, with their messages; true with the address in base.
bool startRecordsPage(const RecordsPage& page, HWND window, DmObj* libraryCfg, LONG* opened, char* base,
                      DWORD size, ClientLib* lib)
{
    if (!readLibraryCfg(libraryCfg, lib))
        return false;
    if (!recordsManagementOn(libraryCfg)) {
        vyxdmmsg_dialogsDisplayMsg(window, resources(), plat::MB_ICONSTOP, page.caption, kRecordsOffText);
        return false;
    }
    status(window, opened, kVyxStatusAddLine, page.startText);
    status(window, opened, kVyxStatusToTop, 0);
    status(window, opened, kVyxStatusAddLine, page.askingText);
    if (recordsUrl(page.urlFunction, base, size, libraryCfg, lib) != S_OK) {
        status({}, opened, kVyxStatusClose, 0);
        vyxdmmsg_dialogsDisplayMsg(window, resources(), plat::MB_ICONSTOP, page.caption, page.failedText, base);
        return false;
    }
    return true;
}

// The document's data (command 216) into profile; its records item id into the document id.
HRESULT readDocData(DocId* docId, DmObj* profile, bool asList, HWND window, ClientLib* lib)
{
    CommandRecord cmd(libraryType(lib), kDocDataCmd);
    if (!cmd)
        return E_OUTOFMEMORY;
    setWordAt(cmd.get(), kCmdData1, 1);
    setWordAt(cmd.get(), kCmdData2, (wordAt(cmd.get(), kCmdData2) | 0x2u) & ~0x10u);
    cmd.get()->pProfile = plat::Slot<DmObj>::adopt(profile);
    std::memcpy(textAt(cmd.get(), kCmdDocArea), docId, sizeof *docId);
    utlVyxList one{};
    if (asList)
        vyxdmobj_DocIdListAddObject(&one, docId);
    const HRESULT hr = vyxlbcmd_cmdProcessDocumentCmd(asList ? &one : nullptr, cmd.get(), nullptr, 1, window, lib);
    cmd.get()->pProfile.release();
    vyxdmobj_DocIdListFree(&one);
    if (hr == S_OK)
        setFieldText(docId, kDocRecordsItemId, kItemIdChars + 1, fieldText(profile, kProfileItemId, kItemIdChars + 1));
    return hr;
}

std::string docVersion(const DocId& id)
{
    switch (id.lLibType) {
    case vyxLibTypeBrixomDS: return fieldText(&id, 482, 10);
    case vyxLibTypeVelcorDoc: return fieldText(&id, 533, 10);
    default: return fieldText(&id, 495, 10);
    }
}

void writeHistory(const DocId& doc, ClientLib* lib)
{
    ObjectRecord command(libraryType(lib), vyxDmObjTypeCfgCmd);
    ObjectRecord lifecycle(libraryType(lib), 56);
    if (!command || !lifecycle)
        return;
    DmObj* c = command.get();
    setWordAt(c, kCfgCmdOperation, kHistoryOperation);
    setWordAt(c, kHistoryMode, 2);
    std::memcpy(textAt(c, kHistoryDocId), &doc, sizeof doc);
    setWordAt(c, kHistoryEvent, kDeclareCmd);
    setWordAt(c, kHistoryEvent + 4, static_cast<DWORD>(std::time(nullptr)));
    std::string user, group;
    sessionUserAndGroup(lib, 64, user, group);
    setFieldText(c, 1757, 65, user);
    setFieldText(c, 1822, 65, group);
    setFieldText(c, 1887, 33, docVersion(doc));
    vyxlbcmd_cmdProcessCfgCmd(lifecycle.get(), reinterpret_cast<CfgCmd*>(c), {}, lib);
}

void requestRendition(const DocId& doc, const std::string& cfgName, ClientLib* lib)
{
    CommandRecord cmd(libraryType(lib), kRenderCmd);
    if (!cmd)
        return;
    auto* request = reinterpret_cast<DmObj*>(textAt(cmd.get(), kCmdData1));
    vyxdmobj_ObjectInitialize(request, libraryType(lib), vyxDmObjTypeRendRequest, nullptr);
    setFieldText(request, 1274, 65, cfgName);
    setWordAt(request, 1140, 0x25);
    setWordAt(request, 1340, 0);
    setWordAt(cmd.get(), 6012, 0);
    utlVyxList one{};
    vyxdmobj_DocIdListAddObject(&one, &doc);
    vyxlbcmd_cmdProcessDocumentCmd(&one, cmd.get(), nullptr, 0, {}, lib);
    vyxdmobj_DocIdListFree(&one);
}

} // namespace

namespace clcmd {

void recordsTreeItems(CpDoc* node, std::vector<CpDoc*>& items)
{
    auto* children = static_cast<CpDoc*>(node ? node->children.pArray.get() : nullptr);
    for (DWORD i = 0; children && i < node->children.dwNumInList; ++i) {
        items.push_back(&children[i]);
        recordsTreeItems(&children[i], items);
    }
}

bool recordsManagementOn(const DmObj* libraryCfg) noexcept
{
    return libraryCfg && (wordAt(libraryCfg, kLibRecordsFlags) & 0x1);
}

std::string recordsPageUrl(const std::string& base, const std::vector<std::pair<std::string, std::string>>& keys)
{
    std::string url = base;
    bool first = base.find('?') == std::string::npos;
    for (const auto& [key, value] : keys) {
        url += first ? "?" : "&";
        first = false;
        url += key + "=" + percentEncoded(value);
    }
    if (url.size() > kRecordsUrlChars)
        url.resize(kRecordsUrlChars);
    return url;
}

std::string recordsItemsXml(const std::vector<std::string>& itemIds)
{
    std::string xml = "<Request><Record><Items>";
    for (const std::string& id : itemIds)
        xml += "<Item>" + xmlText(id) + "</Item>";
    return xml + "</Items></Record></Request>";
}

bool recordsToken(const ClientLib* lib, std::string& token)
{
    char clear[kPasswordFieldSize + 16] = {};
    DWORD size = sizeof clear - 1;
    const char* stored = lib->session.holdfast.achPassword;
    if (!stored[0] || !vyxutil_utlStringDecrypt(clear, &size, stored, nullptr, 0))
        return false;
    clear[std::min<std::size_t>(size, 64)] = '\0';
    char* made = nullptr;
    DWORD length = 0;
    const HRESULT hr = vyxutil_base64AllocateAndEncodeOstraToken(&made, &length, clear);
    std::fill(std::begin(clear), std::end(clear), '\0');
    if (hr != S_OK || !made)
        return false;
    token.assign(made, length);
    vyxutil_utlMemFree(reinterpret_cast<void**>(&made));
    return true;
}

} // namespace clcmd

void vyxdeclareDORcmd_buildManualDeclareURL(const char* base, char* url, DWORD size, const utlVyxList* items,
                                            ClientLib* lib)
{
    if (!url || size == 0)
        return;
    std::vector<std::string> ids;
    const auto* docs = items ? static_cast<const DocId*>(items->pArray.get()) : nullptr;
    for (DWORD i = 0; docs && i < items->dwNumInList; ++i)
        ids.push_back(fieldText(&docs[i], kDocRecordsItemId, kItemIdChars + 1));
    std::string token;
    if (lib)
        recordsToken(lib, token);
    const std::string text = recordsPageUrl(
        base ? base : "", {{"Host", lib ? fieldText(lib->session.holdfast.achLibrarySystem, 0, 65) : ""},
                           {"UserID", lib ? fieldText(lib->session.holdfast.achUser, 0, 33) : ""},
                           {"TokenP", token},
                           {"XML", recordsItemsXml(ids)}});
    vyxutil_utlSafeStrcpy(url, size, text.c_str());
}

HRESULT vyxdeclareDORcmd_recordsGetViewURL(char* url, DWORD size, const DmObj* libraryCfg, ClientLib* lib)
{
    return recordsUrl(QAN_EXPORT_NAME(kwendo_GetViewURL), url, size, libraryCfg, lib);
}

HRESULT vyxdeclareDORcmd_recordsGetManualURL(char* url, DWORD size, const DmObj* libraryCfg, ClientLib* lib)
{
    return recordsUrl(QAN_EXPORT_NAME(kwendo_GetManualURL), url, size, libraryCfg, lib);
}

HRESULT vyxdeclareDORcmd_recordsClassRead(DocId* docId, const DmObj* libraryCfg, DmObj* classCfg, HWND parent,
                                          ClientLib* lib)
{
    if (!docId || !libraryCfg || !classCfg || !lib)
        return E_FAIL;
    const std::string attribute = fieldText(libraryCfg, kLibClassProperty, 33);
    if (attribute.empty())
        return E_FAIL;
    ObjectRecord profile(libraryType(lib), vyxDmObjTypeDocProfile);
    if (!profile)
        return E_OUTOFMEMORY;
    if (const HRESULT hr = readDocData(docId, profile.get(), false, ownerOr(parent), lib); hr != S_OK)
        return hr;
    char value[257] = {};
    vyxdmobj_DocProfileGetAttrValue(value, sizeof value, attribute.c_str(), profile.get());
    const CacheKeys keys = cacheKeys(lib);
    return vyxcache_clientReadObject(classCfg, keys.library, keys.cacheMachine, keys.soapUrl, vyxDmObjTypeClassCfg,
                                     std::string(value).substr(0, 64).c_str());
}

HRESULT vyxdeclareDORcmd_cmdManualDeclare(utlVyxList* /*refresh*/, utlVyxList* docIds, DmCmd* /*cmd*/, HWND parent,
                                          ClientLib* lib)
{
    plat::TraceScope scope(trace(), "vyxdeclareDORcmd_cmdManualDeclare");
    if (!lib)
        return E_FAIL;
    const HWND window = ownerOr(parent);
    UtlWaitCursor wait;
    ObjectRecord libraryCfg(libraryType(lib), vyxDmObjTypeLibCfg);
    LONG opened = 0;
    char base[kRecordsUrlChars + 1] = {};
    if (!libraryCfg || !startRecordsPage(kManualPage, window, libraryCfg.get(), &opened, base, sizeof base, lib))
        return E_FAIL;
    const std::string setting = fieldText(libraryCfg.get(), kLibRecordsSetting, 33);
    auto* ids = docIds ? static_cast<DocId*>(docIds->pArray.get()) : nullptr;
    ObjectRecord classCfg(libraryType(lib), vyxDmObjTypeClassCfg);
    ObjectRecord profile(libraryType(lib), vyxDmObjTypeDocProfile);
    for (DWORD i = 0; ids && classCfg && profile && i < docIds->dwNumInList; ++i) {
        status(window, &opened, kVyxStatusAddLine, kManualSettingText, setting.c_str());
        if (vyxdeclareDORcmd_recordsClassRead(&ids[i], libraryCfg.get(), classCfg.get(), window, lib) != S_OK)
            break;
        status(window, &opened, kVyxStatusAddLine, kManualClassText, classCfg.get()->hdr.achName);
        // The items: the document, its children of the class's relation
        // kinds depth first, then its related document.
        utlVyxList items{};
        bool related = false;
        if (readDocData(&ids[i], profile.get(), true, window, lib) == S_OK &&
            vyxdmobj_DocIdListAddObject(&items, &ids[i]) == S_OK) {
            const DmObj* cls = classCfg.get();
            DWORD selector = 0;
            for (int k = 0; k < 11; ++k)
                if (wordAt(cls, kClassRelationSwitches + 4 * static_cast<std::size_t>(k)))
                    selector |= kRelationBits[k];
            ObjectRecord tree(libraryType(lib), vyxDmObjTypeCpDocLink);
            if (tree && selector &&
                queryTree(ids[i], selector, wordAt(cls, kClassChildDepth) & 0x3, tree.get(), window, lib) == S_OK) {
                std::vector<CpDoc*> children;
                recordsTreeItems(reinterpret_cast<CpDoc*>(tree.get()), children);
                for (CpDoc* child : children) {
                    readDocData(&child->child, profile.get(), true, window, lib);
                    if (vyxdmobj_DocIdListAddObject(&items, &child->child) != S_OK)
                        break;
                }
            }
            ObjectRecord relatedTree(libraryType(lib), vyxDmObjTypeCpDocLink);
            if (relatedTree && wordAt(cls, kClassRelatedSwitch) &&
                queryTree(ids[i], kRelatedSelector, 0x1, relatedTree.get(), window, lib) == S_OK) {
                const utlVyxList& first = reinterpret_cast<CpDoc*>(relatedTree.get())->children;
                if (first.dwNumInList > 0) {
                    auto* node = static_cast<CpDoc*>(first.pArray.get());
                    readDocData(&node->child, profile.get(), true, window, lib);
                    related = true;
                    const auto* listed = static_cast<DocId*>(items.pArray.get());
                    bool there = false;
                    for (DWORD k = 0; k < items.dwNumInList && !there; ++k) {
                        DocId a = listed[k];
                        there = vyxdmobj_DocIdsAreSame(&a, &node->child) == 1;
                    }
                    if (!there)
                        vyxdmobj_DocIdListAddObject(&items, &node->child);
                }
            }
        }
        const bool rendition = wordAt(classCfg.get(), kClassRendition) != 0 && !related;
        char url[kRecordsUrlChars + 1] = {};
        vyxdeclareDORcmd_buildManualDeclareURL(base, url, sizeof url, &items, lib);
        status(window, &opened, kVyxStatusAddLine, kManualOpeningText);
        vyxutil_fileExecuteURL(url, nullptr);
        status(window, &opened, kVyxStatusAddLine, kManualOpenedText);
        if (wordAt(classCfg.get(), kClassHistory) & 0x2)
            writeHistory(ids[i], lib);
        if (rendition) {
            const std::string cfgName = fieldText(classCfg.get(), kClassRenditionCfg, 65);
            status(window, &opened, kVyxStatusAddLine, kManualRenditionText, cfgName.c_str());
            requestRendition(ids[i], cfgName, lib);
        }
        vyxdmobj_DocIdListFree(&items);
    }
    status({}, &opened, kVyxStatusClose, 0);
    return S_OK;
}

HRESULT vyxdeclareDORcmd_cmdViewRecord(utlVyxList* /*refresh*/, utlVyxList* docIds, DmCmd* /*cmd*/, HWND parent,
                                       ClientLib* lib)
{
    plat::TraceScope scope(trace(), "vyxdeclareDORcmd_cmdViewRecord");
    if (!lib)
        return E_FAIL;
    const HWND window = ownerOr(parent);
    UtlWaitCursor wait;
    ObjectRecord libraryCfg(libraryType(lib), vyxDmObjTypeLibCfg);
    LONG opened = 0;
    char base[kRecordsUrlChars + 1] = {};
    if (!libraryCfg || !startRecordsPage(kViewPage, window, libraryCfg.get(), &opened, base, sizeof base, lib))
        return S_OK;
    status(window, &opened, kVyxStatusAddLine, kViewBuildingText);
    std::string token;
    if (recordsToken(lib, token)) {
        std::string itemIds;
        const auto* ids = docIds ? static_cast<const DocId*>(docIds->pArray.get()) : nullptr;
        for (DWORD i = 0; ids && i < docIds->dwNumInList; ++i) {
            status(window, &opened, kVyxStatusAddLine, kViewDocumentText);
            itemIds += (i ? "," : "") + fieldText(&ids[i], kDocRecordsItemId, kItemIdChars + 1);
        }
        const std::string url =
            recordsPageUrl(base, {{"Host", fieldText(lib->session.holdfast.achLibrarySystem, 0, 65)},
                                  {"UserID", fieldText(lib->session.holdfast.achUser, 0, 33)},
                                  {"TokenP", token},
                                  {"ItemIDs", itemIds}});
        vyxutil_fileExecuteURL(url.c_str(), nullptr);
    }
    status({}, &opened, kVyxStatusClose, 0);
    plat::tracef(trace(), plat::kTraceData, "iStatus:%d", 0);
    return S_OK;
}
