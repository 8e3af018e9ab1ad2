// client/commands/markups.cpp — the files that belong to a document without
// being references inside it: associated files (the same name with another
// extension of the action's table), added and linked or checked in with the
// document, and markup files written by a viewer beside a viewed document:
// unchanged ones deleted, new or changed ones added and linked as markups,
// checked-out ones checked in.

#include "client/commands/doccmdinternal.h"

#include "core/objects/files/tracking.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cfgrecords.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/file.h"
#include "core/util/safestring.h"
#include "core/util/vyxutil.h"
#include "library/cache/vyxcache.h"

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

using namespace clcmd;

namespace {

// The extension table of an action configuration: ten entries of 432 bytes.
constexpr std::size_t kExtensionTable = 48684;
constexpr std::size_t kExtensionEntrySize = 432;
constexpr int kMarkupExtensionEntries = 10;
constexpr std::size_t kEntryType = 0;
constexpr std::size_t kEntryExtension = 4;
constexpr std::size_t kEntryExtensionSize = 24;
constexpr std::size_t kEntryRelation = 28;
constexpr LONG kSiblingByExtension = 1;

// Fields of a found markup (an application-integration document entry).
constexpr std::size_t kMarkupExtension = 1166;
constexpr std::size_t kMarkupExtensionSize = 21;
constexpr std::size_t kMarkupPath = 1187;
constexpr std::size_t kMarkupLibrary = 1705;
constexpr std::size_t kMarkupSize = 1772;
constexpr std::size_t kMarkupTime = 1780;

constexpr std::size_t kCmdLocalPathField = kCmdLocalPath;
constexpr LONG kAddReasonMarkup = -5;
constexpr int kAddAnswerAdd = 1, kAddAnswerDelete = 2;
constexpr int kLinkAnswerAdd = 2, kLinkAnswerDelete = 4;

struct ExtensionEntry {
    LONG type;
    std::string extension;
    LONG relation;
};

std::vector<ExtensionEntry> extensionTable(const DmObj* action)
{
    std::vector<ExtensionEntry> out;
    for (int i = 0; i < kMarkupExtensionEntries; ++i) {
        const std::size_t at = kExtensionTable + i * kExtensionEntrySize;
        std::string ext = fieldText(action, at + kEntryExtension, kEntryExtensionSize);
        if (const std::size_t dot = ext.rfind('.'); dot != std::string::npos)
            ext = ext.substr(dot + 1);
        out.push_back({static_cast<LONG>(wordAt(action, at + kEntryType)), ext,
                       static_cast<LONG>(wordAt(action, at + kEntryRelation))});
    }
    return out;
}

LONG tableCommand(LONG cmdId) { return cmdId == 8 || cmdId == 50 ? 10 : cmdId; }

// The path with the part after the last dot of its file name replaced; ""
// for a file name without a dot.
std::string withExtension(const std::string& path, const std::string& extension)
{
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return path.substr(0, dot + 1) + extension;
}

std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool readActionCfg(DmObj* action, const char* className, LONG cmdId, ClientLib* lib)
{
    std::string user, group;
    sessionUserAndGroup(lib, 65, user, group);
    const CacheKeys keys = cacheKeys(lib);
    return vyxcache_clientReadGetActionCfg(action, className, keys.library, keys.cacheMachine, keys.soapUrl,
                                           user.c_str(), group.c_str(), cmdId) == S_OK;
}

CpDoc childLink(const DocId& parent, LONG relation, DWORD flags, const std::string& path, LONG libType)
{
    CpDoc link{};
    vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(&link), libType, vyxDmObjTypeCpDocLink, nullptr);
    link.parent = parent;
    link.lCommandId = relation < 1 ? 0 : relation;
    setWordAt(&link, kLinkTargetKind, 0);
    link.dwFlags = flags;
    setWordAt(&link, kLinkOnline, 5);
    link.dwAllowedCommands |= 0x1;
    setFieldText(&link, kCpDocLocalPath, kPathSize, path);
    return link;
}

} // namespace

