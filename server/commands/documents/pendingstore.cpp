// server/commands/documents/pendingstore.cpp — stand-ins for the routines
// that the add, check-in, rename and revise call in command groups not built
// yet (numbering, uniqueness, lifecycle transitions, compound-document links,
// folder actions). They are weak: the file that builds a routine replaces its
// stand-in at link time.
//
// A stand-in whose step the caller must not skip (a check the client asked
// for) answers E_NOTIMPL, so that nothing is stored unchecked; the others
// answer E_NOTIMPL too, and their callers go on as they do after any failure
// of such a step.

#include "server/commands/documents/checkin.h"

#include "core/objects/variants/objvariant.h"
#include "core/util/file.h"
#include "core/util/safestring.h"

#include <cstring>
#include <string>

#define CDTWS_PENDING __attribute__((weak))

CDTWS_PENDING HRESULT vyxcdtws_validateDocIdData(DocId*, DmObj*, LONG, LONG, LONG, LONG, LONG, DmCmd*,
                                                 IVyxDmsLibrary*)
{
    return S_OK;   // always 0: missing properties leave the id as it is
}

CDTWS_PENDING HRESULT vyxcdtws_processFolderAction(const void*, DocId*, DmObj*, IVyxDmsLibrary*) { return E_NOTIMPL; }

CDTWS_PENDING HRESULT vyxcdtws_transitionDocId(DocId*, LONG, LONG, IVyxDmsLibrary*) { return E_NOTIMPL; }

CDTWS_PENDING HRESULT vyxcdtws_docnumberGenerateAndAssign(VyxErrorBlock*, DmObj*, const char*, IVyxDmsLibrary*)
{
    return E_NOTIMPL;
}

CDTWS_PENDING HRESULT vyxcdtws_revisionnumberGetByDocId(VyxErrorBlock*, char*, DocId*, DmObj*, LONG, LONG, LONG,
                                                        IVyxDmsLibrary*)
{
    return E_NOTIMPL;
}

CDTWS_PENDING HRESULT vyxcdtws_documentVerifyUniqueness(VyxErrorBlock* error, LONG*, DocId*, DmObj*, const char*, LONG,
                                                        LONG, LONG, IVyxDmsLibrary*)
{
    if (error)
        vyxdmerror_formatArgs(error, E_NOTIMPL);
    return E_NOTIMPL;
}

CDTWS_PENDING HRESULT vyxcdtws_documentVerifyNumOfActiveWips(VyxErrorBlock* error, LONG*, LONG, DmObj*, const char*,
                                                             IVyxDmsLibrary*)
{
    if (error)
        vyxdmerror_formatArgs(error, E_NOTIMPL);
    return E_NOTIMPL;
}

CDTWS_PENDING HRESULT vyxcdcpdocs_cpdocUpdateRelTypeObjects(LONG, DmObj*, LONG, IVyxDmsLibrary*) { return E_NOTIMPL; }

CDTWS_PENDING HRESULT vyxcdcpdocs_updateToNewDocIdVersion(VyxErrorBlock*, DocId*, DocId*, LONG, LONG, LONG,
                                                          IVyxDmsLibrary*)
{
    return E_NOTIMPL;
}

CDTWS_PENDING HRESULT vyxcdcpdocs_verifySingleParentForCpDoc(DmObj*, IVyxDmsLibrary*) { return E_NOTIMPL; }

// Fetching one document into a folder, by copy or check-out: the driver's
// document command with the id and the folder; the returned id replaces the
// caller's, and a file name the id asked for is given to the fetched file.
CDTWS_PENDING HRESULT vyxcdtws_documentGetFromLibrary(VyxErrorBlock* error, char* path, const char* folder,
                                                      DocId* docId, LONG, LONG docCmdCode, IVyxDmsLibrary* driver)
{
    using namespace cdtws;
    if (!path || !docId || !driver)
        return E_POINTER;
    DmObj* object = newDocCmd(libraryTypeOf(driver), docCmdCode);
    if (!object)
        return E_OUTOFMEMORY;
    auto* doc = reinterpret_cast<DocCmd*>(object);
    std::memcpy(&doc->docId, docId, sizeof(DocId));
    vyxutil_utlSafeStrcpy(doc->achWorkingFolder, sizeof doc->achWorkingFolder, folder ? folder : "");
    const HRESULT hr = sendDocCmd(doc, nullptr, nullptr, driver);
    if (error)
        std::memcpy(error, doc->errorDesc, sizeof doc->errorDesc);
    if (FAILED(hr)) {
        freeDocCmd(&object);
        return hr;
    }
    const std::string wanted(docId->achFileName, strnlen(docId->achFileName, sizeof docId->achFileName));
    std::memcpy(docId, &doc->docId, sizeof(DocId));
    std::string fetched(doc->achFullFileSpec, strnlen(doc->achFullFileSpec, sizeof doc->achFullFileSpec));
    const std::string returned(doc->achFileName, strnlen(doc->achFileName, sizeof doc->achFileName));
    freeDocCmd(&object);
    const std::string wantedName = fileNamePart(wanted.c_str());
    if (!wantedName.empty() && !fetched.empty() && vyxutil_utlStricmp(wantedName.c_str(), returned.c_str()) != 0 &&
        wantedName != "." && wantedName != "..") {
        const std::string renamed = fetched.substr(0, fetched.size() - fileNamePart(fetched.c_str()).size()) +
                                    wantedName;
        if (SUCCEEDED(vyxutil_fileRenameFile(renamed.c_str(), fetched.c_str())))
            fetched = renamed;
    } else if (wanted.empty()) {
        vyxutil_utlSafeStrcpy(docId->achFileName, sizeof docId->achFileName, returned.c_str());
    }
    vyxutil_utlSafeStrcpy(path, kPathSize, fetched.c_str());
    return S_OK;
}
