// server/commands/documents/declarehelpers.cpp — what the records declaration
// (command 65) is built from: the items of a record (the document, its
// related children and its PDF), the rendition of a missing PDF, the split of
// the records server's reply and the declaration event in the lifecycle
// history.

#include "server/commands/documents/declare.h"

#include "server/commands/documents/cdlinks.h"
#include "server/commands/utilities/cduts.h"
#include "server/drivers/librarylog.h"
#include "library/lbcmd/vyxlbcmd.h"

#include "core/objects/files/dochistory.h"
#include "core/objects/records/cfgrecords2.h"
#include "core/objects/session/docprofile.h"
#include "core/objects/session/session.h"
#include "core/objects/variants/objvariant.h"
#include "core/util/memory.h"
#include "core/util/safestring.h"
#include "platform/bstr.h"
#include "platform/utf16.h"

#include <ctime>
#include <string>
#include <string_view>

namespace declare {

namespace {

constexpr LONG kDocumentData = 216;
constexpr LONG kLinkManager = 16;
constexpr LONG kLinkList = 5;   // operation of the link manager: list the links
constexpr LONG kRender = 35;
constexpr LONG kDeclareEvent = 65;

// The link filter of a list (the layout of the compound-document filter).
using cdlinks::kFilterDepth;
using cdlinks::kFilterDirection;
using cdlinks::kFilterRelationMask;
using cdlinks::kFilterVersionMode;
constexpr DWORD kExactVersion = 1;
constexpr DWORD kOneLevel = 1;

// The repository item reference of a profile (its type-3 identity).
constexpr std::size_t kProfileIdentity = 557;

// The rendition request's status word: asked for by a declaration.
constexpr DWORD kRendFlagsSet = (1u << 0) | (1u << 2) | (1u << 5);
// Together with the set mask this decides all six low bits: 0x25 is switched on, 0x1A is switched
// off, and higher bits keep what they held.
constexpr DWORD kRendFlagsCleared = (1u << 1) | (1u << 3) | (1u << 4);
// The flag lies directly behind the RendRequest in the command's argument area, so its offset
// follows the size of that structure.
constexpr std::size_t kRendAuthorityFlag = sizeof(RendRequest);   // after the template

// Counted in UTF-16 units, because the reply is cut before it is converted to UTF-8; the converted
// text can be longer in bytes.
constexpr std::size_t kReplyMax = 2048;
// Kept as an array and not a pointer, so that sizeof minus one gives the marker's length of 5 in
// isServerError.
constexpr char kOstraMarker[] = "Ostra";

// A null list gives a null array, which lets declareParseResults treat a missing list as one with
// no documents.
DocId* idsOf(utlVyxList* list) { return list ? static_cast<DocId*>(list->pArray.get()) : nullptr; }

// The links of the document's children by the filter, as the children of
// the tree that the link command fills (the command's own).
HRESULT listChildren(docdata::Command& links, const DocId& docId, DWORD mask, DWORD depth, IVyxDmsLibrary* driver)
{
    // The command itself is tested first because both allocations are stored through it. The tree
    // and the filter block belong to the command, so nothing is freed here on a failure.
    if (!links || FAILED(vyxutil_utlMemAlloc(&links->pCpDoc, 1, 1, sizeof(CpDoc))) ||
        FAILED(vyxutil_utlMemAlloc(&links->pBlock, 1, 1, kCmdBlockSize)))
        return E_OUTOFMEMORY;
    vyxdmobj_ObjectInitialize(links->pCpDoc.get(), cdtws::libraryType(driver), vyxDmObjTypeCpDocLink, nullptr);
    // The root of the tree names the document whose links are asked for. The link command then
    // hangs the children under this root.
    reinterpret_cast<CpDoc*>(links->pCpDoc.get())->parent = docId;
    BYTE* filter = links->pBlock.get();
    docdata::put<LONG>(filter, kFilterDirection, 0);
    docdata::put<DWORD>(filter, kFilterRelationMask, mask);
    docdata::put<DWORD>(filter, kFilterVersionMode, kExactVersion);
    // The depth is a two-bit value, so bits above the low two are masked off before they reach the
    // filter.
    docdata::put<DWORD>(filter, kFilterDepth, depth & 0x3u);
    docdata::put<LONG>(links.get(), docdata::kArgs, kLinkList);
    links.setCurrent(docId);
    return vyxlbcmd_cmdProcessServiceDocumentCmd(nullptr, links.get(), driver, 0);
}

// The tree lives inside the link command. Callers must finish with it, or copy what they need,
// before that command goes out of scope.
CpDoc* treeOf(docdata::Command& links) { return reinterpret_cast<CpDoc*>(links->pCpDoc.get()); }

// Null for a node without a child array, so callers test the pointer before they index it.
CpDoc* childNodes(CpDoc* node) { return node ? static_cast<CpDoc*>(node->children.pArray.get()) : nullptr; }

} // namespace

// Walks from comma to comma and keeps empty pieces, because a piece's position pairs it with a
// document. "R1,,R3" gives "R1", "" and "R3", and a trailing comma adds one empty piece. A null
// reply gives no pieces, while an empty one gives a single empty piece.
std::vector<std::string> replyPieces(const char16_t* reply)
{
    std::vector<std::string> pieces;
    if (!reply)
        return pieces;
    const std::string text = plat::toUtf8(std::u16string_view(reply).substr(0, kReplyMax));
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(',', start);
        pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        // Without a further comma the piece just stored was the rest of the text. This is the
        // loop's one exit, so text that does not end in a comma still yields its last piece.
        if (end == std::string::npos)
            return pieces;
        start = end + 1;
    }
}

