// server/repository/holdfast/objhf/itemaccess.cpp — typed reads and writes of
// an item's attributes by name and by field number, link collections,
// saving, the connection's cached item and two-part configuration values.
//
// Times travel as the suite's time strings "yyyy-mm-dd-HH.MM.SS.ffffff" with
// their microseconds kept both ways; decimals travel in one fixed form
// (optional sign, digits, optional '.' and digits), never in a locale's.

#include "server/repository/holdfast/objhf/objhfinternal.h"

#include "core/util/safestring.h"
#include "core/util/textutil.h"
#include "core/util/vyxtime.h"
#include "platform/bstr.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

using namespace objhf;

namespace {

constexpr const char* kIsLinked = "islinked";
constexpr const char* kDataTypeProperty = "type";
constexpr std::int16_t kLinkCollectionType = 1071;
constexpr int kUpdateExisting = 8192;

// The field table: field number, attribute name, created by the layer, value
// kind, type code, character class, minimum, maximum, required, unique.
constexpr LONG kIntMin = -2147483647 - 1;
constexpr LONG kIntMax = 2147483647;
constexpr HfFieldInfo kFields[] = {
    {0, "", 0, 0, 0, 0, 0, 0, 0, 0},
    {1, "item-type", 0, 1, 4, 0, kIntMin, kIntMax, 0, 0},
    {2, "semantic-type", 0, 1, 4, 0, kIntMin, kIntMax, 0, 0},
    {3, "SYSROOTATTRS.ACLCODE", 0, 1, 4, 0, kIntMin, kIntMax, 0, 0},
    {4, "SYSROOTATTRS.CREATETS", 0, 2, 9, 0, 0, 0, 0, 0},
    {5, "SYSROOTATTRS.CREATEUSERID", 0, 0, 1, 16, 0, 33, 0, 0},
    {6, "SYSROOTATTRS.LASTCHANGEDTS", 0, 2, 9, 0, 0, 0, 0, 0},
    {7, "SYSROOTATTRS.LASTCHANGEDUSERID", 0, 0, 1, 16, 0, 33, 0, 0},
    {8, "Checked_Out_UserID", 0, 0, 1, 16, 0, 33, 0, 0},
    {9, "Checked_Out_TS", 0, 2, 9, 0, 0, 0, 0, 0},
    {10, "ITEMID", 0, 0, 1, 16, 0, 27, 0, 0},
    {11, "VERSIONID", 0, 0, 1, 16, 0, 10, 0, 0},
    {12, "VYXObjKey", 1, 0, 1, 16, 0, 254, 1, 1},
    {13, "VYXObjName", 1, 0, 1, 4, 0, 254, 0, 0},
    {14, "VYXText1", 1, 0, 1, 16, 0, 254, 0, 0},
    {15, "VYXText2", 1, 0, 1, 16, 0, 254, 0, 0},
    {16, "VYXText3", 1, 0, 1, 16, 0, 254, 0, 0},
    {17, "VYXText4", 1, 0, 1, 16, 0, 254, 0, 0},
    {18, "VYXText5", 1, 0, 1, 16, 0, 254, 0, 0},
    {19, "VYXText6", 1, 0, 1, 16, 0, 254, 0, 0},
    {20, "VYXText7", 1, 0, 1, 16, 0, 254, 0, 0},
    {21, "VYXText8", 1, 0, 1, 16, 0, 254, 0, 0},
    {22, "VYXText9", 1, 0, 1, 16, 0, 254, 0, 0},
    {23, "VYXText10", 1, 0, 1, 16, 0, 254, 0, 0},
    {24, "VYXNumber1", 1, 1, 4, 0, kIntMin, kIntMax, 0, 0},
    {25, "VYXNumber2", 1, 1, 4, 0, kIntMin, kIntMax, 0, 0},
    {26, "VYXNumber3", 1, 1, 4, 0, kIntMin, kIntMax, 0, 0},
    {27, "VYXNumber4", 1, 1, 4, 0, kIntMin, kIntMax, 0, 0},
    {28, "VYXNumber5", 1, 1, 4, 0, kIntMin, kIntMax, 0, 0},
    {29, "VYXNumber6", 1, 1, 4, 0, kIntMin, kIntMax, 0, 0},
    {30, "VYXNumber7", 1, 1, 4, 0, kIntMin, kIntMax, 0, 0},
    {31, "VYXNumber8", 1, 1, 4, 0, kIntMin, kIntMax, 0, 0},
    {32, "VYXNumber9", 1, 1, 4, 0, kIntMin, kIntMax, 0, 0},
    {33, "VYXNumber10", 1, 1, 4, 0, kIntMin, kIntMax, 0, 0},
    {34, "VYXTextData", 1, 0, 1, 16, 1, 3975, 0, 0},
};
static_assert(std::size(kFields) == kHfFieldLast + 1);

struct Traced {
    const char* name;
    explicit Traced(const char* n) : name(n) { plat::traceEntered(traceLog(), name); }
    ~Traced() { plat::traceExiting(traceLog(), name); }
};

HRESULT traceReturn(HRESULT hr)
{
    plat::tracef(traceLog(), plat::kTraceDetail, "Return: %d", static_cast<int>(hr));
    return hr;
}

// The suite time string of a repository date, time or timestamp literal.
std::string timeStringOf(const hf::Value& v)
{
    const std::string literal = v.asText();
    switch (v.kind()) {
    case hf::ValueKind::Date:
        return literal + "-00.00.00.000000";
    case hf::ValueKind::Time:
        return "1997-01-01-" + literal + ".000000";
    default: {
        std::string fraction = literal.size() > 20 ? literal.substr(20) : std::string();
        fraction.resize(6, '0');
        return literal.substr(0, 19) + "." + fraction;
    }
    }
}

bool isFixedDecimal(const std::string& text)
{
    std::size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    bool digits = false, point = false;
    for (; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9')
            digits = true;
        else if (text[i] == '.' && !point)
            point = true;
        else
            return false;
    }
    return digits;
}

// The text of a VARIANT for text and decimal writes; numbers in the fixed
// form, whatever the locale.
bool variantText(const VARIANT* value, std::string* text)
{
    if (value->vt == plat::VT_R8 || value->vt == plat::VT_R4) {
        char buffer[400];
        const double number = value->vt == plat::VT_R8 ? value->dblVal : value->fltVal;
        auto r = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed);
        if (r.ec != std::errc())
            return false;
        *text = std::string(buffer, r.ptr);
        return true;
    }
    plat::Variant converted;
    if (FAILED(plat::VariantChangeType(&converted, value, 0, plat::VT_BSTR)))
        return false;
    *text = plat::bstrToUtf8(converted.bstrVal);
    return true;
}