HRESULT vyxcpdoccmd_cpdocProcessSupportFiles(utlVyxList* refresh, CpDoc* tree, LONG compoundMode, DmCmd* cmd,
                                             HWND parent, ClientLib* lib)
{
    const plat::TraceScope scope(trace(), "vyxcpdoccmd_cpdocProcessSupportFiles");
    if (!(compoundMode & kCompoundSupportFiles) || !cmd || !lib)
        return S_OK;
    const HWND window = ownerOr(parent);
    const LONG cmdId = tableCommand(cmd->cmdId);
    const DocId* docId = cmdDocId(cmd);
    ObjectRecord action(libraryType(lib), vyxDmObjTypeActionCfg);
    if (!action || !readActionCfg(action.get(), docId->achDisplay2, cmdId, lib))
        return S_OK;
    const std::string own = fieldText(cmd, kCmdLocalPathField, kPathSize);
    const DWORD options3 = wordAt(cmd, kCmdActionOptions3);
    const bool withProfile = (cmdId == 4 || cmdId == 10) ? (options3 & 0x2) != 0
                             : (cmdId == 42 || cmdId == 233) ? (options3 & (1u << 9)) != 0
                                                             : false;

    for (const ExtensionEntry& entry : extensionTable(action.get())) {
        if (entry.type != kSiblingByExtension || entry.relation == kMarkupRelation)
            continue;
        if (entry.extension.empty())
            break;
        const std::string candidate = withExtension(own, lower(entry.extension));
        if (candidate.empty() || candidate == own || !vyxutil_fileDoesFileExist(candidate.c_str()))
            continue;
        DocId known{};
        vyxtracking_objectGetDataByFileSpec(nullptr, 0, &known, nullptr, 0, nullptr, nullptr, nullptr,
                                            candidate.c_str());
        if (vyxdmobj_DocIdIsEmpty(&known)) {
            CpDoc link = childLink(*docId, entry.relation, 0x08 | 0x10 | 0x40, candidate, libraryType(lib));
            const int answer = vyxutilcmd_cmdDisplayLinkToDocumentOptions(&link.child, nullptr, candidate.c_str(), 1,
                                                                          1, 0, lib, 0, window);
            if (answer == kLinkAnswerDelete && !fileInUse(candidate.c_str())) {
                std::filesystem::remove(candidate);
            } else if (answer == kLinkAnswerAdd &&
                       addChildDocument(&link.child, candidate.c_str(), nullptr, withProfile, cmd, window, lib) &&
                       tree) {
                link.lOperation = kCpDocOpNewLink;
                vyxutil_utlVyxListAdd(&tree->children, &link, sizeof link);
            }
            continue;
        }
        CpDoc* child = nullptr;
        for (DWORD i = 0; tree && i < cpdocChildCount(tree) && !child; ++i) {
            CpDoc* link = cpdocChild(tree, i);
            if (wordAt(link, kLinkTargetKind) != 1 && sameDocument(link->child, known))
                child = link;
        }
        // A document that is no child of this one, or not checked out, is left alone.
        if (!child || wordAt(child, kCpDocCheckedOut) != 1)
            continue;
        setFieldText(child, kCpDocLocalPath, kPathSize, candidate);
        runChildCommand(refresh, child, known, nullptr, candidate, 0, cmd, window, lib);
    }
    return S_OK;
}

LONG vyxcpdoccmd_cpdocFindMarkupFiles(utlVyxList* found, LONG /*unused*/, const char* localPath,
                                      const DmObj* actionCfg, LONG cmdId, HWND /*parent*/, ClientLib* /*lib*/)
{
    if (found)
        vyxdmobj_AppIntDocListFree(found);
    const LONG table = tableCommand(cmdId);
    if (!localPath || !actionCfg || (table != 4 && table != 10 && table != 42))
        return 0;
    const std::filesystem::path document(localPath);
    const std::string stem = document.stem().string();
    const std::string own = document.filename().string();
    std::error_code failed;
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(document.parent_path(), failed))
        names.push_back(item.path().filename().string());
    LONG count = 0;
    for (const ExtensionEntry& entry : extensionTable(actionCfg)) {
        if (entry.type != kSiblingByExtension || entry.relation != kMarkupRelation)
            continue;
        if (entry.extension.empty())
            break;
        for (const std::string& name : names) {
            // "<name>.<first character of the extension>??"
            if (name.size() != stem.size() + 4 || !equalsIgnoringCase(name.substr(0, stem.size() + 1), stem + ".") ||
                std::tolower(static_cast<unsigned char>(name[stem.size() + 1])) !=
                    std::tolower(static_cast<unsigned char>(entry.extension[0])) ||
                name == own)
                continue;
            const std::string ext = name.substr(stem.size() + 1);
            const bool digits = std::isdigit(static_cast<unsigned char>(ext[1])) &&
                                std::isdigit(static_cast<unsigned char>(ext[2]));
            if (!equalsIgnoringCase(ext, entry.extension) && !digits)
                continue;
            ++count;
            if (!found)
                continue;
            AppIntDoc markup{};
            setFieldText(&markup, kMarkupExtension, kMarkupExtensionSize, entry.extension);
            setFieldText(&markup, kMarkupPath, kPathSize, (document.parent_path() / name).string());
            vyxdmobj_AppIntDocListAddDoc(found, &markup);
        }
    }
    return count;
}

