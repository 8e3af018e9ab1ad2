// server/commands/documents/renditions.h — renditions and markups (52) and
// the bulk load (63): the routines besides the two handlers of the switch
// (declared in cdtws.h) and the markup delete (docdata.h).
//
// A rendition is either stored with its document by the object layer
// (document command 17) or a library document of its own, linked to its
// source by a compound-document link whose relation type is the rendition
// type.
#pragma once

#include "server/commands/documents/checkin.h"

namespace cdtws {

// The links found for one document by the link manager (16): a node (kind 4)
// whose children are the links.
class Links {
public:
    explicit Links(LONG libType) : node_(libType, vyxDmObjTypeCpDocLink) {}
    CpDoc* node() const { return node_.as<CpDoc>(); }
    DWORD count() const;
    CpDoc* at(DWORD i) const;

private:
    OwnedObject node_;
};

// What a list of child links selects, one level deep.
struct LinkSelection {
    DWORD relationMask;
    bool exactVersion;     // else any version of the item
    bool retired;          // retired links too
    bool keepDuplicates;   // a child or another version of it more than once
};
HRESULT listChildLinks(Links& out, const DocId& parent, const LinkSelection& filter, VARIANT* extra,
                       IVyxDmsLibrary* driver);

// The documents linked to the document as children of the mask (any
// version, retired links left out), appended to out.
HRESULT linkedChildren(utlVyxList* out, const DocId& docId, DWORD mask, VARIANT* extra, IVyxDmsLibrary* driver);
// Its linked renditions (every type) and markups.
HRESULT linkedRenditionsAndMarkups(utlVyxList* out, const DocId& docId, VARIANT* extra, IVyxDmsLibrary* driver);
// Deletes the documents (command 18) without the authority pre-check and
// without touching documents on hold.
HRESULT deleteLinkedDocuments(utlVyxList* ids, VARIANT* extra, IVyxDmsLibrary* driver);

// Puts the server path of the uploaded file (the first of the command's
// multi-file transfer) into the command's local file path; E_FAIL when the
// transfer slot holds no multi-file transfer.
HRESULT useUploadedFileOnly(DmCmd* cmd);

} // namespace cdtws

// ---- renditions ----------------------------------------------------------------------------

// Rendition types and the operations of command 52.
inline constexpr LONG kRenditionStored = 20;     // kept by the object layer
inline constexpr LONG kRenditionAll = -100;      // every rendition type (delete only)
inline constexpr LONG kRenditionOpAdd = 1;
inline constexpr LONG kRenditionOpDownload = 2;
inline constexpr LONG kRenditionOpDelete = 3;
inline constexpr LONG kRenditionOpGetId = 4;

// Add (1): from the command's uploaded file.
HRESULT vyxcdtws_docrenditionAdd(DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver);
HRESULT vyxcdtws_docrenditionStandardAdd(DmCmd* cmd, DmObj* profile, utlVyxList* security, VARIANT* extra,
                                         IVyxDmsLibrary* driver);
HRESULT vyxcdtws_docrenditionCpDocTypeAdd(DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver);
// Download (2): the renditions of the listed documents in a download transfer.
HRESULT vyxcdtws_docrenditionGetFileList(DmCmd* cmd, utlVyxList* docIds, VARIANT* extra, IVyxDmsLibrary* driver);
HRESULT vyxcdtws_docrenditionStandardGetFileByDocId(DocCmd* docCmd, VARIANT* extra, IVyxDmsLibrary* driver);
HRESULT vyxcdtws_docrenditionBrixomGetFileByDocId(DocCmd* docCmd, VARIANT* extra, IVyxDmsLibrary* driver);
// Delete (3).
HRESULT vyxcdtws_docrenditionDelete(DmCmd* cmd, utlVyxList* docIds, VARIANT* extra, IVyxDmsLibrary* driver);
HRESULT vyxcdtws_docrenditionStandardDelete(LONG renditionType, DocId* docId, VARIANT* extra, IVyxDmsLibrary* driver);
HRESULT vyxcdtws_docrenditionCpDocTypeDelete(DmCmd* cmd, DocId* docId, VARIANT* extra, IVyxDmsLibrary* driver);
// Look-up (4): the rendition's document id into out (left as it was when
// there is none).
HRESULT vyxcdtws_docrenditionGetDocId(DocId* out, LONG renditionType, DocId* docId, VARIANT* extra,
                                      IVyxDmsLibrary* driver);
HRESULT vyxcdtws_docrenditionStandardGetDocId(DocId* out, LONG renditionType, DocId* docId, VARIANT* extra,
                                              IVyxDmsLibrary* driver);
HRESULT vyxcdtws_docrenditionCpDocTypeGetDocId(DocId* out, LONG renditionType, DocId* docId, VARIANT* extra,
                                               IVyxDmsLibrary* driver);

// ---- bulk load -----------------------------------------------------------------------------

HRESULT vyxcdtws_documentBulkLoadProcessLoad(DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver);
// The print and rendition requests and the add's lifecycle transition of a
// loaded document, as the command's options ask. 0, or 0x80044807 without a
// command record or with an empty id.
HRESULT vyxcdtws_documentBulkLoadSubmitRequests(DocId* docId, DmCmd* cmd, VARIANT* extra, IVyxDmsLibrary* driver);