// The repository literal of a suite time string for attribute type 7, 8 or 9,
// microseconds kept.
bool timeLiteral(const std::string& text, LONG valueType, std::string* literal)
{
    SYSTEMTIME t{};
    if (FAILED(vyxutil_timeGetSystemTimeFromVyxTimeString(&t, text.c_str())))
        return false;
    long micro = static_cast<long>(t.wMilliseconds) * 1000;   // 0 to 999999 below
    if (vyxutil_timeStringIsVyxTimeString(text.c_str()))
        micro = std::strtol(text.substr(20, 6).c_str(), nullptr, 10) % 1000000;
    char out[96];
    if (valueType == hf::kAttrDate)
        std::snprintf(out, sizeof out, "%04u-%02u-%02u", t.wYear, t.wMonth, t.wDay);
    else if (valueType == hf::kAttrTime)
        std::snprintf(out, sizeof out, "%02u.%02u.%02u", t.wHour, t.wMinute, t.wSecond);
    else
        std::snprintf(out, sizeof out, "%04u-%02u-%02u-%02u.%02u.%02u.%06ld", t.wYear, t.wMonth, t.wDay, t.wHour,
                      t.wMinute, t.wSecond, micro);
    *literal = out;
    return true;
}

// The value to set, or false when the VARIANT does not convert.
bool valueToSet(LONG valueType, const VARIANT* value, hf::Value* out)
{
    if (value->vt == plat::VT_BSTR && (!value->bstrVal || plat::bstrToUtf8(value->bstrVal).empty())) {
        *out = hf::Value();
        return true;
    }
    plat::Variant converted;
    switch (valueType) {
    case hf::kAttrVarChar:
    case hf::kAttrChar: {
        std::string text;
        if (!variantText(value, &text))
            return false;
        *out = text.empty() ? hf::Value() : hf::Value::text(text);
        return true;
    }
    case hf::kAttrShort:
        if (FAILED(plat::VariantChangeType(&converted, value, 0, plat::VT_I2)))
            return false;
        *out = hf::Value::shortInt(converted.iVal);
        return true;
    case hf::kAttrLong:
        if (FAILED(plat::VariantChangeType(&converted, value, 0, plat::VT_I4)))
            return false;
        *out = hf::Value::longInt(converted.lVal);
        return true;
    case hf::kAttrDouble:
        if (FAILED(plat::VariantChangeType(&converted, value, 0, plat::VT_R8)))
            return false;
        *out = hf::Value::dbl(converted.dblVal);
        return true;
    case hf::kAttrDecimal: {
        std::string text;
        if (!variantText(value, &text))
            return false;
        if (text.empty()) {
            *out = hf::Value();
            return true;
        }
        if (!isFixedDecimal(text))
            return false;
        *out = hf::Value::decimal(text);
        return true;
    }
    case hf::kAttrDate:
    case hf::kAttrTime:
    case hf::kAttrTimestamp: {
        if (value->vt != plat::VT_BSTR)
            return false;
        std::string literal;
        if (!timeLiteral(plat::bstrToUtf8(value->bstrVal), valueType, &literal))
            return false;
        *out = valueType == hf::kAttrDate   ? hf::Value::date(literal)
               : valueType == hf::kAttrTime ? hf::Value::time(literal)
                                            : hf::Value::timestamp(literal);
        return true;
    }
    default:
        return false;
    }
}

