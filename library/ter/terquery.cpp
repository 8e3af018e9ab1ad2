// library/ter/terquery.cpp — the file-plan and record queries: one request
// each, the XML answer parsed (libxml2) into the caller's lists.
#include "library/ter/terinternal.h"

#include "core/objects/lists/typedlists.h"
#include "core/util/safestring.h"
#include "core/util/vyxlist.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>
#include <cstring>
#include <memory>

namespace ter {
namespace {

constexpr LONG kRecordType = 2;   // the definition type of a record

using XmlDoc = std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)>;

// An attribute as text, empty when missing.
std::string attribute(xmlNodePtr element, const char* name)
{
    xmlChar* value = xmlGetProp(element, BAD_CAST name);
    if (!value)
        return {};
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

// The value of the text's leading decimal digits with an optional sign; 0
// without digits. Values beyond 32 bits are held at the nearest bound.
LONG number(const std::string& text)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    value = negative ? -value : value;
    if (value > INT_MAX)
        value = INT_MAX;
    return static_cast<LONG>(value);
}

// Adds one zeroed entry to a value list and copies text into it, cut to fit.
HRESULT addValue(utlVyxList* list, const std::string& text)
{
    const DWORD index = list->dwNumInList;
    const HRESULT hr = vyxdmobj_ValueListExtend(list, 1);
    if (hr < 0)
        return hr;
    auto* entries = static_cast<ValueEntry*>(list->pArray.get());
    if (!entries || list->dwNumInList <= index)
        return E_FAIL;
    vyxutil_utlSafeStrcpy(entries[index].achValue, text.c_str());
    return 0;
}

// Sends the command and loads its answer. 0 with the document; otherwise the
// query's result.
HRESULT query(IVyxDmsLibrary* driver, const char* builder, const LibSession* session, const LibCfg* configuration,
              const Command& command, XmlDoc& document)
{
    Exchange result;
    const HRESULT hr = exchange(driver, builder, session, configuration, command, result);
    if (hr < 0)
        return hr;
    if (!result.sent) {
        QAN_TRACE_ERROR(trace(), result.error.c_str());
        return KWENDO_E_HTTP_FAILED;
    }
    if (result.status != 200)
        return KWENDO_E_HTTP_STATUS;
    if (isOstraError(result.body.c_str()))
        return KWENDO_E_OSTRA_ERROR;
    // No network, no entity substitution, no DTD; white space between
    // elements is not a node.
    ensureXml();
    document.reset(xmlReadMemory(result.body.data(), static_cast<int>(result.body.size()), nullptr, nullptr,
                                 XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!document || !xmlDocGetRootElement(document.get())) {
        QAN_TRACE_ERROR(trace(), "The answer is not XML");
        return E_FAIL;
    }
    return 0;
}

// Calls visit for each entry element from first on, up to the first node that
// is not an element. visit returns false to stop.
template <class Visit>
void walk(xmlNodePtr first, Visit&& visit)
{
    for (xmlNodePtr node = first; node && node->type == XML_ELEMENT_NODE; node = node->next)
        if (!visit(node))
            return;
}

// Whether one more entry may go into the caller's id array.
bool roomFor(DWORD index)
{
    if (index < kKwendoMaxIds)
        return true;
    plat::tracef(trace(), plat::kTraceWarning, "The answer holds more than %u entries; the rest is left out",
                 kKwendoMaxIds);
    return false;
}

bool isNamed(xmlNodePtr node, const char* name)
{
    return node->type == XML_ELEMENT_NODE && xmlStrcasecmp(node->name, BAD_CAST name) == 0;
}

} // namespace

// Marks the record's own id in a comma-separated versions text (capacity
// bytes): the first entry equal to it is written between "<" and ">".
void substituteBracketedRecordId(IVyxDmsLibrary* driver, const char* recordId, char* versions, std::size_t capacity)
{
    bracketed(driver, "kwendo_SubstituteBracketedRecordID", [&]() -> HRESULT {
        const std::string id(recordId, strnlen(recordId, 256));
        if (id.empty() || capacity == 0)
            return 0;
        const std::string text(versions, strnlen(versions, capacity - 1));
        for (std::size_t at = text.find(id); at != std::string::npos; at = text.find(id, at + 1)) {
            const std::size_t end = at + id.size();
            if ((at == 0 || text[at - 1] == ',') && (end == text.size() || text[end] == ',')) {
                std::string marked = text.substr(0, at) + "<" + id + ">" + text.substr(end);
                vyxutil_utlSafeStrcpy(versions, capacity, marked.c_str());
                break;
            }
        }
        return 0;
    });
}

namespace {

HRESULT checkLists(std::initializer_list<const void*> pointers)
{
    for (const void* p : pointers)
        if (!p)
            return E_POINTER;
    return 0;
}

} // namespace
} // namespace ter

