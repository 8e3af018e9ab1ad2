// library/ter/terxml.cpp — the declaration request document: a libxml2
// document behind COM handles, its Record elements and their items, and its
// text form.
#include "library/ter/terinternal.h"

#include "core/objects/session/docid.h"
#include "core/util/vyxlist.h"
#include "platform/guid.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlstring.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace ter {

// Repeated calls are cheap and harmless. kwendo_InitDeclareXML calls this before it makes a
// document, so libxml2's global state is set up before the first tree exists.
void ensureXml() noexcept
{
    static std::once_flag once;
    // A second thread arriving during the first call waits here until xmlInitParser has returned,
    // so no caller goes on with the library half set up.
    std::call_once(once, [] { xmlInitParser(); });
}

namespace {

// Private interface ids by which the handles given back are recognised.
constexpr IID IID_KwendoXmlDocument = plat::guidLiteral("{51414E72-5445-4D44-8000-00104BF94A28}");
constexpr IID IID_KwendoXmlElement = plat::guidLiteral("{51414E73-5445-4D45-8000-00104BF94A28}");

// The base takes the derived class as Self, so that one QueryInterface can answer for Self::kIid
// and Release can delete the derived object. A class built on it must supply kIid and a destructor
// that this base may call.
template <class Self>
class RefCounted : public plat::IUnknown {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        // Just two ids are answered, and a record does not answer to the document's id or a
        // document to the record's. objectOf relies on this to tell the two kinds of handle apart.
        if (iid == plat::IID_IUnknown || iid == Self::kIid) {
            AddRef();
            *object = static_cast<plat::IUnknown*>(this);
            return 0;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        // The new count is kept in a local because refs_ is gone once the object is deleted. The
        // decrement is atomic, so when two threads release at the same time just one of them sees
        // zero and deletes.
        const ULONG left = --refs_;
        if (left == 0)
            delete static_cast<Self*>(this);
        return left;
    }

protected:
    // Protected, so that a handle is given up through Release and cannot be deleted through this
    // base.
    virtual ~RefCounted() = default;

private:
    // Starts at one: the reference belongs to whoever called new and passes on with the handle, so
    // creation is not followed by AddRef.
    std::atomic<ULONG> refs_{1};
};

// Owns the whole libxml2 tree. Freeing the document frees each node linked into it, so a node
// pointer is good only while the document lives.
class XmlDocument final : public RefCounted<XmlDocument> {
public:
    static constexpr const IID& kIid = IID_KwendoXmlDocument;
    // xmlNewDoc gives null when memory runs out. The constructor cannot report that, so doc has to
    // be tested before use.
    XmlDocument() : doc(xmlNewDoc(BAD_CAST "1.0")) {}
    ~XmlDocument() override
    {
        if (doc)
            xmlFreeDoc(doc);
    }
    xmlDocPtr doc;
};

// Stands for one Record node. The node belongs to the document's tree, so the destructor gives
// back the reference on the document and does not free the node.
class XmlElement final : public RefCounted<XmlElement> {
public:
    static constexpr const IID& kIid = IID_KwendoXmlElement;
    // The reference taken here keeps node valid even after the caller has ended the document with
    // kwendo_TerminateXML.
    XmlElement(XmlDocument* owner, xmlNodePtr n) : document(owner), node(n) { document->AddRef(); }
    ~XmlElement() override { document->Release(); }
    XmlDocument* document;
    xmlNodePtr node;
};

// The object behind a handle of this module, or null. Borrowed: the
// reference that the look-up takes is given back at once.
template <class T>
T* objectOf(plat::IUnknown* handle)
{
    if (!handle)
        return nullptr;
    void* object = nullptr;
    if (handle->QueryInterface(T::kIid, &object) < 0 || !object)
        return nullptr;
    // QueryInterface stored an IUnknown pointer in the void pointer, so the way back must go
    // through the same type before the downcast. The match on T::kIid is what makes that downcast
    // valid.
    auto* self = static_cast<T*>(static_cast<plat::IUnknown*>(object));
    // This is not the last reference, since the caller's handle still counts. The pointer returned
    // may be used only as long as that handle is held.
    self->Release();
    return self;
}

// The text must not be null; createElement tests the pointers before it asks.
bool validText(const char* text)
{
    return xmlCheckUTF8(BAD_CAST text) != 0;
}

// An element named name, the last child of parent, holding text when given.
HRESULT createElement(IVyxDmsLibrary* driver, XmlDocument* document, xmlNodePtr parent, const char* name,
                      const char* text, xmlNodePtr* element)
{
    return bracketed(driver, "kwendo_xmlDocCreateElement", [&]() -> HRESULT {
        if (!document->doc || !parent || !name || !validText(name) || (text && !validText(text))) {
            QAN_TRACE_ERROR(trace(), "The element cannot be created");
            return E_FAIL;
        }
        // The content argument stays null because libxml2 reads entity references in it, so a bare
        // & would be misread. The text goes into a node of its own below, which takes it literally
        // and is escaped when written: B2&<x> becomes B2&amp;&lt;x&gt;.
        xmlNodePtr node = xmlNewDocNode(document->doc, nullptr, BAD_CAST name, nullptr);
        if (!node || !xmlAddChild(parent, node)) {
            // The node is not linked into the tree here, so freeing the document would not reach
            // it. xmlFreeNode accepts null, which covers the case where the node was not made.
            xmlFreeNode(node);
            QAN_TRACE_ERROR(trace(), "The element cannot be appended");
            return E_FAIL;
        }
        // Null and empty differ in the output: with null the element stays childless and is
        // written as <Items/>, while an empty text still adds a text node and gives an opening and
        // a closing tag.
        if (text) {
            xmlNodePtr textNode = xmlNewDocText(document->doc, BAD_CAST text);
            if (!textNode || !xmlAddChild(node, textNode)) {
                xmlFreeNode(textNode);
                QAN_TRACE_ERROR(trace(), "The text cannot be appended");
                return E_FAIL;
            }
        }
        if (element)
            *element = node;
        return 0;
    });
}

// The first element child of parent named name, ignoring case, or null.
xmlNodePtr childNamed(xmlNodePtr parent, const char* name)
{
    // Looks at direct children only and passes over text and other nodes that are not elements. A
    // null parent gives null.
    for (xmlNodePtr child = parent ? parent->children : nullptr; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE && xmlStrcasecmp(child->name, BAD_CAST name) == 0)
            return child;
    return nullptr;
}

using AddInfo = HRESULT (*)(IVyxDmsLibrary*, XmlDocument*, xmlNodePtr, const void*);

// The record's type and parent as numbers. The struct's type selects the addRecordInfo overload
// when createRecord is instantiated.
struct ById {
    LONG type;
    LONG parent;
};
// The same two facts as texts. The pointers are borrowed for the length of the call, and a null
// one is written as an empty text.
struct ByName {
    const char* type;
    const char* parent;
};

HRESULT addRecordInfo(IVyxDmsLibrary* driver, XmlDocument* document, xmlNodePtr record, const ById& ids)
{
    return bracketed(driver, "kwendo_xmlAddRecordInfo", [&]() -> HRESULT {
        // The children are appended in a fixed order, type, parent, Items, and the first failure
        // stops the rest. The temporary string lives until createElement has returned, by which
        // time its text is in the tree.
        HRESULT hr = createElement(driver, document, record, "FlPlnCmpntDefID", std::to_string(ids.type).c_str(),
                                   nullptr);
        if (hr >= 0)
            hr = createElement(driver, document, record, "ParentFlPlnCmpntID", std::to_string(ids.parent).c_str(),
                               nullptr);
        // Created empty so that kwendo_AddRecordItems can find it later; without it that call
        // fails.
        if (hr >= 0)
            hr = createElement(driver, document, record, "Items", nullptr, nullptr);
        return hr;
    });
}

HRESULT addRecordInfo(IVyxDmsLibrary* driver, XmlDocument* document, xmlNodePtr record, const ByName& names)
{
    return bracketed(driver, "kwendo_xmlAddRecordInfoByProp", [&]() -> HRESULT {
        HRESULT hr = createElement(driver, document, record, "FlPlnCmpntDefNm", names.type ? names.type : "",
                                   nullptr);
        if (hr >= 0)
            hr = createElement(driver, document, record, "ParentFlPlnCmpntFullPath",
                               names.parent ? names.parent : "", nullptr);
        if (hr >= 0)
            hr = createElement(driver, document, record, "Items", nullptr, nullptr);
        return hr;
    });
}

template <class Info>
HRESULT createRecord(IVyxDmsLibrary* driver, const char* name, plat::IUnknown* handle, plat::IUnknown** slot,
                     const Info& info)
{
    return bracketed(driver, name, [&]() -> HRESULT {
        if (!slot)
            return E_POINTER;
        // The document handle is held for the call: the slot's element may
        // be the caller's only hold on it.
        if (handle)
            handle->AddRef();
        std::unique_ptr<plat::IUnknown, void (*)(plat::IUnknown*)> held(handle, [](plat::IUnknown* h) {
            if (h)
                h->Release();
        });
        // The slot is emptied before the document is checked, so a failure from here on leaves the
        // caller with null and not with a handle already released. The old Record element stays in
        // the document.
        if (*slot) {
            (*slot)->Release();
            *slot = nullptr;
        }
        // Null for a null handle and also for a record handle passed by mistake; both end in
        // E_FAIL below.
        XmlDocument* document = objectOf<XmlDocument>(handle);
        xmlNodePtr request = document && document->doc ? xmlDocGetRootElement(document->doc) : nullptr;
        if (!request)
            return E_FAIL;
        xmlNodePtr record = nullptr;
        HRESULT hr = createElement(driver, document, request, "Record", nullptr, &record);
        if (hr >= 0)
            hr = addRecordInfo(driver, document, record, info);
        // Whatever the failing step returned, the caller gets E_FAIL.
        if (hr < 0)
            return E_FAIL;
        *slot = new XmlElement(document, record);
        return 0;
    });
}

} // namespace
} // namespace ter