void copyCut(char* buffer, std::size_t size, const std::string& text)
{
    vyxutil_utlSafeStrcpy(buffer, size, text.c_str());
}

}  // namespace

// ---- Reads and writes by name ------------------------------------------------------------

HRESULT vyxobjhf_DdoPropGetStringValue(const char* name, char* value, std::size_t size, const hf::ItemPtr& item,
                                       HfConnection* connection)
{
    Traced t("vyxobjhf_DdoPropGetStringValue");
    if (!value || size == 0) {
        OBJHF_FAIL("Value pointer is NULL");
        return traceReturn(E_INVALIDARG);
    }
    value[0] = '\0';
    if (!name || !item)
        return traceReturn(E_INVALIDARG);
    return traceReturn(OBJHF_GUARDED(connection, [&]() -> HRESULT {
        hf::Value v;
        if (std::int16_t id = item->dataId(hf::kNameSpaceAttr, name)) {
            v = item->value(id);
        } else if (item->hasProperty(name)) {
            v = item->property(name);
        } else {
            plat::traceDetail(traceLog(), "Property does not exist on this item");
            return S_OK;
        }
        if (v.isNull())
            return S_OK;
        switch (v.kind()) {
        case hf::ValueKind::Date:
        case hf::ValueKind::Time:
        case hf::ValueKind::Timestamp:
            copyCut(value, size, timeStringOf(v));
            break;
        case hf::ValueKind::Decimal:
            copyCut(value, size, v.asText());
            break;
        default:
            copyCut(value, size, v.asText());
            vyxutil_utlTrimSpace(value);
            break;
        }
        plat::tracef(traceLog(), plat::kTraceDetail, "Name: %s, Value: %s", name, value);
        return S_OK;
    }));
}