using ter::Command;

extern "C" {

QAN_EXPORT_C HRESULT kwendo_GetFilePlanViews(IVyxDmsLibrary* driver, const LibSession* session,
                                             const LibCfg* configuration, utlVyxList* names, utlVyxList* second,
                                             LONG* ids)
{
    return ter::bracketed(driver, "kwendo_GetFilePlanViews", [&]() -> HRESULT {
        if (ter::checkLists({names, second, ids}) < 0)
            return E_POINTER;
        ter::XmlDoc document(nullptr, xmlFreeDoc);
        HRESULT hr = ter::query(driver, "kwendo_BuildGetFilePlanViewsURL", session, configuration,
                                Command{"OstraGetFilePlanViews", true, {}}, document);
        if (hr < 0)
            return hr;
        DWORD index = 0;
        ter::walk(xmlDocGetRootElement(document.get())->children, [&](xmlNodePtr view) {
            if (!ter::roomFor(index))
                return false;
            if ((hr = ter::addValue(names, ter::attribute(view, "FlPlnViewNm"))) < 0 ||
                (hr = ter::addValue(second, std::string())) < 0)
                return false;
            ids[index++] = ter::number(ter::attribute(view, "FlPlnViewID"));
            return true;
        });
        return hr < 0 ? hr : 0;
    });
}

QAN_EXPORT_C HRESULT kwendo_GetChildComponents(IVyxDmsLibrary* driver, const LibSession* session,
                                               const LibCfg* configuration, utlVyxList* names, utlVyxList* titles,
                                               LONG* ids, LONG parentComponentId, LONG viewId)
{
    return ter::bracketed(driver, "kwendo_GetChildComponents", [&]() -> HRESULT {
        if (ter::checkLists({names, titles, ids}) < 0)
            return E_POINTER;
        ter::XmlDoc document(nullptr, xmlFreeDoc);
        const Command command{"OstraGetComponentInfo", true,
                              {{"ViewID", std::to_string(viewId)},
                               {"ParentID", std::to_string(parentComponentId)},
                               {"ExcludeRecord", "Y"}}};
        HRESULT hr = ter::query(driver, "kwendo_BuildGetComponentInfoURL", session, configuration, command, document);
        if (hr < 0)
            return hr;
        DWORD index = 0;
        ter::walk(xmlDocGetRootElement(document.get())->children, [&](xmlNodePtr component) {
            if (ter::number(ter::attribute(component, "FlPlnCmpntDefTyp")) == ter::kRecordType)
                return true;
            if (!ter::roomFor(index))
                return false;
            if ((hr = ter::addValue(names, ter::attribute(component, "FlPlnCmpntNm"))) < 0 ||
                (hr = ter::addValue(titles, ter::attribute(component, "FlPlnCmpntTtl"))) < 0)
                return false;
            ids[index++] = ter::number(ter::attribute(component, "FlPlnCmpntID"));
            return true;
        });
        return hr < 0 ? hr : 0;
    });
}

QAN_EXPORT_C HRESULT kwendo_GetAllowableRecordTypes(IVyxDmsLibrary* driver, const LibSession* session,
                                                    const LibCfg* configuration, utlVyxList* names, LONG* ids,
                                                    LONG componentId, LONG viewId)
{
    return ter::bracketed(driver, "kwendo_GetAllowableRecordTypes", [&]() -> HRESULT {
        if (ter::checkLists({names, ids}) < 0)
            return E_POINTER;
        ter::XmlDoc document(nullptr, xmlFreeDoc);
        const Command command{"OstraGetAllowedComponents", true,
                              {{"ViewID", std::to_string(viewId)}, {"ComponentID", std::to_string(componentId)}}};
        HRESULT hr =
            ter::query(driver, "kwendo_BuildGetAllowedComponentsURL", session, configuration, command, document);
        if (hr < 0)
            return hr;
        DWORD index = 0;
        ter::walk(xmlDocGetRootElement(document.get())->children, [&](xmlNodePtr definition) {
            const LONG id = ter::number(ter::attribute(definition, "FlPlnCmpntDefTgtID"));
            if (ter::number(ter::attribute(definition, "FlPlnCmpntDefTyp")) != ter::kRecordType)
                return true;
            if (!ter::roomFor(index))
                return false;
            if ((hr = ter::addValue(names, ter::attribute(definition, "FlPlnCmpntDefNm"))) < 0)
                return false;
            ids[index++] = id;
            return true;
        });
        return hr < 0 ? hr : 0;
    });
}

QAN_EXPORT_C HRESULT kwendo_GetRMRecordOpenData(IVyxDmsLibrary* driver, const LibSession* session,
                                                const LibCfg* configuration, const DocId* docId, utlVyxList* records,
                                                char* security)
{
    return ter::bracketed(driver, "kwendo_GetRMRecordOpenData", [&]() -> HRESULT {
        if (ter::checkLists({records, security}) < 0)
            return E_POINTER;
        ter::XmlDoc document(nullptr, xmlFreeDoc);
        const Command command{"OstraGetRecordOpenData", true, {{"ItemID", ter::itemIdOf(docId)}}};
        HRESULT hr =
            ter::query(driver, "kwendo_BuildGetRecordOpenDataURL", session, configuration, command, document);
        if (hr < 0)
            return hr;
        xmlNodePtr holder = xmlDocGetRootElement(document.get())->children;
        xmlNodePtr first = holder ? holder->children : nullptr;
        DWORD count = 0;
        ter::bracketed(driver, "kwendo_xmlGetRMRecordCount", [&]() -> HRESULT {
            ter::walk(first, [&](xmlNodePtr node) {
                if (ter::isNamed(node, "Item"))
                    ++count;
                return true;
            });
            return static_cast<HRESULT>(count);
        });
        if (count == 0)
            return E_FAIL;
        if (count > kKwendoMaxIds) {
            plat::tracef(ter::trace(), plat::kTraceWarning, "The answer holds %u records; %u are kept",
                         static_cast<unsigned>(count), kKwendoMaxIds);
            count = kKwendoMaxIds;
        }
        const DWORD base = records->dwNumInList;
        if ((hr = vyxutil_utlVyxListExtend(records, count, sizeof(KwendoRecordOpenData))) < 0)
            return hr;
        auto* entries = static_cast<KwendoRecordOpenData*>(records->pArray.get());
        if (!entries || records->dwNumInList < base + count)
            return E_FAIL;
        DWORD next = 0;
        ter::walk(first, [&](xmlNodePtr node) {
            if (ter::isNamed(node, "Item")) {
                if (next >= count)
                    return true;
                KwendoRecordOpenData& entry = entries[base + next++];
                vyxutil_utlSafeStrcpy(entry.achRecordId, ter::attribute(node, "RecordID").c_str());
                vyxutil_utlSafeStrcpy(entry.achVersions, ter::attribute(node, "Versions").c_str());
                if (std::strchr(entry.achVersions, ',')) {
                    entry.lSeveralVersions = 1;
                    ter::substituteBracketedRecordId(driver, entry.achRecordId, entry.achVersions,
                                                     sizeof entry.achVersions);
                }
            } else if (ter::isNamed(node, "SecurityDescriptors")) {
                xmlChar* content = xmlNodeGetContent(node);
                vyxutil_utlSafeStrcpy(security, kKwendoSecurityTextSize,
                                      content ? reinterpret_cast<const char*>(content) : "");
                xmlFree(content);
                vyxutil_utlSafeStrcpy(security + kKwendoSecurityTextSize, kKwendoSecurityTextSize,
                                      ter::attribute(node, "Access").c_str());
            }
            return true;
        });
        return 0;
    });
}

} // extern "C"
