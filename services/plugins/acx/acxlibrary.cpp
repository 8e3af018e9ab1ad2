// services/plugins/acx/acxlibrary.cpp — the library operations of the
// customer action plug-in: configuration and profile reads, profile
// updates, an item's compound-document children and their files, new items
// made from library documents and the link command.

#include "services/plugins/acx/acxplugin.h"

#include "core/objects/errors/dmerror.h"
#include "core/objects/lists/typedlists.h"
#include "core/objects/records/cmdrecords.h"
#include "core/objects/records/records.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/safestring.h"
#include "core/util/vyxlist.h"
#include "library/lbcmd/vyxlbcmd.h"
#include "platform/file.h"
#include "platform/slot.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace acx {

namespace fs = std::filesystem;

namespace {

constexpr LONG kDocumentDataCmd = 216;
constexpr LONG kAddFromLibraryCmd = 5;
constexpr LONG kLinkCmd = 16;
constexpr LONG kReadOperation = 1;
constexpr LONG kUpdateOperation = 5;
constexpr LONG kCfgRead = 1;
// Where the add from a library document takes its source.
constexpr std::size_t kDmCmdAddSourceId = 3828 + 8;

const VyxErrorBlock& errorOf(const DmCmd& command)
{
    return *reinterpret_cast<const VyxErrorBlock*>(command.errorDesc);
}

template <class T>
T& fieldAt(DmCmd& command, std::size_t offset)
{
    return *reinterpret_cast<T*>(reinterpret_cast<BYTE*>(&command) + offset);
}

} // namespace

HRESULT Command::readConfig(Record& object, LONG kind, const std::string& name)
{
    if (!object || kind == 0 || (kind != vyxDmObjTypeLibCfg && name.empty()))
        return E_FAIL;
    if (xmlplg::readCached(object, lib(), kind, name) == S_OK)
        return S_OK;
    Record fresh(libType(), kind);
    Record cmd(libType(), vyxDmObjTypeCfgCmd);
    if (!fresh || !cmd)
        return E_OUTOFMEMORY;
    vyxutil_utlSafeStrcpy(fresh.get()->hdr.achName, sizeof fresh.get()->hdr.achName, name.c_str());
    *reinterpret_cast<LONG*>(reinterpret_cast<BYTE*>(cmd.get()) + kCfgCmdOperation) = kCfgRead;
    const HRESULT hr = vyxlbcmd_cmdProcessCfgCmd(fresh.get(), &cmd.as<CfgCmd>(), {}, lib());
    if (hr == S_OK) {
        vyxdmobj_ObjectFree(object.get());
        vyxdmobj_ObjectCopy(object.get(), fresh.get());
    }
    return hr;
}

bool Command::readLibraryConfig(LibCfgProperties& properties)
{
    Record config(libType(), vyxDmObjTypeLibCfg);
    if (readConfig(config, vyxDmObjTypeLibCfg, xmlplg::kLibraryCfgName) != S_OK)
        return false;
    properties = config.as<LibCfg>().properties;
    return true;
}

namespace {

HRESULT profileCommand(Command& c, Record& profile, const DocId& id, LONG operation)
{
    Record cmd(c.libType(), vyxDmObjTypeDmCmd);
    if (!cmd || !profile)
        return E_OUTOFMEMORY;
    auto& command = cmd.as<DmCmd>();
    command.cmdId = kDocumentDataCmd;
    command.pProfile = plat::Slot<DmObj>::adopt(profile.get());
    const HRESULT hr = vyxlbcmd_cmdProcessDocumentDataCmd(&id, &command, operation, 0, 0, 0, {}, c.lib());
    command.pProfile.release();
    if (FAILED(hr))
        c.libraryError(errorOf(command));
    return hr;
}

} // namespace

HRESULT Command::readProfile(Record& profile, const DocId& id)
{
    return profileCommand(*this, profile, id, kReadOperation);
}

HRESULT Command::updateProfile(Record& profile, const DocId& id)
{
    return profileCommand(*this, profile, id, kUpdateOperation);
}

std::string Command::classOrState(const char* idField, std::size_t size, const Record& profile, const char* property)
{
    std::string value = trimmed(xmlplg::fieldText(idField, size));
    if (value.empty() && property && *property)
        value = xmlplg::profileValue(profile, property).value_or("").substr(0, 64);
    return value;
}

Command::Children::Children(LONG libType) : root(libType, vyxDmObjTypeCpDocLink) {}

Command::Children::~Children() = default;