namespace {

template <class Number>
HRESULT readNumber(const char* name, Number* value, const hf::ItemPtr& item, HfConnection* connection,
                   const char* format)
{
    if (!value) {
        OBJHF_FAIL("Value pointer is NULL");
        return E_INVALIDARG;
    }
    *value = 0;
    if (!name || !item)
        return E_INVALIDARG;
    return OBJHF_GUARDED(connection, [&]() -> HRESULT {
        std::int16_t id = item->dataId(hf::kNameSpaceAttr, name);
        if (!id) {
            plat::traceDetail(traceLog(), "Property does not exist on this item");
            return S_OK;
        }
        const hf::Value& v = item->value(id);
        *value = v.isNull() ? 0 : static_cast<Number>(v.asLong());
        plat::tracef(traceLog(), plat::kTraceDetail, format, name, static_cast<long>(*value));
        return S_OK;
    });
}

}  // namespace

HRESULT vyxobjhf_DdoPropGetLongValue(const char* name, LONG* value, const hf::ItemPtr& item,
                                     HfConnection* connection)
{
    Traced t("vyxobjhf_DdoPropGetLongValue");
    return traceReturn(readNumber(name, value, item, connection, "Name: %s, Value: %ld"));
}

HRESULT vyxobjhf_DdoPropGetShortValue(const char* name, SHORT* value, const hf::ItemPtr& item,
                                      HfConnection* connection)
{
    Traced t("vyxobjhf_DdoPropGetShortValue");
    return traceReturn(readNumber(name, value, item, connection, "Name: %s, Value: %ld"));
}

HRESULT vyxobjhf_DdoPropSetValue(const char* name, LONG valueType, const VARIANT* value, const hf::ItemPtr& item,
                                 HfConnection* connection)
{
    Traced t("vyxobjhf_DdoPropSetValue");
    hf::Value toSet;
    bool ok = false;
    if (name && value && item) {
        try {
            ok = valueToSet(valueType, value, &toSet);
        } catch (const hf::Exception&) {
            ok = false;   // a literal the repository refuses
        }
    }
    if (!ok) {
        plat::tracef(traceLog(), plat::kTraceError, "Invalid value passed for property :%s", name ? name : "NULL");
        return traceReturn(E_INVALIDARG);
    }
    return traceReturn(OBJHF_GUARDED(connection, [&]() -> HRESULT {
        if (std::int16_t id = item->dataId(hf::kNameSpaceAttr, name)) {
            item->setValue(id, toSet);
        } else if (item->hasProperty(name)) {
            item->setProperty(name, toSet);
        } else {
            plat::traceDetail(traceLog(), "Property does not exist for this item");
        }
        return S_OK;
    }));
}

// ---- Fields -------------------------------------------------------------------------------

HRESULT vyxobjhf_VyxObjGetFieldInfo(const HfFieldInfo** row, LONG field)
{
    if (!row || field < kHfFieldFirst || field > kHfFieldLast) {
        OBJHF_FAIL("Field parameters invalid");
        return E_FAIL;
    }
    *row = &kFields[field];
    return S_OK;
}

HRESULT vyxobjhf_VyxObjPropSetValue(LONG field, const VARIANT* value, const hf::ItemPtr& item,
                                    HfConnection* connection)
{
    const HfFieldInfo* row = nullptr;
    HRESULT hr = vyxobjhf_VyxObjGetFieldInfo(&row, field);
    if (FAILED(hr)) {
        OBJHF_FAIL("Error getting field info");
        return hr;
    }
    hr = vyxobjhf_DdoPropSetValue(row->name, row->type, value, item, connection);
    if (FAILED(hr))
        OBJHF_FAIL("Error setting property value");
    return hr;
}

HRESULT vyxobjhf_VyxObjGetPropStringValue(LONG field, char* value, std::size_t size, const hf::ItemPtr& item,
                                          HfConnection* connection)
{
    if (!value || size == 0) {
        OBJHF_FAIL("Value is NULL");
        return E_INVALIDARG;
    }
    value[0] = '\0';
    const HfFieldInfo* row = nullptr;
    HRESULT hr = vyxobjhf_VyxObjGetFieldInfo(&row, field);
    if (SUCCEEDED(hr))
        hr = vyxobjhf_DdoPropGetStringValue(row->name, value, size, item, connection);
    if (FAILED(hr))
        plat::tracef(traceLog(), plat::kTraceError, "Error getting string value for %s", row ? row->name : "");
    return hr;
}

