// core/objects/lists/ownedlists.cpp — the typed lists whose entries own records,
// nested lists or trees: these release what each entry owns before the array.

#include "core/objects/lists/listcore.h"

#include "core/objects/session/session.h"
#include "core/util/vyxutil.h"

#include <algorithm>
#include <cstring>

using namespace typedlists;

namespace {

utlVyxList* listAt(void* entry, std::size_t offset)
{
    return reinterpret_cast<utlVyxList*>(static_cast<BYTE*>(entry) + offset);
}

void releaseDefinition(void* entry) { vyxdmobj_ObjectFree(static_cast<DmObj*>(entry)); }

// A compound-document node list: 5908-byte nodes, each with its child list at 5900.
constexpr DWORD kCpDocNodeSize = 5908;
constexpr std::size_t kNodeChildren = 5900;

void releaseNodeList(utlVyxList* nodes);
void releaseNodeChildren(void* node) { releaseNodeList(listAt(node, kNodeChildren)); }
void releaseNodeList(utlVyxList* nodes) { vyxutil_utlVyxListFree(nodes, releaseNodeChildren, kCpDocNodeSize); }

constexpr std::size_t kXmlChildNodes = 68;
void releaseXmlChild(void* entry) { releaseNodeList(listAt(entry, kXmlChildNodes)); }

constexpr std::size_t kExternalFileChildren = 804;
void releaseExternalFile(void* entry);

void releaseAppIntDoc(void* entry) { vyxdmobj_AppIntDocFree(static_cast<AppIntDoc*>(entry)); }

constexpr ListFamily kDocPropDef{1616, releaseDefinition};
constexpr ListFamily kXmlChildren{kXmlChildSize, releaseXmlChild, true};
constexpr ListFamily kCpDocNodes{kCpDocNodeSize, releaseNodeChildren};
constexpr ListFamily kExternalFile{kExternalFileSize, releaseExternalFile};
constexpr ListFamily kAppIntDoc{sizeof(AppIntDoc), releaseAppIntDoc};

void releaseExternalFile(void* entry) { release(listAt(entry, kExternalFileChildren), kExternalFile); }

void releaseServiceLib(void* entry) { vyxdmobj_ServiceLibFree(static_cast<ServiceLib*>(entry)); }
constexpr ListFamily kServiceLibs{kServiceLib.entrySize, releaseServiceLib};

// Offsets in a property definition record (kind 2).
constexpr std::size_t kDefinitionDisplayName = 757;
constexpr std::size_t kDefinitionDisplayNameSize = 65;

} // namespace

// ---- Property definitions

HRESULT vyxdmobj_DocPropDefListCreate(utlVyxList* list, DWORD count) { return create(list, count, kDocPropDef); }
HRESULT vyxdmobj_DocPropDefListExtend(utlVyxList* list, DWORD n) { return extend(list, n, kDocPropDef); }
HRESULT vyxdmobj_DocPropDefListAddObject(utlVyxList* list, const DmObj* definition)
{
    return add(list, definition, kDocPropDef);
}
HRESULT vyxdmobj_DocPropDefListDeleteObject(utlVyxList* list, DWORD index) { return remove(list, index, kDocPropDef); }
HRESULT vyxdmobj_DocPropDefListFree(utlVyxList* list) { return release(list, kDocPropDef); }

HRESULT vyxdmobj_DocPropDefListGetPropDefPtr(DmObj** definition, const utlVyxList* objects, const char* text,
                                             LONG selector)
{
    if (!definition)
        return E_FAIL;
    *definition = nullptr;
    if (!objects || !text)
        return E_FAIL;
    const DWORD count = vyxutil_utlVyxListHeldCount(objects, kDmObjLargestSize);
    for (DWORD i = 0; i < count; ++i) {
        auto* record = static_cast<DmObj*>(vyxutil_utlVyxListItem(objects, i, kDmObjLargestSize));
        const bool match = selector != 0
            ? fieldEqualsIgnoringCase(reinterpret_cast<const char*>(record) + kDefinitionDisplayName,
                                      kDefinitionDisplayNameSize, text)
            : fieldEqualsIgnoringCase(record->hdr.achName, sizeof record->hdr.achName, text);
        if (match) {
            *definition = record;
            return S_OK;
        }
    }
    return E_FAIL;
}

// ---- XML children

HRESULT vyxdmobj_XMLChildrenListCreate(utlVyxList* list, DWORD count) { return create(list, count, kXmlChildren); }
HRESULT vyxdmobj_XMLChildrenListExtend(utlVyxList* list, DWORD n) { return extend(list, n, kXmlChildren); }
HRESULT vyxdmobj_XMLChildrenListAddObject(utlVyxList* list, const void* entry)
{
    return add(list, entry, kXmlChildren);
}
HRESULT vyxdmobj_XMLChildrenListDeleteObject(utlVyxList* list, DWORD index)
{
    return remove(list, index, kXmlChildren);
}
HRESULT vyxdmobj_XMLChildrenListFree(utlVyxList* list) { return release(list, kXmlChildren); }