// A piece that begins with the records server's error marker, or that holds
// an element named by it (as the records client tests whole answers).
bool isServerError(std::string_view piece)
{
    // substr shortens itself for a piece of fewer than 5 characters, so short pieces compare
    // unequal and do not throw. "Ostra7" and "x<Ostra>" both count as errors; "xOstra" does not,
    // since the marker is neither at the start nor behind a "<".
    return piece.substr(0, sizeof kOstraMarker - 1) == kOstraMarker ||
           piece.find(std::string("<") + kOstraMarker) != std::string_view::npos;
}

// The profile is owned by the read command, so callers use read->pProfile while that command is
// alive. The caller also creates the command with its number; this function adds the new profile,
// the data selection and the document before running it.
HRESULT readProfile(docdata::Command& read, const DocId& docId, IVyxDmsLibrary* driver)
{
    if (!read || !read.newProfile())
        return E_OUTOFMEMORY;
    read.setData(docdata::kDataRead, docdata::kDataProfile);
    read.setCurrent(docId);
    return vyxlbcmd_cmdProcessServiceDocumentCmd(nullptr, read.get(), driver, 0);
}

HRESULT fillItemReference(DocId* docId, IVyxDmsLibrary* driver)
{
    docdata::Command read(driver, kDocumentData);
    const HRESULT hr = readProfile(read, *docId, driver);
    if (FAILED(hr))
        return hr;
    // Copied into the document id before the read command, and the profile with it, goes away.
    // When the read fails the function has already returned, and the id keeps its previous
    // reference.
    vyxutil_utlSafeStrncpy(docId->id.holdfast.achIdentity, sizeof docId->id.holdfast.achIdentity,
                           docdata::textAt(read->pProfile.get(), kProfileIdentity),
                           sizeof docId->id.holdfast.achIdentity);
    return S_OK;
}