HRESULT vyxobjhf_VyxObjGetPropLongValue(LONG field, LONG* value, const hf::ItemPtr& item, HfConnection* connection)
{
    if (!value) {
        OBJHF_FAIL("Value is NULL");
        return E_INVALIDARG;
    }
    *value = 0;
    const HfFieldInfo* row = nullptr;
    HRESULT hr = vyxobjhf_VyxObjGetFieldInfo(&row, field);
    if (SUCCEEDED(hr))
        hr = vyxobjhf_DdoPropGetLongValue(row->name, value, item, connection);
    if (FAILED(hr))
        plat::tracef(traceLog(), plat::kTraceError, "Error getting long value for %s", row ? row->name : "");
    return hr;
}

// ---- Links ---------------------------------------------------------------------------------

HRESULT vyxobjhf_DdoGetLinkCollection(std::int16_t* dataId, const hf::ItemPtr& item, const char* linkType,
                                      bool create, HfConnection* connection)
{
    Traced t("vyxobjhf_DdoGetLinkCollection");
    if (!dataId || !item || !linkType)
        return traceReturn(E_INVALIDARG);
    *dataId = 0;
    return traceReturn(OBJHF_GUARDED(connection, [&]() -> HRESULT {
        auto refuse = [] {
            plat::traceDetail(traceLog(), "Do not create links");
            return E_FAIL;
        };
        plat::traceDetail(traceLog(), "Indicate that this DDO has links");
        if (!item->hasProperty(kIsLinked)) {
            if (!create)
                return refuse();
            item->setProperty(kIsLinked, hf::Value::longInt(1));
        }
        plat::traceDetail(traceLog(), "Get/Add the property for the link");
        std::int16_t id = item->dataId(hf::kNameSpaceLink, linkType);
        if (!id) {
            if (!create)
                return refuse();
            id = item->addData(hf::kNameSpaceLink, linkType);
        }
        plat::traceDetail(traceLog(), "Set the link property's data type to link collection");
        if (!item->hasDataProperty(id, kDataTypeProperty) && !create)
            return refuse();
        item->setDataProperty(id, kDataTypeProperty, hf::Value::shortInt(kLinkCollectionType));
        item->setValue(id, hf::Value::links(std::make_shared<hf::LinkCollection>()));
        *dataId = id;
        return S_OK;
    }));
}

HRESULT vyxobjhf_DdoAddLink(const hf::ItemPtr& item, const hf::LinkPtr& link, HfConnection* connection)
{
    Traced t("vyxobjhf_DdoAddLink");
    if (!item || !link)
        return traceReturn(E_INVALIDARG);
    return traceReturn(OBJHF_GUARDED(connection, [&]() -> HRESULT {
        const char* type = link->typeName().c_str();
        std::int16_t id = item->dataId(hf::kNameSpaceLink, type);
        if (!id) {
            HRESULT hr = vyxobjhf_DdoGetLinkCollection(&id, item, type, true, connection);
            if (FAILED(hr)) {
                OBJHF_FAIL("Error getting link collection");
                return hr;
            }
        }
        auto links = item->value(id).asLinks();
        if (!links) {
            HRESULT hr = vyxobjhf_DdoGetLinkCollection(&id, item, type, true, connection);
            if (FAILED(hr)) {
                OBJHF_FAIL("Error getting link collection");
                return hr;
            }
            links = item->value(id).asLinks();
        }
        if (!links) {
            OBJHF_FAIL("Error getting data from source ddo");
            return E_FAIL;
        }
        links->add(link);
        item->setValue(id, hf::Value::links(links));
        return S_OK;
    }));
}