HRESULT vyxcpdoccmd_cpdocProcessMarkups(utlVyxList* refresh, CpDoc* tree, utlVyxList* markups, const char* localPath,
                                        const DocId* docId, const DmObj* profile, DmCmd* cmd, HWND parent,
                                        ClientLib* lib)
{
    const plat::TraceScope scope(trace(), "vyxcpdoccmd_cpdocProcessMarkups");
    if (!markups || !localPath || !docId || !cmd || !lib)
        return S_OK;
    const HWND window = ownerOr(parent);
    for (DWORD i = 0; i < markups->dwNumInList; ++i) {
        auto* markup = static_cast<AppIntDoc*>(vyxutil_utlVyxListItem(markups, i, sizeof(AppIntDoc)));
        std::string path = fieldText(markup, kMarkupPath, kPathSize);
        if (!vyxutil_fileDoesFileExist(path.c_str()))
            continue;
        auto* markupId = reinterpret_cast<DocId*>(markup->docId);
        LONG size = 0, time = 0;
        char library[65] = {};
        vyxtracking_objectGetDataByFileSpec(nullptr, 0, markupId, library, sizeof library, &size, &time, nullptr,
                                            path.c_str());
        setFieldText(markup, kMarkupLibrary, sizeof library, library);
        setWordAt(markup, kMarkupSize, static_cast<DWORD>(size));
        setWordAt(markup, kMarkupTime, static_cast<DWORD>(time));

        if (!vyxdmobj_DocIdIsEmpty(markupId)) {
            // A markup that is a checked-out document of its own.
            runChildCommand(refresh, nullptr, *markupId, nullptr, path, 0, cmd, window, lib);
            continue;
        }
        DocId known{};
        LONG knownSize = 0, knownTime = 0;
        const bool downloaded = vyxtracking_markupGetByParentFileSpecAndMarkupFileName(
                                    nullptr, 0, &known, nullptr, nullptr, 0, &knownSize, &knownTime, localPath,
                                    path.c_str()) == S_OK;
        DWORD nowSize = 0;
        LONG nowTime = 0;
        vyxutil_fileGetFileStats(&nowSize, &nowTime, path.c_str());
        if (downloaded && static_cast<LONG>(nowSize) == knownSize && nowTime == knownTime) {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
            continue;
        }

        // New or changed: offered to be added as a markup of the document.
        const std::string extension = fieldText(markup, kMarkupExtension, kMarkupExtensionSize);
        if (!extension.empty()) {
            const std::string renamed = withExtension(path, extension);
            if (!renamed.empty() && !equalsIgnoringCase(renamed, path) &&
                !vyxutil_fileDoesFileExist(renamed.c_str()) &&
                vyxutil_fileRenameFile(renamed.c_str(), path.c_str()) == S_OK)
                path = renamed;
        }
        const int answer = vyxutilcmd_utlGetAddOption(nullptr, path.c_str(), kAddReasonMarkup, 1, window);
        if (answer == kAddAnswerDelete) {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        } else if (answer == kAddAnswerAdd) {
            CpDoc link = childLink(*docId, kMarkupRelation, 0x08 | 0x10, path, libraryType(lib));
            ObjectRecord copy(libraryType(lib), vyxDmObjTypeDocProfile);
            const plat::Slot<DmObj> before = cmd->pProfile;
            if (copy && profile)
                vyxdmobj_ObjectCopy(copy.get(), profile);
            else if (copy)
                vyxcache_clientCreateBlankDocProfile(copy.get(), 0, lib);
            if (copy) {
                vyxdmobj_DocProfileSetApplyFlag(copy.get(), 0, 1);
                cmd->pProfile = plat::Slot<DmObj>::adopt(copy.get());
            }
            const bool added = addChildDocument(&link.child, path.c_str(), nullptr, true, cmd, window, lib);
            if (copy) {
                cmd->pProfile.release();
                cmd->pProfile = before;
            }
            if (added && tree) {
                link.lOperation = kCpDocOpNewLink;
                vyxutil_utlVyxListAdd(&tree->children, &link, sizeof link);
            }
        }
    }
    return S_OK;
}