// Works in two steps: the class name is taken from the document's profile, then the configuration
// of that name is read. The settings must already be an initialised record, since they are freed
// before being filled again. That lets one record be reused for document after document, as
// declareUpdateLifeCycleList does.
HRESULT readClass(ClassCfg* settings, const DmObj* profile, const char* classProperty, IVyxDmsLibrary* driver)
{
    char name[257] = {};
    // An unnamed class property, a failed lookup and an empty value all end here, before the
    // settings are touched.
    if (!classProperty[0] || FAILED(vyxdmobj_DocProfileGetAttrValue(name, sizeof name, classProperty, profile)) ||
        !name[0])
        return E_FAIL;
    DmObj* object = reinterpret_cast<DmObj*>(settings);
    // Whatever an earlier read left in the record is released first; initialising over it would
    // lose track of that content.
    vyxdmobj_ObjectFree(object);
    vyxdmobj_ObjectInitialize(object, cdtws::libraryType(driver), vyxDmObjTypeClassCfg, nullptr);
    // The name in the header tells the configuration read which class to fetch, so it is set after
    // the record has been initialised and before cfgRead runs.
    vyxutil_utlSafeStrncpy(object->hdr.achName, sizeof object->hdr.achName, name, sizeof name);
    return vyxcduts_cfgRead(object, driver, kCfgReadCacheFirst);
}

bool readSession(LibSession& session, IVyxDmsLibrary* driver)
{
    plat::Variant form;
    // The steps run left to right and stop at the first failure, so a null driver is never called.
    // Callers free the session record whether or not this succeeds.
    return driver && SUCCEEDED(driver->get_Session(&form)) &&
           SUCCEEDED(vyxdmobj_ObjectCreateFromVariant(reinterpret_cast<DmObj*>(&session), &form));
}

} // namespace declare

using declare::DeclarationResult;

HRESULT vyxcdtws_declareAddItem(LONG withRelated, LONG withPdf, LONG* pdfMissing, const ClassCfg* settings,
                                utlVyxList* docIds, DocId* docId, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_declareAddItem");
    // The work sits in a lambda so that each early return still passes through timing.end with its
    // result. The other timed helpers below follow the same pattern.
    const HRESULT hr = [&]() -> HRESULT {
        if (!pdfMissing || !settings || !docIds || !docId)
            return E_INVALIDARG;
        *pdfMissing = 0;
        // An id that already carries its reference saves a profile read. The reference is filled
        // before the id is added to the list.
        if (!docId->id.holdfast.achIdentity[0]) {
            const HRESULT filled = declare::fillItemReference(docId, driver);
            if (FAILED(filled))
                return filled;
        }
        HRESULT status = vyxdmobj_DocIdListAddObject(docIds, docId);
        if (FAILED(status))
            return status;
        if (withRelated && FAILED(status = vyxcdtws_declareGetNonPDFRelatedItems(docId, settings, docIds, driver)))
            return status;
        // The PDF is looked for when the class declares it or requires one:
        // a class that requires a PDF must not queue one for a document that has it.
        const bool wanted = declare::declarePdf(*settings), required = declare::pdfRequired(*settings);
        // Leaving here keeps pdfMissing at 0: either the caller did not ask about the PDF, or the
        // class neither declares nor requires one.
        if (!withPdf || !(wanted || required))
            return S_OK;
        DocId pdf{};
        if (FAILED(status = vyxcdtws_declareGetPDF(docId, &pdf, driver)))
            return status;
        const bool found = !vyxdmobj_DocIdIsEmpty(&pdf);
        // A PDF that is merely required is looked up but not added. The list is searched first
        // because relationMask includes 0x1000 when the PDF switch is on, so the related children
        // added above may already contain this PDF. With a required PDF, pdfMissing becomes 1 if
        // none was found and 0 if one was, whether or not it was added.
        if (found && wanted && vyxdmobj_DocIdListInList(docIds, &pdf) < 0 &&
            FAILED(status = vyxdmobj_DocIdListAddObject(docIds, &pdf)))
            return status;
        *pdfMissing = required && !found ? 1 : 0;
        return S_OK;
    }();
    timing.end(hr);
    return hr;
}