// ---- Compound-document nodes

HRESULT vyxdmobj_CpDocListCreate(utlVyxList* list, DWORD count) { return create(list, count, kCpDocNodes); }
HRESULT vyxdmobj_CpDocListListExtend(utlVyxList* list, DWORD n) { return extend(list, n, kCpDocNodes); }
HRESULT vyxdmobj_CpDocListAddObject(utlVyxList* list, const DmObj* node) { return add(list, node, kCpDocNodes); }
HRESULT vyxdmobj_CpDocListDeleteObject(utlVyxList* list, DWORD index) { return remove(list, index, kCpDocNodes); }
HRESULT vyxdmobj_CpDocListFree(utlVyxList* list) { return release(list, kCpDocNodes); }

// ---- External files

HRESULT vyxdmobj_ExternalFileListCreate(utlVyxList* list, DWORD count) { return create(list, count, kExternalFile); }
HRESULT vyxdmobj_ExternalFileListAddObject(utlVyxList* list, const void* entry)
{
    return add(list, entry, kExternalFile);
}
HRESULT vyxdmobj_ExternalFileListFree(utlVyxList* list) { return release(list, kExternalFile); }

// ---- Application-integration documents

void vyxdmobj_AppIntDocFree(AppIntDoc* document)
{
    if (!document)
        return;
    vyxdmobj_ObjectFree(document->profile.get());
    release(&document->children, kAppIntDoc);
    std::memset(static_cast<void*>(document), 0, sizeof *document);
}

HRESULT vyxdmobj_AppIntDocListCreate(utlVyxList* list, DWORD count) { return create(list, count, kAppIntDoc); }
HRESULT vyxdmobj_AppIntDocListExtend(utlVyxList* list, DWORD n) { return extend(list, n, kAppIntDoc); }
HRESULT vyxdmobj_AppIntDocListAddDoc(utlVyxList* list, const AppIntDoc* document)
{
    return add(list, document, kAppIntDoc);
}
HRESULT vyxdmobj_AppIntDocListFree(utlVyxList* list) { return release(list, kAppIntDoc); }

HRESULT vyxdmobj_AppIntDocListFromDocIdList(utlVyxList* list, const utlVyxList* docIds, LONG maximum)
{
    if (!list || !docIds)
        return E_FAIL;
    *list = {};
    const DWORD count = docIds->dwNumInList;
    if (count == 0 || !docIds->pArray.get())
        return S_OK;
    if (vyxutil_utlVyxListHeldCount(docIds, kDocId.entrySize) < count)
        return E_FAIL; // ids the list does not hold are not read
    const DWORD wanted = maximum <= 0 ? count : std::min(count, static_cast<DWORD>(maximum));
    HRESULT hr = create(list, wanted, kAppIntDoc);
    if (FAILED(hr))
        return hr;
    auto* documents = vyxutil_utlVyxListItems<AppIntDoc>(*list);
    for (DWORD i = 0; i < wanted; ++i)
        std::memcpy(documents[i].docId, vyxutil_utlVyxListItem(docIds, i, kDocId.entrySize), kDocId.entrySize);
    return S_OK;
}

// ---- Service libraries

void vyxdmobj_ServiceLibFree(ServiceLib* lib)
{
    if (!lib)
        return;
    vyxdmobj_ClientLibFree(&lib->lib);
    vyxdmobj_ServiceBlackoutListFree(&lib->blackouts);
    vyxdmobj_ServiceProcessListFree(&lib->processes);
    std::memset(static_cast<void*>(lib), 0, sizeof *lib);
}

HRESULT vyxdmobj_ServiceLibCopy(ServiceLib* destination, const ServiceLib* source)
{
    if (!destination || !source || destination == source)
        return E_FAIL;
    vyxdmobj_ServiceLibFree(destination);
    std::memcpy(static_cast<void*>(destination), source, sizeof *destination);
    destination->blackouts = {};
    destination->processes = {};
    HRESULT hr = vyxdmobj_ClientLibCopy(&destination->lib, &source->lib);
    if (SUCCEEDED(hr) && source->blackouts.dwNumInList)
        hr = vyxdmobj_ServiceBlackoutListCopy(&destination->blackouts, &source->blackouts);
    if (SUCCEEDED(hr) && source->processes.dwNumInList)
        hr = vyxdmobj_ServiceProcessListCopy(&destination->processes, &source->processes);
    return hr;
}

HRESULT vyxdmobj_ServiceLibListFree(utlVyxList* list) { return release(list, kServiceLibs); }