HRESULT vyxobjhf_DdoRemoveLink(const hf::ItemPtr& item, const hf::LinkPtr& link, HfConnection* connection)
{
    Traced t("vyxobjhf_DdoRemoveLink");
    if (!item || !link)
        return traceReturn(E_INVALIDARG);
    return traceReturn(OBJHF_GUARDED(connection, [&]() -> HRESULT {
        auto idOf = [](const hf::ItemPtr& i) { return i ? i->pid().itemId : std::string(); };
        const std::string source = idOf(link->source());
        const std::string target = idOf(link->target());
        std::int16_t id = item->dataId(hf::kNameSpaceLink, link->typeName());
        if (!id) {
            plat::traceDetail(traceLog(), "No property exists for this link type - treat deletion as successful");
            return S_OK;
        }
        auto links = item->value(id).asLinks();
        if (!links) {
            plat::traceDetail(traceLog(), "No collection exists - treat deletion as successful");
            return S_OK;
        }
        if (links->size() == 0) {
            plat::traceDetail(traceLog(), "No links in collection - treat deletion as successful");
            return S_OK;
        }
        for (std::size_t i = 0; i < links->size(); ++i) {
            const auto& l = links->at(i);
            if (idOf(l->source()) == source && idOf(l->target()) == target) {
                links->removeAt(i);
                item->setValue(id, hf::Value::links(links));
                return S_OK;
            }
        }
        return E_FAIL;
    }));
}

HRESULT vyxobjhf_VyxObjSave(const hf::ItemPtr& item, bool isNew, HfConnection* connection)
{
    Traced t("vyxobjhf_VyxObjSave");
    if (!item)
        return traceReturn(E_INVALIDARG);
    return traceReturn(OBJHF_GUARDED(connection, [&]() -> HRESULT {
        if (isNew) {
            plat::traceData(traceLog(), "Adding new item");
            item->add();
        } else {
            plat::traceData(traceLog(), "Updating existing item");
            item->update(kUpdateExisting);
        }
        return S_OK;
    }));
}

// ---- The cached item ------------------------------------------------------------------------

void vyxobjhf_ConnectionCachedYrDdoFree(HfConnection* connection)
{
    if (!connection)
        return;
    std::memset(connection->achCachedItemId, 0, sizeof connection->achCachedItemId);
    std::memset(connection->achCachedVersionId, 0, sizeof connection->achCachedVersionId);
    delete connection->cachedItem;
    connection->cachedItem = nullptr;
}

void vyxobjhf_ConnectionCachedYrDdoSet(const hf::ItemPtr& item, HfConnection* connection)
{
    if (!item || !connection) {
        plat::traceDetail(traceLog(), "YRDdo is NULL");
        return;
    }
    vyxobjhf_ConnectionCachedYrDdoFree(connection);
    connection->cachedItem = new HfCachedItem{item};
    setText(connection->achCachedItemId, item->pid().itemId);
    setText(connection->achCachedVersionId, item->pid().versionId);
}

int vyxobjhf_ConnectionCachedYrDdoMatch(hf::ItemPtr* item, const char* itemId, const char* versionId,
                                        HfConnection* connection)
{
    if (!connection || !connection->cachedItem) {
        plat::traceDetail(traceLog(), "Connection is NULL or Cached YRDdo is NULL");
        return 0;
    }
    int matched = itemId && versionId && std::strcmp(itemId, connection->achCachedItemId) == 0 &&
                  std::strcmp(versionId, connection->achCachedVersionId) == 0;
    if (matched && item)
        *item = connection->cachedItem->item;
    plat::tracef(traceLog(), plat::kTraceDetail, "Matched: %d", matched);
    return matched;
}

// ---- Two-part configuration values -------------------------------------------------------------

HRESULT vyxobjhf_OstraObjParseConfigVal(const char* value, char* first, std::size_t firstSize, char* second,
                                        std::size_t secondSize)
{
    constexpr std::size_t kFirstMax = 256, kSecondMax = 2048;
    if (!value || !value[0] || !first || !second || firstSize == 0 || secondSize == 0)
        return E_FAIL;
    const char* separator = std::strstr(value, "#@#");
    if (!separator)
        return E_FAIL;
    const std::size_t firstLength = static_cast<std::size_t>(separator - value);
    const char* rest = separator + 3;
    if (firstLength > kFirstMax)
        return E_FAIL;
    copyWhole(first, firstSize, std::string_view(value, firstLength));
    if (std::strlen(rest) > kSecondMax)
        return E_FAIL;
    copyWhole(second, secondSize, rest);
    return S_OK;
}