HRESULT vyxcdtws_declareGetNonPDFRelatedItems(DocId* docId, const ClassCfg* settings, utlVyxList* docIds,
                                              IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_declareGetNonPDFRelatedItems");
    const HRESULT hr = [&]() -> HRESULT {
        if (!docId || !settings || !docIds)
            return E_INVALIDARG;
        // Combines the bits of the switches that are on. With switches 0 and 9 set, for example,
        // the mask is 0x20 | 0x1000 = 0x1020, and one link query covers both relation types.
        const DWORD mask = declare::relationMask(*settings);
        if (!mask)
            return S_OK;   // no relation type is declared with the document
        docdata::Command links(driver, declare::kLinkManager);
        const HRESULT listed =
            declare::listChildren(links, *docId, mask, declare::childrenDepth(*settings), driver);
        if (FAILED(listed))
            return listed;
        // The children are added while the link command still exists, because it owns the tree
        // they are read from.
        return vyxcdtws_declareAddChildrenToList(declare::treeOf(links), docIds, driver);
    }();
    timing.end(hr);
    return hr;
}

// Calls itself for each child, so a child's whole subtree follows it before its next sibling: a
// root with children B and D, where B has child C, adds B, C, D. The root itself is not added;
// declareAddItem has already listed that document. A node without children ends the recursion.
HRESULT vyxcdtws_declareAddChildrenToList(CpDoc* tree, utlVyxList* docIds, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_declareAddChildrenToList");
    const HRESULT hr = [&]() -> HRESULT {
        if (!tree || !docIds)
            return E_INVALIDARG;
        CpDoc* children = declare::childNodes(tree);
        for (DWORD i = 0; children && i < tree->children.dwNumInList; ++i) {
            DocId* child = &children[i].child;
            // The reference is written into the tree node itself, and the node's id is then added
            // to the list.
            HRESULT status = declare::fillItemReference(child, driver);
            if (SUCCEEDED(status))
                status = vyxdmobj_DocIdListAddObject(docIds, child);
            if (SUCCEEDED(status))
                status = vyxcdtws_declareAddChildrenToList(&children[i], docIds, driver);
            // The first failure ends the walk at all levels. Entries added before it stay in the
            // list, which remains the caller's to free.
            if (FAILED(status))
                return status;
        }
        return S_OK;
    }();
    timing.end(hr);
    return hr;
}

HRESULT vyxcdtws_declareGetPDF(DocId* docId, DocId* pdf, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_declareGetPDF");
    const HRESULT hr = [&]() -> HRESULT {
        if (!docId || !pdf)
            return E_INVALIDARG;
        // Cleared before the query, so the caller finds an empty id both when there is no PDF and
        // when a later step fails.
        std::memset(pdf, 0, sizeof *pdf);
        docdata::Command links(driver, declare::kLinkManager);
        const HRESULT listed = declare::listChildren(links, *docId, declare::kPdfMask, declare::kOneLevel, driver);
        if (FAILED(listed))
            return listed;
        CpDoc* tree = declare::treeOf(links);
        CpDoc* children = declare::childNodes(tree);
        if (!children || tree->children.dwNumInList == 0)
            return S_OK;
        // Works on a local copy, so the caller's id is set only once the item reference has been
        // filled as well.
        DocId found = children[0].child;
        const HRESULT filled = declare::fillItemReference(&found, driver);
        if (FAILED(filled))
            return filled;
        *pdf = found;
        return S_OK;
    }();
    timing.end(hr);
    return hr;
}