using ter::XmlDocument;
using ter::XmlElement;

extern "C" {

QAN_EXPORT_C HRESULT kwendo_InitDeclareXML(IVyxDmsLibrary* driver, plat::IUnknown** document)
{
    return ter::bracketed(driver, "kwendo_InitDeclareXML", [&]() -> HRESULT {
        if (!document)
            return E_POINTER;
        ter::ensureXml();
        // Created with one reference, which passes to the caller through *document on success.
        auto* created = new XmlDocument();
        if (!created->doc) {
            // Releasing the only reference deletes the object, whose destructor copes with a null
            // doc.
            created->Release();
            QAN_TRACE_ERROR(ter::trace(), "The request document cannot be created");
            return E_FAIL;
        }
        // The document holds the XML declaration (version 1.0) from its
        // creation; the Request element is its document element.
        ter::bracketed(driver, "kwendo_xmlDocCreatePrologue", [&]() -> HRESULT {
            return ter::bracketed(driver, "kwendo_xmlDocCreateRoot", [&]() -> HRESULT {
                xmlNodePtr root = xmlNewDocNode(created->doc, nullptr, BAD_CAST "Request", nullptr);
                if (!root)
                    return E_FAIL;
                xmlDocSetRootElement(created->doc, root);
                return 0;
            });
        });
        *document = created;
        return 0;
    });
}

QAN_EXPORT_C HRESULT kwendo_CreateRecord(IVyxDmsLibrary* driver, plat::IUnknown* document, plat::IUnknown** record,
                                         LONG recordTypeId, LONG parentComponentId)
{
    return ter::createRecord(driver, "kwendo_CreateRecord", document, record,
                             ter::ById{recordTypeId, parentComponentId});
}

QAN_EXPORT_C HRESULT kwendo_CreateRecordByProp(IVyxDmsLibrary* driver, plat::IUnknown* document,
                                               plat::IUnknown** record, const char* recordTypeName,
                                               const char* parentComponentPath)
{
    return ter::createRecord(driver, "kwendo_CreateRecordByProp", document, record,
                             ter::ByName{recordTypeName, parentComponentPath});
}

QAN_EXPORT_C HRESULT kwendo_AddRecordItems(IVyxDmsLibrary* driver, plat::IUnknown* document, plat::IUnknown* record,
                                           const utlVyxList* docIds)
{
    return ter::bracketed(driver, "kwendo_AddRecordItems", [&]() -> HRESULT {
        XmlDocument* owner = ter::objectOf<XmlDocument>(document);
        XmlElement* element = ter::objectOf<XmlElement>(record);
        // A record made from another document is refused, as its nodes belong to a different tree.
        if (!owner || !element || element->document != owner)
            return E_FAIL;
        xmlNodePtr items = nullptr;
        const HRESULT found = ter::bracketed(driver, "kwendo_xmlGetRecordItems", [&]() -> HRESULT {
            items = ter::childNamed(element->node, "Items");
            return items ? 0 : E_FAIL;
        });
        if (found < 0)
            return E_FAIL;
        return ter::bracketed(driver, "kwendo_xmlAddItems", [&]() -> HRESULT {
            // A null list counts as empty: the call succeeds and Items stays as it is. A count
            // without an array is an error.
            const DWORD count = docIds ? docIds->dwNumInList : 0;
            const auto* ids = count ? static_cast<const DocId*>(docIds->pArray.get()) : nullptr;
            if (count && !ids)
                return E_FAIL;
            // Items are appended in list order, and a further call adds after those already there.
            for (DWORD i = 0; i < count; ++i)
                if (ter::createElement(driver, owner, items, "Item", ter::itemIdOf(&ids[i]).c_str(), nullptr) < 0)
                    return E_FAIL;
            return 0;
        });
    });
}

QAN_EXPORT_C HRESULT kwendo_ConvertXMLtoBSTR(IVyxDmsLibrary* driver, plat::IUnknown* document, BSTR* text)
{
    return ter::bracketed(driver, "kwendo_ConvertXMLtoBSTR", [&]() -> HRESULT {
        if (!text)
            return E_POINTER;
        XmlDocument* owner = ter::objectOf<XmlDocument>(document);
        if (!owner || !owner->doc)
            return E_FAIL;
        xmlNodePtr request = nullptr;
        if (ter::bracketed(driver, "kwendo_xmlGetRequest", [&]() -> HRESULT {
                // The cast works because a libxml2 document and a node begin with the same fields,
                // children among them.
                request = ter::childNamed(reinterpret_cast<xmlNodePtr>(owner->doc), "Request");
                return request ? 0 : E_FAIL;
            }) < 0)
            return E_FAIL;
        xmlBufferPtr buffer = xmlBufferCreate();
        if (!buffer)
            return E_FAIL;
        // Dumping the Request node instead of the document leaves out the XML declaration. Level
        // and format are zero, so no indentation or line breaks are added.
        const int written = xmlNodeDump(buffer, owner->doc, request, 0, 0);
        BSTR out = written < 0 ? nullptr
                               : plat::bstrFromUtf8(std::string_view(reinterpret_cast<const char*>(
                                                                         xmlBufferContent(buffer)),
                                                                     static_cast<std::size_t>(xmlBufferLength(buffer))));
        // Freed only now because the string view above points into the buffer. It comes before the
        // test of out so that both ways out free it; *text is written on success alone.
        xmlBufferFree(buffer);
        if (!out)
            return E_FAIL;
        *text = out;
        return 0;
    });
}

QAN_EXPORT_C HRESULT kwendo_TerminateXML(IVyxDmsLibrary* driver, plat::IUnknown** document)
{
    return ter::bracketed(driver, "kwendo_TerminateXML", [&]() -> HRESULT {
        // A null pointer or an empty handle is accepted, so ending twice is harmless. One
        // reference is given up; the tree lives on while a record handle holds it.
        if (document && *document) {
            (*document)->Release();
            *document = nullptr;
        }
        return 0;
    });
}

} // extern "C"
