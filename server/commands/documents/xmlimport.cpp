// server/commands/documents/xmlimport.cpp — storing one document for the XML
// import of the server plug-ins (command 68): the uploaded file and the
// profile are added as a new document, checked in as a new version of the
// current document, or only update the current document's data. The export
// command (69) has nothing to do on the server.

#include "server/commands/documents/checkin.h"
#include "server/commands/documents/docdata.h"
#include "server/commands/documents/cdxml.h"
#include "server/commands/documents/numbering.h"

#include "server/commands/utilities/cduts.h"
#include "server/drivers/librarylog.h"

#include "core/objects/lists/typedlists.h"
#include "core/objects/records/repocfgrecords.h"
#include "core/objects/session/docprofile.h"
#include "core/util/filedir.h"
#include "core/util/safestring.h"

#include <chrono>
#include <cstring>
#include <string>

using namespace cdtws;

namespace {

constexpr LONG kTransitionAfterData = 204;
constexpr LONG kTransitionAfterStore = 202;

// The import's argument area.
constexpr std::size_t kImportArgOptions = kDmCmdArguments + 0;          // DWORD
constexpr std::size_t kImportArgMode = kDmCmdArguments + 4;             // LONG
constexpr std::size_t kImportArgTemplate = kDmCmdArguments + 8;         // char[65]
constexpr std::size_t kImportArgNumbering = kDmCmdArguments + 73;       // char[65]
constexpr std::size_t kImportArgNumberProperty = kDmCmdArguments + 138; // char[65]
constexpr DWORD kOptionDrawNumber = 1u << 0;
constexpr std::size_t kNumberValueSize = 2049;

// Compound-document children that are to stay linked as they are.

// The command's local path as the client gave it, put back when it goes.
struct ClientPath {
    char* local;
    std::string path;
    bool replaced = false;
    explicit ClientPath(DmCmd* cmd) : local(localFileOf(cmd)) {}
    ~ClientPath()
    {
        if (replaced)
            vyxutil_utlSafeStrcpy(local, kPathSize, path.c_str());
    }
    ClientPath(const ClientPath&) = delete;
    ClientPath& operator=(const ClientPath&) = delete;
};

// A document number for a profile whose number property is empty. *import
// is false when the draw gave no number: nothing is to be imported then.
HRESULT drawNumber(DmCmd* cmd, DmObj* profile, LONG libType, IVyxDmsLibrary* driver, bool* import)
{
    *import = true;
    const std::string property = text(&field<char>(cmd, kImportArgNumberProperty), kNameSize);
    std::string current(kNumberValueSize, '\0');
    vyxdmobj_DocProfileGetAttrValue(current.data(), kNumberValueSize, property.c_str(), profile);
    if (current[0] != '\0')
        return S_OK;

    VyxErrorBlock* error = errorBlockOf(cmd);
    OwnedObject numbering(libType, vyxDmObjTypeDocNumberCfg);
    if (!numbering.object)
        return E_OUTOFMEMORY;
    vyxutil_utlSafeStrcpy(numbering.object->hdr.achName, sizeof numbering.object->hdr.achName,
                          text(&field<char>(cmd, kImportArgNumbering), kNameSize).c_str());
    HRESULT hr = vyxcduts_cfgRead(numbering.object, driver, 1);
    if (FAILED(hr))
        return hr;
    const DWORD owner = tickCount();
    hr = vyxcdtws_docnumberLockObject(error, numbering.object, owner, kNumberingAttempts, 1, driver);
    if (FAILED(hr))
        return hr;
    utlVyxList numbers{};
    hr = vyxcdtws_docnumberGetNumber(error, &numbers, 1, numbering.object, driver);
    vyxcdtws_docnumberLockObject(error, numbering.object, owner, kNumberingAttempts, 0, driver);
    std::string number;
    if (SUCCEEDED(hr) && numbers.dwNumInList > 0) {
        const auto* first = static_cast<const DocId*>(vyxutil_utlVyxListItem(&numbers, 0, sizeof(DocId)));
        number = text(first->achFileName, sizeof first->achFileName);
    }
    vyxdmobj_DocIdListFree(&numbers);
    if (FAILED(hr))
        return hr;
    if (number.empty()) {
        *import = false;
        return S_OK;
    }
    vyxdmobj_DocProfileSetAttrValue(number.c_str(), property.c_str(), profile);
    return S_OK;
}

// Mode 1: the document is added.
HRESULT addDocument(DmCmd* cmd, OwnedCmd& work, VARIANT* extra, IVyxDmsLibrary* driver)
{
    work->cmdId = kCmdAdd;
    vyxutil_utlSafeStrcpy(&field<char>(work.get(), kDmCmdTemplateName), kNameSize,
                          text(&field<char>(cmd, kImportArgTemplate), kNameSize).c_str());
    vyxutil_utlSafeStrcpy(localFileOf(work.get()), kPathSize, localFileOf(cmd));
    work.lendProfile(cmd->pProfile);
    work.lendSecurity(cmd->pSecurity);
    work->pFolderActions = cmd->pFolderActions;
    const HRESULT hr = vyxcdtws_documentAdd(work.get(), 0, extra, driver);
    if (SUCCEEDED(hr))
        std::memcpy(&currentDocId(cmd), &currentDocId(work.get()), sizeof(DocId));
    return hr;
}

// Mode 2: the uploaded file (or none) is checked in as the current
// document's new version; its compound-document children stay linked.
HRESULT newVersion(DmCmd* cmd, OwnedCmd& work, LONG libType, VARIANT* extra, IVyxDmsLibrary* driver)
{
    DocId& current = currentDocId(cmd);
    OwnedObject children(libType, vyxDmObjTypeCpDocLink);
    if (!children.object)
        return E_OUTOFMEMORY;
    auto lentChildren = plat::Slot<DmObj>::adopt(children.object);
    gatherChildren(lentChildren, current, 0, kRelationMaskDefault, 0, extra, driver);
    utlVyxList& links = reinterpret_cast<CpDoc*>(children.object)->children;
    const DWORD count = vyxutil_utlVyxListHeldCount(&links, sizeof(CpDoc));
    for (DWORD i = 0; i < count; ++i)
        static_cast<CpDoc*>(vyxutil_utlVyxListItem(&links, i, sizeof(CpDoc)))->lOperation = kCpDocKeep;

    // The current version is checked out into a working folder of its own,
    // so the uploaded file is never overwritten by it. A failure lands in the
    // working command's error block, which the command's then receives.
    HRESULT hr = S_OK;
    {
        WorkingFolder folder;
        char checkedOut[kPathSize] = {};
        hr = FAILED(folder.hr) ? folder.hr
                               : vyxcdtws_documentGetFromLibrary(errorBlockOf(work.get()), checkedOut, folder.path,
                                                                 &current, -1, vyxDmDocCmdCheckout, driver);
    }
    if (SUCCEEDED(hr)) {
        work->cmdId = kCmdCheckin;
        DocId& target = currentDocId(work.get());
        std::memcpy(&target, &current, sizeof(DocId));
        const std::string path = text(localFileOf(cmd), kPathSize);
        if (path.empty())
            target.dwRowFlags |= kDocIdNoContent;
        else
            target.dwRowFlags &= ~kDocIdNoContent;
        vyxutil_utlSafeStrcpy(localFileOf(work.get()), kPathSize, path.c_str());
        work.lendProfile(cmd->pProfile);
        work.lendCpDoc(lentChildren);
        hr = vyxcdtws_documentCheckin(work.get(), 0, extra, driver);
        work.lendCpDoc({});
        if (SUCCEEDED(hr))
            std::memcpy(&current, &target, sizeof(DocId));
    }
    lentChildren.release();
    return hr;
}

// Mode 3: the profile updates the current document's data.
HRESULT updateData(DmCmd* cmd, OwnedCmd& work, VARIANT* extra, IVyxDmsLibrary* driver)
{
    work->cmdId = kCmdDocumentData;
    std::memcpy(&currentDocId(work.get()), &currentDocId(cmd), sizeof(DocId));
    field<LONG>(work.get(), kDmCmdArguments) = docdata::kDataWrite;
    if (cmd->pProfile.get()) {
        work.lendProfile(cmd->pProfile);
        field<DWORD>(work.get(), kDmCmdArguments + 4) = docdata::kDataProfile | docdata::kDataLatest;
    }
    const HRESULT hr = vyxcdtws_documentData(work.get(), extra, driver);
    if (SUCCEEDED(hr))
        std::memcpy(&currentDocId(cmd), &currentDocId(work.get()), sizeof(DocId));
    return hr;
}

HRESULT importDocument(DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver)
{
    const LONG mode = field<LONG>(cmd, kImportArgMode);
    const LONG libType = libraryType(driver);
    OwnedCmd work(libType, kCmdAdd);
    if (!work)
        return E_OUTOFMEMORY;

    // The uploaded file: only a file of the command's own transfer is read.
    // The client's path goes back into the command whatever the outcome.
    ClientPath client(cmd);
    if (client.local[0] && FAILED(useUploadedFile(cmd, true, &client.path, &client.replaced))) {
        const std::string path = client.replaced ? client.path : text(client.local, kPathSize);
        vyxdmerror_formatArgs(errorBlockOf(cmd), kLocalFileMissing, path.c_str());
        return kLocalFileMissing;
    }

    DmObj* profile = cmd->pProfile.get();
    if (profile)
        vyxdmobj_DocProfileSetApplyFlag(profile, 0, 1);

    HRESULT hr = S_OK;
    if ((field<DWORD>(cmd, kImportArgOptions) & kOptionDrawNumber) && profile) {
        bool import = true;
        hr = drawNumber(cmd, profile, libType, driver, &import);
        if (FAILED(hr) || !import)
            return hr;
    }

    switch (mode) {
    case kXmlImportAdd:
        hr = addDocument(cmd, work, extra, driver);
        break;
    case kXmlImportNewVersion:
        hr = newVersion(cmd, work, libType, extra, driver);
        break;
    default:
        hr = updateData(cmd, work, extra, driver);
        break;
    }
    std::memcpy(cmd->errorDesc, work->errorDesc, sizeof cmd->errorDesc);

    if (SUCCEEDED(hr)) {
        DocId& id = currentDocId(cmd);
        vyxcdtws_validateDocIdData(&id, profile, 1, 1, 1, 1, 0, nullptr, driver);
        vyxcduts_wipverifyCmdAuthorityByDocId(nullptr, &id, kCmdAdd, 0, driver);
        if (id.dwRowFlags & kDocIdLifecycleControl)
            vyxcdtws_transitionDocId(&id, 0, mode == kXmlImportUpdateData ? kTransitionAfterData : kTransitionAfterStore,
                                     driver);
    }
    return hr;
}

} // namespace

HRESULT vyxcdtws_documentXMLProcessImport(DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver)
{
    return timedHandler(driver, "vyxcdtws_documentXMLProcessImport", cmd, [&] {
        const HRESULT hr = importDocument(cmd, extra, driver);
        releaseTransfer(cmd);
        return hr;
    });
}

HRESULT vyxcdtws_documentXMLImport(DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver)
{
    return timedHandler(driver, "vyxcdtws_documentXMLImport", cmd, [&] {
        switch (field<LONG>(cmd, kImportArgMode)) {
        case kXmlImportAdd:
        case kXmlImportNewVersion:
        case kXmlImportUpdateData:
            return vyxcdtws_documentXMLProcessImport(cmd, extra, driver);
        default:
            // An import mode this library does not know imports nothing, and
            // says so with a failure.
            CDTWS_ERROR("ERROR: unknown XML import mode");
            return kXmlImportUnknownMode;
        }
    });
}

HRESULT vyxcdtws_documentXMLExport(DmCmd* cmd, VARIANT*, IVyxDmsLibrary* driver)
{
    return timedHandler(driver, "vyxcdtws_documentXMLExport", cmd, [] { return S_OK; });
}
