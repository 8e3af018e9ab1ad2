// client/commands/doccmd.cpp — what the commands that put, change and
// remove documents share: the follow-up commands of an action
// configuration, the clean-up of a local copy, the check of file names
// that become part of a local path, and the names of link relation types.

#include "client/commands/doccmd.h"
#include "client/commands/doccmdinternal.h"

#include "core/objects/lists/typedlists.h"
#include "core/util/file.h"
#include "core/util/memory.h"
#include "core/util/msg/dmmsg.h"
#include "library/cache/vyxcache.h"
#include "platform/file.h"

using namespace clcmd;

namespace clcmd {

const std::array<FollowUp, 4> kAddFollowUps{{
    {action::kFolderAssign, 20, flag::kPerDocument | flag::kWholeList | flag::kInteractive, flag::kFromMenu, false},
    {action::kSecurity, 39, flag::kPerDocument | flag::kInteractive | flag::kFromMenu, flag::kWholeList, false},
    {action::kPrint, 28, flag::kPerDocument | flag::kInteractive | flag::kFromMenu, flag::kWholeList, true},
    {action::kRendition, 35, flag::kPerDocument | flag::kInteractive | flag::kFromMenu, flag::kWholeList, true},
}};

HRESULT runFollowUpCommand(LONG cmdId, const DocId& doc, const DmCmd* from, DWORD set, DWORD clear, HWND window,
                           ClientLib* lib)
{
    CommandRecord follow(libraryType(lib), cmdId);
    if (!follow)
        return E_OUTOFMEMORY;
    setWordAt(follow.get(), kCmdFlags, (cmdFlags(from) & ~clear) | set);
    setWordAt(follow.get(), kCmdDocsPerBatch, 10);
    utlVyxList one{};
    if (const HRESULT hr = vyxdmobj_DocIdListAddObject(&one, &doc); hr != S_OK)
        return hr;
    const HRESULT hr = vyxmaincmd_cmdProcess(&one, follow.get(), nullptr, window, lib);
    vyxdmobj_DocIdListFree(&one);
    return hr;
}

void runFollowUps(const FollowUp* table, std::size_t count, const DocId& doc, const DmCmd* from, bool hasContent,
                  HWND window, ClientLib* lib)
{
    const DWORD options = actionOptions(from);
    bool statusClosed = false;
    for (std::size_t i = 0; i < count; ++i) {
        const FollowUp& f = table[i];
        if (!(options & f.option) || (f.needsContent && !hasContent))
            continue;
        // Each follow-up is a command of its own that asks the person (the
        // folders, the rights, the printer) and shows its own status: the
        // status window of the command before it, left open, lay over its
        // dialog and took the texts of what the dialog did.
        if (!statusClosed)
            vyxdmmsg_dialogsStatusMsgDisplay({}, nullptr, resources(), kVyxStatusClose, 0, 0);
        statusClosed = true;
        runFollowUpCommand(f.cmdId, doc, from, f.set, f.clear, window, lib);
    }
}

void addToRefresh(utlVyxList* refresh, const DocId& doc, const DmObj* tree)
{
    if (!refresh)
        return;
    vyxdmobj_DocIdListAddObject(refresh, &doc);
    if (const auto* root = reinterpret_cast<const CpDoc*>(tree)) {
        const DWORD count = vyxutil_utlVyxListHeldCount(&root->children, sizeof(CpDoc));
        for (DWORD i = 0; i < count; ++i)
            vyxdmobj_DocIdListAddObject(refresh, &static_cast<const CpDoc*>(root->children.pArray.get())[i].child);
    }
}

void removeLocalCopy(const char* path, const DmCmd* cmd)
{
    if (!path || !path[0])
        return;
    if (!(actionOptions(cmd) & action::kKeepLocalFile) && vyxutil_fileExistsAndHaveExclusive(path) == S_OK)
        vyxutil_fileDeleteFile(path);
    vyxutilcmd_fileCADFileCleanup(path);
}

bool isSafeFileName(const std::string& name)
{
    if (plat::isPlainFileName(name))
        return true;
    plat::tracef(trace(), plat::kTraceError, "'%s' is not a plain file name: refused.", name.c_str());
    return false;
}

ReferenceContext::ReferenceContext(DmCmd* cmd) noexcept
{
    if (vyxutil_utlMemAlloc(&block_, 1, 1, sizeof(ExternalFileEntry)) != S_OK)
        block_ = nullptr;
    if (!cmd || !cmd->pExternalFiles.get())
        return;
    given_ = true;
    void* handed = cmd->pExternalFiles.release();
    if (block_)
        std::memcpy(block_, handed, sizeof(ExternalFileEntry));
    vyxutil_utlMemFree(&handed);
}

ReferenceContext::~ReferenceContext()
{
    if (!block_)
        return;
    if (!given_)
        vyxdmobj_ExternalFileListFree(&get()->children);
    vyxutil_utlMemFree(&block_);
}

void ReferenceContext::read(const char* localPath, HWND window)
{
    if (!block_ || given_ || !localPath || !localPath[0])
        return;
    vyxcpdoccmd_cpdocExtractReferences(get(), localPath, window);
    read_ = true;
}

void processCompoundReferences(utlVyxList* refresh, ReferenceContext& context, CpDoc* tree, LONG mode, DmCmd* cmd,
                               HWND window, ClientLib* lib)
{
    if (context.present())
        vyxcpdoccmd_cpdocProcessReferences(refresh, context.get(), tree, mode, cmd, window, lib);
    vyxcpdoccmd_cpdocProcessSupportFiles(refresh, tree, mode, cmd, window, lib);
}

CommandBlock::CommandBlock() noexcept
{
    void* block = nullptr;
    if (vyxutil_utlMemAlloc(&block, 1, 1, kCmdBlockSize) == S_OK)
        data_ = static_cast<BYTE*>(block);
}

CommandBlock::~CommandBlock()
{
    void* block = data_;
    if (block)
        vyxutil_utlMemFree(&block);
}

HeldLink::HeldLink(const CpDoc& link, LONG libType) noexcept
{
    if (vyxdmobj_ObjectAllocInitialize(&object_, libType, vyxDmObjTypeCpDocLink, nullptr) != S_OK)
        return;
    // The record keeps its own header; the link's fields are copied below it.
    CpDoc copy = link;
    copy.children = {};
    constexpr std::size_t header = sizeof(DmObjHeader);
    std::memcpy(reinterpret_cast<BYTE*>(object_) + header, reinterpret_cast<const BYTE*>(&copy) + header,
                sizeof copy - header);
}

HeldLink::~HeldLink()
{
    vyxdmobj_ObjectAllocFree(&object_);
}

bool readCachedObject(DmObj* object, LONG kind, const std::string& name, const ClientLib* lib)
{
    const CacheKeys keys = cacheKeys(lib);
    return object && !name.empty() &&
           vyxcache_clientReadObject(object, keys.library, keys.cacheMachine, keys.soapUrl, kind, name.c_str()) ==
               S_OK;
}

void traceNotSuccessful(const char* function)
{
    plat::tracef(trace(), plat::kTraceError, "Function '%s' returned not successful.", function);
}

std::string rscTextOr(UINT id, const char* fallback)
{
    std::string text = rscText(id);
    return text.empty() ? fallback : text;
}

std::string dottedExtension(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

void statusText(HWND window, LONG* opened, int operation, UINT textId, const char* insert)
{
    if (insert)
        vyxdmmsg_dialogsStatusMsgDisplay(window, opened, resources(), operation, 0, textId, insert);
    else
        vyxdmmsg_dialogsStatusMsgDisplay(window, opened, resources(), operation, 0, textId);
}

std::string relationTypeName(LONG type)
{
    for (const RelationType& r : kRelationTypes)
        if (r.type == type)
            return rscText(r.nameId);
    return {};
}

} // namespace clcmd