HRESULT vyxcdtws_cmdManualDeclareQueueRendition(const ClassCfg* settings, DocId* docId, const void*,
                                                IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_cmdManualDeclareQueueRendition");
    const HRESULT hr = [&]() -> HRESULT {
        // A class without a rendition name gives nothing to request, so this fails before a
        // command is built.
        if (!settings || !docId || !declare::renditionName(*settings)[0])
            return E_FAIL;
        docdata::Command render(driver, declare::kRender);
        if (!render)
            return E_OUTOFMEMORY;
        // The request is laid over the command's argument area, so filling its fields fills the
        // command directly.
        auto* request = reinterpret_cast<RendRequest*>(render->commandData);
        vyxdmobj_ObjectInitialize(reinterpret_cast<DmObj*>(request), cdtws::libraryType(driver),
                                  vyxDmObjTypeRendRequest, nullptr);
        vyxutil_utlSafeStrncpy(request->achName3, sizeof request->achName3, declare::renditionName(*settings),
                               sizeof settings->achText2832);
        // Bits are set first and cleared second; the two masks do not overlap. A status word of
        // 0x5A becomes 0x7F and then 0x65, so bit 6, which neither mask names, survives.
        request->lValue3 = static_cast<LONG>((static_cast<DWORD>(request->lValue3) | declare::kRendFlagsSet) &
                                             ~declare::kRendFlagsCleared);
        docdata::put<LONG>(render->commandData, declare::kRendAuthorityFlag, 0);
        utlVyxList one{};
        HRESULT status = vyxdmobj_DocIdListAddObject(&one, docId);
        if (SUCCEEDED(status)) {
            // The command can succeed as a whole while the document's own result reports a
            // failure. That result is therefore read from the list entry, before the list is
            // freed, and replaces the status.
            status = vyxlbcmd_cmdProcessServiceDocumentCmd(&one, render.get(), driver, 0);
            // The rendition server answers per document.
            if (SUCCEEDED(status) && one.dwNumInList == 1 && FAILED(declare::resultOf(declare::idsOf(&one))))
                status = declare::resultOf(declare::idsOf(&one));
        }
        vyxdmobj_DocIdListFree(&one);
        if (FAILED(status)) {
            char text[1024] = {};
            vyxdmerror_formatVyxMsg(text, sizeof text, cdtws::errorBlockOf(render.get()));
            CDTWS_ERROR(text);
        }
        return status;
    }();
    timing.end(hr);
    return hr;
}

// Pairs the n-th piece with the n-th document. For three documents and the reply "R1,Ostra5,R3"
// the results are S_OK, kErrServer and S_OK, and the record identifier ends as "R3", since each
// good piece overwrites the one before. Error pieces leave the identifier alone.
HRESULT vyxcdtws_declareParseResults(utlVyxList* docIds, const char16_t* reply, DeclarationResult* result)
{
    if (!result)
        return E_INVALIDARG;
    DocId* ids = declare::idsOf(docIds);
    const DWORD count = ids ? docIds->dwNumInList : 0;
    const std::vector<std::string> pieces = declare::replyPieces(reply);
    // Stops at the shorter of the two. Surplus pieces are ignored, and documents without a piece
    // keep the result they had, which during a manual declaration is kNotProcessed; sendRequest
    // relies on that value after an error answer.
    for (DWORD n = 0; n < count && n < pieces.size(); ++n) {
        if (declare::isServerError(pieces[n])) {
            declare::resultOf(&ids[n]) = declare::kErrServer;
        } else {
            declare::resultOf(&ids[n]) = S_OK;
            vyxutil_utlSafeStrcpy(result->achRecordId, sizeof result->achRecordId, pieces[n].c_str());
        }
    }
    return S_OK;
}