HRESULT Command::readChildren(Children& children, const DocId& id)
{
    children.items.clear();
    auto error = std::make_unique<VyxErrorBlock>();
    const HRESULT hr = xmlplg::fetchChildTree(children.root, lib(), id, {}, 0, error.get());
    if (!children.root)
        return hr;
    if (FAILED(hr))
        libraryError(*error);
    auto& root = children.root.as<CpDoc>();
    // Children without an id are dropped before anything is written.
    for (DWORD i = vyxutil_utlVyxListHeldCount(&root.children, sizeof(CpDoc)); i-- > 0;) {
        auto* node = static_cast<CpDoc*>(vyxutil_utlVyxListItem(&root.children, i, sizeof(CpDoc)));
        if (!node)
            continue;
        node->child.lLibType = libType();
        if (vyxdmobj_DocIdIsEmpty(&node->child))
            vyxdmobj_CpDocListDeleteObject(&root.children, i);
    }
    const DWORD count = vyxutil_utlVyxListHeldCount(&root.children, sizeof(CpDoc));
    for (DWORD i = 0; i < count; ++i)
        children.items.push_back({static_cast<CpDoc*>(vyxutil_utlVyxListItem(&root.children, i, sizeof(CpDoc))), {}});
    return hr;
}

HRESULT Command::copyFiles(Children& children, const DocId& id, const std::string& folder)
{
    const std::string target = withSeparator(folder.empty() ? plat::tempFolder() : folder);
    std::error_code made;
    fs::create_directories(target, made);
    // Each file arrives in a folder of its own, then goes to the target
    // under its own name. The output folder may be one others write to: the
    // landing folder is made anew (a folder or link someone put there first
    // is never landed in), and the file is renamed into its place, so that
    // whatever lay under its name, a link among them, is replaced and never
    // written through.
    const auto copyOne = [&](const DocId& item, std::string& localPath) -> HRESULT {
        std::string landing = target + ".copy-XXXXXX";
        if (::mkdtemp(landing.data()) == nullptr)
            return E_FAIL;
        std::error_code ec;
        std::string copied;
        HRESULT hr = xmlplg::copyContent(copied, lib(), item, landing);
        if (hr == S_OK && !copied.empty()) {
            const std::string placed = target + fs::path(copied).filename().string();
            fs::rename(copied, placed, ec);
            localPath = ec ? copied : placed;
        }
        fs::remove_all(landing, ec);
        return hr;
    };
    HRESULT last = copyOne(id, children.localPath);
    for (Child& c : children.items) {
        const HRESULT hr = copyOne(c.node->child, c.localPath);
        if (FAILED(hr))
            last = hr;
    }
    if (FAILED(last))
        error(kFilesNotCopied, static_cast<int>(last));
    return last;
}

HRESULT Command::newItemFromLibrary(DocId& made, const DocId& source, Record& profile)
{
    Record cmd(libType(), vyxDmObjTypeDmCmd);
    if (!cmd || !profile)
        return E_OUTOFMEMORY;
    auto& command = cmd.as<DmCmd>();
    command.cmdId = kAddFromLibraryCmd;
    fieldAt<DocId>(command, kDmCmdAddSourceId) = source;
    vyxdmobj_DocProfileSetApplyFlag(profile.get(), 0, 1);
    command.pProfile = plat::Slot<DmObj>::adopt(profile.get());
    const HRESULT hr = vyxlbcmd_cmdProcessDocumentCmd(nullptr, &command, nullptr, 0, {}, lib());
    command.pProfile.release();
    if (FAILED(hr))
        libraryError(errorOf(command));
    made = fieldAt<DocId>(command, kDmCmdDocId);
    made.lLibType = libType();
    return hr;
}

HRESULT Command::linkCommand(LONG operation, const CpDoc& node, const DocId& reportItem)
{
    Record cmd(libType(), vyxDmObjTypeDmCmd);
    Record link(libType(), vyxDmObjTypeCpDocLink);
    if (!cmd || !link)
        return E_OUTOFMEMORY;
    // The command carries a record of its own: the node's own children
    // stay with the node.
    auto& copy = link.as<CpDoc>();
    std::memcpy(static_cast<void*>(&copy), &node, sizeof node);
    std::memset(static_cast<void*>(&copy.children), 0, sizeof copy.children);
    auto& command = cmd.as<DmCmd>();
    command.cmdId = kLinkCmd;
    fieldAt<LONG>(command, kDmCmdSubCommand) = operation;
    fieldAt<DocId>(command, kDmCmdDocId) = reportItem;
    command.pCpDoc = plat::Slot<DmObj>::adopt(link.get());
    const HRESULT hr = vyxlbcmd_cmdProcessDocumentCmd(nullptr, &command, nullptr, 0, {}, lib());
    command.pCpDoc.release();
    if (FAILED(hr))
        libraryError(errorOf(command));
    return hr;
}

} // namespace acx