HRESULT vyxcdtws_declareUpdateLifeCycle(DocId* docId, LONG recordFlag, const char* firstText,
                                        const char* secondText, const char* thirdText, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_declareUpdateLifeCycle");
    const HRESULT hr = [&]() -> HRESULT {
        if (!docId)
            return E_INVALIDARG;
        // Zeroed as a whole, so fields that are not filled below, such as the texts of an
        // automatic declaration, are written as empty.
        DocHistoryEvent event{};
        event.lCmdId = declare::kDeclareEvent;
        event.lTime = static_cast<LONG>(std::time(nullptr));
        vyxutil_utlSafeStrncpy(event.achDocVersion, sizeof event.achDocVersion, docId->id.holdfast.achVersion,
                               sizeof docId->id.holdfast.achVersion);
        // The version copied above stands for other library types; these two keep theirs in their
        // own part of the id, which replaces it.
        if (docId->lLibType == vyxLibTypeBrixomDS)
            vyxutil_utlSafeStrncpy(event.achDocVersion, sizeof event.achDocVersion, docId->id.brixom.achVersionId,
                                   sizeof docId->id.brixom.achVersionId);
        else if (docId->lLibType == vyxLibTypeVelcorDoc)
            vyxutil_utlSafeStrncpy(event.achDocVersion, sizeof event.achDocVersion, docId->id.velcor.achVersion,
                                   sizeof docId->id.velcor.achVersion);
        LibSession session;
        // An unreadable session does not stop the event. It is then written with an empty user and
        // group.
        if (declare::readSession(session, driver))
            vyxdmobj_SessionGetUserAndGroup(event.achUser, sizeof event.achUser, event.achGroup,
                                            sizeof event.achGroup, &session);
        vyxdmobj_ObjectFree(reinterpret_cast<DmObj*>(&session));
        DocHistoryDeclaration& declaration = event.fields.declaration;
        // The flag is the declaration mode handed down by the callers. Automatic mode is 0 and
        // passes null texts, so the block below is skipped; modes 1 and 2 store the texts.
        declaration.lClassifyType = recordFlag;
        if (recordFlag) {
            auto copy = [](char* to, std::size_t size, const char* from) {
                // A null text leaves its field empty.
                if (from)
                    vyxutil_utlSafeStrncpy(to, size, from, size);
            };
            copy(declaration.achClassification, sizeof declaration.achClassification, firstText);
            copy(declaration.achRecordType, sizeof declaration.achRecordType, secondText);
            copy(declaration.achRecordId, sizeof declaration.achRecordId, thirdText);
        }
        // The event is handed over as plain bytes, so a change in its size must be caught at
        // compile time.
        static_assert(sizeof event == 844);
        return vyxcddochists_lifecycleAddEvent(reinterpret_cast<const BYTE*>(&event), docId, driver);
    }();
    timing.end(hr);
    return hr;
}

// Each entry's own class is read again, because the list also holds related children and PDFs,
// whose classes may differ from that of the declared document. One settings record, allocated
// once, serves the whole loop.
HRESULT vyxcdtws_declareUpdateLifeCycleList(utlVyxList* docIds, LONG recordFlag, const DeclarationResult* result,
                                            const LibCfg* libCfg, IVyxDmsLibrary* driver)
{
    qan::LibraryLogTiming timing(driver, "vyxcdtws_declareUpdateLifeCycleList");
    const HRESULT hr = [&]() -> HRESULT {
        if (!docIds || !result || !libCfg)
            return E_FAIL;
        DmObj* settings = nullptr;
        if (FAILED(vyxdmobj_ObjectAllocInitialize(&settings, cdtws::libraryType(driver), vyxDmObjTypeClassCfg,
                                                  nullptr))) {
            vyxdmobj_ObjectAllocFree(&settings);
            return E_FAIL;
        }
        // A document whose class cannot be read has no history to keep; an
        // event that cannot be written is the list's failure.
        HRESULT first = S_OK;
        DocId* ids = declare::idsOf(docIds);
        for (DWORD i = 0; ids && i < docIds->dwNumInList; ++i) {
            docdata::Command read(driver, declare::kDocumentData);
            if (FAILED(declare::readProfile(read, ids[i], driver)))
                continue;
            auto* cls = reinterpret_cast<ClassCfg*>(settings);
            if (FAILED(declare::readClass(cls, read->pProfile.get(), libCfg->properties.achClass, driver)) ||
                !declare::keepsHistory(*cls))
                continue;
            const HRESULT added = vyxcdtws_declareUpdateLifeCycle(&ids[i], recordFlag, result->achFirstText,
                                                                  result->achSecondText, result->achRecordId, driver);
            // A failed event does not stop the loop: if the second of three documents fails, the
            // third still gets its event, and the second's code is returned.
            if (FAILED(added) && first == S_OK)
                first = added;
        }
        vyxdmobj_ObjectAllocFree(&settings);
        return first;
    }();
    timing.end(hr);
    return hr;
}
